// The PNG export's rasterizer of round-capped lines: each pixel the line's area in it, clipped
// to the picture, laid over what is there as black over black, and the same on any number of
// threads. The areas are checked against the exact area of the line and against a reference
// sampled here from the exact shape, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "export/raster.h"

namespace {

const double ExportHalfWidth = 1.25 * 300 / 254;  // 0.25 mm lines at 300 dpi
const uint8_t Guard = 0x5a;                         // the bytes around the picture

// A picture with guard bytes right of each row and a guard row above and below it.
struct Canvas {
  int32_t width, height, stride;
  std::vector<uint8_t> bytes;
  Canvas(int32_t w, int32_t h) : width(w), height(h), stride(w + 7), bytes(static_cast<size_t>(stride) * (h + 2), Guard) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) At(x, y) = 0;
  }
  uint8_t& At(int32_t x, int32_t y) { return bytes[static_cast<size_t>(y + 1) * stride + x]; }
  InkPicture Picture() { return InkPicture{bytes.data() + stride, width, height, stride}; }
  void Draw(const InkLine& l, double halfWidth) {
    std::vector<double> scratch(2 * (static_cast<size_t>(width) + 2));
    DrawInkLine(Picture(), l, halfWidth, 0, height, scratch.data());
  }
  double Sum() {
    double sum = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) sum += At(x, y) / 255.0;
    return sum;
  }
  bool GuardsKept() {
    for (int32_t y = -1; y <= height; ++y)
      for (int32_t x = 0; x < stride; ++x)
        if ((y < 0 || y == height || x >= width) && bytes[static_cast<size_t>(y + 1) * stride + x] != Guard) return false;
    return true;
  }
  bool Blank() {
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (At(x, y) != 0) return false;
    return true;
  }
};

// The exact cross-section of the round-capped line at height y, as an interval of x.
bool CrossSection(const InkLine& l, double r, double y, double* left, double* right) {
  double lo = INFINITY, hi = -INFINITY;
  for (int e = 0; e < 2; ++e) {
    double cx = e ? l.x2 : l.x1, cy = e ? l.y2 : l.y1, dy = y - cy;
    if (dy * dy < r * r) {
      lo = std::min(lo, cx - std::sqrt(r * r - dy * dy));
      hi = std::max(hi, cx + std::sqrt(r * r - dy * dy));
    }
  }
  // The body: points whose distance along the line is within [0, length], across within r.
  double dx = l.x2 - l.x1, dy = l.y2 - l.y1, length = std::hypot(dx, dy);
  if (length > 0) {
    double ux = dx / length, uy = dy / length, t0 = -INFINITY, t1 = INFINITY;
    bool none = false;
    auto slab = [&](double coef, double base, double from, double to) {
      if (coef == 0) {
        none = none || base < from || base > to;
        return;
      }
      double a = (from - base) / coef, b = (to - base) / coef;
      t0 = std::max(t0, std::min(a, b));
      t1 = std::min(t1, std::max(a, b));
    };
    slab(ux, -l.x1 * ux + (y - l.y1) * uy, 0, length);
    slab(-uy, l.x1 * uy + (y - l.y1) * ux, -r, r);
    if (!none && t0 <= t1) {
      lo = std::min(lo, t0);
      hi = std::max(hi, t1);
    }
  }
  *left = lo;
  *right = hi;
  return lo <= hi;
}

// The line's area in each pixel of row y, from 2048 rows of the exact cross-section.
std::vector<double> SampledRow(const InkLine& l, double r, int32_t y, int32_t width) {
  const int rows = 2048;
  std::vector<double> area(static_cast<size_t>(width), 0.0);
  double left, right;
  for (int s = 0; s < rows; ++s) {
    if (!CrossSection(l, r, y + (s + 0.5) / rows, &left, &right)) continue;
    for (int32_t x = std::max(0, static_cast<int32_t>(std::floor(left))); x < width && x < right; ++x)
      area[static_cast<size_t>(x)] += std::max(0.0, std::min(right, x + 1.0) - std::max(left, static_cast<double>(x))) / rows;
  }
  return area;
}

double ExactArea(const InkLine& l, double r) {
  return std::hypot(l.x2 - l.x1, l.y2 - l.y1) * 2 * r + M_PI * r * r;
}

