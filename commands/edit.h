// Deleting, moving and copying a picked segment or text.
#pragma once
#include <cstdint>

void EditSegment(int32_t i, int16_t* x, int16_t* y, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void EditString(int32_t j, int16_t* x, int16_t* y);
