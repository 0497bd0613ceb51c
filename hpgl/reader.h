// Reading an HP-GL file into the drawing.
#pragma once
#include <cstdio>

#include <cstdint>

extern int WasEmpty;         // the drawing was empty when the reading began
extern int64_t RecordsTaken;  // segment and text records the last ReadHpglStream matched, kept or refused

void ReadHpglFile();
// The same reading for a file named on the command line, in the file system's own spelling.
void ReadHpglPath(const char* path);
// Reads the records of an open stream into the tables, drawing them; the header line is skipped.
// 1 when every record after the header was read; 0 when the reading stopped at a record it
// could not read before the end of the data, or a text was cut or ran into the end, or the
// reading was stopped early (LongJobGoesOn, InputAsksToStop).
// SegmentsRefused and StringsRefused then count the records read that the full tables refused.
int ReadHpglStream(FILE* file);
