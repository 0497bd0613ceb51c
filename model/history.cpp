// The drawing's history: the changes of each step in one list, applied backward to undo a step
// and forward to redo it. A text taken out of the tables is kept here, not freed, while a step
// may still bring it back.
#include "model/history.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/name.h"
#include "model/places.h"
#include "platform/cp866.h"
#include "platform/startgraph.h"

enum OpType {
  OpAddSegments,     // a run of records added at the end of the segment table
  OpRemoveSegment,
  OpRemoveSegments,  // records taken out of their places together
  OpChangeSegment,
  OpAddStrings,      // a run of entries added at the end of the string table
  OpRemoveString,
  OpRemoveStrings,
  OpMoveString,
  OpClear,
  OpRename
};

// The whole tables as Стирание found them.
struct ClearedTables {
  Segment* segments;
  int32_t segmentCount;
  StringEntry* strings;
  int32_t stringCount;
};

struct HistoryOp {
  uint8_t type;
  uint8_t lost;             // a run undone without memory to keep it: it cannot be done again
  int32_t index;            // the record's place in its table, a run's first place
  int32_t count;            // the records of a run or of a removal together
  int32_t* places;          // a removal together: the places, ascending
  Segment* segments;        // a run's records while it is undone; a removal's records
  StringEntry* entries;     // the same for entries; their texts are the history's while they are out
  Segment before, after;    // segment records before and after the change
  StringEntry entry;        // the text entry added or removed, or the moved one as it was before
  int16_t afterX, afterY;   // a moved text's place after the move
  ClearedTables* cleared;   // OpClear only
  char* nameBefore;         // OpRename only: the drawing's names before and after, the history's own copies
  char* nameAfter;
  size_t bytes;             // what the op took when it was recorded (its text may be gone since)
};

struct HistoryStep {
  size_t firstOp;  // its changes are Ops[firstOp] up to the next step's first
  int kind;
};

size_t HistoryLimit = 64u << 20;
int16_t HistoryForgotten = 0;

static std::vector<HistoryOp> Ops;
static std::vector<HistoryStep> Steps;
static size_t Done = 0;           // Steps[0..Done) are done, the rest undone and waiting for a redo
static long long Dropped = 0;     // oldest steps dropped for room: positions count from the first step ever
static long long CleanAt = 0;     // the position of the clean state, -1 when no position is clean
static size_t Bytes = 0;          // what the kept changes and texts take
static int Open = 0;              // a step is open
static int OpenKind = 0;
static int OpenChanged = 0;       // the open step has recorded a change
static size_t OpenFirstOp = 0;
static int CleanMark = 0;         // in the open step: 0 none, 1 clean before its changes, 2 after them
static int OpenRenamed = 0;       // the open step's command named the drawing
static std::string OpenNameBefore;  // the drawing's name before that

static long long Position() { return Dropped + static_cast<long long>(Done); }

static size_t TextBytes(const char* text) { return strlen(text) + 2; }

static size_t ClearedBytes(const ClearedTables* c) {
  size_t n = sizeof *c + sizeof(Segment) * static_cast<size_t>(c->segmentCount) +
             sizeof(StringEntry) * static_cast<size_t>(c->stringCount);
  for (int32_t j = 0; j < c->stringCount; ++j) n += TextBytes(c->strings[j].text);
  return n;
}

// A run counts what it holds once undone, so that its cost does not change with undo and redo.
static size_t OpBytes(const HistoryOp& op) {
  size_t n = sizeof op;
  size_t count = static_cast<size_t>(op.count);
  if (op.type == OpRemoveString) n += TextBytes(op.entry.text);
  if (op.type == OpAddSegments) n += sizeof(Segment) * count;
  if (op.type == OpRemoveSegments) n += (sizeof(Segment) + sizeof(int32_t)) * count;
  if (op.type == OpAddStrings || op.type == OpRemoveStrings) {
    n += (sizeof(StringEntry) + (op.type == OpRemoveStrings ? sizeof(int32_t) : 0)) * count;
    const StringEntry* texts = op.type == OpRemoveStrings || op.entries ? op.entries : StringTable + op.index;
    for (size_t k = 0; k < count; ++k) n += TextBytes(texts[k].text);
  }
  if (op.type == OpClear) n += ClearedBytes(op.cleared);
  if (op.type == OpRename) n += strlen(op.nameBefore) + strlen(op.nameAfter) + 2;
  return n;
}

