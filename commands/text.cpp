// The text command: a line typed straight onto the drawing at a clicked anchor.
#include "commands/text.h"

#include "input/cursor.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "ui/status.h"

void TextCommand(int16_t* x, int16_t* y, int16_t* px, int16_t* py) {
  char text[100];
  int16_t ax = *x, ay = *y, apx = *px, apy = *py;

  WaitForClick(CP866(" Поместите курсор в точку начала текста и нажмите кнопку"), &ax, &ay, &apx,
               &apy);
  ShowStatus(CP866(" Вводите текст, заканчивая нажатием на клавишу 'Enter'"));
  // The marker is lifted while the characters are typed over the anchor.
  ToggleCursorMarker(ax, ay);
  uint8_t first = InputLine(apx, apy, "", text, sizeof text, 0, 1);
  ToggleCursorMarker(ax, ay);
  ClearStatus();
  if (first != 0 && !AddString(ax, ay, text)) ShowStringTableFull();
  *x = ax;
  *y = ay;
  *px = apx;
  *py = apy;
}
