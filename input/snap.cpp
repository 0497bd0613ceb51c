// End-point snap: a grid of 8 x 8 pixel cells holding every segment end and text anchor, so a
// search looks at the few points of at most nine cells. The grid is built when the tables changed
// (the counting sort cut into chunks side by side for long tables); records added at the tables'
// ends since are put into lists of their cells instead, so drawing does not rebuild it.
#include "input/snap.h"

#include <memory>
#include <new>
#include <vector>

#include "input/coords.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/startgraph.h"
#include "platform/workers.h"
#include "ui/screen.h"
#include "ui/status.h"

int16_t SnapOn = 0;
int32_t SnapIgnoredSegment = -1;

static const int CellShift = 3;  // cells are 8 pixels wide and high
static const int CellMask = (1 << CellShift) - 1;
// A point's place in the tables' order: segment i gives 2i and 2i + 1, text j gives TextOrders + j.
static const uint32_t TextOrders = 2 * static_cast<uint32_t>(MaxSegments);
static_assert(TextOrders + MaxStrings <= (1u << (32 - 2 * CellShift)), "an order fits above the pixel's place");
static_assert(TextOrders / 2 >= static_cast<uint32_t>(MaxSegments), "no text is taken for an ignored segment");

// One point that attracts the cursor: its place in units, and in key its order above its pixel's
// column and row inside its cell (three bits each).
struct SnapPoint {
  int16_t x, y;
  uint32_t key;
};

// A point of a record added since the grid was built, in the list of its cell.
struct AddedPoint {
  SnapPoint point;
  int32_t next;  // the cell's point added before it, -1 for none
};

// The fewest records a thread of the grid's build takes (a thread costs tens of microseconds to
// start, sorting these records in about a millisecond).
static const int64_t RecordsPerThread = 131072;

static int GridColumns = 0, GridRows = 0;
static std::vector<int32_t> CellStart;        // points of cell c: CellStart[c] .. CellStart[c + 1] - 1
static std::unique_ptr<SnapPoint[]> Points;   // sorted by cell
static int64_t PointsRoom = 0;                // points Points holds
static std::vector<int32_t> AddedFirst;       // each cell's latest added point, -1 for none
static std::vector<AddedPoint> Added;

// The pixel of each unit inside the cursor box, -1 where a point there would not count.
static std::vector<int16_t> PixelOfX, PixelOfY;

// What the grid holds: the tables at TableChanges == SyncedChanges. A change of any of these
// means the tables changed.
static bool GridBuilt = false;
static uint32_t SyncedChanges = 0;
static int32_t SyncedSegments = 0, SyncedStrings = 0;
static const Segment* SyncedSegmentTable = nullptr;
static const StringEntry* SyncedStringTable = nullptr;
// The screen and the cursor box the pixels were worked out for.
static int16_t BuiltMaxX = 0, BuiltMaxY = 0, BuiltMinX = 0, BuiltMinY = 0, BuiltCursorMaxX = 0, BuiltCursorMaxY = 0;
static int32_t BuiltRangeX = 0, BuiltRangeY = 0;

void ToggleSnap() {
  SnapOn = static_cast<int16_t>(1 - SnapOn);
  ShowSnapState();
}

static bool SameScreen() {
  return BuiltMaxX == ScreenMaxX && BuiltMaxY == ScreenMaxY && BuiltMinX == CursorMinX && BuiltMinY == CursorMinY &&
         BuiltCursorMaxX == CursorMaxX && BuiltCursorMaxY == CursorMaxY && BuiltRangeX == RangeX &&
         BuiltRangeY == RangeY32;
}

// Only points inside the cursor box and on the screen right of the menu column count.
static void WorkOutPixels() {
  PixelOfX.assign(CursorMaxX >= CursorMinX ? CursorMaxX - CursorMinX + 1 : 0, -1);
  PixelOfY.assign(CursorMaxY >= CursorMinY ? CursorMaxY - CursorMinY + 1 : 0, -1);
  for (size_t k = 0; k < PixelOfX.size(); ++k) {
    int16_t px = UnitToPixelX(static_cast<int16_t>(CursorMinX + static_cast<int>(k)));
    if (px >= PressColumn && px <= ScreenMaxX) PixelOfX[k] = px;
  }
  for (size_t k = 0; k < PixelOfY.size(); ++k) {
    int16_t py = UnitToPixelY(static_cast<int16_t>(CursorMinY + static_cast<int>(k)));
    if (py >= 0 && py <= ScreenMaxY) PixelOfY[k] = py;
  }
  BuiltMaxX = ScreenMaxX;
  BuiltMaxY = ScreenMaxY;
  BuiltMinX = CursorMinX;
  BuiltMinY = CursorMinY;
  BuiltCursorMaxX = CursorMaxX;
  BuiltCursorMaxY = CursorMaxY;
  BuiltRangeX = RangeX;
  BuiltRangeY = RangeY32;
  GridColumns = (ScreenMaxX >> CellShift) + 1;
  GridRows = (ScreenMaxY >> CellShift) + 1;
}

