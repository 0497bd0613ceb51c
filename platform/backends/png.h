// Screen shots written as PNG files.
#pragma once
#include <cstdint>
#include <string>

// One bit a pixel, rows of (width + 7) / 8 bytes, MSB leftmost: 0 black, 1 white.
bool WritePng(const char* path, const uint8_t* bits, int width, int height, std::string* error);
