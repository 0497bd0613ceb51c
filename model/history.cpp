// The drawing's history: the changes of each step in one list, applied backward to undo a step
// and forward to redo it. A text taken out of the tables is kept here, not freed, while a step
// may still bring it back.
#include "model/history.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/name.h"
#include "platform/cp866.h"
#include "platform/startgraph.h"

enum OpType {
  OpAddSegment,
  OpRemoveSegment,
  OpChangeSegment,
  OpAddString,
  OpRemoveString,
  OpMoveString,
  OpClear,
  OpRename
};

// The whole tables as Стирание found them.
struct ClearedTables {
  Segment* segments;
  int16_t segmentCount;
  StringEntry* strings;
  int16_t stringCount;
};

struct HistoryOp {
  uint8_t type;
  int16_t index;            // the record's place in its table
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
  size_t n = sizeof *c + sizeof(Segment) * c->segmentCount + sizeof(StringEntry) * c->stringCount;
  for (int16_t j = 0; j < c->stringCount; ++j) n += TextBytes(c->strings[j].text);
  return n;
}

static size_t OpBytes(const HistoryOp& op) {
  size_t n = sizeof op;
  if (op.type == OpAddString || op.type == OpRemoveString) n += TextBytes(op.entry.text);
  if (op.type == OpClear) n += ClearedBytes(op.cleared);
  if (op.type == OpRename) n += strlen(op.nameBefore) + strlen(op.nameAfter) + 2;
  return n;
}

// Frees what the op holds that the tables do not: done tells which side of the op is in force.
static void FreeOp(const HistoryOp& op, bool done) {
  if (op.type == OpAddString && !done) free(op.entry.text);
  if (op.type == OpRemoveString && done) free(op.entry.text);
  if (op.type == OpClear) {
    if (done)
      for (int16_t j = 0; j < op.cleared->stringCount; ++j) free(op.cleared->strings[j].text);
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
static HistoryOp* NewOp(int type, int16_t index) {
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
static HistoryOp* LastOpenOp(int type, int16_t index) {
  if (!Open || !OpenChanged || Ops.size() == OpenFirstOp) return nullptr;
  HistoryOp& last = Ops.back();
  return last.type == type && last.index == index ? &last : nullptr;
}

void RecordAddedSegment(int16_t index) {
  HistoryOp* op = NewOp(OpAddSegment, index);
  if (!op) return;
  op->after = SegmentTable[index];
  Count(op);
}

void RecordRemovedSegment(int16_t index, const Segment& old) {
  HistoryOp* op = NewOp(OpRemoveSegment, index);
  if (!op) return;
  op->before = old;
  Count(op);
}

void RecordChangedSegment(int16_t index, const Segment& old) {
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

void RecordAddedString(int16_t index) {
  HistoryOp* op = NewOp(OpAddString, index);
  if (!op) return;
  op->entry = StringTable[index];
  Count(op);
}

int RecordRemovedString(int16_t index, const StringEntry& old) {
  HistoryOp* op = NewOp(OpRemoveString, index);
  if (!op) return 0;
  op->entry = old;
  Count(op);
  return 1;
}

void RecordMovedString(int16_t index, int16_t oldX, int16_t oldY) {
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
  c->segments = static_cast<Segment*>(malloc(sizeof(Segment) * (SegmentCount > 0 ? SegmentCount : 1)));
  c->strings = static_cast<StringEntry*>(malloc(sizeof(StringEntry) * (StringCount > 0 ? StringCount : 1)));
  if (!c->segments || !c->strings) {
    free(c->segments);
    free(c->strings);
    delete c;
    return 0;
  }
  memcpy(c->segments, SegmentTable, sizeof(Segment) * SegmentCount);
  memcpy(c->strings, StringTable, sizeof(StringEntry) * StringCount);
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

static void InsertSegment(int16_t index, const Segment& s) {
  memmove(SegmentTable + index + 1, SegmentTable + index, sizeof(Segment) * (SegmentCount - index));
  SegmentTable[index] = s;
  ++SegmentCount;
}

static void RemoveSegment(int16_t index) {
  --SegmentCount;
  memmove(SegmentTable + index, SegmentTable + index + 1, sizeof(Segment) * (SegmentCount - index));
}

static void InsertString(int16_t index, const StringEntry& e) {
  memmove(StringTable + index + 1, StringTable + index, sizeof(StringEntry) * (StringCount - index));
  StringTable[index] = e;
  ++StringCount;
}

static void RemoveString(int16_t index) {
  --StringCount;
  memmove(StringTable + index, StringTable + index + 1, sizeof(StringEntry) * (StringCount - index));
}

static void Apply(const HistoryOp& op, bool forward) {
  if (op.type == OpRename) {
    DrawingName = forward ? op.nameAfter : op.nameBefore;
    return;
  }
  ++TableChanges;
  switch (op.type) {
    case OpAddSegment: forward ? InsertSegment(op.index, op.after) : RemoveSegment(op.index); break;
    case OpRemoveSegment: forward ? RemoveSegment(op.index) : InsertSegment(op.index, op.before); break;
    case OpChangeSegment: SegmentTable[op.index] = forward ? op.after : op.before; break;
    case OpAddString: forward ? InsertString(op.index, op.entry) : RemoveString(op.index); break;
    case OpRemoveString: forward ? RemoveString(op.index) : InsertString(op.index, op.entry); break;
    case OpMoveString:
      StringTable[op.index].x = forward ? op.afterX : op.entry.x;
      StringTable[op.index].y = forward ? op.afterY : op.entry.y;
      break;
    case OpClear:
      if (forward) {
        SegmentCount = 0;
        StringCount = 0;
      } else {
        memcpy(SegmentTable, op.cleared->segments, sizeof(Segment) * op.cleared->segmentCount);
        memcpy(StringTable, op.cleared->strings, sizeof(StringEntry) * op.cleared->stringCount);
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
