// The segment and string tables and their edits; whoever adds a record tells the user of a full table.
#include "model/tables.h"

#include <cstdlib>
#include <cstring>

#include "model/history.h"
#include "model/places.h"

Segment* SegmentTable = nullptr;
StringEntry* StringTable = nullptr;
int32_t SegmentCount = 0;
int32_t StringCount = 0;
int32_t SegmentRoom = 0;
int32_t StringRoom = 0;
int32_t SegmentLimit = MaxSegments;
int32_t StringLimit = MaxStrings;
int16_t Modified = 0;
int64_t SegmentsRefused = 0;
int64_t StringsRefused = 0;
uint32_t TableChanges = 0;
int32_t SetRunSegment = -1;
uint32_t SetRunStart = 0, SetRunEnd = 0;
uint32_t AddRunStart = 0, AddRunEnd = 0;

// The room of a table at start-up: what the program always held, so a small drawing never grows it.
static const int32_t FirstSegmentRoom = 8000;
static const int32_t FirstStringRoom = 1000;

// The table at *table grown to room for at least count records of size bytes, doubling; 0 when
// the limit or memory is reached, the table as it was.
static int16_t Grow(void** table, int32_t* room, int32_t count, int32_t limit, size_t size) {
  if (count <= *room) return 1;
  if (count > limit) return 0;
  int64_t wanted = *room > 0 ? 2 * static_cast<int64_t>(*room) : count;
  if (wanted < count) wanted = count;
  if (wanted > limit) wanted = limit;
  void* grown = realloc(*table, static_cast<size_t>(wanted) * size);
  if (!grown) return 0;
  *table = grown;
  *room = static_cast<int32_t>(wanted);
  return 1;
}

int16_t ReserveSegments(int32_t count) {
  void* table = SegmentTable;
  int16_t ok = Grow(&table, &SegmentRoom, count, SegmentLimit, sizeof(Segment));
  SegmentTable = static_cast<Segment*>(table);
  return ok;
}

int16_t ReserveStrings(int32_t count) {
  void* table = StringTable;
  int16_t ok = Grow(&table, &StringRoom, count, StringLimit, sizeof(StringEntry));
  StringTable = static_cast<StringEntry*>(table);
  return ok;
}

int16_t StartTables() {
  int32_t segments = FirstSegmentRoom < SegmentLimit ? FirstSegmentRoom : SegmentLimit;
  int32_t strings = FirstStringRoom < StringLimit ? FirstStringRoom : StringLimit;
  return ReserveSegments(segments > 0 ? segments : 1) && ReserveStrings(strings > 0 ? strings : 1);
}

// A record stored at a table's end: the change, counted in the run of additions.
static void CountAddition() {
  if (TableChanges != AddRunEnd) AddRunStart = TableChanges;
  AddRunEnd = ++TableChanges;
}

int16_t AddSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (x1 == x2 && y1 == y2) return 1;
  if (SegmentCount >= SegmentLimit || !ReserveSegments(SegmentCount + 1)) {
    ++SegmentsRefused;
    return 0;
  }
  if (x1 > x2 || (x1 == x2 && y1 > y2)) {
    int16_t t = x1; x1 = x2; x2 = t;
    t = y1; y1 = y2; y2 = t;
  }
  SegmentTable[SegmentCount] = Segment{x1, y1, x2, y2};
  ++SegmentCount;
  CountAddition();
  RecordAddedSegment(SegmentCount - 1);
  Modified = 1;
  return 1;
}

int16_t AddString(int16_t x, int16_t y, const char* text) {
  if (StringCount >= StringLimit || !ReserveStrings(StringCount + 1)) {
    ++StringsRefused;
    return 0;
  }
  size_t length = strlen(text);
  // No memory for the copy is a full table too: the drawing is kept, the text is not stored.
  char* copy = static_cast<char*>(malloc(length + 2));
  if (!copy) {
    ++StringsRefused;
    return 0;
  }
  memcpy(copy, text, length + 1);
  StringTable[StringCount] = StringEntry{x, y, copy};
  ++StringCount;
  CountAddition();
  RecordAddedString(StringCount - 1);
  Modified = 1;
  return 1;
}

void RemoveSegmentAt(int32_t i) {
  Segment old = SegmentTable[i];
  --SegmentCount;
  memmove(SegmentTable + i, SegmentTable + i + 1, sizeof(Segment) * static_cast<size_t>(SegmentCount - i));
  ++TableChanges;
  RecordRemovedSegment(i, old);
}

void RemoveSegmentsAt(const int32_t* sorted, int32_t count) {
  if (count <= 0) return;
  RecordRemovedSegments(sorted, count);
  TakeOutPlaces(SegmentTable, &SegmentCount, sorted, count);
  ++TableChanges;
}

void SetSegmentAt(int32_t i, const Segment& s) {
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

void RemoveStringAt(int32_t j) {
  StringEntry old = StringTable[j];
  --StringCount;
  memmove(StringTable + j, StringTable + j + 1, sizeof(StringEntry) * static_cast<size_t>(StringCount - j));
  ++TableChanges;
  // Nothing else points at a dropped entry's text unless the history keeps it for an undo.
  if (!RecordRemovedString(j, old)) free(old.text);
}

void RemoveStringsAt(const int32_t* sorted, int32_t count) {
  if (count <= 0) return;
  // The history keeps the texts for an undo; without it they go with their entries.
  if (!RecordRemovedStrings(sorted, count))
    for (int32_t k = 0; k < count; ++k) free(StringTable[sorted[k]].text);
  TakeOutPlaces(StringTable, &StringCount, sorted, count);
  ++TableChanges;
}

void MoveStringTo(int32_t j, int16_t x, int16_t y) {
  int16_t oldX = StringTable[j].x, oldY = StringTable[j].y;
  StringTable[j].x = x;
  StringTable[j].y = y;
  ++TableChanges;
  RecordMovedString(j, oldX, oldY);
}

void ClearTables() {
  if (!RecordClearedTables())
    for (int32_t j = 0; j < StringCount; ++j) free(StringTable[j].text);
  StringCount = 0;
  SegmentCount = 0;
  ++TableChanges;
}
