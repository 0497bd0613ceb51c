// Reading an HP-GL file into the drawing.
#pragma once
#include <cstdio>

extern int WasEmpty;  // the drawing was empty when the reading began

void ReadHpglFile();
// Reads the records of an open stream into the tables, drawing them; the header line is skipped.
void ReadHpglStream(FILE* file);
