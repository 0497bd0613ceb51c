// The drawing's history: what each command changed in the tables, one step a command, so that
// steps can be undone and redone exactly. Only differences are kept, never copies of the tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/tables.h"

enum StepKind {
  StepSegment, StepArc, StepArrow, StepText, StepDelete, StepMove, StepCopy, StepErase, StepRead,
  StepKindCount
};

extern size_t HistoryLimit;  // bytes the history may hold before its oldest steps go, 64 MiB
// 1 once memory ran out for recording a change: the steps before it could no longer be undone and
// were dropped; set back to 0 by whoever tells the user.
extern int16_t HistoryForgotten;

// A command that may change the drawing runs between these; it is a step only when it did.
void BeginStep(int kind);
void SetStepKind(int kind);  // what the open step turned out to be (Выбор: delete, move or copy)
void EndStep();

// The last step done taken back, or the last one undone done again; the step's kind, -1 for none.
int UndoStep();
int RedoStep();

// The tables as they stand are those of the file last saved or read, or the erased drawing:
// Modified is 0 exactly there.
void MarkDrawingClean();
// The tables as they stand match no state the history can return to unchanged (a partial reading).
void MarkDrawingChanged();

// Called by the tables: each change, recorded in the open step. Records added one after another
// at the end of a table are kept as one run.
void RecordAddedSegment(int32_t index);
void RecordRemovedSegment(int32_t index, const Segment& old);
// Before the records at these places (ascending) are taken out together.
void RecordRemovedSegments(const int32_t* sorted, int32_t count);
void RecordChangedSegment(int32_t index, const Segment& old);
void RecordAddedString(int32_t index);
// 1 when the history took the entry's text over (it is not to be freed).
int RecordRemovedString(int32_t index, const StringEntry& old);
// Before the entries at these places are taken out together; 1 when it took their texts over.
int RecordRemovedStrings(const int32_t* sorted, int32_t count);
void RecordMovedString(int32_t index, int16_t oldX, int16_t oldY);
// 1 when the history took the whole tables' contents over (the texts are not to be freed).
int RecordClearedTables();
// Called by the drawing's name: the open step's command named the drawing (before: its name until
// then), or a save named it, which is no change of a step.
void RecordRenamedDrawing(const std::string& before);
void RecordSavedName(const std::string& name);

// For tests and measurements: steps that can be undone and redone, bytes held.
int StepsToUndo();
int StepsToRedo();
size_t HistoryBytes();
void ClearHistory();  // drops every step; the present state is the clean one when Modified is 0
