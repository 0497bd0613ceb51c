// Frame selection in Выбор: a drag from a press that found nothing frames the objects to take,
// which are then deleted, moved or copied together through the selection panel.
#include "commands/group.h"

#include <vector>

#include "commands/select.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "model/history.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/graph.h"
#include "platform/startgraph.h"
#include "ui/screen.h"
#include "ui/status.h"

enum { RowDelete = 0, RowMove = 1, RowCopy = 2 };

static const int16_t DragPixels = 2;    // a pointer moved no farther than this made no frame
static const int MaxGroupMarkers = 200; // beyond this many markers the frame itself marks the group
static const uint8_t EscKey = 27;

static const int16_t PanelBottom = SelectionPanelTop + MenuRowHeight * SelectionRowCount;

static std::vector<int32_t> GroupSegments;  // table indices of the framed segments, ascending
static std::vector<int32_t> GroupStrings;   // table indices of the framed texts, ascending
static int32_t GroupSegmentCount = 0, GroupStringCount = 0;
static void* GroupBackground = nullptr;  // the screen behind the group while it follows the cursor

static int Distance(int a, int b) { return a < b ? b - a : a - b; }
static int16_t Midpoint(int16_t a, int16_t b) { return (a + b) / 2; }

static void ToggleFrame(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  rectangle(UnitToPixelX(x1), UnitToPixelY(y1), UnitToPixelX(x2), UnitToPixelY(y2));
}

// The segments with both ends and the texts with their anchor inside the frame, in table order.
static void TakeFramed(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  FindFramed(x1, y1, x2, y2, &GroupSegments, &GroupStrings);
  GroupSegmentCount = static_cast<int32_t>(GroupSegments.size());
  GroupStringCount = static_cast<int32_t>(GroupStrings.size());
}

static void ToggleGroupMarkers() {
  for (int32_t k = 0; k < GroupSegmentCount; ++k) {
    const Segment& s = SegmentTable[GroupSegments[k]];
    ToggleCursorMarker(s.x1, s.y1);
    ToggleCursorMarker(s.x2, s.y2);
    ToggleCursorMarker(Midpoint(s.x1, s.x2), Midpoint(s.y1, s.y2));
  }
  for (int32_t k = 0; k < GroupStringCount; ++k) ToggleCursorMarker(StringTable[GroupStrings[k]].x, StringTable[GroupStrings[k]].y);
}

// The screen behind a group that follows the cursor, without the cursor marker: the drawing
// without the group for a move (with it for a copy), the panel and the status line as they stand.
// False when there is no memory for it: the group then does not follow on the screen.
static bool SaveGroupBackground(bool lift, int16_t cx, int16_t cy) {
  void* image = WholeScreenImage();
  if (!image) return false;
  ToggleCursorMarker(cx, cy);
  if (lift) {
    // Segments never start left of the menu column's edge; the panel and the status line stay.
    ClearRect(MenuColumnRight, 1, static_cast<int16_t>(ScreenMaxX - 1), static_cast<int16_t>(StatusTop - 1));
    setwritemode(COPY_PUT);
    int32_t next = 0;
    for (int32_t i = 0; i < SegmentCount; ++i) {
      if (next < GroupSegmentCount && GroupSegments[next] == i) {
        ++next;
        continue;
      }
      const Segment& s = SegmentTable[i];
      DrawSegment(s.x1, s.y1, s.x2, s.y2);
    }
    next = 0;
    for (int32_t j = 0; j < StringCount; ++j) {
      if (next < GroupStringCount && GroupStrings[next] == j) {
        ++next;
        continue;
      }
      outtextxy(UnitToPixelX(StringTable[j].x), UnitToPixelY(StringTable[j].y), StringTable[j].text);
    }
    setwritemode(XOR_PUT);
  }
  getimage(0, 0, ScreenMaxX, ScreenMaxY, image);
  GroupBackground = image;
  return true;
}

