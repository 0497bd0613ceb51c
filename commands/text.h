// Placing a one-line text on the drawing.
#pragma once
#include <cstdint>

void TextCommand(int16_t* x, int16_t* y, int16_t* px, int16_t* py);
