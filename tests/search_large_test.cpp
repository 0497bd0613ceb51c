// Picking, frame selection and the end-point snap over tables of any size: each search gives
// exactly what a plain look at every record in table order gives by the same rules, at sizes around
// the places where a search changes its way (blocks of records, the part one thread looks at alone,
// the chunks side by side, the grid built on several threads), after additions, removals, group
// removals, moves, undo and redo; and the same through the real program on three million segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "commands/select.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "input/snap.h"
#include "model/history.h"
#include "model/tables.h"
#include "platform/startgraph.h"
#include "tests/drawing_file.h"
#include "tests/selection_support.h"
#include "tests/support.h"
#include "ui/screen.h"

namespace {

const int32_t Mi = 1 << 20;

// ---- The plain looks: every record in table order, by the rules the searches keep ----

int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

int32_t PlainSegmentAt(const Segment* table, int32_t count, int16_t cx, int16_t cy) {
  for (int32_t i = 0; i < count; ++i) {
    const Segment& s = table[i];
    int left = s.x1 < s.x2 ? s.x1 : s.x2;
    int right = s.x1 < s.x2 ? s.x2 : s.x1;
    if (left - 4 > cx || right + 4 < cx) continue;
    if (cy < s.y1 - 4 && cy < s.y2 - 4) continue;
    if (cy > s.y1 + 4 && cy > s.y2 + 4) continue;
    int16_t dx = static_cast<int16_t>(s.x2 - s.x1), dy = static_cast<int16_t>(s.y2 - s.y1);
    int16_t ox = static_cast<int16_t>(cx - s.x1), oy = static_cast<int16_t>(cy - s.y1);
    int32_t cross = static_cast<int32_t>(ox) * dy - static_cast<int32_t>(oy) * dx;
    if (Abs32(cross) < 10 * (Abs32(dy) + Abs32(dx))) return i;
  }
  return -1;
}

int32_t PlainStringAt(const StringEntry* table, int32_t count, int16_t cx, int16_t cy) {
  for (int32_t j = 0; j < count; ++j) {
    int ex = cx - table[j].x, ey = cy - table[j].y;
    if ((ex < 0 ? -ex : ex) + (ey < 0 ? -ey : ey) < 50) return j;
  }
  return -1;
}

bool Between(int16_t v, int16_t a, int16_t b) { return a < b ? a <= v && v <= b : b <= v && v <= a; }

void PlainFramed(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::vector<int32_t>* segments,
                 std::vector<int32_t>* strings) {
  segments->clear();
  strings->clear();
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (Between(s.x1, x1, x2) && Between(s.x2, x1, x2) && Between(s.y1, y1, y2) && Between(s.y2, y1, y2))
      segments->push_back(i);
  }
  for (int32_t j = 0; j < StringCount; ++j)
    if (Between(StringTable[j].x, x1, x2) && Between(StringTable[j].y, y1, y2)) strings->push_back(j);
}

// Every end and anchor inside the cursor box and on the screen right of the menu column, the
// ignored segment's ends left out; the nearest in pixels, then in units, then the first in order.
int PlainSnap(int16_t* x, int16_t* y) {
  int cpx = UnitToPixelX(*x), cpy = UnitToPixelY(*y);
  if (cpx < PressColumn) return 0;
  bool found = false;
  int bestPixels = 0;
  int64_t bestUnits = 0, bestOrder = 0;
  int16_t bx = 0, by = 0;
  auto consider = [&](int16_t px0, int16_t py0, int64_t order) {
    if (px0 < CursorMinX || px0 > CursorMaxX || py0 < CursorMinY || py0 > CursorMaxY) return;
    int px = UnitToPixelX(px0), py = UnitToPixelY(py0);
    if (px < PressColumn || px > ScreenMaxX || py < 0 || py > ScreenMaxY) return;
    int pixels = (px - cpx) * (px - cpx) + (py - cpy) * (py - cpy);
    if (pixels > SnapReach * SnapReach) return;
    int64_t units = (int64_t{px0} - *x) * (px0 - *x) + (int64_t{py0} - *y) * (py0 - *y);
    if (found && (pixels > bestPixels || (pixels == bestPixels && (units > bestUnits ||
                                                                   (units == bestUnits && order > bestOrder)))))
      return;
    found = true;
    bestPixels = pixels;
    bestUnits = units;
    bestOrder = order;
    bx = px0;
    by = py0;
  };
  for (int32_t i = 0; i < SegmentCount; ++i) {
    if (i == SnapIgnoredSegment) continue;
    consider(SegmentTable[i].x1, SegmentTable[i].y1, 2 * int64_t{i});
    consider(SegmentTable[i].x2, SegmentTable[i].y2, 2 * int64_t{i} + 1);
  }
  for (int32_t j = 0; j < StringCount; ++j) consider(StringTable[j].x, StringTable[j].y, 2 * int64_t{SegmentCount} + j);
  if (!found) return 0;
  *x = bx;
  *y = by;
  return 1;
}