// The cell of the point at (x, y), -1 for one that does not count; *place gets the point's pixel
// column and row inside the cell.
static inline int32_t CellOf(int16_t x, int16_t y, uint32_t* place) {
  uint32_t kx = static_cast<uint32_t>(x - CursorMinX), ky = static_cast<uint32_t>(y - CursorMinY);
  if (kx >= PixelOfX.size() || ky >= PixelOfY.size()) return -1;
  int px = PixelOfX[kx], py = PixelOfY[ky];
  if (px < 0 || py < 0) return -1;
  *place = static_cast<uint32_t>((px & CellMask) << CellShift | (py & CellMask));
  return (py >> CellShift) * GridColumns + (px >> CellShift);
}

// take(point, cell) for every point of segments [s0, s1) and texts [t0, t1), in table order.
template <typename Take>
static void EachPoint(int32_t s0, int32_t s1, int32_t t0, int32_t t1, const Take& take) {
  uint32_t place = 0;
  for (int32_t i = s0; i < s1; ++i) {
    const Segment& s = SegmentTable[i];
    uint32_t order = 2 * static_cast<uint32_t>(i);
    int32_t cell = CellOf(s.x1, s.y1, &place);
    if (cell >= 0) take(SnapPoint{s.x1, s.y1, order << (2 * CellShift) | place}, cell);
    cell = CellOf(s.x2, s.y2, &place);
    if (cell >= 0) take(SnapPoint{s.x2, s.y2, (order + 1) << (2 * CellShift) | place}, cell);
  }
  for (int32_t j = t0; j < t1; ++j) {
    const StringEntry& e = StringTable[j];
    int32_t cell = CellOf(e.x, e.y, &place);
    if (cell >= 0) take(SnapPoint{e.x, e.y, (TextOrders + static_cast<uint32_t>(j)) << (2 * CellShift) | place}, cell);
  }
}

static void NoteSynced() {
  SyncedChanges = TableChanges;
  SyncedSegments = SegmentCount;
  SyncedStrings = StringCount;
  SyncedSegmentTable = SegmentTable;
  SyncedStringTable = StringTable;
}

static void BuildGrid() {
  WorkOutPixels();
  size_t cells = static_cast<size_t>(GridColumns) * GridRows;
  int32_t chunks = ChunksFor(static_cast<int64_t>(SegmentCount) + StringCount, RecordsPerThread);
  auto bounds = [chunks](int32_t k, int32_t* s0, int32_t* s1, int32_t* t0, int32_t* t1) {
    *s0 = static_cast<int32_t>(ChunkStart(SegmentCount, chunks, k));
    *s1 = static_cast<int32_t>(ChunkStart(SegmentCount, chunks, k + 1));
    *t0 = static_cast<int32_t>(ChunkStart(StringCount, chunks, k));
    *t1 = static_cast<int32_t>(ChunkStart(StringCount, chunks, k + 1));
  };
  // A counting sort by cell: each chunk counts its points a cell, then puts them at its places.
  std::vector<int32_t> next(cells * static_cast<size_t>(chunks), 0);
  RunInParts(chunks, chunks, [&](int32_t k) {
    int32_t s0, s1, t0, t1;
    bounds(k, &s0, &s1, &t0, &t1);
    int32_t* count = next.data() + cells * static_cast<size_t>(k);
    EachPoint(s0, s1, t0, t1, [count](const SnapPoint&, int32_t cell) { ++count[cell]; });
  });
  CellStart.assign(cells + 1, 0);
  int32_t total = 0;
  for (size_t c = 0; c < cells; ++c) {
    CellStart[c] = total;
    for (int32_t k = 0; k < chunks; ++k) {
      int32_t n = next[cells * static_cast<size_t>(k) + c];
      next[cells * static_cast<size_t>(k) + c] = total;
      total += n;
    }
  }
  CellStart[cells] = total;
  // The room is kept for the next build unless it is far more than the tables need.
  if (total > PointsRoom || total < PointsRoom / 4) {
    Points.reset();
    PointsRoom = 0;
    Points.reset(new SnapPoint[static_cast<size_t>(total > 0 ? total : 1)]);
    PointsRoom = total;
  }
  SnapPoint* points = Points.get();
  RunInParts(chunks, chunks, [&](int32_t k) {
    int32_t s0, s1, t0, t1;
    bounds(k, &s0, &s1, &t0, &t1);
    int32_t* place = next.data() + cells * static_cast<size_t>(k);
    EachPoint(s0, s1, t0, t1, [place, points](const SnapPoint& p, int32_t cell) { points[place[cell]++] = p; });
  });
  AddedFirst.assign(cells, -1);
  Added.clear();
  NoteSynced();
  GridBuilt = true;
}

void RebuildSnapGrid() {
  GridBuilt = false;
  try {
    BuildGrid();
  } catch (const std::bad_alloc&) {
    // Without memory for the grid nothing snaps; the next search tries again.
    GridBuilt = false;
  }
}