// The saved screen with the group moved by (dx, dy) over it, as a redraw would draw it, and the
// cursor marker at (cx, cy) with the readout.
static void ShowGroupAt(int16_t dx, int16_t dy, int16_t cx, int16_t cy) {
  putimage(0, 0, GroupBackground, COPY_PUT);
  setwritemode(COPY_PUT);
  for (int32_t k = 0; k < GroupSegmentCount; ++k) {
    const Segment& s = SegmentTable[GroupSegments[k]];
    DrawSegment(static_cast<int16_t>(s.x1 + dx), static_cast<int16_t>(s.y1 + dy), static_cast<int16_t>(s.x2 + dx),
                static_cast<int16_t>(s.y2 + dy));
  }
  for (int32_t k = 0; k < GroupStringCount; ++k) {
    const StringEntry& e = StringTable[GroupStrings[k]];
    outtextxy(UnitToPixelX(static_cast<int16_t>(e.x + dx)), UnitToPixelY(static_cast<int16_t>(e.y + dy)), e.text);
  }
  setwritemode(XOR_PUT);
  MarkerPhase = 1;
  ToggleCursorMarker(cx, cy);
}

// The group follows the cursor until a click places it; false for Esc, a click on the menu
// column, or a click before the cursor moved.
static bool FollowCursor(bool lift, int16_t fx, int16_t fy, int16_t* cx, int16_t* cy, int16_t* dx, int16_t* dy) {
  int16_t px, py, buttons = 1;
  ShowStatus(CP866(" Переносите перемещением курсора, затем нажмите кнопку"));
  // The press on the panel row ends first.
  while (buttons) TrackCursor(cx, cy, &px, &py, &buttons);
  bool shown = SaveGroupBackground(lift, *cx, *cy);
  *dx = static_cast<int16_t>(*cx - fx);
  *dy = static_cast<int16_t>(*cy - fy);
  if (shown) ShowGroupAt(*dx, *dy, *cx, *cy);
  bool moved = false;
  bool placed = false;
  for (;;) {
    TrackCursor(cx, cy, &px, &py, &buttons);
    if (CursorKey == EscKey) break;
    if (buttons) {
      placed = px >= PressColumn;
      break;
    }
    int16_t nx = static_cast<int16_t>(*cx - fx), ny = static_cast<int16_t>(*cy - fy);
    if (nx == *dx && ny == *dy) continue;
    *dx = nx;
    *dy = ny;
    moved = true;
    if (shown) ShowGroupAt(*dx, *dy, *cx, *cy);
  }
  while (buttons) TrackCursor(cx, cy, &px, &py, &buttons);
  return placed && moved;
}

static void DeleteGroup() {
  SetStepKind(StepDelete);
  RemoveSegmentsAt(GroupSegments.data(), GroupSegmentCount);
  RemoveStringsAt(GroupStrings.data(), GroupStringCount);
}

static void MoveGroup(int16_t dx, int16_t dy) {
  SetStepKind(StepMove);
  for (int32_t k = 0; k < GroupSegmentCount; ++k) {
    Segment s = SegmentTable[GroupSegments[k]];
    SetSegmentAt(GroupSegments[k], Segment{static_cast<int16_t>(s.x1 + dx), static_cast<int16_t>(s.y1 + dy),
                                           static_cast<int16_t>(s.x2 + dx), static_cast<int16_t>(s.y2 + dy)});
  }
  for (int32_t k = 0; k < GroupStringCount; ++k) {
    const StringEntry& e = StringTable[GroupStrings[k]];
    MoveStringTo(GroupStrings[k], static_cast<int16_t>(e.x + dx), static_cast<int16_t>(e.y + dy));
  }
}

