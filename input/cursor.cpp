// Cursor tracking: one input event a call, nudges by the arrow keys, the XOR marker.
#include "input/cursor.h"

#include <cstdio>

#include "input/coords.h"
#include "input/snap.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/mouse.h"
#include "platform/startgraph.h"
#include "ui/status.h"

int16_t CursorMinX = 0;
int16_t CursorMaxX = 0;
int16_t CursorMinY = 0;
int16_t CursorMaxY = 0;
int16_t AreaMinX = 0;
int16_t MouseX = 0, MouseY = 0;
int16_t NudgeX = 0, NudgeY = 0;
int16_t ShowCoordinates = 0;
int16_t MarkerPhase = 0;
int16_t CursorKey = 0;
int16_t CursorScanKey = 0;

static int16_t Clamp(int16_t v, int16_t low, int16_t high) {
  if (v < low) v = low;
  if (v > high) v = high;
  return v;
}

void TrackCursor(int16_t* x, int16_t* y, int16_t* px, int16_t* py, int16_t* buttons) {
  int16_t oldX = *x, oldY = *y;
  int16_t result = MouseRead(&MouseX, &MouseY, buttons);
  // A character key arrives as its byte; an extended key as 0, then its scan code.
  CursorKey = result > 0 ? result : 0;
  CursorScanKey = 0;
  if (result == 0) {
    CursorScanKey = ConsoleRead();
    switch (CursorScanKey) {
      case 0x47: NudgeX = 0; NudgeY = 0; break;
      case 0x48: ++NudgeY; break;
      case 0x4B: --NudgeX; break;
      case 0x4D: ++NudgeX; break;
      case 0x50: --NudgeY; break;
      case 0x3D: ToggleSnap(); break;  // F3
      default: break;
    }
  }
  // The nudges are unbounded: the sums wrap at 16 bits before they are clamped.
  int16_t nx = Clamp(static_cast<int16_t>(MouseX + NudgeX), CursorMinX, CursorMaxX);
  int16_t ny = Clamp(static_cast<int16_t>(MouseY + NudgeY), CursorMinY, CursorMaxY);
  if (SnapOn) SnapToNearestEnd(&nx, &ny);
  if (nx != oldX || ny != oldY) {
    ToggleCursorMarker(oldX, oldY);
    ToggleCursorMarker(nx, ny);
  }
  *x = nx;
  *y = ny;
  *px = UnitToPixelX(nx);
  *py = UnitToPixelY(ny);
}

void ToggleCursorMarker(int16_t x, int16_t y) {
  int px = UnitToPixelX(x), py = UnitToPixelY(y);
  line(px - 4, py - 2, px + 4, py - 2);
  line(px - 4, py + 2, px + 4, py + 2);
  line(px - 4, py - 1, px - 4, py + 1);
  line(px + 4, py - 1, px + 4, py + 1);
  if (ShowCoordinates && MarkerPhase == 1) {
    char text[32];
    snprintf(text, sizeof text, "x=%4d y=%4d", x, y);
    ClearCoordinateReadout();
    outtextxy(ReadoutColumn, ScreenMaxY - 5, text);
  }
  MarkerPhase = 1 - MarkerPhase;
}

void WaitForClick(const char* message, int16_t* x, int16_t* y, int16_t* px, int16_t* py) {
  int16_t pixelX = 0, pixelY = 0, buttons = 0;
  ShowStatus(message);
  while (!buttons) TrackCursor(x, y, &pixelX, &pixelY, &buttons);
  if (px) *px = pixelX;
  if (py) *py = pixelY;
}

// Where the snap indicator stands right of the readout, the readout's clearing stops short of it.
void ClearCoordinateReadout() {
  int16_t indicator = SnapIndicatorColumn();
  ClearStatusStrip(ReadoutColumn, indicator > ReadoutColumn ? indicator - 1 : AreaRight - 1);
}