struct AreaCase {
  const char* what;
  InkLine line;
  double halfWidth;
};

const std::vector<AreaCase> Shapes = {
    {"horizontal", {10.3, 20.6, 80.2, 20.6}, ExportHalfWidth},
    {"vertical", {40.5, 5.25, 40.5, 70.8}, ExportHalfWidth},
    {"vertical on a pixel edge", {40, 5, 40, 70}, ExportHalfWidth},
    {"diagonal", {8.7, 9.1, 71.3, 66.4}, ExportHalfWidth},
    {"steep", {30.2, 4.4, 36.9, 75.3}, ExportHalfWidth},
    {"shallow", {3.9, 40.2, 88.1, 44.7}, ExportHalfWidth},
    {"nearly upright", {50.1, 5.5, 50.1003, 70.5}, ExportHalfWidth},
    {"wide", {15.5, 60.1, 70.7, 18.3}, 6.3},
    {"thin", {12.2, 12.9, 77.7, 31.3}, 0.3},
    {"thin and steep: both sides in one column", {30.3, 5.2, 33.1, 75.9}, 0.3},
    {"shorter than the width", {45.2, 40.1, 46.0, 40.6}, ExportHalfWidth},
    {"a point", {45.7, 40.3, 45.7, 40.3}, ExportHalfWidth},
};

// Summed over the picture, the ink is the line's area: length times width plus the disc.
TEST(Raster, SummedInkIsTheLinesArea) {
  for (const AreaCase& c : Shapes) {
    Canvas canvas(96, 80);
    canvas.Draw(c.line, c.halfWidth);
    // Each pixel is rounded to 1/255: along an upright edge every row rounds alike, so the sum
    // may be off by half a level at each of the ~150 pixels of the edges.
    EXPECT_NEAR(canvas.Sum(), ExactArea(c.line, c.halfWidth), 0.35) << c.what;
    EXPECT_TRUE(canvas.GuardsKept()) << c.what;
  }
}

// Every pixel, ends included, within rounding of its exact area (sampled finely).
TEST(Raster, EveryPixelIsItsAreaWithinRounding) {
  for (const AreaCase& c : Shapes) {
    Canvas canvas(96, 80);
    canvas.Draw(c.line, c.halfWidth);
    int worse = 0;
    double worst = 0;
    for (int32_t y = 0; y < canvas.height; ++y) {
      std::vector<double> area = SampledRow(c.line, c.halfWidth, y, canvas.width);
      for (int32_t x = 0; x < canvas.width; ++x) {
        double off = std::fabs(canvas.At(x, y) - 255 * area[static_cast<size_t>(x)]);
        worst = std::max(worst, off);
        if (off > 0.6) ++worse;  // rounding is 0.5 of a level, the sampling's error 0.06
      }
    }
    EXPECT_EQ(worse, 0) << c.what << ": worst " << worst;
  }
}

// A pixel in the middle of the body is full ink; one 3 pixels off the line's edge has none.
TEST(Raster, BodyIsFullAndNothingBeyondTheEdge) {
  for (const AreaCase& c : Shapes) {
    double length = std::hypot(c.line.x2 - c.line.x1, c.line.y2 - c.line.y1);
    if (length < 20 || c.halfWidth < 1) continue;
    Canvas canvas(96, 80);
    canvas.Draw(c.line, c.halfWidth);
    double mx = (c.line.x1 + c.line.x2) / 2, my = (c.line.y1 + c.line.y2) / 2;
    double nx = -(c.line.y2 - c.line.y1) / length, ny = (c.line.x2 - c.line.x1) / length;
    // The pixel holding the midpoint: whole when all its points are within the half width.
    if (c.halfWidth > 1.42)
      EXPECT_EQ(canvas.At(static_cast<int32_t>(mx), static_cast<int32_t>(my)), 255) << c.what;
    else
      EXPECT_GT(canvas.At(static_cast<int32_t>(mx), static_cast<int32_t>(my)), 200) << c.what;
    // Pixels whose nearest point is 3 pixels beyond the edge, on both sides.
    for (int side : {-1, 1}) {
      double d = c.halfWidth + 3 + 0.75;  // the pixel's centre: its square reaches 0.71 nearer
      int32_t x = static_cast<int32_t>(std::floor(mx + side * d * nx)), y = static_cast<int32_t>(std::floor(my + side * d * ny));
      EXPECT_EQ(canvas.At(x, y), 0) << c.what << " side " << side;
    }
  }
}

