// Undo and redo: the history applied to the tables, the screen drawn again, a word on the status line.
#include "commands/undo.h"

#include <string>

#include "input/cursor.h"
#include "model/history.h"
#include "model/name.h"
#include "platform/dos.h"
#include "platform/cp866.h"
#include "ui/filename.h"
#include "ui/screen.h"
#include "ui/status.h"

// What each kind of step is called on the status line.
static const char* StepName(int kind) {
  switch (kind) {
    case StepSegment: return CP866("отрезок");
    case StepArc: return CP866("дуга");
    case StepArrow: return CP866("стрелка");
    case StepText: return CP866("текст");
    case StepDelete: return CP866("удаление");
    case StepMove: return CP866("перенос");
    case StepCopy: return CP866("копия");
    case StepErase: return CP866("стирание");
    default: return CP866("чтение");
  }
}

static uint32_t UndoMessage = 0;  // StatusMessages right after the last word of undo or redo, 0 for none

// The message took the whole status line: the marker, lifted and put back, shows the readout again.
static void ShowReadoutAgain(int16_t x, int16_t y) {
  if (!ShowCoordinates) return;
  ToggleCursorMarker(x, y);
  ToggleCursorMarker(x, y);
}

static void ShowStepDone(int kind, int16_t x, int16_t y, const char* what, const char* nothing) {
  if (kind < 0) {
    ShowStatus(nothing);
  } else {
    Redraw(x, y);
    ShowStatus((std::string(what) + StepName(kind) + ".").c_str());
  }
  UndoMessage = StatusMessages;
  if (kind >= 0) ShowReadoutAgain(x, y);
}

void ClearUndoMessage(int16_t x, int16_t y) {
  if (UndoMessage == 0 || UndoMessage != StatusMessages) return;
  UndoMessage = 0;
  ClearStatus();
  ShowReadoutAgain(x, y);
}

// The BIOS word at 0040:0016: its high byte holds the keyboard flags, bits 0 and 1 the Shift keys.
static const uint16_t KeyboardFlagsWord = 0x16;
static const int ShiftKeys = 0x03;

void UndoKeyCommand(uint8_t key, int16_t x, int16_t y) {
  int shifted = (BiosDataWord(KeyboardFlagsWord) >> 8) & ShiftKeys;
  if (key == UndoKey && !shifted) UndoCommand(x, y);
  else RedoCommand(x, y);
}

// A step that brought back another name gives it to Up in the file-name prompts; a drawing of no
// file leaves there the last name used, as after Стирание.
static void RecallNameBroughtBack(const std::string& before) {
  if (DrawingName != before && !DrawingName.empty()) RememberNativeFileName(DrawingName.c_str());
}

// One step taken back or done again, and what the status line says of it; steps the history had
// to drop for want of memory are said to be gone, not just absent.
static void StepCommand(int (*step)(), int16_t x, int16_t y, const char* what, const char* nothing,
                        const char* forgotten) {
  std::string name = DrawingName;
  int kind = step();
  RecallNameBroughtBack(name);
  ShowStepDone(kind, x, y, what, HistoryForgotten ? forgotten : nothing);
  if (kind < 0) HistoryForgotten = 0;
}

void UndoCommand(int16_t x, int16_t y) {
  StepCommand(UndoStep, x, y, CP866(" Отменено: "), CP866(" Отменять нечего."),
              CP866(" Не хватило памяти: прежнее отменить нельзя."));
}

void RedoCommand(int16_t x, int16_t y) {
  StepCommand(RedoStep, x, y, CP866(" Возвращено: "), CP866(" Возвращать нечего."),
              CP866(" Не хватило памяти: вернуть нельзя."));
}
