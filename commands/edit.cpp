// Deleting, moving and copying a picked segment or text through the selection panel.
#include "commands/edit.h"

#include "commands/select.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "input/snap.h"
#include "model/history.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "ui/screen.h"
#include "ui/status.h"

enum { RowDelete = 0, RowMove = 1, RowCopy = 2, RowLeave = 3 };
enum { HandleNone = -1, HandleFirst = 0, HandleSecond = 1, HandleMiddle = 2 };

// A pixel row above the panel's bottom edge line lies on one of its rows.
static const int16_t PanelBottom = SelectionPanelTop + MenuRowHeight * SelectionRowCount;

static int Distance(int a, int b) { return a < b ? b - a : a - b; }

// Pixel rows 0 to 4 above the panel give row 0: the division truncates toward zero.
static int16_t PanelRow(int16_t py) { return (py - SelectionPanelTop) / MenuRowHeight; }

static int16_t Midpoint(int16_t a, int16_t b) { return (a + b) / 2; }

static void ToggleSegmentMarkers(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  ToggleCursorMarker(x1, y1);
  ToggleCursorMarker(x2, y2);
  ToggleCursorMarker(Midpoint(x1, x2), Midpoint(y1, y2));
}

void EditSegment(int32_t i, int16_t* x, int16_t* y, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  int16_t cx = *x, cy = *y;
  int16_t px, py, buttons = 0;
  int16_t X1 = UnitToPixelX(x1), Y1 = UnitToPixelY(y1);
  int16_t X2 = UnitToPixelX(x2), Y2 = UnitToPixelY(y2);
  int16_t XM = UnitToPixelX(Midpoint(x1, x2)), YM = UnitToPixelY(Midpoint(y1, y2));
  ToggleSegmentMarkers(x1, y1, x2, y2);
  ToggleCursorMarker(cx, cy);
  ShowSelectionPanel();
  ToggleCursorMarker(cx, cy);

  // Only the part of the panel left of the drawing area's press column counts for a segment.
  do TrackCursor(&cx, &cy, &px, &py, &buttons);
  while (!(buttons && px < PressColumn && py < PanelBottom));
  int16_t row = PanelRow(py);
  ToggleMenuRow(row, cx, cy, 0);

  bool refused = false;  // the copy was refused by the full table
  if (row == RowDelete) {
    SetStepKind(StepDelete);
    RemoveSegmentAt(i);
    DrawSegment(x1, y1, x2, y2);
  } else if (row == RowMove || row == RowCopy) {
    SetStepKind(row == RowCopy ? StepCopy : StepMove);
    ShowStatus(CP866("Совместите со средней или конечной точкой и нажмите кнопку"));
    int handle = HandleNone;
    // Passing over a handle chooses it; the press may then come anywhere.
    for (;;) {
      TrackCursor(&cx, &cy, &px, &py, &buttons);
      if (Distance(px, X1) < 3 && Distance(py, Y1) < 3) handle = HandleFirst;
      else if (Distance(px, X2) < 3 && Distance(py, Y2) < 3) handle = HandleSecond;
      else if (Distance(px, XM) < 9 && Distance(py, YM) < 9) handle = HandleMiddle;
      if (buttons && handle != HandleNone) break;
    }
    while (buttons) TrackCursor(&cx, &cy, &px, &py, &buttons);
    int16_t lastX = cx, lastY = cy;
    ShowStatus(CP866(" Переносите перемещением курсора, затем нажмите кнопку"));
    bool copied = false;
    // The moving segment's own ends would hold the cursor where it stands.
    SnapIgnoredSegment = i;
    for (;;) {
      TrackCursor(&cx, &cy, &px, &py, &buttons);
      if (buttons) break;
      // A copy the full table refused moves nothing; the click that ends it is still taken here.
      if (refused) continue;
      int16_t hx = handle == HandleFirst ? x1 : handle == HandleSecond ? x2 : Midpoint(x1, x2);
      int16_t hy = handle == HandleFirst ? y1 : handle == HandleSecond ? y2 : Midpoint(y1, y2);
      if (hx == cx && hy == cy) continue;
      if (row == RowCopy && !copied) {
        copied = true;
        // The picture at the old place stays as the copy's picture.
        if (!AddSegment(x1, y1, x2, y2)) {
          refused = true;
          ShowSegmentTableFull();
          continue;
        }
      } else {
        DrawSegment(x1, y1, x2, y2);
      }
      ToggleSegmentMarkers(x1, y1, x2, y2);
      int16_t ddx = static_cast<int16_t>(cx - lastX), ddy = static_cast<int16_t>(cy - lastY);
      if (handle != HandleSecond) {
        x1 = static_cast<int16_t>(x1 + ddx);
        y1 = static_cast<int16_t>(y1 + ddy);
      }
      if (handle != HandleFirst) {
        x2 = static_cast<int16_t>(x2 + ddx);
        y2 = static_cast<int16_t>(y2 + ddy);
      }
      lastX = cx;
      lastY = cy;
      DrawSegment(x1, y1, x2, y2);
      ToggleSegmentMarkers(x1, y1, x2, y2);
      SetSegmentAt(i, Segment{x1, y1, x2, y2});
    }
    SnapIgnoredSegment = -1;
    ToggleMenuRow(row, cx, cy, 0);
  }

  ToggleSegmentMarkers(x1, y1, x2, y2);
  *x = cx;
  *y = cy;
  // The refusal's message outlasts the command: it says why nothing was copied.
  if (refused) ShowSegmentTableFull();
  else ClearStatus();
  Modified = 1;
}

void EditString(int32_t j, int16_t* x, int16_t* y) {
  int16_t cx = *x, cy = *y;
  int16_t px, py, buttons = 0;
  int16_t sx = StringTable[j].x, sy = StringTable[j].y;
  const char* text = StringTable[j].text;
  ToggleCursorMarker(cx, cy);
  ToggleCursorMarker(sx, sy);
  ShowSelectionPanel();
  ToggleCursorMarker(sx, sy);
  ToggleCursorMarker(cx, cy);

  do TrackCursor(&cx, &cy, &px, &py, &buttons);
  while (!(buttons && px <= MenuColumnRight && py < PanelBottom));
  int16_t row = PanelRow(py);
  ClearStatus();
  ToggleMenuRow(row, cx, cy, 0);

  bool refused = false;  // the copy was refused by the full table
  if (row == RowDelete) {
    SetStepKind(StepDelete);
    RemoveStringAt(j);
    Redraw(cx, cy);
  } else if (row == RowMove || row == RowCopy) {
    ShowStatus(CP866(" Перенесите курсор в нужную точку и нажмите кнопку"));
    // The press on the panel row may already be the press that starts the move.
    while (!buttons) TrackCursor(&cx, &cy, &px, &py, &buttons);
    while (buttons) TrackCursor(&cx, &cy, &px, &py, &buttons);
    if (row == RowMove) {
      SetStepKind(StepMove);
      MoveStringTo(j, cx, cy);
    } else {
      SetStepKind(StepCopy);
      refused = !AddString(cx, cy, text);
    }
    Redraw(cx, cy);
    // Shown on the redrawn screen: it says why nothing was copied.
    if (refused) ShowStringTableFull();
  }

  *x = cx;
  *y = cy;
  Modified = 1;
}