// A line cut by an edge of the picture is the same inside as in a larger picture around it.
TEST(Raster, LineClippedByEachEdgeIsTheSameInside) {
  struct Clip {
    const char* edge;
    int32_t ox, oy;  // the small picture's corner in the large one
  };
  const InkLine line = {30.4, 20.7, 140.6, 95.2};
  Canvas large(180, 120);
  large.Draw(line, ExportHalfWidth);
  for (Clip c : {Clip{"left", 60, 20}, Clip{"right", 0, 0}, Clip{"top", 40, 35}, Clip{"bottom", 20, 0},
                 Clip{"the left edge through an end", 31, 0}, Clip{"the corner", 60, 40}}) {
    Canvas small(70, 50);
    small.Draw(InkLine{line.x1 - c.ox, line.y1 - c.oy, line.x2 - c.ox, line.y2 - c.oy}, ExportHalfWidth);
    int ink = 0, differ = 0;
    for (int32_t y = 0; y < small.height; ++y)
      for (int32_t x = 0; x < small.width; ++x) {
        ink += small.At(x, y) > 0;
        differ += std::abs(small.At(x, y) - large.At(x + c.ox, y + c.oy)) > 1;
      }
    EXPECT_GT(ink, 150) << c.edge;
    EXPECT_EQ(differ, 0) << c.edge;
    EXPECT_TRUE(small.GuardsKept()) << c.edge;
  }
}

// Lines outside the picture, even near it, change nothing.
TEST(Raster, LineOutsideChangesNothing) {
  const double r = ExportHalfWidth, off = r + 0.05;  // just clear of the picture
  for (InkLine l : {InkLine{-30, 10, -off, 40}, InkLine{50 + off, 10, 90, 40}, InkLine{10, -off, 40, -20},
                    InkLine{10, 40 + off, 40, 45 + off}, InkLine{-30, 20, 20, -30},
                    InkLine{-off, -off, -off, -off}, InkLine{-40000, -40000, 40000, -30000}}) {
    Canvas canvas(50, 40);
    canvas.Draw(l, r);
    EXPECT_TRUE(canvas.Blank()) << l.x1 << "," << l.y1 << " " << l.x2 << "," << l.y2;
    EXPECT_TRUE(canvas.GuardsKept());
  }
}

// Ends tens of thousands of pixels away: the line is drawn as its visible part, at once.
TEST(Raster, FarEndsDrawOnlyTheVisiblePart) {
  struct Far {
    InkLine far, near;  // the same line, with its ends far off and just outside the picture
  };
  // y = 0.6 x + 7.3 and x = 37.25 + 0.01 y, cut a little outside the picture for the near one.
  for (Far f : {Far{{-40000, -23992.7, 40000, 24007.3}, {-10, 1.3, 110, 73.3}},
                Far{{37.25 - 400, -40000, 37.25 + 400, 40000}, {37.25 - 0.1, -10, 37.25 + 0.9, 90}},
                Far{{-40000, 33.5, 40000, 33.5}, {-10, 33.5, 110, 33.5}}}) {
    Canvas far(100, 80), near(100, 80);
    far.Draw(f.far, ExportHalfWidth);
    near.Draw(f.near, ExportHalfWidth);
    int ink = 0, differ = 0;
    for (int32_t y = 0; y < far.height; ++y)
      for (int32_t x = 0; x < far.width; ++x) {
        ink += far.At(x, y) > 0;
        differ += std::abs(far.At(x, y) - near.At(x, y)) > 1;
      }
    EXPECT_GT(ink, 200);
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(far.GuardsKept());
  }
}

