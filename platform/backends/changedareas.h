// The few rectangles of a 1-bit screen that differ from the picture shown last, so that a
// present converts and hands the display only those.
#pragma once
#include <cstddef>
#include <cstdint>

// A rectangle of the 1-bit screen in whole bytes of its rows: bytes firstByte..lastByte of
// rows firstRow..lastRow, all inclusive.
struct ChangedArea {
  int firstByte, lastByte, firstRow, lastRow;
};

const int MaxChangedAreas = 16;  // a present hands the display at most this many rectangles

// Rectangles covering every byte where now differs from shown (rows rows of rowBytes bytes, each
// screen's rows its stride apart), at most maxAreas (1..MaxChangedAreas), into areas; their number,
// 0 when nothing differs.
// Changed rows close together whose byte spans overlap or lie near make one rectangle; an unchanged
// row or a wide unchanged stretch of a row separates rectangles, and the closest are joined when
// there would be more than maxAreas.
int FindChangedAreas(const uint8_t* shown, size_t shownStride, const uint8_t* now, size_t nowStride,
                     int rowBytes, int rows, ChangedArea* areas, int maxAreas = MaxChangedAreas);