// The records added since the grid was brought up to date put into the lists of their cells;
// false when there are too many for the lists (a build sorts them in) or no memory for them.
static bool TakeInAdditions() {
  int64_t added = 2 * (static_cast<int64_t>(SegmentCount) - SyncedSegments) + (StringCount - SyncedStrings);
  int64_t most = CellStart.back() / 4 > 4096 ? CellStart.back() / 4 : 4096;
  if (static_cast<int64_t>(Added.size()) + added > most) return false;
  try {
    EachPoint(SyncedSegments, SegmentCount, SyncedStrings, StringCount, [](const SnapPoint& p, int32_t cell) {
      Added.push_back(AddedPoint{p, AddedFirst[cell]});
      AddedFirst[cell] = static_cast<int32_t>(Added.size() - 1);
    });
  } catch (const std::bad_alloc&) {
    return false;
  }
  SyncedChanges = AddRunEnd;
  SyncedSegments = SegmentCount;
  SyncedStrings = StringCount;
  SyncedSegmentTable = SegmentTable;
  SyncedStringTable = StringTable;
  return true;
}

// Changes since the grid was brought up to date that began with additions at the tables' ends.
static bool AdditionsSince() {
  return SyncedChanges != AddRunEnd && SyncedChanges - AddRunStart <= AddRunEnd - AddRunStart;
}

// Moves of the ignored segment alone since the grid was brought up to date leave every point the
// search looks at where it was: a move does not rebuild the grid at every step.
static bool OnlyIgnoredSegmentMoved() {
  return SnapIgnoredSegment >= 0 && SnapIgnoredSegment == SetRunSegment && TableChanges == SetRunEnd &&
         SyncedChanges - SetRunStart <= SetRunEnd - SetRunStart;
}

static bool GridCurrent() {
  if (!GridBuilt || !SameScreen()) return false;
  if (SyncedChanges != TableChanges && AdditionsSince() && !TakeInAdditions()) return false;
  return (SyncedChanges == TableChanges || OnlyIgnoredSegmentMoved()) && SyncedSegments == SegmentCount &&
         SyncedStrings == StringCount && SyncedSegmentTable == SegmentTable && SyncedStringTable == StringTable;
}

static int Clip(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// The nearest point so far: nearest on the screen first; among points on equally far pixels the
// nearest in units, then the first in the tables. rank holds the squared distances in pixels
// (above) and units (34 bits below).
struct Nearest {
  uint64_t rank;
  uint32_t key;
  int16_t x, y;
};

// ignored: the segment whose ends do not count, or ~0. A key past its pixel's place and halved is a
// segment end's index; a text's comes out at MaxSegments or more, past every segment's.
static inline void Consider(const SnapPoint& p, int dx0, int dy0, int16_t x, int16_t y, uint32_t ignored,
                            Nearest* best) {
  if (p.key >> (2 * CellShift + 1) == ignored) return;
  int dx = dx0 + static_cast<int>((p.key >> CellShift) & CellMask);
  int dy = dy0 + static_cast<int>(p.key & CellMask);
  int pixels = dx * dx + dy * dy;
  if (pixels > SnapReach * SnapReach) return;
  int64_t ux = p.x - x, uy = p.y - y;
  uint64_t rank = static_cast<uint64_t>(pixels) << 34 | static_cast<uint64_t>(ux * ux + uy * uy);
  if (rank > best->rank || (rank == best->rank && p.key > best->key)) return;
  *best = Nearest{rank, p.key, p.x, p.y};
}

int SnapToNearestEnd(int16_t* x, int16_t* y) {
  int16_t cpx = UnitToPixelX(*x), cpy = UnitToPixelY(*y);
  if (cpx < PressColumn) return 0;
  if (!GridCurrent()) RebuildSnapGrid();
  if (!GridBuilt) return 0;
  int left = Clip((cpx - SnapReach) >> CellShift, 0, GridColumns - 1);
  int right = Clip((cpx + SnapReach) >> CellShift, 0, GridColumns - 1);
  int top = Clip((cpy - SnapReach) >> CellShift, 0, GridRows - 1);
  int bottom = Clip((cpy + SnapReach) >> CellShift, 0, GridRows - 1);
  uint32_t ignored = SnapIgnoredSegment >= 0 ? static_cast<uint32_t>(SnapIgnoredSegment) : ~0u;
  int16_t ux = *x, uy = *y;
  Nearest best = {~0ull, ~0u, 0, 0};
  const SnapPoint* points = Points.get();
  const int32_t* starts = CellStart.data();
  bool added = !Added.empty();
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      int cell = row * GridColumns + column;
      int dx0 = (column << CellShift) - cpx, dy0 = (row << CellShift) - cpy;
      for (int32_t k = starts[cell]; k < starts[cell + 1]; ++k) Consider(points[k], dx0, dy0, ux, uy, ignored, &best);
      if (added)
        for (int32_t k = AddedFirst[cell]; k >= 0; k = Added[k].next)
          Consider(Added[k].point, dx0, dy0, ux, uy, ignored, &best);
    }
  }
  if (best.rank == ~0ull) return 0;
  *x = best.x;
  *y = best.y;
  return 1;
}
