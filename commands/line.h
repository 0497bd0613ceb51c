// Rubber-band line drawing with the mouse button held.
#pragma once
#include <cstdint>

void LineDraw(int16_t* x, int16_t* y);
