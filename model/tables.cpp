// The segment and string tables and their edits; whoever adds a record tells the user of a full table.
#include "model/tables.h"

#include <cstdlib>
#include <cstring>

#include "model/history.h"
#include "platform/cp866.h"
#include "platform/startgraph.h"

Segment* SegmentTable = nullptr;
StringEntry* StringTable = nullptr;
int16_t SegmentCount = 0;
int16_t StringCount = 0;
int16_t Modified = 0;
int64_t SegmentsRefused = 0;
int64_t StringsRefused = 0;
uint32_t TableChanges = 0;
int16_t SetRunSegment = -1;
uint32_t SetRunStart = 0, SetRunEnd = 0;

int16_t AddSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (x1 == x2 && y1 == y2) return 1;
  if (SegmentCount == MaxSegments) {
    ++SegmentsRefused;
    return 0;
  }
  if (x1 > x2 || (x1 == x2 && y1 > y2)) {
    int16_t t = x1; x1 = x2; x2 = t;
    t = y1; y1 = y2; y2 = t;
  }
  SegmentTable[SegmentCount] = Segment{x1, y1, x2, y2};
  ++SegmentCount;
  ++TableChanges;
  RecordAddedSegment(static_cast<int16_t>(SegmentCount - 1));
  Modified = 1;
  return 1;
}

int16_t AddString(int16_t x, int16_t y, const char* text) {
  if (StringCount == MaxStrings) {
    ++StringsRefused;
    return 0;
  }
  size_t length = strlen(text);
  char* copy = static_cast<char*>(malloc(length + 2));
  if (!copy) FatalExit(CP866("Проблема с памятью"));
  memcpy(copy, text, length + 1);
  StringTable[StringCount] = StringEntry{x, y, copy};
  ++StringCount;
  ++TableChanges;
  RecordAddedString(static_cast<int16_t>(StringCount - 1));
  Modified = 1;
  return 1;
}

void RemoveSegmentAt(int16_t i) {
  Segment old = SegmentTable[i];
  --SegmentCount;
  for (int16_t k = i; k < SegmentCount; ++k) SegmentTable[k] = SegmentTable[k + 1];
  ++TableChanges;
  RecordRemovedSegment(i, old);
}

void SetSegmentAt(int16_t i, const Segment& s) {
  Segment old = SegmentTable[i];
  SegmentTable[i] = s;
  if (TableChanges != SetRunEnd || i != SetRunSegment) {
    SetRunSegment = i;
    SetRunStart = TableChanges;
  }
  ++TableChanges;
  SetRunEnd = TableChanges;
  RecordChangedSegment(i, old);
}

void RemoveStringAt(int16_t j) {
  StringEntry old = StringTable[j];
  --StringCount;
  for (int16_t k = j; k < StringCount; ++k) StringTable[k] = StringTable[k + 1];
  ++TableChanges;
  // Nothing else points at a dropped entry's text unless the history keeps it for an undo.
  if (!RecordRemovedString(j, old)) free(old.text);
}

void MoveStringTo(int16_t j, int16_t x, int16_t y) {
  int16_t oldX = StringTable[j].x, oldY = StringTable[j].y;
  StringTable[j].x = x;
  StringTable[j].y = y;
  ++TableChanges;
  RecordMovedString(j, oldX, oldY);
}

void ClearTables() {
  if (!RecordClearedTables())
    for (int16_t j = 0; j < StringCount; ++j) free(StringTable[j].text);
  StringCount = 0;
  SegmentCount = 0;
  ++TableChanges;
}
