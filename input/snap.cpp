// End-point snap: a grid of 8 x 8 pixel cells holding every segment end and text anchor, rebuilt
// when the tables changed, so a search looks at the few points of at most nine cells.
#include "input/snap.h"

#include <vector>

#include "input/coords.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/startgraph.h"
#include "ui/screen.h"
#include "ui/status.h"

int16_t SnapOn = 0;
int32_t SnapIgnoredSegment = -1;

// One point that attracts the cursor: its place in units and pixels, and its place in the
// tables' order (segment i gives 2i and 2i + 1, text j gives 2 * SegmentCount + j).
struct SnapPoint {
  int16_t x, y, px, py;
  int32_t order;
};

static const int CellShift = 3;  // cells are 8 pixels wide and high
static int GridColumns = 0, GridRows = 0;
static std::vector<int32_t> CellStart;   // points of cell c: CellStart[c] .. CellStart[c + 1] - 1
static std::vector<SnapPoint> Points;    // sorted by cell
static std::vector<SnapPoint> Unsorted;  // the points in table order while the grid is built
static std::vector<int32_t> PointCell;   // the cell of each unsorted point
static std::vector<int32_t> CellFill;    // the next free slot of each cell while sorting

// What the grid was built from: a change of any of these means the tables changed.
static bool GridBuilt = false;
static uint32_t BuiltChanges = 0;
static int32_t BuiltSegments = 0, BuiltStrings = 0;
static const Segment* BuiltSegmentTable = nullptr;
static const StringEntry* BuiltStringTable = nullptr;
static int16_t BuiltMaxX = 0, BuiltMaxY = 0;

void ToggleSnap() {
  SnapOn = static_cast<int16_t>(1 - SnapOn);
  ShowSnapState();
}

static void Collect(int16_t x, int16_t y, int32_t order) {
  if (x < CursorMinX || x > CursorMaxX || y < CursorMinY || y > CursorMaxY) return;
  int16_t px = UnitToPixelX(x), py = UnitToPixelY(y);
  if (px < PressColumn || px > ScreenMaxX || py < 0 || py > ScreenMaxY) return;
  Unsorted.push_back(SnapPoint{x, y, px, py, order});
  PointCell.push_back((py >> CellShift) * GridColumns + (px >> CellShift));
}

void RebuildSnapGrid() {
  GridColumns = (ScreenMaxX >> CellShift) + 1;
  GridRows = (ScreenMaxY >> CellShift) + 1;
  size_t cells = static_cast<size_t>(GridColumns) * GridRows;
  Unsorted.clear();
  PointCell.clear();
  size_t points = 2 * static_cast<size_t>(SegmentCount) + static_cast<size_t>(StringCount);
  Unsorted.reserve(points);
  PointCell.reserve(points);
  for (int32_t i = 0; i < SegmentCount; ++i) {
    Collect(SegmentTable[i].x1, SegmentTable[i].y1, 2 * i);
    Collect(SegmentTable[i].x2, SegmentTable[i].y2, 2 * i + 1);
  }
  for (int32_t j = 0; j < StringCount; ++j)
    Collect(StringTable[j].x, StringTable[j].y, 2 * SegmentCount + j);
  // A counting sort by cell keeps the table order inside each cell.
  CellStart.assign(cells + 1, 0);
  for (int32_t c : PointCell) ++CellStart[c + 1];
  for (size_t c = 0; c < cells; ++c) CellStart[c + 1] += CellStart[c];
  Points.resize(Unsorted.size());
  CellFill.assign(CellStart.begin(), CellStart.end() - 1);
  for (size_t k = 0; k < Unsorted.size(); ++k) Points[CellFill[PointCell[k]]++] = Unsorted[k];
  GridBuilt = true;
  BuiltChanges = TableChanges;
  BuiltSegments = SegmentCount;
  BuiltStrings = StringCount;
  BuiltSegmentTable = SegmentTable;
  BuiltStringTable = StringTable;
  BuiltMaxX = ScreenMaxX;
  BuiltMaxY = ScreenMaxY;
}

// Moves of the ignored segment alone since the grid was built leave every point the search
// looks at where it was: a move does not rebuild the grid at every step.
static bool OnlyIgnoredSegmentMoved() {
  return SnapIgnoredSegment >= 0 && SnapIgnoredSegment == SetRunSegment && TableChanges == SetRunEnd &&
         BuiltChanges - SetRunStart <= SetRunEnd - SetRunStart;
}

static bool GridCurrent() {
  return GridBuilt && (BuiltChanges == TableChanges || OnlyIgnoredSegmentMoved()) && BuiltSegments == SegmentCount &&
         BuiltStrings == StringCount && BuiltSegmentTable == SegmentTable &&
         BuiltStringTable == StringTable && BuiltMaxX == ScreenMaxX && BuiltMaxY == ScreenMaxY;
}

static int Clip(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

int SnapToNearestEnd(int16_t* x, int16_t* y) {
  int16_t cpx = UnitToPixelX(*x), cpy = UnitToPixelY(*y);
  if (cpx < PressColumn) return 0;
  if (!GridCurrent()) RebuildSnapGrid();
  int left = Clip((cpx - SnapReach) >> CellShift, 0, GridColumns - 1);
  int right = Clip((cpx + SnapReach) >> CellShift, 0, GridColumns - 1);
  int top = Clip((cpy - SnapReach) >> CellShift, 0, GridRows - 1);
  int bottom = Clip((cpy + SnapReach) >> CellShift, 0, GridRows - 1);
  // A point's order halved is its segment's index; text anchors lie past every segment's.
  int32_t ignored = SnapIgnoredSegment >= 0 ? SnapIgnoredSegment : -1;
  int32_t segmentEnds = 2 * SegmentCount;
  const SnapPoint* best = nullptr;
  int bestPixels = 0;
  int64_t bestUnits = 0;
  // Nearest on the screen first; among points on equally far pixels the nearest in units, then
  // the first in the tables.
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      int cell = row * GridColumns + column;
      for (int32_t k = CellStart[cell]; k < CellStart[cell + 1]; ++k) {
        const SnapPoint& p = Points[k];
        if (p.order < segmentEnds && p.order / 2 == ignored) continue;
        int dx = p.px - cpx, dy = p.py - cpy;
        int pixels = dx * dx + dy * dy;
        if (pixels > SnapReach * SnapReach) continue;
        int64_t ux = p.x - *x, uy = p.y - *y;
        int64_t units = ux * ux + uy * uy;
        if (best && (pixels > bestPixels || (pixels == bestPixels && (units > bestUnits ||
                                                                     (units == bestUnits && p.order > best->order)))))
          continue;
        best = &p;
        bestPixels = pixels;
        bestUnits = units;
      }
    }
  }
  if (!best) return 0;
  *x = best->x;
  *y = best->y;
  return 1;
}
