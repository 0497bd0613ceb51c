// Picking the segment or text under the cursor, and the selection panel over the menu column.
#include "commands/select.h"

#include "commands/edit.h"
#include "commands/group.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "ui/screen.h"
#include "ui/status.h"

void* MenuColumnSave = nullptr;

// Drawing units: how far outside the box of its ends a segment is still reached.
static const int BoxMargin = 4;
// Scales the stand-in length |dy| + |dx| to the allowed perpendicular distance.
static const int32_t LineTolerance = 10;
// Drawing units: the largest |dx| + |dy| from a text's anchor that still reaches it.
static const int TextReach = 50;

static int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

int32_t FindSegmentAt(int16_t cx, int16_t cy) {
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    // A dragged end can leave the record with x1 > x2; it must stay pickable.
    int left = s.x1 < s.x2 ? s.x1 : s.x2;
    int right = s.x1 < s.x2 ? s.x2 : s.x1;
    if (left - BoxMargin > cx || right + BoxMargin < cx) continue;
    if (cy < s.y1 - BoxMargin && cy < s.y2 - BoxMargin) continue;
    if (cy > s.y1 + BoxMargin && cy > s.y2 + BoxMargin) continue;
    int16_t dx = static_cast<int16_t>(s.x2 - s.x1);
    int16_t dy = static_cast<int16_t>(s.y2 - s.y1);
    int16_t ox = static_cast<int16_t>(cx - s.x1);
    int16_t oy = static_cast<int16_t>(cy - s.y1);
    // Four 16-bit factors: the difference of the two products always fits in 32 bits.
    int32_t cross = static_cast<int32_t>(ox) * dy - static_cast<int32_t>(oy) * dx;
    if (Abs32(cross) < LineTolerance * (Abs32(dy) + Abs32(dx))) return i;
  }
  return -1;
}

int32_t FindStringAt(int16_t cx, int16_t cy) {
  for (int32_t j = 0; j < StringCount; ++j) {
    int ex = cx - StringTable[j].x, ey = cy - StringTable[j].y;
    if ((ex < 0 ? -ex : ex) + (ey < 0 ? -ey : ey) < TextReach) return j;
  }
  return -1;
}

void ShowSelectionPanel() {
  const char* const labels[SelectionRowCount] = {CP866("Удаление"), CP866("Перенос"), CP866("Копия  "),
                                                 CP866("Выход  ")};
  getimage(0, 0, MenuColumnRight, StatusTop - 1, MenuColumnSave);
  DrawPanelGrid(SelectionRowCount, 0);
  for (int row = 0; row < SelectionRowCount; ++row)
    outtextxy(SelectionPanelLeft + 5, SelectionPanelTop + 12 + MenuRowHeight * row, labels[row]);
  ShowStatus(CP866(" Укажите нужную операцию."));
}

void SelectObject(int16_t* x, int16_t* y) {
  int16_t cx = *x, cy = *y;
  uint32_t redraws = RedrawCount;
  WaitForClick(CP866(" Совместите курсор с выбираемым объектом и нажмите кнопку."), &cx, &cy);
  ClearStatus();

  bool found = false;
  int32_t i = FindSegmentAt(cx, cy);
  if (i >= 0) {
    Segment s = SegmentTable[i];
    EditSegment(i, &cx, &cy, s.x1, s.y1, s.x2, s.y2);
    found = true;
  } else {
    int32_t j = FindStringAt(cx, cy);
    if (j >= 0) {
      EditString(j, &cx, &cy);
      found = true;
    } else {
      found = SelectGroup(&cx, &cy) != 0;
    }
  }
  if (!found) {
    ShowStatus(CP866(" Объект не найден. Нажмите Esc."));
    while (ConsoleRead() != 27) {}
    ClearStatus();
  }
  *x = cx;
  *y = cy;
  // After a redraw the menu column is drawn afresh: what was saved under the panel is out of date.
  if (found && RedrawCount == redraws) {
    ToggleCursorMarker(cx, cy);
    putimage(0, 0, MenuColumnSave, COPY_PUT);
    ToggleCursorMarker(cx, cy);
  }
}
