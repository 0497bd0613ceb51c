// Round-capped lines drawn into an 8-bit ink picture: each pixel gets the exact area of each
// line in it (0 no ink, 255 full), laid over what is there as black over black.
#pragma once
#include <cstdint>

// The picture: pixel (x, y) is the square [x, x+1) × [y, y+1), at pixels[y * stride + x].
struct InkPicture {
  uint8_t* pixels;
  int32_t width, height, stride;
};

// A line between two points in pixels, y downward.
struct InkLine {
  double x1, y1, x2, y2;
};

// The line with all points within halfWidth of it, drawn into the picture's rows [rowFrom, rowTo)
// alone; ends far outside the picture are fine, ends too far apart for their difference to be a
// number draw nothing. scratch holds 2 * (width + 2) doubles.
void DrawInkLine(const InkPicture& picture, const InkLine& line, double halfWidth, int32_t rowFrom,
                 int32_t rowTo, double* scratch);

// All lines in order, in bands of rows on up to `threads` threads; the result does not depend
// on the number. goesOn is asked once a line by the calling thread alone, and a 0 from it stops
// every band; 0 then, 1 when all was drawn.
int DrawInkLines(const InkPicture& picture, const InkLine* lines, int32_t count, double halfWidth,
                 int32_t threads, int (*goesOn)());
