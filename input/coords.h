// Drawing units and pixels: the ranges and the four conversions.
#pragma once
#include <cstdint>

extern int32_t RangeX;     // drawing units across the screen, 2000
extern int16_t RangeY;     // drawing units up the screen, from the aspect ratio
extern int32_t RangeY32;   // RangeY sign-extended

int16_t PixelToUnitX(int16_t px);
int16_t PixelToUnitY(int16_t py);
int16_t UnitToPixelX(int16_t u);
int16_t UnitToPixelY(int16_t u);
