// The drawing as HP-GL: the writer Запись and the rescue file use.
#pragma once
#include <cstdio>

// Writes the header and every record to an open stream; 0 at the first write that fails.
int WriteHpglStream(FILE* file);
