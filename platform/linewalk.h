// Drawing one line into the framebuffer, for the graphics calls.
#pragma once
#include <cstdint>

// Inclusive pixel rectangle in screen coordinates.
struct ClipRect {
  int64_t left, top, right, bottom;
};

// Sets (flip: inverts) the pixels of the line from (x1, y1) to (x2, y2), screen coordinates,
// that lie inside clip, which lies inside the framebuffer. Both directions give the same
// pixels and no pixel is touched twice, so flipping a line twice leaves the screen as it was.
// The ends may lie far outside the screen: any int coordinate plus the viewport offset.
void DrawLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const ClipRect& clip, bool flip);

// As DrawLine, reading and writing no byte outside the rows of clip, so that threads may draw
// bands of rows side by side.
void DrawLineInRows(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const ClipRect& clip, bool flip);

// Flat lines go four rows at a time, and bands of rows pick their lines 64 at a time: true where
// the processor has AVX2. Both ways set the same pixels; the tests turn it off to check the other.
extern bool FourRowWalk;
