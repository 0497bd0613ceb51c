// The redraw of large tables: the segments drawn in bands of rows on threads are the pixels of
// drawing each segment in turn, on every adapter, with either flat walk, below and above the size
// where threads start, and a large drawing read from a file shows the same after Возобновить.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/zerik.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/graph.h"
#include "platform/linewalk.h"
#include "tests/drawing_file.h"
#include "tests/support.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace {

// How the segments of a table lie.
enum Mix {
  Mixed,    // every kind below side by side
  Dense,    // long lines all over the drawing area, which they soon cover
  Strokes,  // a circuit board's short strokes
};

// One segment of a kind chosen at random: long lines over the drawing area, ends far off the
// screen at the 16-bit range, left ends left of the menu column (one or both), ends a unit or two
// apart (often one pixel, not drawn), vertical, horizontal, steep and short lines.
Segment RandomSegment(std::mt19937& r, Mix mix) {
  auto in = [&](int low, int high) { return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(r)); };
  int kind = mix == Dense ? 0 : mix == Strokes ? 8 : in(0, 8);
  int16_t x = in(356, 1987), y = in(50, 1492);
  switch (kind) {
    case 0: return {x, y, in(356, 1987), in(50, 1492)};
    case 1: return {in(-32768, 32767), in(-32768, 32767), in(-32768, 32767), in(-32768, 32767)};
    case 2: return {in(0, 340), y, x, in(50, 1492)};
    case 3: return {in(-3000, 340), y, in(-3000, 340), in(-200, 1700)};
    case 4: return {x, y, static_cast<int16_t>(x + in(0, 3)), static_cast<int16_t>(y + in(-2, 2))};
    case 5: return {x, y, x, in(-5000, 6000)};
    case 6: return {x, y, in(-5000, 6000), y};
    case 7: return {x, y, static_cast<int16_t>(x + in(-20, 20)), in(50, 1492)};
    default: return {x, y, static_cast<int16_t>(x + in(-12, 12)), static_cast<int16_t>(y + in(-12, 12))};
  }
}

// The table filled past its own functions (no history is kept), as the editor's tables hold it.
void FillTable(int32_t count, Mix mix, uint32_t seed) {
  ASSERT_TRUE(ReserveSegments(count));
  std::mt19937 r(seed);
  for (int32_t i = 0; i < count; ++i) SegmentTable[i] = RandomSegment(r, mix);
  SegmentCount = count;
  ++TableChanges;
}

std::vector<uint8_t> Frame() {
  return std::vector<uint8_t>(FrameBits, FrameBits + static_cast<size_t>(FrameStride) * FrameHeight);
}

void ClearWholeScreen() {
  setviewport(0, 0, getmaxx(), getmaxy(), 1);
  clearviewport();
}

// The table drawn one segment at a time with DrawSegment, then all at once, in the current
// write mode and viewport onto a blank screen: the same pixels both times.
void ExpectSameAsOneByOne(const std::string& what) {
  viewporttype view;
  getviewsettings(&view);
  ClearWholeScreen();
  setviewport(view.left, view.top, view.right, view.bottom, view.clip);
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    DrawSegment(s.x1, s.y1, s.x2, s.y2);
  }
  std::vector<uint8_t> expected = Frame();
  ClearWholeScreen();
  setviewport(view.left, view.top, view.right, view.bottom, view.clip);
  DrawAllSegments();
  std::vector<uint8_t> drawn = Frame();
  int64_t differ = 0, firstX = -1, firstY = -1, set = 0;
  for (size_t b = 0; b < drawn.size(); ++b) {
    set += __builtin_popcount(expected[b]);
    uint8_t bits = static_cast<uint8_t>(drawn[b] ^ expected[b]);
    if (bits && firstX < 0) {
      firstX = 8 * static_cast<int64_t>(b % FrameStride) + __builtin_clz(bits) - 24;
      firstY = static_cast<int64_t>(b / FrameStride);
    }
    differ += __builtin_popcount(bits);
  }
  EXPECT_EQ(differ, 0) << what << ": " << differ << " pixels differ, the first at (" << firstX << ", " << firstY
                       << ")";
  EXPECT_GT(set, 0) << what << ": nothing drawn";
}

const char* Adapter = "vga";  // the adapter the fresh process starts, as ZERIK_ADAPTER names it