// Frees what the op holds that the tables do not: done tells which side of the op is in force.
static void FreeOp(const HistoryOp& op, bool done) {
  if (op.type == OpAddStrings && !done && op.entries)
    for (int32_t k = 0; k < op.count; ++k) free(op.entries[k].text);
  if (op.type == OpRemoveString && done) free(op.entry.text);
  if (op.type == OpRemoveStrings && done)
    for (int32_t k = 0; k < op.count; ++k) free(op.entries[k].text);
  free(op.places);
  free(op.segments);
  free(op.entries);
  if (op.type == OpClear) {
    if (done)
      for (int32_t j = 0; j < op.cleared->stringCount; ++j) free(op.cleared->strings[j].text);
    free(op.cleared->segments);
    free(op.cleared->strings);
    delete op.cleared;
  }
  if (op.type == OpRename) {
    free(op.nameBefore);
    free(op.nameAfter);
  }
}

static size_t StepEnd(size_t step) { return step + 1 < Steps.size() ? Steps[step + 1].firstOp : Ops.size(); }

// A new change: the steps that could have been redone are gone, and a clean state among them too.
static void DropRedoSteps() {
  if (Done == Steps.size()) return;
  for (size_t i = Steps[Done].firstOp; i < Ops.size(); ++i) {
    Bytes -= Ops[i].bytes;
    FreeOp(Ops[i], false);
  }
  Ops.resize(Steps[Done].firstOp);
  Steps.resize(Done);
  if (CleanAt > Position()) CleanAt = -1;
}

// The oldest steps go until the history holds three quarters of its limit, so this is rare.
static void TrimOldest() {
  if (Bytes <= HistoryLimit) return;
  size_t drop = 0, freed = 0;
  while (drop + 1 < Done && Bytes - freed > HistoryLimit / 4 * 3) {
    for (size_t i = Steps[drop].firstOp; i < StepEnd(drop); ++i) freed += Ops[i].bytes;
    ++drop;
  }
  if (drop == 0) return;
  size_t firstKept = Steps[drop].firstOp;
  for (size_t i = 0; i < firstKept; ++i) FreeOp(Ops[i], true);
  Ops.erase(Ops.begin(), Ops.begin() + static_cast<std::ptrdiff_t>(firstKept));
  Steps.erase(Steps.begin(), Steps.begin() + static_cast<std::ptrdiff_t>(drop));
  for (HistoryStep& s : Steps) s.firstOp -= firstKept;
  Bytes -= freed;
  Done -= drop;
  Dropped += static_cast<long long>(drop);
}

static void SyncModified() { Modified = Position() == CleanAt ? 0 : 1; }

static void RecordNameChange();

void BeginStep(int kind) {
  Open = 1;
  OpenKind = kind;
  OpenChanged = 0;
  CleanMark = 0;
  OpenRenamed = 0;
}

void SetStepKind(int kind) { OpenKind = kind; }

void EndStep() {
  if (!Open) return;
  RecordNameChange();
  Open = 0;
  if (OpenChanged) {
    Steps.push_back(HistoryStep{OpenFirstOp, OpenKind});
    ++Done;
    if (CleanMark) CleanAt = Position() - (CleanMark == 1 ? 1 : 0);
    TrimOldest();
  } else if (CleanMark) {
    CleanAt = Position();
  }
  SyncModified();
}

void MarkDrawingClean() {
  if (Open) CleanMark = OpenChanged ? 2 : 1;
  else CleanAt = Position();
}

void MarkDrawingChanged() {
  if (Open) CleanMark = 0;
  else CleanAt = -1;
}

// A recorded op's cost joins the history's.
static void Count(HistoryOp* op) {
  op->bytes = OpBytes(*op);
  Bytes += op->bytes;
}

// From the first op on the history holds memory of its own, freed when the program ends.
static void FreeWhenTheProgramEnds() {
  static int registered = 0;
  if (registered) return;
  registered = 1;
  atexit(ClearHistory);
}

// The record of one change, or null when no step is open (the drawing named at start, tests).
static HistoryOp* NewOp(int type, int32_t index) {
  if (!Open) return nullptr;
  FreeWhenTheProgramEnds();
  if (!OpenChanged) {
    DropRedoSteps();
    OpenChanged = 1;
    OpenFirstOp = Ops.size();
  }
  HistoryOp op;
  memset(&op, 0, sizeof op);
  op.type = static_cast<uint8_t>(type);
  op.index = index;
  Ops.push_back(op);
  return &Ops.back();
}