// ---- Tables and places at random ----

struct Place {
  int16_t x, y;
};

int16_t Clamp16(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

int Random(std::mt19937* r, int low, int high) {
  return low + static_cast<int>((*r)() % static_cast<uint32_t>(high - low + 1));
}

// A spot of the drawing area, a little beyond the cursor box on every side.
Place AnyPlace(std::mt19937* r) {
  return Place{static_cast<int16_t>(Random(r, AreaMinX - 20, CursorMaxX + 20)),
               static_cast<int16_t>(Random(r, CursorMinY - 20, CursorMaxY + 20))};
}

// Every kind of record a drawing holds: short strokes (crowded), long ones, level and upright ones,
// ends swapped as a drag of the first end past the second leaves them, ends dragged together,
// and ends at the far ends of the 16-bit range.
Segment AnySegment(std::mt19937* r) {
  Place a = AnyPlace(r), b = AnyPlace(r);
  int kind = Random(r, 0, 15);
  if (kind < 8) return Segment{a.x, a.y, Clamp16(a.x + Random(r, 0, 8)), Clamp16(a.y + Random(r, -8, 8))};
  if (kind == 11) return Segment{a.x, a.y, b.x, a.y};
  if (kind == 12) return Segment{a.x, a.y, a.x, b.y};
  if (kind == 13) return Segment{std::max(a.x, b.x), a.y, std::min(a.x, b.x), b.y};
  if (kind == 14) return Segment{a.x, a.y, a.x, a.y};
  if (kind == 15) {
    const int16_t far[] = {-32768, -32767, 32766, 32767, 0};
    return Segment{far[Random(r, 0, 4)], far[Random(r, 0, 4)], far[Random(r, 0, 4)], a.y};
  }
  return Segment{a.x, a.y, b.x, b.y};
}

char SharedText[] = "AB";

// Records written straight into the tables, as the tables' functions would leave them; texts share
// one text when shared (such tables never lose a text), else each has its own copy.
void FillRandom(int32_t segments, int32_t texts, uint32_t seed, bool shared = true) {
  std::mt19937 r(seed);
  ASSERT_TRUE(ReserveSegments(segments) && ReserveStrings(texts));
  for (int32_t i = 0; i < segments; ++i) SegmentTable[i] = AnySegment(&r);
  SegmentCount = segments;
  StringCount = 0;
  for (int32_t j = 0; j < texts; ++j) {
    Place p = AnyPlace(&r);
    // Some anchors on a segment's end: a tie the snap breaks by order.
    if (segments > 0 && j % 5 == 0) p = Place{SegmentTable[j % segments].x2, SegmentTable[j % segments].y2};
    if (shared) {
      StringTable[StringCount++] = StringEntry{p.x, p.y, SharedText};
    } else {
      ASSERT_TRUE(AddString(p.x, p.y, "tx"));
    }
  }
  ++TableChanges;
}

// Places where the rules' edges lie: around the box of a record's ends widened by 4, across its
// line at the distance the tolerance allows, around a text's reach of 50, and the 16-bit extremes.
std::vector<Place> PickPlaces(std::mt19937* r, int count) {
  std::vector<Place> places;
  const int16_t far[] = {-32768, -32767, -32764, 0, 32763, 32766, 32767};
  for (int k = 0; k < count; ++k) {
    int kind = Random(r, 0, 9);
    if (kind < 3 || (SegmentCount == 0 && StringCount == 0)) {
      places.push_back(AnyPlace(r));
    } else if (kind == 3) {
      places.push_back(Place{far[Random(r, 0, 6)], far[Random(r, 0, 6)]});
    } else if (kind < 6 && SegmentCount > 0) {
      const Segment& s = SegmentTable[Random(r, 0, SegmentCount - 1)];
      int side = Random(r, 3, 5) * (Random(r, 0, 1) ? 1 : -1);
      places.push_back(Random(r, 0, 1) ? Place{Clamp16(std::min(s.x1, s.x2) + side), s.y1}
                                        : Place{s.x2, Clamp16(s.y2 + side)});
    } else if (kind < 9 && SegmentCount > 0) {
      const Segment& s = SegmentTable[Random(r, 0, SegmentCount - 1)];
      int dx = s.x2 - s.x1, dy = s.y2 - s.y1;
      int t = Random(r, 0, 16);
      int px = s.x1 + dx * t / 16, py = s.y1 + dy * t / 16;
      // A step in y changes the cross product by dx: the band's edge lies near tolerance / |dx|.
      int edge = dx != 0 ? 10 * (std::abs(dx) + std::abs(dy)) / std::abs(dx) : Random(r, 0, 6);
      int step = edge + Random(r, -1, 1);
      places.push_back(Place{Clamp16(px), Clamp16(py + (Random(r, 0, 1) ? step : -step))});
    } else if (StringCount > 0) {
      const StringEntry& e = StringTable[Random(r, 0, StringCount - 1)];
      int reach = Random(r, 49, 51), along = Random(r, 0, reach);
      places.push_back(Place{Clamp16(e.x + (Random(r, 0, 1) ? along : -along)),
                             Clamp16(e.y + (Random(r, 0, 1) ? reach - along : along - reach))});
    } else {
      places.push_back(AnyPlace(r));
    }
  }
  return places;
}

// Places near ends and anchors (a few pixels off in any direction), anywhere, and left of the
// menu column's edge.
std::vector<Place> SnapPlaces(std::mt19937* r, int count) {
  std::vector<Place> places;
  for (int k = 0; k < count; ++k) {
    int kind = Random(r, 0, 9);
    Place p = AnyPlace(r);
    if (kind < 5 && SegmentCount > 0) {
      const Segment& s = SegmentTable[Random(r, 0, SegmentCount - 1)];
      p = Random(r, 0, 1) ? Place{s.x1, s.y1} : Place{s.x2, s.y2};
    } else if (kind < 7 && StringCount > 0) {
      const StringEntry& e = StringTable[Random(r, 0, StringCount - 1)];
      p = Place{e.x, e.y};
    } else if (kind == 7) {
      p.x = static_cast<int16_t>(Random(r, 0, AreaMinX + 10));
    }
    if (kind < 7) p = Place{Clamp16(p.x + Random(r, -25, 25)), Clamp16(p.y + Random(r, -25, 25))};
    places.push_back(p);
  }
  return places;
}

// The ends and anchors of the records on both sides of every place where a table of their count
// splits into fewest to most equal chunks, and of the first and last: exactly there.
std::vector<Place> PlacesAtTheSplits(int64_t fewest = 1, int64_t most = 8) {
  std::vector<Place> places;
  for (int64_t chunks = fewest; chunks <= most; ++chunks) {
    for (int64_t k = 0; k <= chunks; ++k) {
      for (int64_t d = -1; d <= 0; ++d) {
        int64_t i = SegmentCount * k / chunks + d, j = StringCount * k / chunks + d;
        if (i >= 0 && i < SegmentCount) {
          places.push_back(Place{SegmentTable[i].x1, SegmentTable[i].y1});
          places.push_back(Place{SegmentTable[i].x2, SegmentTable[i].y2});
        }
        if (j >= 0 && j < StringCount) places.push_back(Place{StringTable[j].x, StringTable[j].y});
      }
    }
  }
  return places;
}

void ExpectPicksAsPlain(const std::vector<Place>& places, const std::string& what) {
  int differ = 0;
  for (const Place& p : places) {
    int32_t got = FindSegmentAt(p.x, p.y), want = PlainSegmentAt(SegmentTable, SegmentCount, p.x, p.y);
    int32_t gotText = FindStringAt(p.x, p.y), wantText = PlainStringAt(StringTable, StringCount, p.x, p.y);
    if ((got != want || gotText != wantText) && ++differ <= 5)
      ADD_FAILURE() << what << ": pick at (" << p.x << ", " << p.y << ") found segment " << got << " and text "
                    << gotText << ", a plain look " << want << " and " << wantText;
  }
  EXPECT_EQ(differ, 0) << what << ": of " << places.size() << " picks";
}

void ExpectFrameAsPlain(int16_t x1, int16_t y1, int16_t x2, int16_t y2, const std::string& what) {
  std::vector<int32_t> segments, strings, plainSegments, plainStrings;
  FindFramed(x1, y1, x2, y2, &segments, &strings);
  PlainFramed(x1, y1, x2, y2, &plainSegments, &plainStrings);
  EXPECT_TRUE(segments == plainSegments && strings == plainStrings)
      << what << ": frame (" << x1 << ", " << y1 << ") - (" << x2 << ", " << y2 << ") took " << segments.size()
      << " segments and " << strings.size() << " texts, a plain look " << plainSegments.size() << " and "
      << plainStrings.size();
}

// Frames of every size, dragged from any corner: none, a line, small, large, the whole 16-bit plane.
void ExpectFramesAsPlain(std::mt19937* r, int count, const std::string& what) {
  for (int k = 0; k < count; ++k) {
    Place a = AnyPlace(r);
    int kind = Random(r, 0, 5);
    Place b = kind == 0 ? a : kind == 1 ? Place{a.x, Clamp16(a.y + 300)} : kind < 4 ? Place{Clamp16(a.x + Random(r, -60, 60)), Clamp16(a.y + Random(r, -60, 60))} : AnyPlace(r);
    if (kind == 5 && k % 2) ExpectFrameAsPlain(32767, -32768, -32768, 32767, what);
    else ExpectFrameAsPlain(a.x, a.y, b.x, b.y, what);
  }
}

int ExpectSnapsAsPlain(const std::vector<Place>& places, const std::string& what) {
  int differ = 0, snapped = 0;
  for (const Place& p : places) {
    int16_t x = p.x, y = p.y, px = p.x, py = p.y;
    int got = SnapToNearestEnd(&x, &y), want = PlainSnap(&px, &py);
    snapped += want;
    if ((got != want || x != px || y != py) && ++differ <= 5)
      ADD_FAILURE() << what << ": snap at (" << p.x << ", " << p.y << ") gave " << got << " (" << x << ", " << y
                    << "), a plain look " << want << " (" << px << ", " << py << ")";
  }
  EXPECT_EQ(differ, 0) << what << ": of " << places.size() << " snaps";
  return snapped;
}

void ExpectAllAsPlain(std::mt19937* r, const std::string& what, int picks = 200, int frames = 6, int snaps = 200) {
  ExpectPicksAsPlain(PickPlaces(r, picks), what);
  ExpectFramesAsPlain(r, frames, what);
  ExpectSnapsAsPlain(SnapPlaces(r, snaps), what);
}

// ---- Tables of random records at sizes around the searches' blocks ----

void SmallTables() {
  StartHeadless("");
  std::mt19937 r(1);
  const int32_t sizes[] = {0, 1, 2, 15, 16, 17, 63, 64, 65, 100, 1000, 8000};
  for (int32_t n : sizes) {
    for (int32_t texts : {0, 1, n / 4 + 3}) {
      FillRandom(n, texts, static_cast<uint32_t>(n * 7 + texts));
      ExpectAllAsPlain(&r, std::to_string(n) + " segments, " + std::to_string(texts) + " texts", 400, 20, 300);
    }
  }
}

TEST(LargeSearch, SmallTablesAsAPlainLook) { ExpectInFreshProcess(SmallTables); }

// ---- Picks and frames around the part the calling thread takes alone and the chunks ----

// A crowd of short strokes in the lower left, and records planted at the given places of the table
// in the upper right: pairs of them reach the same pick place and lie in the same frame, so the
// lower index must win across the chunks.
void FillWithPlanted(int32_t count, const std::vector<int32_t>& planted) {
  std::mt19937 r(static_cast<uint32_t>(count));
  ASSERT_TRUE(ReserveSegments(count));
  for (int32_t i = 0; i < count; ++i) {
    int16_t x = static_cast<int16_t>(Random(&r, AreaMinX, 1100)), y = static_cast<int16_t>(Random(&r, CursorMinY, 700));
    SegmentTable[i] = Segment{x, y, static_cast<int16_t>(x + Random(&r, 1, 4)), static_cast<int16_t>(y + Random(&r, -4, 4))};
  }
  for (size_t k = 0; k < planted.size(); ++k) {
    if (planted[k] < 0 || planted[k] >= count) continue;
    int16_t x = static_cast<int16_t>(1300 + 40 * static_cast<int>(k / 2 % 12));
    int16_t y = static_cast<int16_t>(900 + 40 * static_cast<int>(k / 24));
    // The pair's second record is dragged: its ends stand swapped.
    SegmentTable[planted[k]] = k % 2 ? Segment{static_cast<int16_t>(x + 20), static_cast<int16_t>(y + 2), x, y}
                                     : Segment{x, y, static_cast<int16_t>(x + 20), static_cast<int16_t>(y + 1)};
  }
  SegmentCount = count;
  StringCount = 0;
  ++TableChanges;
}

struct SizeCase {
  int32_t count;
  int picks, frames;  // the plain look at every record is slow in a sanitized build: few at large sizes
};
std::vector<SizeCase> LargeSizes;

void AroundTheChunks() {
  StartHeadless("");
  std::mt19937 r(2);
  for (const SizeCase& c : LargeSizes) {
    int32_t n = c.count;
    std::vector<int32_t> planted = {n - 1, n - 2, 0, n - 1};
    for (int32_t at : {Mi - 1, Mi, Mi + 1, 2 * Mi - 1, 2 * Mi, 3 * Mi - 1, 3 * Mi, n / 2, n / 2 + 1, n / 3})
      planted.push_back(at);
    for (int k = 0; k < 8; ++k) planted.push_back(Random(&r, 0, n - 1));
    FillWithPlanted(n, planted);
    std::string what = std::to_string(n) + " segments";
    std::vector<Place> places;
    for (size_t k = 0; k < planted.size() && static_cast<int>(places.size()) < c.picks; k += 2)
      places.push_back(Place{static_cast<int16_t>(1310 + 40 * static_cast<int>(k / 2 % 12)),
                             static_cast<int16_t>(901 + 40 * static_cast<int>(k / 24))});
    places.push_back(Place{1800, 1400});  // nothing anywhere near: every record is looked at
    places.push_back(Place{600, 400});    // in the crowd
    ExpectPicksAsPlain(places, what);
    ExpectFrameAsPlain(1290, 890, 1900, 1000, what);
    ExpectFrameAsPlain(CursorMaxX, CursorMinY, CursorMinX, CursorMaxY, what);
    for (int k = 2; k < c.frames; ++k) {
      Place a = AnyPlace(&r);
      ExpectFrameAsPlain(a.x, a.y, Clamp16(a.x + 200), Clamp16(a.y - 150), what);
    }
  }
}

TEST(LargeSearch, AroundTheCallingThreadsPart) {
  LargeSizes = {{Mi - 1, 20, 3}, {Mi, 20, 3}, {Mi + 1, 20, 3}};
  ExpectInFreshProcess(AroundTheChunks);
}

TEST(LargeSearch, AroundTheFirstFrameInTwoChunks) {
  LargeSizes = {{2 * Mi - 1, 12, 4}, {2 * Mi, 12, 4}, {2 * Mi + 1, 12, 4}};
  ExpectInFreshProcess(AroundTheChunks);
}

TEST(LargeSearch, AroundTheFirstPickInTwoChunks) {
  LargeSizes = {{3 * Mi - 1, 12, 3}, {3 * Mi, 12, 3}, {3 * Mi + 1, 12, 3}};
  ExpectInFreshProcess(AroundTheChunks);
}

TEST(LargeSearch, InEveryChunkOfTheMost) {
  LargeSizes = {{9 * Mi + 1, 10, 3}};
  ExpectInFreshProcess(AroundTheChunks);
}

// A full table of texts, pick and frame over every entry.
void FullTableOfTexts() {
  StartHeadless("");
  std::mt19937 r(3);
  FillRandom(1000, StringLimit, 3);
  ExpectPicksAsPlain(PickPlaces(&r, 60), "a full table of texts");
  ExpectFramesAsPlain(&r, 6, "a full table of texts");
}

TEST(LargeSearch, AFullTableOfTexts) { ExpectInFreshProcess(FullTableOfTexts); }

// ---- The snap grid ----

// Sizes around the build on two threads (records of both tables together), and one built on the
// most threads.
std::vector<std::vector<int32_t>> SnapSizes;

void SnapAroundTheBuild() {
  StartHeadless("");
  std::mt19937 r(4);
  for (const std::vector<int32_t>& size : SnapSizes) {
    FillRandom(size[0], size[1], static_cast<uint32_t>(size[0] + 11));
    std::string what = std::to_string(size[0]) + " segments, " + std::to_string(size[1]) + " texts";
    ExpectSnapsAsPlain(SnapPlaces(&r, size[2]), what);
    ExpectSnapsAsPlain(PlacesAtTheSplits(size[3], size[4]), what + ", at the splits");
  }
}

TEST(LargeSearch, SnapAroundTheBuildOnThreads) {
  SnapSizes = {{0, 0, 50, 1, 1}, {1, 0, 50, 1, 1},           {0, 1, 50, 1, 1},
               {261143, 1000, 150, 1, 2}, {261144, 1000, 150, 1, 2}, {261145, 1000, 150, 1, 2}};
  ExpectInFreshProcess(SnapAroundTheBuild);
}

TEST(LargeSearch, SnapBuiltOnTheMostThreads) {
  SnapSizes = {{Mi - 50000, 50000, 40, 8, 8}};
  ExpectInFreshProcess(SnapAroundTheBuild);
}

// Segments drawn and texts typed one by one with the pointer moving between, past the point where
// the lists of added points give way to a new build; each search as a plain look, and as the
// grid built afresh from the tables as they stand.
void SnapAfterAdditions() {
  StartHeadless("");
  std::mt19937 r(5);
  FillRandom(1500, 100, 5);
  int16_t x = 1000, y = 700;
  SnapToNearestEnd(&x, &y);
  for (int step = 0; step < 3000; ++step) {
    BeginStep(StepSegment);
    Place a = AnyPlace(&r);
    if (step % 7 == 3) {
      AddString(a.x, a.y, "T");
    } else {
      // An arc's chords, or a single segment: runs of additions of any length.
      int chords = step % 11 == 0 ? 12 : 1;
      for (int k = 0; k < chords; ++k) AddSegment(a.x, a.y, Clamp16(a.x + 9 * (k + 1)), Clamp16(a.y + 3 * k + 1));
    }
    EndStep();
    std::vector<Place> places = SnapPlaces(&r, 3);
    places.push_back(Place{Clamp16(a.x + 2), Clamp16(a.y - 3)});  // at what was just added
    ExpectSnapsAsPlain(places, "after " + std::to_string(step + 1) + " additions");
    if (::testing::Test::HasFailure()) return;
  }
  std::vector<Place> places = SnapPlaces(&r, 500);
  std::vector<Place> added;
  for (Place p : places) {
    SnapToNearestEnd(&p.x, &p.y);
    added.push_back(p);
  }
  RebuildSnapGrid();
  for (size_t k = 0; k < places.size(); ++k) {
    Place p = places[k];
    SnapToNearestEnd(&p.x, &p.y);
    EXPECT_TRUE(p.x == added[k].x && p.y == added[k].y) << "at (" << places[k].x << ", " << places[k].y << ")";
  }
}

TEST(LargeSearch, SnapAfterAdditionsAsAFreshBuild) { ExpectInFreshProcess(SnapAfterAdditions); }

// Every end and anchor of the tables, exactly there.
std::vector<Place> EveryPoint() {
  std::vector<Place> places;
  for (int32_t i = 0; i < SegmentCount; ++i) {
    places.push_back(Place{SegmentTable[i].x1, SegmentTable[i].y1});
    places.push_back(Place{SegmentTable[i].x2, SegmentTable[i].y2});
  }
  for (int32_t j = 0; j < StringCount; ++j) places.push_back(Place{StringTable[j].x, StringTable[j].y});
  return places;
}

// A change of any other kind, then records added, all between two pointer moves: the additions
// alone are no reason to keep the grid, the change before them has to be seen too.
struct ChangeCase {
  const char* what;
  void (*before)(std::mt19937* r);  // before the grid is brought up to date
  void (*change)(std::mt19937* r);  // after it, before the additions
};

void Nothing(std::mt19937*) {}
void RemoveASegment(std::mt19937* r) { RemoveSegmentAt(Random(r, 0, SegmentCount - 1)); }
void RemoveASegmentAsAStep(std::mt19937* r) {
  BeginStep(StepDelete);
  RemoveASegment(r);
  EndStep();
}
void RemoveATextAsAStep(std::mt19937* r) {
  BeginStep(StepDelete);
  RemoveStringAt(Random(r, 0, StringCount - 1));
  EndStep();
}
void AddSegmentsAsAStepUndone(std::mt19937* r) {
  BeginStep(StepSegment);
  for (int k = 0; k < 3; ++k) {
    Segment s = AnySegment(r);
    AddSegment(s.x1, s.y1, s.x2, s.y2);
  }
  EndStep();
  UndoStep();
}
void EraseAsAStep(std::mt19937*) {
  BeginStep(StepErase);
  ClearTables();
  EndStep();
}
void Undo(std::mt19937*) { UndoStep(); }
void Redo(std::mt19937*) { RedoStep(); }
void RemoveAGroup(std::mt19937* r) {
  std::vector<int32_t> group, texts;
  Place a = AnyPlace(r);
  FindFramed(a.x, a.y, Clamp16(a.x + 300), Clamp16(a.y + 300), &group, &texts);
  RemoveSegmentsAt(group.data(), static_cast<int32_t>(group.size()));
  RemoveStringsAt(texts.data(), static_cast<int32_t>(texts.size()));
}
void SetASegment(std::mt19937* r) { SetSegmentAt(Random(r, 0, SegmentCount - 1), AnySegment(r)); }
void MoveAText(std::mt19937* r) {
  Place a = AnyPlace(r);
  MoveStringTo(Random(r, 0, StringCount - 1), a.x, a.y);
}
void RemoveAText(std::mt19937* r) { RemoveStringAt(Random(r, 0, StringCount - 1)); }
void Erase(std::mt19937*) { ClearTables(); }

const ChangeCase ChangeCases[] = {
    {"nothing else", Nothing, Nothing},
    {"a segment removed", Nothing, RemoveASegment},
    {"a segment's removal undone", RemoveASegmentAsAStep, Undo},
    {"a text's removal undone", RemoveATextAsAStep, Undo},
    {"added segments undone, then redone", AddSegmentsAsAStepUndone, Redo},
    {"a group removed", Nothing, RemoveAGroup},
    {"a segment set", Nothing, SetASegment},
    {"a text moved", Nothing, MoveAText},
    {"a text removed", Nothing, RemoveAText},
    {"erased", Nothing, Erase},
    {"the erasing undone", EraseAsAStep, Undo},
};

void ChangesThenAdditions() {
  StartHeadless("");
  std::mt19937 r(9);
  for (const ChangeCase& c : ChangeCases) {
    for (int added = 1; added <= 3; ++added) {
      FillRandom(1500, 300, static_cast<uint32_t>(added), false);
      ClearHistory();
      c.before(&r);
      int16_t x = 1000, y = 700;
      SnapToNearestEnd(&x, &y);
      c.change(&r);
      for (int k = 0; k < added; ++k) {
        Place a = AnyPlace(&r);
        if (k == 1) AddString(a.x, a.y, "N");
        else AddSegment(a.x, a.y, Clamp16(a.x + 40), Clamp16(a.y + 7));
      }
      std::vector<Place> places = EveryPoint();
      std::vector<Place> more = SnapPlaces(&r, 200);
      places.insert(places.end(), more.begin(), more.end());
      ExpectSnapsAsPlain(places, std::string(c.what) + ", then " + std::to_string(added) + " added");
    }
  }
}

TEST(LargeSearch, SnapAfterAChangeAndAdditionsBetweenTwoMoves) { ExpectInFreshProcess(ChangesThenAdditions); }

// A segment moved by its end: its own ends do not attract while it moves, and attract where it
// stands once it is placed; the same for a copy, whose new record comes first.
void SnapWhileMoving() {
  StartHeadless("");
  std::mt19937 r(6);
  FillRandom(300000, 2000, 6);
  for (bool copy : {false, true}) {
    int32_t i = Random(&r, 0, SegmentCount - 1);
    Segment s = SegmentTable[i];
    int16_t x = s.x1, y = s.y1;
    SnapToNearestEnd(&x, &y);
    BeginStep(copy ? StepCopy : StepMove);
    SnapIgnoredSegment = i;
    for (int step = 0; step < 40; ++step) {
      if (copy && step == 1) AddSegment(s.x1, s.y1, s.x2, s.y2);
      Place a = AnyPlace(&r);
      SetSegmentAt(i, Segment{a.x, a.y, Clamp16(a.x + 30), Clamp16(a.y - 12)});
      std::vector<Place> places = SnapPlaces(&r, 6);
      places.push_back(a);
      places.push_back(Place{s.x1, s.y1});
      // Anything else changed meanwhile is no move of the ignored segment.
      if (step % 9 == 4) {
        int32_t j = Random(&r, 0, StringCount - 1);
        places.push_back(Place{StringTable[j].x, StringTable[j].y});
        MoveStringTo(j, static_cast<int16_t>(a.x + 200), a.y);
        places.push_back(Place{static_cast<int16_t>(a.x + 200), a.y});
      }
      ExpectSnapsAsPlain(places, std::string(copy ? "copying" : "moving") + ", step " + std::to_string(step));
    }
    SnapIgnoredSegment = -1;
    EndStep();
    Segment placed = SegmentTable[i];
    ExpectSnapsAsPlain({Place{placed.x1, placed.y1}, Place{placed.x2, placed.y2}, Place{s.x1, s.y1}},
                       std::string(copy ? "copied" : "moved") + " and placed");
  }
}

TEST(LargeSearch, SnapWhileASegmentMoves) { ExpectInFreshProcess(SnapWhileMoving); }

// Random commands' changes, undone and redone at random, on a table around the build on threads;
// after each, every search as a plain look.
void EveryChange(int32_t segments, int steps) {
  StartHeadless("");
  std::mt19937 r(7);
  FillRandom(segments, 3000, 7, false);
  ClearHistory();
  std::string name;
  for (int step = 0; step < steps; ++step) {
    int what = Random(&r, 0, 13);
    if (what == 0) {
      name += " undo";
      UndoStep();
    } else if (what == 1) {
      name += " redo";
      RedoStep();
    } else {
      BeginStep(StepDelete);
      if (what == 2 && SegmentCount > 0) {
        name += " a segment removed";
        RemoveSegmentAt(Random(&r, 0, SegmentCount - 1));
      } else if (what == 3 && StringCount > 0) {
        name += " a text removed";
        RemoveStringAt(Random(&r, 0, StringCount - 1));
      } else if (what == 4 || what == 5) {
        name += " a framed group removed";
        Place a = AnyPlace(&r);
        std::vector<int32_t> group, texts;
        FindFramed(a.x, a.y, Clamp16(a.x + Random(&r, 10, 400)), Clamp16(a.y + Random(&r, 10, 300)), &group, &texts);
        RemoveSegmentsAt(group.data(), static_cast<int32_t>(group.size()));
        RemoveStringsAt(texts.data(), static_cast<int32_t>(texts.size()));
      } else if (what == 6 && SegmentCount > 0) {
        name += " a segment's end dragged past the other";
        int32_t i = Random(&r, 0, SegmentCount - 1);
        Segment s = SegmentTable[i];
        SetSegmentAt(i, Segment{Clamp16(s.x2 + 15), s.y1, s.x2, s.y2});
      } else if (what == 7 && StringCount > 0) {
        name += " a text moved";
        Place a = AnyPlace(&r);
        MoveStringTo(Random(&r, 0, StringCount - 1), a.x, a.y);
      } else if (what == 8 && Random(&r, 0, 5) == 0) {
        name += " erased";
        ClearTables();
      } else if (what == 9) {
        name += " texts typed";
        for (int k = Random(&r, 1, 3); k > 0; --k) {
          Place a = AnyPlace(&r);
          AddString(a.x, a.y, "Q");
        }
      } else {
        name += " segments drawn";
        for (int k = Random(&r, 1, 30); k > 0; --k) {
          Segment s = AnySegment(&r);
          AddSegment(s.x1, s.y1, s.x2, s.y2);
        }
      }
      EndStep();
    }
    // Often several commands come between two checks: the searches see their changes together.
    if (Random(&r, 0, 2) > 0 && step + 1 < steps) continue;
    std::string said = "step " + std::to_string(step) + ":" + name + " (" + std::to_string(SegmentCount) + " segments)";
    ExpectAllAsPlain(&r, said, 20, 2, 30);
    ExpectSnapsAsPlain(PlacesAtTheSplits(), said + ", at the splits");
    name.clear();
    if (::testing::Test::HasFailure()) return;
  }
}

void EveryChangeSmall() { EveryChange(3000, 1000); }
void EveryChangeAroundTheBuild() { EveryChange(259500, 240); }

TEST(LargeSearch, EveryChangeUndoAndRedoOnASmallTable) { ExpectInFreshProcess(EveryChangeSmall); }
TEST(LargeSearch, EveryChangeUndoAndRedoAroundTheBuildOnThreads) { ExpectInFreshProcess(EveryChangeAroundTheBuild); }

// ---- Through the real program ----

struct Record {
  int x1, y1, x2, y2;
};

std::string FileOf(const std::vector<Record>& records) {
  std::string file = VgaHeader;
  file.reserve(records.size() * 34);
  for (const Record& s : records) file += HpglSegment(s.x1, s.y1, s.x2, s.y2);
  return file;
}

std::vector<Segment> TableOf(const std::vector<Record>& records) {
  std::vector<Segment> table;
  for (const Record& s : records)
    table.push_back(Segment{static_cast<int16_t>(s.x1), static_cast<int16_t>(s.y1), static_cast<int16_t>(s.x2),
                            static_cast<int16_t>(s.y2)});
  return table;
}

// Three million short strokes crowd the lower left; records planted far apart in the table, in
// every chunk of a search, lie in the upper right. Выбор picks and deletes at two places, each
// reaching two records (the lower index goes), a frame deletes its group, undo brings it back and
// redo takes it again; then with the snap on a segment is drawn from beside a planted end.
TEST(LargeSearch, ThreeMillionSegmentsThroughTheProgram) {
  const int32_t count = 3 * Mi + 5000;
  std::mt19937 r(8);
  std::vector<Record> records;
  records.reserve(count);
  for (int32_t i = 0; i < count; ++i) {
    int x = Random(&r, 400, 1000), y = Random(&r, 100, 700);
    records.push_back(Record{x, y, x + Random(&r, 1, 4), y + Random(&r, -4, 4)});
  }
  // Two records under each pick place: at (1400, 901) late in one chunk and early in the next,
  // at (1400, 1001) in the part the calling thread takes alone and after it. The frame's group in
  // every part of the table and a record across its right side; the snap's end at (1700, 1350).
  const int32_t picked[] = {2 * Mi + 2400, 600000}, passed[] = {2 * Mi + 2600, Mi + 10};
  records[picked[0]] = {1300, 902, 1500, 902};
  records[passed[0]] = {1300, 900, 1500, 900};
  records[picked[1]] = {1300, 1000, 1500, 1000};
  records[passed[1]] = {1300, 1002, 1500, 1002};
  const std::vector<int32_t> group = {5, Mi - 1, Mi, 2 * Mi - 1, 2 * Mi + 1, count - 1};
  for (size_t k = 0; k < group.size(); ++k)
    records[group[k]] = {1620 + 20 * static_cast<int>(k), 1050, 1640 + 20 * static_cast<int>(k), 1150};
  records[2 * Mi + 2] = {1700, 1100, 1850, 1100};
  records[count / 2] = {1600, 1350, 1700, 1350};

  const std::string pick = MenuClick(6) + ClickAt(1400, 901) + PanelClick(0) + MenuClick(6) + ClickAt(1400, 1001) +
                           PanelClick(0);
  const std::string frame = MenuClick(6) + MoveTo(1590, 1020) + "press\n" + MoveTo(1700, 1100) +
                            MoveTo(1810, 1180) + "release\n" + PanelClick(0);
  RunResult run = RunWithFiles({{"in.plt", FileOf(records)}},
                               Start + ReadDrawing() + pick + frame + MoveTo(1500, 1300) +
                                   "key Ctrl-Z\nkey Ctrl-Y\nkey F3\n" + Drag(1703, 1352, 1850, 1250) + SaveAndExit(),
                               280);
  // The files are large: they go whatever the outcome.
  std::string saved = ReadFileBytes(run.dir + "/out.plt");
  RemoveTree(run.dir);
  ASSERT_EQ(run.status, 0) << run.err;

  // What a plain look says each step leaves.
  std::vector<Record> want = records;
  for (int k = 0; k < 2; ++k) {
    std::vector<Segment> table = TableOf(want);
    int32_t found = PlainSegmentAt(table.data(), static_cast<int32_t>(table.size()), 1400, static_cast<int16_t>(901 + 100 * k));
    EXPECT_EQ(found, picked[k] - (k == 1 && picked[1] > picked[0]));
    if (found >= 0) want.erase(want.begin() + found);
  }
  std::vector<Record> kept;
  int32_t framed = 0;
  for (const Record& s : want) {
    bool inside = s.x1 >= 1590 && s.x2 <= 1810 && s.x1 <= 1810 && s.x2 >= 1590 && std::min(s.y1, s.y2) >= 1020 &&
                  std::max(s.y1, s.y2) <= 1180;
    if (inside) ++framed;
    else kept.push_back(s);
  }
  EXPECT_EQ(framed, static_cast<int32_t>(group.size()));
  // The segment drawn starts on the planted end; no point lies near its far end.
  kept.push_back({1700, 1350, 1850, 1250});
  std::string expected = FileOf(kept);
  EXPECT_EQ(saved.size(), expected.size());
  EXPECT_TRUE(saved == expected) << "the saved drawing is not what a plain look leaves";
}

}  // namespace