// Copies appended in table order; a copy that would not fit whole copies nothing and gives the
// full table's message, null otherwise.
static const char* CopyGroup(int16_t dx, int16_t dy) {
  SetStepKind(StepCopy);
  if (!ReserveSegments(SegmentCount + GroupSegmentCount)) return CP866("Таблица отрезков заполнена.");
  if (!ReserveStrings(StringCount + GroupStringCount)) return CP866("Таблица строк заполнена.");
  int32_t segments = GroupSegmentCount;
  for (int32_t k = 0; k < segments; ++k) {
    Segment s = SegmentTable[GroupSegments[k]];
    AddSegment(static_cast<int16_t>(s.x1 + dx), static_cast<int16_t>(s.y1 + dy), static_cast<int16_t>(s.x2 + dx),
               static_cast<int16_t>(s.y2 + dy));
  }
  int32_t strings = GroupStringCount;
  for (int32_t k = 0; k < strings; ++k) {
    const StringEntry& e = StringTable[GroupStrings[k]];
    AddString(static_cast<int16_t>(e.x + dx), static_cast<int16_t>(e.y + dy), e.text);
  }
  return nullptr;
}

void FrameGroup(int16_t x1, int16_t y1, int16_t x2, int16_t y2) { TakeFramed(x1, y1, x2, y2); }
int16_t LiftGroup(int16_t x, int16_t y) { return SaveGroupBackground(true, x, y) ? 1 : 0; }
void ShowGroupMovedBy(int16_t dx, int16_t dy, int16_t x, int16_t y) { ShowGroupAt(dx, dy, x, y); }

int16_t SelectGroup(int16_t* x, int16_t* y) {
  int16_t fx = *x, fy = *y, cx = fx, cy = fy;
  int16_t fpx = UnitToPixelX(fx), fpy = UnitToPixelY(fy);
  int16_t px, py, buttons = 1;
  bool dragged = false;
  // The frame follows the pointer while the button is held.
  for (;;) {
    int16_t oldX = cx, oldY = cy;
    TrackCursor(&cx, &cy, &px, &py, &buttons);
    if (cx != oldX || cy != oldY) {
      if (dragged) ToggleFrame(fx, fy, oldX, oldY);
      if (Distance(px, fpx) > DragPixels || Distance(py, fpy) > DragPixels) dragged = true;
      if (dragged) ToggleFrame(fx, fy, cx, cy);
    }
    if (!buttons) break;
  }
  *x = cx;
  *y = cy;
  if (!dragged) return 0;
  TakeFramed(fx, fy, cx, cy);
  if (GroupSegmentCount + GroupStringCount == 0) {
    ToggleFrame(fx, fy, cx, cy);
    return 0;
  }
  bool markers = 3 * GroupSegmentCount + GroupStringCount <= MaxGroupMarkers;
  // The markers replace the frame; a group too large for them keeps the frame as its mark.
  if (markers) {
    ToggleFrame(fx, fy, cx, cy);
    ToggleGroupMarkers();
  }
  ToggleCursorMarker(cx, cy);
  ShowSelectionPanel();
  ToggleCursorMarker(cx, cy);
  do TrackCursor(&cx, &cy, &px, &py, &buttons);
  while (!(buttons && px <= MenuColumnRight && py < PanelBottom));
  int16_t row = static_cast<int16_t>((py - SelectionPanelTop) / MenuRowHeight);
  ClearStatus();
  ToggleMenuRow(row, cx, cy, 0);
  if (markers) ToggleGroupMarkers();
  else ToggleFrame(fx, fy, *x, *y);
  const char* message = nullptr;
  if (row == RowDelete) {
    DeleteGroup();
  } else if (row == RowMove || row == RowCopy) {
    int16_t dx = 0, dy = 0;
    // A move lifts the group from its place while it follows the cursor; a copy leaves it there.
    bool placed = FollowCursor(row == RowMove, fx, fy, &cx, &cy, &dx, &dy);
    if (placed && row == RowMove) MoveGroup(dx, dy);
    if (placed && row == RowCopy) message = CopyGroup(dx, dy);
  }
  Redraw(cx, cy);
  if (message) ShowStatus(message);
  *x = cx;
  *y = cy;
  return 1;
}