// The open step's last change, when it is of this type and place: repeated changes merge into it.
static HistoryOp* LastOpenOp(int type, int32_t index) {
  if (!Open || !OpenChanged || Ops.size() == OpenFirstOp) return nullptr;
  HistoryOp& last = Ops.back();
  return last.type == type && last.index == index ? &last : nullptr;
}

// The open step's last change when it is a run of this type that the record at index goes on.
static HistoryOp* RunGoingOn(int type, int32_t index) {
  if (!Open || !OpenChanged || Ops.size() == OpenFirstOp) return nullptr;
  HistoryOp& last = Ops.back();
  return last.type == type && last.index + last.count == index ? &last : nullptr;
}

// Memory ran out for a record of a change: the history can no longer lead back past it.
static void Forget() {
  ClearHistory();
  HistoryForgotten = 1;
}

// One more record at the end of a run, its cost with it.
static void LengthenRun(HistoryOp* op, size_t bytes) {
  ++op->count;
  op->bytes += bytes;
  Bytes += bytes;
}

void RecordAddedSegment(int32_t index) {
  HistoryOp* op = RunGoingOn(OpAddSegments, index);
  if (op) {
    LengthenRun(op, sizeof(Segment));
    return;
  }
  op = NewOp(OpAddSegments, index);
  if (!op) return;
  op->count = 1;
  Count(op);
}

void RecordRemovedSegment(int32_t index, const Segment& old) {
  HistoryOp* op = NewOp(OpRemoveSegment, index);
  if (!op) return;
  op->before = old;
  Count(op);
}

// A copy of the places of a removal together; null when memory is short.
static int32_t* CopyPlaces(const int32_t* sorted, int32_t count) {
  int32_t* places = static_cast<int32_t*>(malloc(sizeof(int32_t) * static_cast<size_t>(count)));
  if (places) memcpy(places, sorted, sizeof(int32_t) * static_cast<size_t>(count));
  return places;
}

void RecordRemovedSegments(const int32_t* sorted, int32_t count) {
  if (!Open) return;
  int32_t* places = CopyPlaces(sorted, count);
  Segment* records = static_cast<Segment*>(malloc(sizeof(Segment) * static_cast<size_t>(count)));
  if (!places || !records) {
    free(places);
    free(records);
    Forget();
    return;
  }
  for (int32_t k = 0; k < count; ++k) records[k] = SegmentTable[sorted[k]];
  HistoryOp* op = NewOp(OpRemoveSegments, sorted[0]);
  op->count = count;
  op->places = places;
  op->segments = records;
  Count(op);
}

void RecordChangedSegment(int32_t index, const Segment& old) {
  HistoryOp* op = LastOpenOp(OpChangeSegment, index);
  if (op) {
    op->after = SegmentTable[index];
    return;
  }
  op = NewOp(OpChangeSegment, index);
  if (!op) return;
  op->before = old;
  op->after = SegmentTable[index];
  Count(op);
}

void RecordAddedString(int32_t index) {
  HistoryOp* op = RunGoingOn(OpAddStrings, index);
  if (op) {
    LengthenRun(op, sizeof(StringEntry) + TextBytes(StringTable[index].text));
    return;
  }
  op = NewOp(OpAddStrings, index);
  if (!op) return;
  op->count = 1;
  Count(op);
}

int RecordRemovedString(int32_t index, const StringEntry& old) {
  HistoryOp* op = NewOp(OpRemoveString, index);
  if (!op) return 0;
  op->entry = old;
  Count(op);
  return 1;
}

int RecordRemovedStrings(const int32_t* sorted, int32_t count) {
  if (!Open) return 0;
  int32_t* places = CopyPlaces(sorted, count);
  StringEntry* entries = static_cast<StringEntry*>(malloc(sizeof(StringEntry) * static_cast<size_t>(count)));
  if (!places || !entries) {
    free(places);
    free(entries);
    Forget();
    return 0;
  }
  for (int32_t k = 0; k < count; ++k) entries[k] = StringTable[sorted[k]];
  HistoryOp* op = NewOp(OpRemoveStrings, sorted[0]);
  op->count = count;
  op->places = places;
  op->entries = entries;
  Count(op);
  return 1;
}

void RecordMovedString(int32_t index, int16_t oldX, int16_t oldY) {
  HistoryOp* op = LastOpenOp(OpMoveString, index);
  if (!op) {
    op = NewOp(OpMoveString, index);
    if (!op) return;
    op->entry = StringTable[index];
    op->entry.x = oldX;
    op->entry.y = oldY;
    Count(op);
  }
  op->afterX = StringTable[index].x;
  op->afterY = StringTable[index].y;
}

