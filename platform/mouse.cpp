// The mouse through interrupt 33h: set-up and the polled read of keys and mouse.
#include "platform/mouse.h"

#include "input/coords.h"
#include "platform/dos.h"

int16_t LastMouseX = -10000;
int16_t LastMouseY = 0;
int16_t LastMouseButtons = 0;

int16_t MouseInit(int16_t xmin, int16_t xmax, int16_t ymin, int16_t ymax) {
  MouseRegs r = {0, 0, 0, 0};
  Interrupt33(&r);
  if (r.ax == 0) return 0;
  int16_t status = static_cast<int16_t>(r.ax);
  r = {7, 0, static_cast<uint16_t>(xmin), static_cast<uint16_t>(xmax)};
  Interrupt33(&r);
  r = {8, 0, static_cast<uint16_t>(ymin), static_cast<uint16_t>(ymax)};
  Interrupt33(&r);
  return status;
}

int16_t MouseRead(int16_t* x, int16_t* y, int16_t* buttons) {
  for (;;) {
    MouseRegs r = {3, 0, 0, 0};
    if (ConsoleStatus()) {
      // A key is served first, yet the mask handed back is from this read, never an older one.
      Interrupt33(&r);
      *buttons = static_cast<int16_t>(r.bx);
      return ConsoleRead();
    }
    Interrupt33(&r);
    *buttons = static_cast<int16_t>(r.bx);
    int16_t mx = static_cast<int16_t>(r.cx), my = static_cast<int16_t>(r.dx);
    if (mx == LastMouseX && my == LastMouseY && *buttons == LastMouseButtons) continue;
    *x = mx;
    *y = static_cast<int16_t>(RangeY - my);
    LastMouseX = mx;
    LastMouseY = my;
    LastMouseButtons = *buttons;
    return -1;
  }
}