// Lines over each other lay ink over ink: where one has a and the next b, the picture has
// 255 - (255 - a)(255 - b) / 255, rounded as cairo rounds an opaque source through an 8-bit
// mask on an 8-bit picture, so that crossings come out as they did when cairo drew them.
TEST(Raster, CrossingLinesLayInkOverInk) {
  struct Lines {
    const char* what;
    std::vector<InkLine> lines;
    double halfWidth;
  };
  std::vector<InkLine> bundle;  // 24 lines nearly along each other: many pixels partial in several
  for (int i = 0; i < 24; ++i) bundle.push_back(InkLine{2.5, 20 + 0.37 * i, 77.5, 23.1 + 0.29 * i});
  for (const Lines& c : {Lines{"across", {{10.3, 30.35, 70.9, 34.1}, {40.65, 5.2, 37.2, 62.7}}, ExportHalfWidth},
                         Lines{"nearly along", {{2.2, 20.3, 78.4, 24.9}, {1.7, 21.15, 77.9, 23.0}}, 0.9},
                         Lines{"twice the same", {{5.5, 50.5, 74.1, 61.3}, {5.5, 50.5, 74.1, 61.3}}, ExportHalfWidth},
                         Lines{"a bundle", bundle, 1.2}}) {
    Canvas all(80, 70);
    std::vector<int> expected(static_cast<size_t>(all.width) * all.height, 0);
    std::vector<double> over(expected.size(), 0.0);
    int partial = 0;
    for (const InkLine& l : c.lines) {
      all.Draw(l, c.halfWidth);
      Canvas alone(80, 70);
      alone.Draw(l, c.halfWidth);
      for (int32_t y = 0; y < all.height; ++y)
        for (int32_t x = 0; x < all.width; ++x) {
          int m = alone.At(x, y);
          int& d = expected[static_cast<size_t>(y) * all.width + x];
          partial += d > 0 && d < 255 && m > 0 && m < 255;
          int t = d * (255 - m) + 0x7f;
          d = (((t >> 8) + t) >> 8) + m;
          double& o = over[static_cast<size_t>(y) * all.width + x];
          o = 255 - (255 - o) * (255 - m) / 255.0;
        }
    }
    int wrong = 0, unrounded = 0;
    for (int32_t y = 0; y < all.height; ++y)
      for (int32_t x = 0; x < all.width; ++x) {
        wrong += all.At(x, y) != expected[static_cast<size_t>(y) * all.width + x];
        unrounded += std::fabs(all.At(x, y) - over[static_cast<size_t>(y) * all.width + x]) > 1;
      }
    EXPECT_EQ(wrong, 0) << c.what;
    if (c.lines.size() == 2) {
      EXPECT_EQ(unrounded, 0) << c.what;  // one rounding: within a level
    }
    EXPECT_GT(partial, 2) << c.what << ": no pixel where the lines are both partial";
  }
}

// Many lines in bands on several threads give the picture of one thread, byte for byte.
TEST(Raster, ThreadsGiveTheSamePicture) {
  std::vector<InkLine> lines;
  for (int i = 0; i < 600; ++i) {
    double a = i * 0.37, cx = 150 + 90 * std::cos(i * 0.11), cy = 110 + 70 * std::sin(i * 0.13);
    double len = i % 7 == 0 ? 0.4 : 10 + (i * 37) % 180;
    lines.push_back(InkLine{cx - len * std::cos(a), cy - len * std::sin(a), cx + len * std::cos(a), cy + len * std::sin(a)});
  }
  lines.push_back(InkLine{-40000, 100.5, 40000, 120.25});
  Canvas one(301, 233);
  ASSERT_EQ(DrawInkLines(one.Picture(), lines.data(), static_cast<int32_t>(lines.size()), ExportHalfWidth, 1, nullptr), 1);
  for (int32_t threads : {2, 3, 8}) {
    Canvas many(301, 233);
    ASSERT_EQ(DrawInkLines(many.Picture(), lines.data(), static_cast<int32_t>(lines.size()), ExportHalfWidth, threads,
                           nullptr),
              1);
    EXPECT_TRUE(many.bytes == one.bytes) << threads << " threads";
  }
}

std::atomic<int> Asked(0);
std::thread::id Asker;
std::atomic<bool> AskedElsewhere(false);
int GoesOnForTen() {
  if (std::this_thread::get_id() != Asker) AskedElsewhere = true;
  return ++Asked <= 10;
}

