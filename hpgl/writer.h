// Saving the drawing as an HP-GL file.
#pragma once
#include <cstdio>

// Returns 1 when the drawing was written completely, 0 when it was not. A name ending in
// .svg, .pdf, .eps or .png exports the drawing instead, with the same questions; that returns 0.
int WriteHpglFile();
// Writes the header and every record to an open stream; 0 at the first write that fails.
int WriteHpglStream(FILE* file);
