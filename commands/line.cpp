// Drawing a segment with a rubber band while the button is held.
#include "commands/line.h"

#include "input/cursor.h"
#include "model/tables.h"
#include "ui/screen.h"
#include "ui/status.h"

// Follows the pointer from the press at (*x, *y) and adds the segment on release; both exits hand
// the last cursor position back through x and y.
void LineDraw(int16_t* x, int16_t* y) {
  int16_t x0 = *x, y0 = *y;
  int16_t cx = x0, cy = y0;
  int16_t px, py, buttons;
  for (;;) {
    int16_t prevX = cx, prevY = cy;
    TrackCursor(&cx, &cy, &px, &py, &buttons);
    if (cx != prevX || cy != prevY) {
      DrawSegment(x0, y0, prevX, prevY);
      // Crossing the left edge of the area abandons the line: no new band is drawn and nothing
      // reaches the table.
      if (cx < AreaMinX) {
        *x = cx;
        *y = cy;
        return;
      }
      DrawSegment(x0, y0, cx, cy);
    }
    if (!buttons) break;
  }
  if (!AddSegment(x0, y0, cx, cy)) ShowSegmentTableFull();
  *x = cx;
  *y = cy;
}