// A stop asked for while the lines are drawn ends the drawing on every thread, and only the
// calling thread is asked. With other threads, how far they get first is the scheduler's: they
// may even draw every band before the calling thread asks at all, and then all is drawn.
TEST(Raster, StopEndsTheDrawing) {
  std::vector<InkLine> lines;
  for (int i = 0; i < 400; ++i) lines.push_back(InkLine{5.0 + i * 0.5, 2, 205.0 - i * 0.5, 150});
  for (int32_t threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    Asked = 0;
    Asker = std::this_thread::get_id();
    AskedElsewhere = false;
    Canvas stopped(210, 160), whole(210, 160);
    int drawn = DrawInkLines(stopped.Picture(), lines.data(), static_cast<int32_t>(lines.size()), ExportHalfWidth,
                             threads, GoesOnForTen);
    EXPECT_FALSE(AskedElsewhere);
    EXPECT_EQ(drawn, Asked > 10 ? 0 : 1) << "stopped exactly when the question said so";
    DrawInkLines(whole.Picture(), lines.data(), static_cast<int32_t>(lines.size()), ExportHalfWidth, threads, nullptr);
    if (drawn) {
      EXPECT_EQ(stopped.Sum(), whole.Sum()) << "all drawn when not stopped";
    }
    if (threads > 1) continue;
    EXPECT_EQ(Asked, 11) << "asked once a line, up to the stop";
    EXPECT_EQ(drawn, 0);
    EXPECT_LT(stopped.Sum(), whole.Sum() / 2);
  }
}

// Nonsense is drawn as nothing: no number, no width.
TEST(Raster, BadNumbersDrawNothing) {
  for (auto c : {std::make_pair(InkLine{NAN, 10, 20, 30}, ExportHalfWidth),
                 std::make_pair(InkLine{10, 10, INFINITY, 30}, ExportHalfWidth),
                 std::make_pair(InkLine{10, 10, 20, 30}, 0.0), std::make_pair(InkLine{10, 10, 20, 30}, -1.0),
                 std::make_pair(InkLine{10, 10, 20, 30}, static_cast<double>(NAN))}) {
    Canvas canvas(40, 40);
    canvas.Draw(c.first, c.second);
    EXPECT_TRUE(canvas.Blank());
    EXPECT_TRUE(canvas.GuardsKept());
  }
}

// Finite ends whose difference is no number (1e308 to -1e308) draw nothing, on any number of
// threads; far ends whose difference is a number are still drawn as their visible part.
TEST(Raster, EndsTooFarApartToMeasureDrawNothing) {
  for (InkLine l : {InkLine{1e308, 20.5, -1e308, 20.5}, InkLine{25.5, -1e308, 25.5, 1e308},
                    InkLine{-DBL_MAX, -DBL_MAX, DBL_MAX, DBL_MAX}, InkLine{1e308, 1e308, -1e308, -1e308},
                    InkLine{-DBL_MAX, 20.5, DBL_MAX, 30.5}}) {
    SCOPED_TRACE(std::to_string(l.x1) + "," + std::to_string(l.y1) + " " + std::to_string(l.x2) + "," +
                 std::to_string(l.y2));
    Canvas one(50, 40), many(50, 40);
    one.Draw(l, ExportHalfWidth);
    EXPECT_TRUE(one.Blank());
    EXPECT_TRUE(one.GuardsKept());
    ASSERT_EQ(DrawInkLines(many.Picture(), &l, 1, ExportHalfWidth, 4, nullptr), 1);
    EXPECT_TRUE(many.Blank());
    EXPECT_TRUE(many.GuardsKept());
  }
  Canvas far(50, 40), near(50, 40);
  far.Draw(InkLine{-1e9, 20.5, 1e9, 20.5}, ExportHalfWidth);
  near.Draw(InkLine{-10, 20.5, 60, 20.5}, ExportHalfWidth);
  int differ = 0;
  for (int32_t y = 0; y < far.height; ++y)
    for (int32_t x = 0; x < far.width; ++x) differ += std::abs(far.At(x, y) - near.At(x, y)) > 1;
  EXPECT_GT(far.Sum(), 50 * 2 * ExportHalfWidth - 1);
  EXPECT_EQ(differ, 0) << "a line of ends far off is its visible part";
}

}  // namespace