int RecordClearedTables() {
  if (!Open || SegmentCount + StringCount == 0) return 0;
  ClearedTables* c = new ClearedTables{nullptr, SegmentCount, nullptr, StringCount};
  c->segments = static_cast<Segment*>(malloc(sizeof(Segment) * static_cast<size_t>(SegmentCount > 0 ? SegmentCount : 1)));
  c->strings =
      static_cast<StringEntry*>(malloc(sizeof(StringEntry) * static_cast<size_t>(StringCount > 0 ? StringCount : 1)));
  if (!c->segments || !c->strings) {
    free(c->segments);
    free(c->strings);
    delete c;
    Forget();
    return 0;
  }
  memcpy(c->segments, SegmentTable, sizeof(Segment) * static_cast<size_t>(SegmentCount));
  memcpy(c->strings, StringTable, sizeof(StringEntry) * static_cast<size_t>(StringCount));
  HistoryOp* op = NewOp(OpClear, 0);
  op->cleared = c;
  Count(op);
  return 1;
}

static char* CopyName(const std::string& name) {
  char* copy = strdup(name.c_str());
  if (!copy) FatalExit(CP866("Проблема с памятью"));
  return copy;
}

void RecordRenamedDrawing(const std::string& before) {
  if (!Open || OpenRenamed) return;
  OpenRenamed = 1;
  OpenNameBefore = before;
}

// One of a rename op's names replaced, its cost with it.
static void ReplaceName(HistoryOp* op, char** side, const std::string& name) {
  free(*side);
  *side = CopyName(name);
  Bytes -= op->bytes;
  Count(op);
}

// The states from the last rename done up to the next one waiting for a redo are all the saved file's.
void RecordSavedName(const std::string& name) {
  size_t redoFirst = Done < Steps.size() ? Steps[Done].firstOp : Ops.size();
  for (size_t i = redoFirst; i > 0; --i)
    if (Ops[i - 1].type == OpRename) {
      ReplaceName(&Ops[i - 1], &Ops[i - 1].nameAfter, name);
      break;
    }
  for (size_t i = redoFirst; i < Ops.size(); ++i)
    if (Ops[i].type == OpRename) {
      ReplaceName(&Ops[i], &Ops[i].nameBefore, name);
      break;
    }
}

// At the end of a step: a step that changed the drawing changed its name too; a command that only
// named it (a reading that added nothing) names it as a save does, and is no step.
static void RecordNameChange() {
  if (!OpenRenamed || DrawingName == OpenNameBefore) return;
  if (!OpenChanged) {
    RecordSavedName(DrawingName);
    return;
  }
  HistoryOp* op = NewOp(OpRename, 0);
  op->nameBefore = CopyName(OpenNameBefore);
  op->nameAfter = CopyName(DrawingName);
  Count(op);
}

// ---- Applying changes to the tables, without recording them ----
// The tables only grow, so a record that was in a table before finds its room there again.

static void InsertSegment(int32_t index, const Segment& s) {
  ReserveSegments(SegmentCount + 1);
  memmove(SegmentTable + index + 1, SegmentTable + index, sizeof(Segment) * static_cast<size_t>(SegmentCount - index));
  SegmentTable[index] = s;
  ++SegmentCount;
}

static void RemoveSegment(int32_t index) {
  --SegmentCount;
  memmove(SegmentTable + index, SegmentTable + index + 1, sizeof(Segment) * static_cast<size_t>(SegmentCount - index));
}

static void InsertString(int32_t index, const StringEntry& e) {
  ReserveStrings(StringCount + 1);
  memmove(StringTable + index + 1, StringTable + index, sizeof(StringEntry) * static_cast<size_t>(StringCount - index));
  StringTable[index] = e;
  ++StringCount;
}

static void RemoveString(int32_t index) {
  --StringCount;
  memmove(StringTable + index, StringTable + index + 1, sizeof(StringEntry) * static_cast<size_t>(StringCount - index));
}

// A run taken off the end of its table into the op, or put back from it.
template <typename Record>
static void TakeRun(HistoryOp* op, Record* table, int32_t* count, Record** held) {
  *held = static_cast<Record*>(malloc(sizeof(Record) * static_cast<size_t>(op->count)));
  if (*held) memcpy(*held, table + op->index, sizeof(Record) * static_cast<size_t>(op->count));
  else op->lost = 1;
  *count = op->index;
}

