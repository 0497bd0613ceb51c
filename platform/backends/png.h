// Screen shots written as PNG files.
#pragma once
#include <cstdint>
#include <string>

// One bit a pixel: grey 0 is black, anything else white.
bool WritePng(const char* path, const uint8_t* grey, int width, int height, std::string* error);
