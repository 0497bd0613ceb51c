// The graphics library on its in-memory framebuffer.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/font.h"
#include "platform/graph.h"
#include "platform/linewalk.h"

// Each test draws through the graphics calls, then reads the framebuffer bits back as a set of
// screen coordinates and compares them with pixels worked out independently, by a plain line walk,
// glyph bitmaps or rectangle arithmetic. The fixture loads fonts, registers the linked images and
// starts the vga screen before each of its tests, and closes it afterwards; the adapter tests
// start and close screens themselves. Framebuffer, viewport, write mode and justification are
// global state that carries over from call to call, so a test must set them back before it draws
// its next case.
typedef std::set<std::pair<int, int>> PixelSet;

static void RegisterLinkedImages() {
  registerfarbgidriver(&CgaDriverImage);
  registerfarbgidriver(&EgaVgaDriverImage);
  registerfarbgidriver(&HercDriverImage);
  registerfarbgidriver(&HighResDriverImage);
  registerfarbgifont(&TriplexFontImage);
  registerfarbgifont(&SmallFontImage);
  registerfarbgifont(&SansSerifFontImage);
}

// Brings up the adapter named like ZERIK_ADAPTER; returns graphresult().
static int StartAdapter(const char* name) {
  // The variable has to be in place before initgraph runs, since DETECT leaves the choice of
  // adapter to it.
  setenv("ZERIK_ADAPTER", name, 1);
  int driver = DETECT, mode = 0;
  initgraph(&driver, &mode, "\\tc");
  // Reading the result also resets it, so a caller that asks graphresult() again gets grOk even
  // after a failed start.
  return graphresult();
}

// Reads the raw bytes, so the coordinates are absolute screen positions whatever viewport is set.
// The highest bit is the leftmost pixel: 0x40 in byte 12 of a row is x = 8 * 12 + 1 = 97. Zero
// bytes are skipped by the inner loop's condition.
static PixelSet SetPixels() {
  PixelSet set;
  for (int y = 0; y < FrameHeight; ++y)
    for (int b = 0; b < FrameStride; ++b) {
      uint8_t bits = FrameBits[static_cast<size_t>(y) * FrameStride + b];
      for (int i = 0; bits && i < 8; ++i)
        if (bits & (0x80 >> i)) set.insert({8 * b + i, y});
    }
  return set;
}

// Copies the bytes, so drawing done later cannot change the saved picture.
static std::vector<uint8_t> Snapshot() {
  return std::vector<uint8_t>(FrameBits, FrameBits + static_cast<size_t>(FrameStride) * FrameHeight);
}

// Clears the memory directly rather than through clearviewport, so it covers the whole screen
// under any viewport and does not rest on a call under test. The viewport and write mode stay as
// they were.
static void ClearScreen() { memset(FrameBits, 0, static_cast<size_t>(FrameStride) * FrameHeight); }

// A busy, irregular picture so that copies and clears show where they went wrong.
static void DrawPattern() {
  // The write mode is still COPY_PUT on return, so a caller that wants XOR_PUT must set it after
  // drawing the pattern.
  setwritemode(COPY_PUT);
  for (int i = 0; i < 60; ++i) line(i * 11 % 640, i * 7 % 480, (i * 37 + 100) % 640, (i * 53 + 9) % 480);
  // With bottom justification, y + 7 puts the top glyph row on y. The y % 5 term moves the start
  // column between 3 and 7, so rows of text begin at different bits of a byte.
  for (int y = 0; y < 480; y += 24) outtextxy(3 + y % 5, y + 7, "ZERIK \x97\xA5\xE0\xA8\xAA 0123456789 abc");
}

// The unclipped walk, pixel by pixel: from the end with the smaller major coordinate, the
// minor coordinate is the nearest to the true line, halves rounded away from the start.
template <typename Visit>
static void WalkLine(long long x1, long long y1, long long x2, long long y2, Visit visit) {
  // Computed in 64 bits because the clipped cases reach far outside the screen and the products
  // below grow with both lengths.
  long long dx = x2 - x1, dy = y2 - y1;
  bool xMajor = llabs(dx) >= llabs(dy);
  // Always walking towards the larger major coordinate makes a line and its reverse visit the same
  // pixels, ties included.
  if ((xMajor && dx < 0) || (!xMajor && dy < 0)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    dx = -dx;
    dy = -dy;
  }
  long long major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  // Both ends are included, so a line visits major + 1 pixels, and a single point is visited once.
  for (long long i = 0; i <= major; ++i) {
    // Integer form of |minor| * i / major + 1/2, rounded down. For (10,10)-(20,15), major is 10
    // and minor 5: i = 1 gives (10 + 10) / 20 = 1, i = 2 gives 30 / 20 = 1 and i = 3 gives 40 / 20
    // = 2. The test on major avoids dividing by zero for a single point.
    long long offset = major > 0 ? (2 * llabs(minor) * i + major) / (2 * major) : 0;
    // The sign goes on after rounding, so a tie moves away from the start for falling lines just
    // as for rising ones.
    if (minor < 0) offset = -offset;
    if (xMajor) visit(x1 + i, y1 + offset);
    else visit(x1 + offset, y1 + i);
  }
}