template <typename Record>
static void PutRunBack(HistoryOp* op, Record* table, int32_t* count, Record** held) {
  memcpy(table + op->index, *held, sizeof(Record) * static_cast<size_t>(op->count));
  free(*held);
  *held = nullptr;
  *count = op->index + op->count;
}

static void Apply(HistoryOp& op, bool forward) {
  if (op.type == OpRename) {
    DrawingName = forward ? op.nameAfter : op.nameBefore;
    return;
  }
  ++TableChanges;
  switch (op.type) {
    case OpAddSegments:
      if (forward) {
        ReserveSegments(op.index + op.count);
        PutRunBack(&op, SegmentTable, &SegmentCount, &op.segments);
      } else {
        TakeRun(&op, SegmentTable, &SegmentCount, &op.segments);
      }
      break;
    case OpRemoveSegment: forward ? RemoveSegment(op.index) : InsertSegment(op.index, op.before); break;
    case OpRemoveSegments:
      if (forward) {
        TakeOutPlaces(SegmentTable, &SegmentCount, op.places, op.count);
      } else {
        ReserveSegments(SegmentCount + op.count);
        PutBackPlaces(SegmentTable, &SegmentCount, op.places, op.count, op.segments);
      }
      break;
    case OpChangeSegment: SegmentTable[op.index] = forward ? op.after : op.before; break;
    case OpAddStrings:
      if (forward) {
        ReserveStrings(op.index + op.count);
        PutRunBack(&op, StringTable, &StringCount, &op.entries);
      } else {
        TakeRun(&op, StringTable, &StringCount, &op.entries);
        // Without room to keep them the texts go now: the run cannot be done again.
        if (op.lost)
          for (int32_t k = op.index; k < op.index + op.count; ++k) free(StringTable[k].text);
      }
      break;
    case OpRemoveString: forward ? RemoveString(op.index) : InsertString(op.index, op.entry); break;
    case OpRemoveStrings:
      if (forward) {
        TakeOutPlaces(StringTable, &StringCount, op.places, op.count);
      } else {
        ReserveStrings(StringCount + op.count);
        PutBackPlaces(StringTable, &StringCount, op.places, op.count, op.entries);
      }
      break;
    case OpMoveString:
      StringTable[op.index].x = forward ? op.afterX : op.entry.x;
      StringTable[op.index].y = forward ? op.afterY : op.entry.y;
      break;
    case OpClear:
      if (forward) {
        SegmentCount = 0;
        StringCount = 0;
      } else {
        ReserveSegments(op.cleared->segmentCount);
        ReserveStrings(op.cleared->stringCount);
        memcpy(SegmentTable, op.cleared->segments, sizeof(Segment) * static_cast<size_t>(op.cleared->segmentCount));
        memcpy(StringTable, op.cleared->strings, sizeof(StringEntry) * static_cast<size_t>(op.cleared->stringCount));
        SegmentCount = op.cleared->segmentCount;
        StringCount = op.cleared->stringCount;
      }
      break;
  }
}

int UndoStep() {
  if (Open || Done == 0) return -1;
  size_t step = Done - 1;
  for (size_t i = StepEnd(step); i > Steps[step].firstOp; --i) Apply(Ops[i - 1], false);
  Done = step;
  SyncModified();
  return Steps[step].kind;
}

int RedoStep() {
  if (Open || Done == Steps.size()) return -1;
  size_t step = Done;
  // A run undone without memory to keep it is gone: nothing from it on can be done again.
  for (size_t i = Steps[step].firstOp; i < StepEnd(step); ++i)
    if (Ops[i].lost) {
      DropRedoSteps();
      HistoryForgotten = 1;
      return -1;
    }
  for (size_t i = Steps[step].firstOp; i < StepEnd(step); ++i) Apply(Ops[i], true);
  Done = step + 1;
  SyncModified();
  return Steps[step].kind;
}

int StepsToUndo() { return static_cast<int>(Done); }
int StepsToRedo() { return static_cast<int>(Steps.size() - Done); }
size_t HistoryBytes() { return Bytes; }

void ClearHistory() {
  // The ops of the steps done and of an open step are in force; those after them wait for a redo.
  size_t redoFirst = Done < Steps.size() ? Steps[Done].firstOp : Ops.size();
  for (size_t i = 0; i < Ops.size(); ++i) FreeOp(Ops[i], i < redoFirst);
  Ops.clear();
  Steps.clear();
  Done = 0;
  Dropped = 0;
  Bytes = 0;
  Open = 0;
  CleanAt = Modified ? -1 : 0;
}
