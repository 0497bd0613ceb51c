// Conversions between drawing units and pixels: 32-bit product, truncating division, 16-bit result.
#include "input/coords.h"

#include "platform/startgraph.h"

// Scales linearly between drawing units and pixels, flipping y because units count upward while
// pixel rows count downward.
int32_t RangeX = 2000;
int16_t RangeY = 1499;
int32_t RangeY32 = 1499;

int16_t PixelToUnitX(int16_t px) {
  return static_cast<int16_t>(static_cast<int32_t>(px) * RangeX / ScreenMaxX);
}

int16_t UnitToPixelX(int16_t u) {
  return static_cast<int16_t>(static_cast<int32_t>(u) * ScreenMaxX / RangeX);
}

int16_t PixelToUnitY(int16_t py) {
  int16_t flipped = static_cast<int16_t>(ScreenMaxY - py);
  return static_cast<int16_t>(static_cast<int32_t>(flipped) * RangeY32 / ScreenMaxY);
}

int16_t UnitToPixelY(int16_t u) {
  // Truncation precedes the flip: with ScreenMaxY 479 and RangeY32 1499, u = 750 gives q = 239 and
  // row 240.
  int16_t q = static_cast<int16_t>(static_cast<int32_t>(u) * ScreenMaxY / RangeY32);
  return static_cast<int16_t>(ScreenMaxY - q);
}