class GraphTest : public ::testing::Test {
 protected:
  // Fonts and drivers come before initgraph, which fails for an adapter whose driver is not
  // registered. The ASSERT forms end the setup at the first failure, so no test body runs without
  // a screen.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(LoadFonts(&error)) << error;
    RegisterLinkedImages();
    ASSERT_EQ(StartAdapter("vga"), grOk);
    // The expected glyph positions count on this setting: the y given to outtextxy is the bottom
    // row of the text, so its top row is y - 7.
    settextjustify(LEFT_TEXT, BOTTOM_TEXT);
  }
  void TearDown() override {
    closegraph();
    unsetenv("ZERIK_ADAPTER");
  }
};

// Two inclusive end points. The rectangle and image tests use the same struct for two opposite
// corners.
struct LineCase {
  int x1, y1, x2, y2;
};

// Covers lines with both ends far outside, lines along the screen's borders, lines one pixel
// beyond them, lines that miss the screen, single points, and slopes so flat or steep that a
// clipped start must still keep the exact rounding of the full walk.
static const LineCase ClippedLines[] = {
    {-32768, -32768, 32767, 32767}, {32767, -32768, -32768, 32767}, {-32768, 240, 32767, 240},
    {320, -32768, 320, 32767},      {-32768, 0, 32767, 479},        {-40000, 100, 40000, 300},
    {0, 0, 639, 479},               {639, 0, 0, 479},               {-1, -1, 640, 480},
    {-5, 10, 5, -10},               {700, 100, 800, 200},           {-100, -100, -1, -1},
    {640, 0, 640, 479},             {-1000, 479, 1000, 480},        {-3000, 0, 3000, 1},
    {-3001, 2, 3000, -1},           {100, -32768, 101, 32767},      {-20000, -100, 20000, 30},
    {0, 0, 0, 0},                   {639, 479, 639, 479},           {-1, 240, -1, 240},
    {32767, 32767, -32768, -32768}, {-32768, 32767, 32767, 32766},  {639, -40000, 0, 40000},
    {10, 470, 30000, 481},          {-7, 500, 900, -300},           {2, 3, -40000, -39000},
};

// Inclusive corners in screen coordinates. With clip 0 the viewport only moves the origin, and
// drawing is cut at the screen's edges instead.
struct ViewCase {
  int left, top, right, bottom, clip;
};

// Columns 101 and 306 fall inside a byte (101 % 8 = 5, 306 % 8 = 2), so clipping there must split
// bytes. The {0, 0, 0, 0} viewport is a single pixel.
static const ViewCase Views[] = {
    {0, 0, 639, 479, 1}, {101, 53, 306, 201, 1}, {101, 53, 306, 201, 0}, {0, 0, 0, 0, 1}, {600, 10, 639, 479, 1},
};

// Draws the line alone in the viewport and compares with the whole walk cut to what shows.
static void ExpectClippedWalkOnce(const ViewCase& v, const LineCase& c) {
  setviewport(0, 0, 639, 479, 1);
  ClearScreen();
  setviewport(v.left, v.top, v.right, v.bottom, v.clip);
  line(c.x1, c.y1, c.x2, c.y2);
  PixelSet expected;
  WalkLine(c.x1, c.y1, c.x2, c.y2, [&](long long x, long long y) {
    // The walk runs in viewport coordinates, as line() receives them, and is moved to the screen
    // afterwards. In the viewport at (101, 53), the point (-5, 10) becomes (96, 63): hidden with
    // clip 1, visible with clip 0.
    x += v.left;
    y += v.top;
    bool inside = v.clip ? (x >= v.left && x <= v.right && y >= v.top && y <= v.bottom)
                         : (x >= 0 && x <= 639 && y >= 0 && y <= 479);
    // Narrowing to int loses nothing here, as only coordinates that passed the bounds test get
    // this far.
    if (inside) expected.insert({static_cast<int>(x), static_cast<int>(y)});
  });
  EXPECT_EQ(SetPixels(), expected) << "line(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2
                                   << ") in viewport " << v.left << "," << v.top << "," << v.right << ","
                                   << v.bottom << " clip " << v.clip << (FourRowWalk ? ", four rows at a time" : "");
}

// Runs check with each of the flat-line walks the processor has.
template <typename Check>
static void WithEachWalk(Check check) {
  // The value on entry tells whether the four-row walk may be used. If it is false, both rounds
  // run the plain walk, so the faster one is never switched on where it was off.
  const bool fourRows = FourRowWalk;
  for (bool walk : {false, fourRows}) {
    FourRowWalk = walk;
    check();
  }
  // FourRowWalk is global, so it has to be put back for the tests that follow. A failed ASSERT
  // inside check only returns from check, so this line is still reached.
  FourRowWalk = fourRows;
}

static void ExpectClippedWalk(const ViewCase& v, const LineCase& c) {
  WithEachWalk([&] { ExpectClippedWalkOnce(v, c); });
}

