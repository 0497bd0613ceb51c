// Erasing the drawing, leaving the program, and the temporary exit to the command interpreter.
#include "app/shell.h"

#include "commands/save.h"
#include "model/history.h"
#include "model/name.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/exitstatus.h"
#include "platform/platform.h"
#include "platform/startgraph.h"
#include "ui/screen.h"
#include "ui/status.h"

int16_t OfferSave() {
  if (SegmentCount + StringCount <= 0) return 1;
  if (Modified == 0) return 1;
  uint8_t key = AskYesNo(CP866("Сохранить чертеж? (Y/N/Esc): "), 1);
  if (key == 27) return 0;
  // A save that did not happen must not let the drawing be erased or the program end.
  if (key == 'y') return WriteHpglFile() ? 1 : 0;
  return 1;
}

void EraseDrawing(int16_t x, int16_t y) {
  ClearTables();
  NameDrawing("");
  Modified = 0;
  MarkDrawingClean();
  Redraw(x, y);
}

void ExitProgram() { EndProgram(ExitDone); }

void DosShell(int16_t x, int16_t y) {
  StopGraphics();
  StdoutWrite(CP866("Введите команду EXIT для возврата в ZERIK"));
  int result = RunCommandInterpreter();
  StartGraphics();
  Redraw(x, y);
  if (result == NoTerminal) ShowStatus(CP866(" Терминал не найден."));
}
