// Finding the changed rectangles of the 1-bit screen: each changed row split into spans of
// changed bytes, spans of neighbouring rows gathered into rectangles, the closest joined.
#include "platform/backends/changedareas.h"

#include <cstring>

namespace {

const int GapBytes = 4;        // unchanged bytes (32 pixels) that end a span of a row
const long SmallWaste = 256;   // unchanged bytes a rectangle may take in, however sparse it is
const int WorkingAreas = 48;   // rectangles gathered at most; past that, one box around everything

struct Gathered {
  int x0, x1, y0, y1;  // bytes x0..x1 of rows y0..y1
  long filled;         // bytes of the spans gathered into it
};

uint64_t Word(const uint8_t* p) {
  uint64_t w;
  memcpy(&w, p, sizeof w);
  return w;
}

long Size(const Gathered& g) { return static_cast<long>(g.x1 - g.x0 + 1) * (g.y1 - g.y0 + 1); }

Gathered Union(const Gathered& a, const Gathered& b) {
  return {a.x0 < b.x0 ? a.x0 : b.x0, a.x1 > b.x1 ? a.x1 : b.x1, a.y0 < b.y0 ? a.y0 : b.y0,
          a.y1 > b.y1 ? a.y1 : b.y1, a.filled + b.filled};
}

// Adds the span to a rectangle that reaches the row above (or this row) near it and stays
// dense enough with it, else starts a rectangle; false when there is no room for one.
bool Gather(Gathered* all, int* count, int x0, int x1, int y) {
  Gathered span = {x0, x1, y, y, x1 - x0 + 1};
  for (int i = 0; i < *count; ++i) {
    Gathered& g = all[i];
    if (g.y1 < y - 1 || x0 > g.x1 + GapBytes || x1 < g.x0 - GapBytes) continue;
    Gathered joined = Union(g, span);
    long size = Size(joined);
    if (size - joined.filled <= SmallWaste || size <= 2 * joined.filled) {
      g = joined;
      return true;
    }
  }
  if (*count == WorkingAreas) return false;
  all[(*count)++] = span;
  return true;
}

// Joins the two rectangles whose union adds the least unchanged area.
void JoinClosest(Gathered* all, int* count) {
  int bestA = 0, bestB = 1;
  long bestCost = 0;
  for (int a = 0; a < *count; ++a)
    for (int b = a + 1; b < *count; ++b) {
      long cost = Size(Union(all[a], all[b])) - Size(all[a]) - Size(all[b]);
      if ((a == 0 && b == 1) || cost < bestCost) {
        bestCost = cost;
        bestA = a;
        bestB = b;
      }
    }
  all[bestA] = Union(all[bestA], all[bestB]);
  all[bestB] = all[--*count];
}

}  // namespace

int FindChangedAreas(const uint8_t* shown, size_t shownStride, const uint8_t* now, size_t nowStride,
                     int rowBytes, int rows, ChangedArea* areas, int maxAreas) {
  if (maxAreas < 1) maxAreas = 1;
  if (maxAreas > MaxChangedAreas) maxAreas = MaxChangedAreas;
  Gathered all[WorkingAreas];
  int count = 0;
  bool overflow = false;
  Gathered box = {rowBytes, -1, rows, -1, 0};  // around every change
  for (int y = 0; y < rows; ++y) {
    const uint8_t* was = shown + shownStride * static_cast<size_t>(y);
    const uint8_t* is = now + nowStride * static_cast<size_t>(y);
    if (memcmp(was, is, static_cast<size_t>(rowBytes)) == 0) continue;
    int x = 0;
    while (x < rowBytes) {
      while (x + 8 <= rowBytes && Word(was + x) == Word(is + x)) x += 8;
      while (x < rowBytes && was[x] == is[x]) ++x;
      if (x == rowBytes) break;
      int first = x, last = x, unchanged = 0;
      for (++x; x < rowBytes; ++x) {
        if (was[x] != is[x]) {
          last = x;
          unchanged = 0;
        } else if (++unchanged == GapBytes) {
          break;
        }
      }
      if (first < box.x0) box.x0 = first;
      if (last > box.x1) box.x1 = last;
      if (y < box.y0) box.y0 = y;
      box.y1 = y;
      if (!overflow) overflow = !Gather(all, &count, first, last, y);
    }
  }
  if (box.y1 < 0) return 0;
  if (overflow) {
    all[0] = box;
    count = 1;
  }
  while (count > maxAreas) JoinClosest(all, &count);
  for (int i = 0; i < count; ++i) areas[i] = {all[i].x0, all[i].x1, all[i].y0, all[i].y1};
  return count;
}
