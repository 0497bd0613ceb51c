// Reading HP-GL written by other programs: any instruction stream, fitted into the drawing area.
#pragma once
#include <cstdint>
#include <cstdio>

extern int64_t GeneralSegmentsTaken;  // segments the last general reading added to the table
extern int64_t GeneralStringsTaken;   // texts the last general reading added to the table
extern char GeneralScale[24];         // the drawing against the file, "1:6,2", "40:1", "1:1"
extern int64_t GeneralUnknownSkipped; // instructions the last general reading did not know and passed over
extern int GeneralOutOfRoom;          // the last general reading stopped at the most records it keeps in memory

// 1 when the stream holds only this program's header line, blanks and line ends (up to a 1Ah).
int HoldsOnlyOwnHeader(FILE* file);
// Reads a raw stream as general HP-GL into the drawing: the picture is fitted into the drawing
// area, or taken one to one when it already lies inside it, and drawn. 1 when the data was read
// to its end; 0 when it held no instruction, stopped at data it could not read or at the most it
// keeps in memory, or the reading was stopped early. SegmentsRefused and StringsRefused count
// what the full tables turned away once the picture was fitted.
int ReadGeneralHpglStream(FILE* file);
// The reading that follows when the program's own reader took no record from the file: -1 when
// the file is the program's own empty drawing (or cannot be opened again), which stays as read;
// otherwise the file was read again from its start by ReadGeneralHpglStream, and its result.
int ReadFileAsGeneralHpgl(const char* nativePath);
