// The drawing as an HP-GL file: a header line, one line per segment, one per text.
#include "hpgl/writer.h"

#include <cstdio>
#include <cstring>

#include "input/cursor.h"
#include "model/tables.h"

int WriteHpglStream(FILE* file) {
  if (fprintf(file, "IN;SC%d,%d,%d,%d;SR1.2,3.0;\n", AreaMinX, CursorMaxX, CursorMinY,
              CursorMaxY) < 0)
    return 0;
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (fprintf(file, "LT;PU;PA%d,%d;PD;PA%d,%d;\n", s.x1, s.y1, s.x2, s.y2) < 0) return 0;
  }
  for (int32_t i = 0; i < StringCount; ++i) {
    const StringEntry& e = StringTable[i];
    // The label terminator goes where the text's zero is; the spare byte behind it ends the string.
    size_t length = strlen(e.text);
    e.text[length] = 3;
    e.text[length + 1] = 0;
    int written = fprintf(file, "PU;PA%d,%d;LB%s;\n", e.x, e.y, e.text);
    e.text[length] = 0;
    if (written < 0) return 0;
  }
  return ferror(file) ? 0 : 1;
}
