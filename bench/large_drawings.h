// Drawings of any size for the benchmarks of large tables: segments at random over the drawing
// area, and a circuit board's copper layer as a plotter file gives it (many short strokes, pads as
// small circles of chords). The editor is started headless once.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/zerik.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/platform.h"
#include "ui/screen.h"

inline void StartLargeOnce() {
  static bool started = false;
  if (started) return;
  started = true;
  std::string error;
  if (!PlatformStartHeadless("", &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    exit(1);
  }
  StartEditor();
  Redraw(CursorX, CursorY);
}

// The same numbers for the same seed on every machine.
struct LargeRandom {
  uint64_t state;
  uint32_t Below(uint32_t n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>((state >> 33) % n);
  }
};

// The text every filled entry shares; the tables never free it (the benchmarks refill them).
inline char* LargeText() {
  static char text[] = "Текст на чертеже";
  return text;
}

// Written past the tables' own functions, so no history is kept; TableChanges tells the indexes.
inline void FillTablesWith(int32_t segments, int32_t texts, bool strokes, uint64_t seed) {
  if (!ReserveSegments(segments) || !ReserveStrings(texts)) {
    fprintf(stderr, "no memory for %d segments and %d texts\n", segments, texts);
    exit(1);
  }
  LargeRandom r{seed};
  SegmentCount = 0;
  int16_t x = 1000, y = 700;
  while (SegmentCount < segments) {
    if (!strokes) {
      SegmentTable[SegmentCount++] = Segment{static_cast<int16_t>(AreaMinX + r.Below(1600)),
                                             static_cast<int16_t>(CursorMinY + r.Below(1400)),
                                             static_cast<int16_t>(AreaMinX + r.Below(1600)),
                                             static_cast<int16_t>(CursorMinY + r.Below(1400))};
      continue;
    }
    // A track of a few short strokes from a random place, or a pad: a circle of 16 chords.
    if (r.Below(8) == 0) {
      int16_t cx = static_cast<int16_t>(AreaMinX + 10 + r.Below(1580)), cy = static_cast<int16_t>(CursorMinY + 10 + r.Below(1380));
      static const int16_t ring[17][2] = {{6, 0}, {5, 2}, {4, 4}, {2, 5}, {0, 6}, {-2, 5}, {-4, 4}, {-5, 2}, {-6, 0},
                                          {-5, -2}, {-4, -4}, {-2, -5}, {0, -6}, {2, -5}, {4, -4}, {5, -2}, {6, 0}};
      for (int k = 0; k < 16 && SegmentCount < segments; ++k)
        SegmentTable[SegmentCount++] = Segment{static_cast<int16_t>(cx + ring[k][0]), static_cast<int16_t>(cy + ring[k][1]),
                                               static_cast<int16_t>(cx + ring[k + 1][0]), static_cast<int16_t>(cy + ring[k + 1][1])};
      continue;
    }
    x = static_cast<int16_t>(AreaMinX + r.Below(1600));
    y = static_cast<int16_t>(CursorMinY + r.Below(1400));
    for (int k = 0; k < 6 && SegmentCount < segments; ++k) {
      int16_t nx = static_cast<int16_t>(x + static_cast<int>(r.Below(9)) - 4);
      int16_t ny = static_cast<int16_t>(y + static_cast<int>(r.Below(9)) - 4);
      if (nx == x && ny == y) ++nx;
      SegmentTable[SegmentCount++] = Segment{x, y, nx, ny};
      x = nx;
      y = ny;
    }
  }
  StringCount = 0;
  for (int32_t i = 0; i < texts; ++i)
    StringTable[StringCount++] = StringEntry{static_cast<int16_t>(AreaMinX + r.Below(1500)),
                                             static_cast<int16_t>(CursorMinY + r.Below(1350)), LargeText()};
  ++TableChanges;
}
