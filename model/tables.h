// The drawing: the segment table, the string table and the Modified flag.
#pragma once
#include <cstdint>

struct Segment {
  int16_t x1, y1, x2, y2;  // ends in drawing units; AddSegment stores the smaller end first
};

struct StringEntry {
  int16_t x, y;  // anchor, the bottom-left corner of the text
  char* text;    // heap copy with one spare byte behind the terminator
};

const int16_t MaxSegments = 8000;
const int16_t MaxStrings = 1000;

extern Segment* SegmentTable;      // MaxSegments records, allocated at start-up
extern StringEntry* StringTable;   // MaxStrings records, allocated at start-up
extern int16_t SegmentCount;       // records in use, 0..8000
extern int16_t StringCount;        // entries in use, 0..1000
extern int16_t Modified;           // 1 when the drawing changed since it was saved, read or erased
extern int64_t SegmentsRefused;    // segments AddSegment turned away for a full table since set to 0
extern int64_t StringsRefused;     // texts AddString turned away for a full table since set to 0
extern uint32_t TableChanges;      // bumped by every change of either table, undo and redo included
// The latest unbroken run of SetSegmentAt calls on one record (a segment being moved): the record,
// -1 for none, and TableChanges before its first call and after its last; nothing else changed between.
extern int16_t SetRunSegment;
extern uint32_t SetRunStart, SetRunEnd;

// 0 when the full table turned the record away (counted in SegmentsRefused or StringsRefused);
// 1 when it was stored, or for a segment of no length, which is silently not stored.
int16_t AddSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int16_t AddString(int16_t x, int16_t y, const char* text);
// The edits of Выбор and Стирание; each change is recorded in the drawing's history.
void RemoveSegmentAt(int16_t i);                 // later records move up one place
void SetSegmentAt(int16_t i, const Segment& s);
void RemoveStringAt(int16_t j);                  // later entries move up one place
void MoveStringTo(int16_t j, int16_t x, int16_t y);
void ClearTables();                              // both tables empty
