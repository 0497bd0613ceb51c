// The screen layout: frame, status separator, menu panel, the drawing, one segment and the marker.
#include "ui/screen.h"

#include <cstdlib>

#include "input/coords.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/graph.h"
#include "platform/startgraph.h"
#include "ui/status.h"

int16_t FirstRedraw = 1;
uint32_t RedrawCount = 0;
void* MenuRowSave = nullptr;

// The pixel ends DrawSegment draws the segment with: ordered, the left end kept right of the menu
// column; false for a segment of no pixels, which it leaves out.
static bool SegmentPixels(int16_t x1, int16_t y1, int16_t x2, int16_t y2, PixelLine* out) {
  int16_t X1 = UnitToPixelX(x1), Y1 = UnitToPixelY(y1);
  int16_t X2 = UnitToPixelX(x2), Y2 = UnitToPixelY(y2);
  if (X1 == X2 && Y1 == Y2) return false;
  if (X1 > X2 || (X1 == X2 && Y1 > Y2)) {
    int16_t t = X1; X1 = X2; X2 = t;
    t = Y1; Y1 = Y2; Y2 = t;
  }
  // Stored lines stay clear of the menu column and its margin.
  if (X1 < MenuColumnRight) X1 = MenuColumnRight;
  *out = PixelLine{X1, Y1, X2, Y2};
  return true;
}

// The lines of segments from..to-1 of the table, for DrawLines.
static int32_t SegmentPixelLines(int32_t from, int32_t to, PixelLine* out) {
  int32_t n = 0;
  for (int32_t i = from; i < to; ++i) {
    const Segment& s = SegmentTable[i];
    n += SegmentPixels(s.x1, s.y1, s.x2, s.y2, out + n);
  }
  return n;
}

void Redraw(int16_t x, int16_t y) {
  ++RedrawCount;
  settextjustify(LEFT_TEXT, BOTTOM_TEXT);
  if (FirstRedraw == 1) FirstRedraw = 0;
  else clearviewport();
  rectangle(0, 0, ScreenMaxX, ScreenMaxY);
  line(0, StatusTop, ScreenMaxX, StatusTop);
  ClearStatus();
  DrawMenuPanel();
  setwritemode(COPY_PUT);
  DrawAllSegments();
  for (int32_t j = 0; j < StringCount; ++j)
    outtextxy(UnitToPixelX(StringTable[j].x), UnitToPixelY(StringTable[j].y), StringTable[j].text);
  setwritemode(XOR_PUT);
  MarkerPhase = 1;
  ToggleCursorMarker(x, y);
}

void* WholeScreenImage() {
  static void* image = nullptr;
  if (!image) image = malloc(imagesize(0, 0, ScreenMaxX, ScreenMaxY));
  return image;
}

static int32_t RangeFirst = 0;  // the first record DrawSegmentRange draws

static int32_t RangePixelLines(int32_t from, int32_t to, PixelLine* out) {
  return SegmentPixelLines(RangeFirst + from, RangeFirst + to, out);
}

void DrawSegmentRange(int32_t first, int32_t count) {
  RangeFirst = first;
  DrawLines(count, RangePixelLines);
}

void DrawAllSegments() { DrawSegmentRange(0, SegmentCount); }

void DrawSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  PixelLine l;
  if (SegmentPixels(x1, y1, x2, y2, &l)) line(l.x1, l.y1, l.x2, l.y2);
}

void AddAndDrawSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  DrawSegment(x1, y1, x2, y2);
  if (!AddSegment(x1, y1, x2, y2)) ShowSegmentTableFull();
}

void DrawMenuPanel() {
  DrawPanelGrid(MenuRowCount, 1);
  for (int row = 0; row < MenuRowCount; ++row)
    outtextxy(4, 12 + MenuRowHeight * row, MenuRows[row].label);
}

void DrawPanelGrid(int16_t rows, int16_t main) {
  int16_t left = main ? 0 : SelectionPanelLeft;
  int16_t right = left + PanelRight;
  int16_t top = main ? 0 : SelectionPanelTop;
  // The selection panel ends at its last row: 3 rows give 5 + 48 = 53. The menu's side lines run
  // on to the status separator.
  int16_t bottom = main ? StatusTop : top + MenuRowHeight * rows;
  ClearRect(left + 1, top + 1, right - 1, bottom - 1);
  setwritemode(COPY_PUT);
  for (int i = 0; i <= rows; ++i) line(left, top + MenuRowHeight * i, right, top + MenuRowHeight * i);
  line(left, top, left, bottom);
  line(right, top, right, bottom);
  setwritemode(XOR_PUT);
}

void ToggleMenuRow(int16_t row, int16_t x, int16_t y, int16_t main) {
  int left = main ? 0 : SelectionPanelLeft;
  int offset = main ? 0 : SelectionPanelTop;
  int top = MenuRowHeight * row + offset;
  // The marker is toggled around the copy so that it is not inverted with the row. Edge lines are
  // left out: 98 by 15 pixels are inverted, and a second call restores them.
  ToggleCursorMarker(x, y);
  getimage(left + 1, top + 1, left + PanelRight - 1, top + MenuRowHeight - 1, MenuRowSave);
  putimage(left + 1, top + 1, MenuRowSave, NOT_PUT);
  ToggleCursorMarker(x, y);
}
