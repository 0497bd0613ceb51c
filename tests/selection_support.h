// The selection panel of the 640 x 480 screen and what it saves of the menu column.
#pragma once
#include <string>

#include "tests/drawing_file.h"
#include "tests/support.h"

// A press and release on row r of the selection panel, whose rows start at pixel row 5.
inline std::string PanelClick(int row) { return PixelClick(50, 5 + 16 * row + 8); }

// The menu column with the band up to pixel column 108 that the selection panel saves.
inline int MenuColumnDifferences(const Image& a, const Image& b) { return DifferencesIn(a, b, 0, 0, 108, 462); }
