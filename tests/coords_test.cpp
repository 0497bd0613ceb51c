// Unit/pixel conversions on the 640 x 480 screen and on another adapter.
#include <gtest/gtest.h>

#include "input/coords.h"
#include "platform/startgraph.h"

namespace {

// Checks conversions between drawing units and pixels against hand-worked values, all truncated
// toward zero. The screen size and ranges are globals that outlast a test, so each test sets its
// own first. RangeY32 repeats RangeY and must change with it.
void UseScreen(int16_t maxX, int16_t maxY, int32_t rangeX, int16_t rangeY) {
  ScreenMaxX = maxX;
  ScreenMaxY = maxY;
  RangeX = rangeX;
  RangeY = rangeY;
  RangeY32 = rangeY;
}

struct Case { int16_t in, out; };

TEST(Coords, VgaUnitToPixelX) {
  UseScreen(639, 479, 2000, 1499);
  // -3 * 639 / 2000 is -0.96 and gives 0, where rounding down would give -1.
  for (Case c : {Case{0, 0}, {2000, 639}, {1000, 319}, {356, 113}, {357, 114}, {-3, 0}, {-4, -1}})
    EXPECT_EQ(UnitToPixelX(c.in), c.out) << "unit " << c.in;
}

TEST(Coords, VgaPixelToUnitX) {
  UseScreen(639, 479, 2000, 1499);
  for (Case c : {Case{114, 356}, {4, 12}, {635, 1987}, {639, 2000}})
    EXPECT_EQ(PixelToUnitX(c.in), c.out) << "pixel " << c.in;
}

TEST(Coords, VgaUnitToPixelY) {
  UseScreen(639, 479, 2000, 1499);
  // Y runs upward: 750 * 479 / 1499 truncates to 239, and 479 - 239 is 240.
  for (Case c : {Case{0, 479}, {1499, 0}, {750, 240}, {1, 479}, {-1, 479}, {-4, 480}})
    EXPECT_EQ(UnitToPixelY(c.in), c.out) << "unit " << c.in;
}

TEST(Coords, VgaPixelToUnitY) {
  UseScreen(639, 479, 2000, 1499);
  for (Case c : {Case{479, 0}, {0, 1499}, {2, 1492}, {463, 50}})
    EXPECT_EQ(PixelToUnitY(c.in), c.out) << "pixel " << c.in;
}

TEST(Coords, RoundTripNeedNotReturn) {
  UseScreen(639, 479, 2000, 1499);
  // 357 falls on pixel 114, and 114 * 2000 / 639 truncates to 356.
  EXPECT_EQ(PixelToUnitX(UnitToPixelX(357)), 356);
}

TEST(Coords, ProductIsFormedInThirtyTwoBits) {
  // 30000 * 639 overflows 16 bits; the product must not.
  UseScreen(639, 479, 2000, 1499);
  EXPECT_EQ(UnitToPixelX(30000), static_cast<int16_t>(30000 * 639 / 2000));
  // The quotient is -9586, so the result, 10065, still fits 16 bits.
  EXPECT_EQ(UnitToPixelY(-30000), static_cast<int16_t>(479 - (-30000 * 479 / 1499)));
}

TEST(Coords, CgaScreenUsesTheSameFormulas) {
  // 640 x 200 with its tall pixels: RangeY = trunc(10 * 199 * 10000 / (639 * 4167) * 200)
  UseScreen(639, 199, 2000, 1494);
  EXPECT_EQ(UnitToPixelX(1000), 319);
  EXPECT_EQ(UnitToPixelY(0), 199);
  EXPECT_EQ(UnitToPixelY(1494), 0);
  EXPECT_EQ(UnitToPixelY(747), 100);
  EXPECT_EQ(PixelToUnitY(199), 0);
  EXPECT_EQ(PixelToUnitY(0), 1494);
  // 99 rows above the bottom: 99 * 1494 / 199 truncates to 743, not 747.
  EXPECT_EQ(PixelToUnitY(100), 743);
  EXPECT_EQ(PixelToUnitX(114), 356);
}

}  // namespace