TEST_F(GraphTest, ClippedLineSetsExactlyTheVisiblePixelsOfTheWholeWalk) {
  for (const ViewCase& v : Views)
    for (const LineCase& c : ClippedLines) ExpectClippedWalk(v, c);
}

TEST_F(GraphTest, LinesCrossingTheViewportEdgesClipLikeTheWalk) {
  // Ends scattered around each viewport edge, some far away, so every edge is entered and left
  // at every slope.
  std::mt19937 random(866);
  // The fixed seed above repeats the same lines on every run of one build, so a failure can be
  // reproduced.
  for (const ViewCase& v : Views) {
    int width = v.right - v.left + 1, height = v.bottom - v.top + 1;
    // Relative to the viewport, reaching 12 pixels or so beyond each side.
    std::uniform_int_distribution<int> nearX(-12, width + 12), nearY(-12, height + 12);
    std::uniform_int_distribution<int> far(-40000, 40000), kind(0, 9);
    auto pick = [&](std::uniform_int_distribution<int>& nearby) {
      // About eight coordinates in ten stay near the viewport and the rest may lie far off, which
      // mixes short lines with very long ones.
      return kind(random) < 8 ? nearby(random) : far(random);
    };
    for (int n = 0; n < 300; ++n) {
      // Braced initialisers are evaluated from left to right, so the order of the random draws is
      // fixed.
      LineCase c = {pick(nearX), pick(nearY), pick(nearX), pick(nearY)};
      ExpectClippedWalk(v, c);
      // One mismatch is enough; going on would print large pixel sets for many further lines.
      if (HasFailure()) return;
    }
  }
}

TEST_F(GraphTest, LineIsAConnectedNearestPixelWalkTheSameBothWays) {
  // The slopes of one half, such as (100,100)-(102,101), put the true line exactly between two
  // pixels, where drawing in either direction must still choose the same one.
  const LineCase lines[] = {{10, 10, 20, 15}, {300, 200, 290, 100}, {5, 400, 600, 399}, {50, 50, 53, 56},
                            {620, 7, 3, 470}, {100, 100, 102, 101}, {200, 300, 200, 301}};
  for (const LineCase& c : lines) {
    ClearScreen();
    line(c.x1, c.y1, c.x2, c.y2);
    PixelSet forward = SetPixels();
    ClearScreen();
    line(c.x2, c.y2, c.x1, c.y1);
    EXPECT_EQ(SetPixels(), forward) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;

    long long dx = c.x2 - c.x1, dy = c.y2 - c.y1;
    long long steps = std::max(llabs(dx), llabs(dy));
    // One pixel per major step and none missing or doubled up: (10,10)-(20,15) has 10 steps and 11
    // pixels.
    EXPECT_EQ(static_cast<long long>(forward.size()), steps + 1);
    EXPECT_TRUE(forward.count({c.x1, c.y1}) && forward.count({c.x2, c.y2}));
    for (const auto& p : forward) {
      // Distance from the true line, measured along the minor axis, at most half a pixel.
      long long cross = (p.first - c.x1) * dy - (p.second - c.y1) * dx;
      // |cross| / steps is the distance along the minor axis, so this says at most one half
      // without dividing. For pixel (11,11) of (10,10)-(20,15), cross is 1 * 5 - 1 * 10 = -5, and
      // 10 <= 10 holds: an exact tie passes.
      EXPECT_LE(2 * llabs(cross), steps) << p.first << "," << p.second;
      bool neighbour = forward.size() == 1;
      for (int ox = -1; ox <= 1; ++ox)
        for (int oy = -1; oy <= 1; ++oy)
          if ((ox || oy) && forward.count({p.first + ox, p.second + oy})) neighbour = true;
      EXPECT_TRUE(neighbour) << p.first << "," << p.second;
    }
  }
}

TEST_F(GraphTest, LinesFarBeyondSixteenBitsClipWithoutWalking) {
  // The expected sets are written out here because WalkLine would have to visit 2^32 pixels. The
  // coordinate difference does not fit in an int either, so the clipping must work in a wider
  // type.
  line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  PixelSet diagonal;
  for (int i = 0; i <= 479; ++i) diagonal.insert({i, i});
  EXPECT_EQ(SetPixels(), diagonal);

  ClearScreen();
  line(INT_MAX, 0, INT_MIN, 0);
  PixelSet row;
  for (int x = 0; x <= 639; ++x) row.insert({x, 0});
  EXPECT_EQ(SetPixels(), row);

  ClearScreen();
  // Neither line comes near the screen: one stays in the last two rows of the int range, the other
  // within six columns of INT_MIN.
  line(INT_MIN, INT_MAX, INT_MAX, INT_MAX - 1);
  line(INT_MIN, INT_MIN, INT_MIN + 5, INT_MAX);
  EXPECT_TRUE(SetPixels().empty());
}