// On Adapter: tables of each mix and size, each drawn with either flat walk and several counts
// of threads, set; then inverted; then in a viewport of its own.
void BandsMatchOneByOne() {
  setenv("ZERIK_ADAPTER", Adapter, 1);
  StartHeadless("");
  const bool fourRows = FourRowWalk;
  const int32_t threads = LineThreads;
  struct Case {
    int32_t count;
    Mix mix;
    int32_t threads;
  };
  const Case cases[] = {
      {700, Mixed, 4},
      {LinesThreadsFrom - 1, Mixed, 4},
      {LinesThreadsFrom, Mixed, 4},
      {LinesThreadsFrom + 1, Mixed, 3},
      {LinesThreadsFrom, Strokes, 2},
      {LinesThreadsFrom + 1, Dense, 16},
      {150000, Mixed, 7},
      {150000, Dense, 15},
      {200000, Strokes, 5},
  };
  for (const Case& c : cases) {
    FillTable(c.count, c.mix, static_cast<uint32_t>(c.count * 3 + c.mix));
    LineThreads = c.threads;
    for (bool walk : {false, fourRows}) {
      FourRowWalk = walk;
      setwritemode(COPY_PUT);
      std::string what = std::string(Adapter) + ", " + std::to_string(c.count) + " segments, mix " +
                         std::to_string(c.mix) + ", " + std::to_string(c.threads) + " threads" +
                         (walk ? ", four rows at a time" : "");
      ExpectSameAsOneByOne(what);
      EXPECT_EQ(LastLineThreads > 1, c.count >= LinesThreadsFrom) << what;
    }
  }
  FourRowWalk = fourRows;
  // Inverted, each pixel flips once for every line over it.
  FillTable(120000, Mixed, 11);
  LineThreads = 6;
  setwritemode(XOR_PUT);
  ExpectSameAsOneByOne(std::string(Adapter) + ", inverted");
  // A viewport of its own: lines offset by its corner and clipped to it, or only to the screen.
  setwritemode(COPY_PUT);
  for (int clip : {1, 0}) {
    setviewport(37, 21, getmaxx() - 90, getmaxy() - 45, clip);
    ExpectSameAsOneByOne(std::string(Adapter) + ", viewport, clip " + std::to_string(clip));
  }
  ClearWholeScreen();
  LineThreads = threads;
}

class RedrawBands : public ::testing::TestWithParam<const char*> {};

TEST_P(RedrawBands, DrawTheSamePixelsAsEachSegmentInTurn) {
  Adapter = GetParam();
  ExpectInFreshProcess(BandsMatchOneByOne);
}

INSTANTIATE_TEST_SUITE_P(Adapters, RedrawBands, ::testing::Values("cga", "ega", "vga", "herc", "svga"));

// 200 000 segments and some texts in a file, most of them specks of a pixel or two so that the
// screen is not covered, one in a hundred of any kind: read, each record drawn as it comes; then
// Возобновить redraws the screen from the tables, and the shots are the same right of the menu
// (which the reading's menu row put back over the lines that ran into it) and above the status line.
TEST(RedrawLarge, ReadDrawingRedrawnShowsTheSameShot) {
  std::mt19937 r(20);
  auto in = [&](int low, int high) { return static_cast<int16_t>(std::uniform_int_distribution<int>(low, high)(r)); };
  std::string plt = VgaHeader;
  for (int i = 0; i < 200000; ++i) {
    Segment s = RandomSegment(r, Mixed);
    if (i % 100 != 0) s = {s.x1, s.y1, static_cast<int16_t>(s.x1 + in(-4, 4)), static_cast<int16_t>(s.y1 + in(-4, 4))};
    if (s.x1 == s.x2 && s.y1 == s.y2) ++s.x2;
    plt += HpglSegment(s.x1, s.y1, s.x2, s.y2);
  }
  for (int i = 0; i < 300; ++i) plt += HpglText(360 + (i * 37) % 1500, 60 + (i * 11) % 1400, "t" + std::to_string(i));
  for (const char* adapter : {"vga", "svga", "cga"}) {
    RunResult run = RunWithDrawing(plt, Start + ReadDrawing() + ShotAt("read.png") + MenuClick(9) +
                                            ShotAt("redrawn.png") + ExitCommand(),
                                   {std::string("ZERIK_ADAPTER=") + adapter});
    EXPECT_EQ(run.status, 0) << adapter << ": " << run.err;
    Image read = ShotOf(run, "read.png"), redrawn = ShotOf(run, "redrawn.png");
    ASSERT_GT(read.width, 0) << adapter;
    const int statusTop = read.height - 1 - StatusHeight;
    EXPECT_EQ(DifferencesIn(read, redrawn, MenuColumnRight, 0, read.width - 1, statusTop - 1), 0)
        << adapter << ", shots in " << run.dir;
    // Neither empty nor covered, so that a line lost or drawn wrong would show.
    int area = (read.width - DrawingLeft) * read.height / 2;
    int set = redrawn.CountSet(DrawingLeft, 0, read.width - 1, read.height / 2 - 1);
    EXPECT_GT(set, area / 4) << adapter;
    EXPECT_LT(set, area * 99 / 100) << adapter;
    if (!::testing::Test::HasFailure()) RemoveTree(run.dir);
  }
}

}  // namespace
