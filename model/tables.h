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

// The tables grow as records come, up to these counts: 128 MiB of segments, 16 MiB of entries.
const int32_t MaxSegments = 16 * 1024 * 1024;
const int32_t MaxStrings = 1024 * 1024;

extern Segment* SegmentTable;      // SegmentRoom records, of which SegmentCount are in use
extern StringEntry* StringTable;   // StringRoom entries, of which StringCount are in use
extern int32_t SegmentCount;       // records in use, 0..SegmentLimit
extern int32_t StringCount;        // entries in use, 0..StringLimit
extern int32_t SegmentRoom;        // records the segment table holds without growing
extern int32_t StringRoom;         // entries the string table holds without growing
extern int32_t SegmentLimit;       // the most segments the table takes, MaxSegments unless lowered
extern int32_t StringLimit;        // the most texts the table takes, MaxStrings unless lowered
extern int16_t Modified;           // 1 when the drawing changed since it was saved, read or erased
extern int64_t SegmentsRefused;    // segments AddSegment turned away for a full table since set to 0
extern int64_t StringsRefused;     // texts AddString turned away for a full table since set to 0
extern uint32_t TableChanges;      // bumped by every change of either table, undo and redo included
// The latest unbroken run of SetSegmentAt calls on one record (a segment being moved): the record,
// -1 for none, and TableChanges before its first call and after its last; nothing else changed between.
extern int32_t SetRunSegment;
extern uint32_t SetRunStart, SetRunEnd;
// The latest unbroken run of records stored by AddSegment and AddString, each at its table's end:
// TableChanges before the first and after the last; nothing else changed between.
extern uint32_t AddRunStart, AddRunEnd;

// The first room of both tables, made at start-up; 0 when memory is short.
int16_t StartTables();
// Room for that many records in all, grown where needed; 0 beyond the limit or when memory is
// short, the tables as they were. A table that grows may move: no pointer into it outlives this.
int16_t ReserveSegments(int32_t count);
int16_t ReserveStrings(int32_t count);

// 0 when the full table turned the record away (the limit reached, or no memory to grow; counted
// in SegmentsRefused or StringsRefused, nothing stored); 1 when it was stored, or for a segment of
// no length, which is silently not stored.
int16_t AddSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int16_t AddString(int16_t x, int16_t y, const char* text);
// The edits of Выбор and Стирание; each change is recorded in the drawing's history.
void RemoveSegmentAt(int32_t i);                 // later records move up one place
// The records at these places, ascending, taken out in one pass; the others keep their order.
void RemoveSegmentsAt(const int32_t* sorted, int32_t count);
void SetSegmentAt(int32_t i, const Segment& s);
void RemoveStringAt(int32_t j);                  // later entries move up one place
void RemoveStringsAt(const int32_t* sorted, int32_t count);
void MoveStringTo(int32_t j, int16_t x, int16_t y);
void ClearTables();                              // both tables empty