static void ExpectXorFlipsOnceAndTwiceRestores() {
  for (const LineCase& c : ClippedLines) {
    ClearScreen();
    setwritemode(COPY_PUT);
    line(c.x1, c.y1, c.x2, c.y2);
    // The copied line is the reference for the XOR one. On a blank screen they agree only if XOR
    // touches each pixel once, since a pixel visited twice would be blank again.
    PixelSet copied = SetPixels();
    ClearScreen();
    setwritemode(XOR_PUT);
    line(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(SetPixels(), copied) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
  ClearScreen();
  DrawPattern();
  std::vector<uint8_t> before = Snapshot();
  // Has to follow DrawPattern, which leaves COPY_PUT set.
  setwritemode(XOR_PUT);
  // Lines may cross within one pass, but the second pass repeats each flip, so over both passes
  // each pixel flips an even number of times.
  for (int pass = 0; pass < 2; ++pass)
    for (const LineCase& c : ClippedLines) line(c.x1, c.y1, c.x2, c.y2);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(GraphTest, XorLineFlipsEachPixelOnceAndTwiceRestores) {
  WithEachWalk([&] { ExpectXorFlipsOnceAndTwiceRestores(); });
}

TEST_F(GraphTest, RectangleOutlineHasEveryPixelOnce) {
  const LineCase rects[] = {{10, 20, 30, 40},   {30, 40, 10, 20},    {5, 5, 5, 5},       {7, 3, 12, 3},
                            {7, 3, 7, 9},       {7, 3, 8, 4},        {7, 3, 9, 5},       {-10, -10, 700, 500},
                            {600, 400, 900, 470}, {-32768, 100, 32767, 200}, {0, 0, 639, 479}};
  for (const LineCase& c : rects) {
    // Corners may be given in either order, so they are sorted before the outline is worked out.
    int l = std::min(c.x1, c.x2), r = std::max(c.x1, c.x2), t = std::min(c.y1, c.y2), b = std::max(c.y1, c.y2);
    PixelSet expected;
    // The loops are limited to the screen, but the border test uses the real corners. For
    // (-10,-10)-(700,500) all four sides lie outside and the expected set is empty.
    for (int y = std::max(t, 0); y <= std::min(b, 479); ++y)
      for (int x = std::max(l, 0); x <= std::min(r, 639); ++x)
        if (x == l || x == r || y == t || y == b) expected.insert({x, y});
    ClearScreen();
    // XOR exposes a corner drawn by two sides, because it would flip back to blank. Small shapes
    // are the hard cases: (5,5)-(5,5) is one pixel and (7,3)-(8,4) is all outline.
    setwritemode(XOR_PUT);
    rectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(SetPixels(), expected) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    rectangle(c.x1, c.y1, c.x2, c.y2);
    EXPECT_TRUE(SetPixels().empty()) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
  }
}

TEST_F(GraphTest, ImageRoundTripsWithCopyAndNot) {
  DrawPattern();
  const LineCase areas[] = {{17, 33, 116, 140}, {0, 0, 639, 479}, {600, 450, 700, 520},
                            {-30, -20, 12, 9},  {635, 5, 645, 5}, {300, 300, 300, 300}};
  for (const LineCase& a : areas) {
    std::vector<uint8_t> before = Snapshot();
    std::vector<uint8_t> image(imagesize(a.x1, a.y1, a.x2, a.y2));
    getimage(a.x1, a.y1, a.x2, a.y2, image.data());

    // The screen still holds what was just read, so writing the inverse in the same place must
    // flip exactly the pixels of the area.
    putimage(a.x1, a.y1, image.data(), NOT_PUT);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        bool inside = x >= a.x1 && x <= a.x2 && y >= a.y1 && y <= a.y2;
        // x = 10 is in byte 1, shifted right by 5, as the highest bit is the leftmost pixel.
        int was = (before[static_cast<size_t>(y) * FrameStride + x / 8] >> (7 - x % 8)) & 1;
        // ASSERT stops at the first wrong pixel instead of reporting up to 307200 of them.
        ASSERT_EQ(getpixel(x, y), inside ? 1 - was : was) << x << "," << y << " area " << a.x1 << "," << a.y1;
      }
    putimage(a.x1, a.y1, image.data(), COPY_PUT);
    EXPECT_EQ(Snapshot(), before) << a.x1 << "," << a.y1 << "," << a.x2 << "," << a.y2;
  }
}

TEST_F(GraphTest, ImageOutsideTheScreenReadsBlankAndClipsOnWrite) {
  memset(FrameBits, 0xFF, static_cast<size_t>(FrameStride) * FrameHeight);
  std::vector<uint8_t> image(imagesize(-8, -5, 9, 6));
  // Eight columns and five rows of this 18 x 12 area lie off the screen and must be read as blank,
  // although the whole screen is set.
  getimage(-8, -5, 9, 6, image.data());
  ClearScreen();
  putimage(100, 200, image.data(), COPY_PUT);
  for (int y = 195; y <= 215; ++y)
    for (int x = 95; x <= 120; ++x) {
      // Image column 8 and row 5 are the first from the screen, so after the copy to (100, 200)
      // the set part starts at (108, 205) and ends at (117, 211).
      bool onScreenPart = x >= 108 && x <= 117 && y >= 205 && y <= 211;
      EXPECT_EQ(getpixel(x, y), onScreenPart ? 1 : 0) << x << "," << y;
    }

  // A copy hanging over every edge lands only where the screen is.
  std::vector<uint8_t> block(imagesize(100, 200, 119, 211));
  memset(FrameBits, 0xFF, static_cast<size_t>(FrameStride) * FrameHeight);
  getimage(100, 200, 119, 211, block.data());
  ClearScreen();
  // The block is 20 x 12. At (-10, -6) its last 10 columns and 6 rows show, at (630, 474) its
  // first 10 and 6, and at (-30000, 300) nothing.
  putimage(-10, -6, block.data(), COPY_PUT);
  putimage(630, 474, block.data(), COPY_PUT);
  putimage(-30000, 300, block.data(), COPY_PUT);
  PixelSet expected;
  for (int y = 0; y <= 5; ++y)
    for (int x = 0; x <= 9; ++x) expected.insert({x, y});
  for (int y = 474; y <= 479; ++y)
    for (int x = 630; x <= 639; ++x) expected.insert({x, y});
  EXPECT_EQ(SetPixels(), expected);
}

TEST_F(GraphTest, ImageSizeIsTheBytesGetImageWrites) {
  DrawPattern();
  const LineCase areas[] = {{0, 0, 0, 0}, {3, 4, 10, 4}, {3, 4, 11, 20}, {0, 0, 99, 479}, {-5, -5, 700, 3}};
  for (const LineCase& a : areas) {
    unsigned size = imagesize(a.x1, a.y1, a.x2, a.y2);
    // The 64 extra bytes hold a known value, so a write past the announced size shows up as a
    // changed byte.
    std::vector<uint8_t> image(size + 64, 0xA5);
    getimage(a.x1, a.y1, a.x2, a.y2, image.data());
    for (size_t i = size; i < image.size(); ++i) ASSERT_EQ(image[i], 0xA5) << "byte " << i << " of " << size;
    int width = a.x2 - a.x1 + 1, height = a.y2 - a.y1 + 1;
    // The limits are one bit per pixel from below, and whole bytes per row plus 16 bytes from
    // above. For (3,4)-(11,20), 9 x 17 pixels, the size must be from 20 to 50.
    EXPECT_GE(size, static_cast<unsigned>((width * height + 7) / 8));
    EXPECT_LE(size, static_cast<unsigned>(16 + height * ((width + 7) / 8)));
  }
}

TEST_F(GraphTest, PutImageCombinesTheClassicWay) {
  // Screen pixels 0 0 1 1 against image pixels 0 1 0 1.
  const int ops[] = {COPY_PUT, XOR_PUT, OR_PUT, AND_PUT, NOT_PUT};
  const int results[][4] = {{0, 1, 0, 1}, {0, 1, 1, 0}, {0, 1, 1, 1}, {0, 0, 0, 1}, {1, 0, 1, 0}};
  ClearScreen();
  setwritemode(COPY_PUT);
  // Two one-pixel lines at x = 1 and x = 3 make the 0 1 0 1 pattern that is captured as the image.
  line(1, 0, 1, 0);
  line(3, 0, 3, 0);
  std::vector<uint8_t> image(imagesize(0, 0, 3, 0));
  getimage(0, 0, 3, 0, image.data());
  for (int i = 0; i < 5; ++i) {
    ClearScreen();
    line(2, 10, 3, 10);
    putimage(0, 10, image.data(), ops[i]);
    // Pixels 4 to 7 share a byte with the four image pixels but are not part of the image, so they
    // must stay blank, even under NOT_PUT, which would turn blank padding bits into set ones.
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(getpixel(x, 10), x < 4 ? results[i][x] : 0) << "op " << ops[i] << " x " << x;
  }
}

TEST_F(GraphTest, ClearViewportLeavesTheOutsideAlone) {
  memset(FrameBits, 0xFF, static_cast<size_t>(FrameStride) * FrameHeight);
  setviewport(101, 53, 306, 201, 1);
  clearviewport();
  // Clearing must leave the viewport itself in force, not reset it to the full screen.
  viewporttype vp;
  getviewsettings(&vp);
  EXPECT_EQ(vp.left, 101);
  EXPECT_EQ(vp.top, 53);
  EXPECT_EQ(vp.right, 306);
  EXPECT_EQ(vp.bottom, 201);
  EXPECT_EQ(vp.clip, 1);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      bool inside = x >= 101 && x <= 306 && y >= 53 && y <= 201;
      ASSERT_EQ(getpixel(x, y), inside ? 0 : 1) << x << "," << y;
    }
}

TEST_F(GraphTest, ViewportMovesTheOriginOfDrawing) {
  setviewport(200, 100, 400, 300, 1);
  line(0, 0, 10, 0);
  rectangle(5, 5, 6, 6);
  outtextxy(20, 30, "A");
  setviewport(0, 0, 639, 479, 1);
  PixelSet expected;
  for (int x = 200; x <= 210; ++x) expected.insert({x, 100});
  for (int y = 105; y <= 106; ++y)
    for (int x = 205; x <= 206; ++x) expected.insert({x, y});
  // Text at (20, 30) has its bottom row at screen row 130, so the eight glyph rows are 123 to 130,
  // and the columns start at 220.
  const uint8_t* glyph = Glyph8('A');
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      if (glyph[r] & (0x80 >> c)) expected.insert({220 + c, 123 + r});
  EXPECT_EQ(SetPixels(), expected);
}

TEST_F(GraphTest, InvalidViewportIsRefused) {
  setviewport(10, 10, 20, 20, 1);
  // Three refusals: left beyond right, right one past the last column 639, and a negative left.
  // Clip 0 does not excuse the last two, and the viewport set first must survive.
  setviewport(30, 10, 20, 20, 1);
  setviewport(0, 0, 640, 479, 0);
  setviewport(-1, 0, 100, 100, 0);
  viewporttype vp;
  getviewsettings(&vp);
  EXPECT_EQ(vp.left, 10);
  EXPECT_EQ(vp.right, 20);
  EXPECT_EQ(vp.clip, 1);
}

// Does no clipping, so the set can hold negative or off-screen coordinates; callers drop what
// should not show.
static PixelSet GlyphPixels(uint8_t c, int left, int top) {
  PixelSet set;
  const uint8_t* glyph = Glyph8(c);
  for (int r = 0; r < 8; ++r)
    for (int col = 0; col < 8; ++col)
      if (glyph[r] & (0x80 >> col)) set.insert({left + col, top + r});
  return set;
}

TEST_F(GraphTest, CharacterSitsOnItsBottomLeftCorner) {
  PixelSet expected = GlyphPixels(0x97, 200, 93);
  // Guards against a blank or nearly blank glyph, with which the comparison below would prove
  // little.
  ASSERT_GT(expected.size(), 8u);
  outtextxy(200, 100, "\x97");
  EXPECT_EQ(SetPixels(), expected);
  EXPECT_EQ(textwidth("\x97"), 8);
  EXPECT_EQ(textheight("\x97"), 8);
  EXPECT_EQ(textwidth("ABC"), 24);
}

TEST_F(GraphTest, JustificationPlacesTheTextBox) {
  struct Case {
    int horiz, vert, left, top;
  };
  // Two characters, 16 x 8 pixels, placed at (300, 200).
  const Case cases[] = {{LEFT_TEXT, BOTTOM_TEXT, 300, 193}, {LEFT_TEXT, TOP_TEXT, 300, 200},
                        {LEFT_TEXT, CENTER_TEXT, 300, 196}, {CENTER_TEXT, BOTTOM_TEXT, 292, 193},
                        {RIGHT_TEXT, TOP_TEXT, 285, 200},   {RIGHT_TEXT, CENTER_TEXT, 285, 196}};
  for (const Case& c : cases) {
    ClearScreen();
    settextjustify(c.horiz, c.vert);
    outtextxy(300, 200, "\x97W");
    PixelSet expected = GlyphPixels(0x97, c.left, c.top);
    PixelSet second = GlyphPixels('W', c.left + 8, c.top);
    expected.insert(second.begin(), second.end());
    EXPECT_EQ(SetPixels(), expected) << "justify " << c.horiz << "," << c.vert;
  }
}

TEST_F(GraphTest, TextOnlySetsPixelsAndClipsAtTheEdges) {
  memset(FrameBits, 0xFF, static_cast<size_t>(FrameStride) * FrameHeight);
  // Text must ignore the write mode: with flipping, or with a painted background, some pixels of
  // the full screen would go blank.
  setwritemode(XOR_PUT);
  outtextxy(50, 50, "\x97\x97\xDB");
  outtextxy(50, 50, "\x97\x97\xDB");
  EXPECT_EQ(SetPixels().size(), 640u * 480u);

  ClearScreen();
  // The text's top row is 3 - 7 = -4, so the lower half of each glyph shows, and the first also
  // loses its four left columns. The glyph at (636, 482) covers rows 475 to 482 and is cut after
  // 479.
  outtextxy(-4, 3, "\x97W");
  outtextxy(636, 482, "\x97");
  PixelSet expected;
  for (const auto& p : GlyphPixels(0x97, -4, -4))
    if (p.first >= 0 && p.second >= 0) expected.insert(p);
  for (const auto& p : GlyphPixels('W', 4, -4))
    if (p.second >= 0) expected.insert(p);
  for (const auto& p : GlyphPixels(0x97, 636, 475))
    if (p.first <= 639 && p.second <= 479) expected.insert(p);
  EXPECT_EQ(SetPixels(), expected);
}

TEST_F(GraphTest, TextStopsAtTheViewportWhenClipping) {
  // Twelve columns wide: the first glyph fits, the second, at 108, is cut after column 111, and
  // the third would start at 116 and disappears.
  setviewport(100, 100, 111, 139, 1);
  outtextxy(0, 7, "\x97\x97\x97");
  setviewport(0, 0, 639, 479, 1);
  PixelSet expected;
  for (const auto& p : GlyphPixels(0x97, 100, 100)) expected.insert(p);
  for (const auto& p : GlyphPixels(0x97, 108, 100))
    if (p.first <= 111) expected.insert(p);
  EXPECT_EQ(SetPixels(), expected);
}

// Texts of every length up to three dozen characters, at every bit offset within a byte, over
// a busy picture and across the right edge of the screen and of a clipping viewport: exactly
// the picture's pixels and every glyph pixel inside the clip, nothing else.
TEST_F(GraphTest, LongTextsAtEveryOffsetAddExactlyTheirGlyphPixels) {
  std::string text;
  // Every third character is ASCII from 'A' up and the others are 0x80 or above, so no zero byte
  // ends the C string early.
  for (int i = 0; i < 36; ++i) text += static_cast<char>(i % 3 ? 0x80 + i * 7 % 128 : 'A' + i);
  const ViewCase views[] = {{0, 0, 639, 479, 1}, {101, 53, 306, 201, 1}};
  // The first eight values cover each bit offset in a byte; the larger ones push longer texts over
  // the right edge of the screen.
  const int lefts[] = {8, 9, 10, 11, 12, 13, 14, 15, 357, 590, 635};
  for (const ViewCase& v : views)
    for (int length : {1, 7, 8, 9, 16, 17, 36})
      for (int left : lefts) {
        // Back to the full screen first, or the pattern would be shifted and cut by the viewport
        // of the previous round.
        setviewport(0, 0, 639, 479, 1);
        ClearScreen();
        DrawPattern();
        PixelSet expected = SetPixels();
        setviewport(v.left, v.top, v.right, v.bottom, v.clip);
        setwritemode(COPY_PUT);
        // Taking off v.left keeps the text at the same screen column in both viewports, so x can
        // be negative: 8 - 101 = -93.
        int x = left - v.left, y = 60 + left % 7;
        outtextxy(x, y, text.substr(0, static_cast<size_t>(length)).c_str());
        for (int c = 0; c < length; ++c)
          for (const auto& p : GlyphPixels(static_cast<uint8_t>(text[static_cast<size_t>(c)]), left + 8 * c, y + v.top - 7))
            if (p.first >= v.left && p.first <= v.right && p.second >= v.top && p.second <= v.bottom)
              expected.insert(p);
        EXPECT_EQ(SetPixels(), expected) << "length " << length << " at " << left << " in " << v.left << "," << v.top;
        if (HasFailure()) return;
      }
}

// Flat lines whose rows hold runs around the longest run one 64-bit word takes, at every start
// bit, in both write modes, up to the bottom-right corner where a word would pass the screen's end.
TEST_F(GraphTest, FlatLinesOfEveryRunLengthFollowTheWalk) {
  const ViewCase whole = {0, 0, 639, 479, 1};
  for (int rows = 1; rows <= 24; ++rows)
    for (int start = 0; start < 8; ++start) {
      // The line climbs rows pixels over almost the full width, so runs shrink from about 320
      // pixels at rows = 1 to about 26 at rows = 24.
      ExpectClippedWalk(whole, {start, 3 * rows, 639, 4 * rows});
      ExpectClippedWalk(whole, {start, 479, 639, 479 - rows});
      ExpectClippedWalk(whole, {start, 479 - rows, 639, 479});
      // Falls one row per 57 columns, which keeps the runs near 57 pixels. From rows = 12 on, the
      // far end lies left of the screen.
      ExpectClippedWalk(whole, {639 - start, 479 - rows, 639 - 57 * rows - start, 479});
      if (HasFailure()) return;
    }
  WithEachWalk([&] {
    ClearScreen();
    DrawPattern();
    std::vector<uint8_t> before = Snapshot();
    setwritemode(XOR_PUT);
    for (int pass = 0; pass < 2; ++pass)
      for (int rows = 1; rows <= 24; ++rows) {
        line(rows, 479, 639, 479 - rows);
        line(rows, 479 - rows, 639, 479);
        line(0, 7 * rows, 56 * rows + 3, 8 * rows);
      }
    EXPECT_EQ(Snapshot(), before);
  });
}

TEST(GraphAdapters, EachAdapterHasItsScreenAndAspect) {
  std::string error;
  ASSERT_TRUE(LoadFonts(&error)) << error;
  RegisterLinkedImages();
  struct Case {
    const char* name;
    int driver, maxx, maxy, xasp, yasp;
  };
  // The aspect figures match a 4:3 screen: 10000 * 4 * height / (3 * width). For 640 x 350 that is
  // 14000000 / 1920, or 7292, and for 720 x 348 it is 6444.
  const Case cases[] = {{"vga", VGA, 639, 479, 10000, 10000},     {"", VGA, 639, 479, 10000, 10000},
                        {"ega", EGA, 639, 349, 7292, 10000},      {"cga", CGA, 639, 199, 4167, 10000},
                        {"herc", HERCMONO, 719, 347, 6444, 10000}, {"svga", HIGHRES, 1023, 767, 10000, 10000}};
  for (const Case& c : cases) {
    setenv("ZERIK_ADAPTER", c.name, 1);
    int driver = DETECT, mode = -1;
    initgraph(&driver, &mode, "\\tc");
    ASSERT_EQ(graphresult(), grOk) << c.name;
    EXPECT_EQ(driver, c.driver) << c.name;
    EXPECT_EQ(getmaxx(), c.maxx) << c.name;
    EXPECT_EQ(getmaxy(), c.maxy) << c.name;
    int xasp = 0, yasp = 0;
    getaspectratio(&xasp, &yasp);
    EXPECT_EQ(xasp, c.xasp) << c.name;
    EXPECT_EQ(yasp, c.yasp) << c.name;
    // Width rounded up to whole bytes, with width = maxx + 1: 719 gives 727 / 8 = 90.
    EXPECT_EQ(FrameStride, (c.maxx + 8) / 8) << c.name;
    viewporttype vp;
    getviewsettings(&vp);
    EXPECT_TRUE(vp.left == 0 && vp.top == 0 && vp.right == c.maxx && vp.bottom == c.maxy && vp.clip == 1);

    // The whole framebuffer is there and starts blank: a line to the far corner lands.
    EXPECT_EQ(getpixel(c.maxx, c.maxy), 0);
    line(0, 0, c.maxx, c.maxy);
    EXPECT_EQ(getpixel(c.maxx, c.maxy), 1) << c.name;
    closegraph();
    EXPECT_EQ(FrameBits, nullptr);
    EXPECT_EQ(FrameWidth, 0);
    EXPECT_EQ(ActiveDriver, nullptr);
  }
  unsetenv("ZERIK_ADAPTER");
}

TEST(GraphAdapters, AdapterWithoutLinkedDriverFails) {
  RegisterLinkedImages();
  // Names must match exactly; a trailing space or an extra digit is enough to be refused.
  const char* unknown[] = {"mda", "vga ", "8514", "herc2"};
  for (const char* name : unknown) {
    EXPECT_NE(StartAdapter(name), grOk) << name;
    EXPECT_EQ(graphresult(), grOk) << "graphresult resets after reporting";
    EXPECT_EQ(FrameBits, nullptr) << name;
    EXPECT_EQ(ActiveDriver, nullptr) << name;
    EXPECT_EQ(getmaxx(), -1);
  }
  unsetenv("ZERIK_ADAPTER");
}

TEST(GraphAdapters, OnlyLinkedImagesRegister) {
  EXPECT_GE(registerfarbgidriver(&EgaVgaDriverImage), 0);
  EXPECT_GE(registerfarbgifont(&SmallFontImage), 0);
  int other = 0;
  EXPECT_LT(registerfarbgidriver(&other), 0);
  // The two registries are separate: a font image is no driver, and a driver image is no font.
  EXPECT_LT(registerfarbgidriver(&TriplexFontImage), 0);
  EXPECT_LT(registerfarbgifont(&CgaDriverImage), 0);
  EXPECT_LT(registerfarbgifont(nullptr), 0);
}

TEST(GraphAdapters, CallsWithGraphicsOffDoNothing) {
  // Makes sure graphics are off whichever tests ran before; the second closegraph below checks
  // that closing again does no harm.
  closegraph();
  ASSERT_EQ(FrameBits, nullptr);
  line(0, 0, 100, 100);
  rectangle(0, 0, 10, 10);
  outtextxy(10, 10, "A");
  clearviewport();
  setviewport(0, 0, 10, 10, 1);
  // A known fill, so a getimage that wrote anything would be noticed.
  std::vector<uint8_t> image(64, 0x5A);
  getimage(0, 0, 7, 7, image.data());
  putimage(0, 0, image.data(), COPY_PUT);
  closegraph();
  EXPECT_EQ(image, std::vector<uint8_t>(64, 0x5A));
  EXPECT_EQ(getpixel(0, 0), 0);
  EXPECT_EQ(FrameBits, nullptr);
}

// Runs in a fresh copy of the program, where nothing has been registered yet.
static int StartWithOnlyTheCgaAndEgaVgaDrivers() {
  const char* refused[] = {"herc", "svga"};
  for (const char* name : refused)
    if (StartAdapter(name) != grFileNotFound || FrameBits) return 1;
  registerfarbgidriver(&CgaDriverImage);
  if (StartAdapter("vga") != grFileNotFound || FrameBits) return 2;
  registerfarbgidriver(&EgaVgaDriverImage);
  // One driver image serves both vga and ega.
  const char* served[] = {"vga", "ega", "cga"};
  for (const char* name : served) {
    if (StartAdapter(name) != grOk || !FrameBits) return 3;
    closegraph();
  }
  if (StartAdapter("herc") != grFileNotFound || FrameBits) return 4;
  return 0;
}

TEST(GraphAdaptersDeathTest, AdapterNeedsItsDriverRegistered) {
  // The threadsafe style starts the test program anew for the child process, so registrations made
  // by earlier tests are absent. A plain fork would inherit them and the refusals would not
  // happen.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The stage number becomes the exit code, so a failure report shows which stage broke.
  EXPECT_EXIT(exit(StartWithOnlyTheCgaAndEgaVgaDrivers()), ::testing::ExitedWithCode(0), "");
}
