// A circuit board's copper layer as a PCB program plots it in HP-GL: on a board outline of
// 40000 x 30000 plotter units, tracks of short strokes (PU to a start, then one PD to each next
// point) and pads and vias as circles (PU to the centre, CI of the radius), one instruction a line.
// Fitted into the drawing area, every stroke and every chord of a circle keeps at least one
// drawing unit across or up, so none of them vanishes and the picture's segments can be counted.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct BoardPlot {
  std::string text;  // the plot file
  int64_t segments;  // segments it holds after fitting: the outline's 4, a stroke 1, a circle 72
};

// A board of at least `segments` segments, about 1.2 bytes of file a segment; the same for the
// same number on every machine.
inline BoardPlot MakeBoardPlot(int64_t segments) {
  BoardPlot b;
  b.text = "IN;VS30;PU;PA;SP1;\nPU0,0;\nPD40000,0;\nPD40000,30000;\nPD0,30000;\nPD0,0;\n";
  b.segments = 4;
  uint32_t seed = 12345;
  auto below = [&seed](uint32_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return static_cast<int32_t>(seed % n);
  };
  char line[64];
  while (b.segments < segments) {
    int32_t x = 2000 + below(36000), y = 2000 + below(26000);
    snprintf(line, sizeof line, "PU%d,%d;\n", x, y);
    b.text += line;
    if (below(2) == 0) {
      // A pad or a via: 5-degree chords of a radius of 600 to 799 units are 52 or more long.
      snprintf(line, sizeof line, "CI%d;\n", 600 + below(200));
      b.text += line;
      b.segments += 72;
      continue;
    }
    // A track: four strokes, each at least 50 units across, within 2000 units of its start.
    for (int k = 0; k < 4; ++k) {
      x += (k % 2 ? -1 : 1) * (50 + below(400));
      y += (below(2) ? -1 : 1) * below(400);
      snprintf(line, sizeof line, "PD%d,%d;\n", x, y);
      b.text += line;
      ++b.segments;
    }
  }
  b.text += "PU;SP0;\n";
  return b;
}
