// A line is drawn as a convex outline: its two long sides at exactly half the width from it,
// each round end as short sides, as many as keep each within MaxBulge of the circle, placed so
// that each encloses the area of its slice of it. A pixel row gets, column by column, the exact
// area of the outline in it: each piece of the outline in the row adds ∫ clamp(X(y) - x, 0, 1) dy
// over its height, a difference of K(u) = ∫ clamp(u, 0, 1) du (0, u²/2, u - 1/2) over its width,
// with the sign of its direction, so that the right side adds and the left side takes away.
// Rows clear of both ends cross only the long sides and take a short path.
#include "export/raster.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace {

const double MaxBulge = 1.5e-3;          // pixels between a short side and the circle, at most
const int MaxEndSides = 512;             // short sides of an end, at most: enough up to 318 pixels of half width
const int MaxCorners = 2 * MaxEndSides + 2;
const double Flat = 1e-9;                // a piece narrower than this in x is taken as upright
const double MaxHalfWidth = 65536;       // wider lines are not drawn
const int32_t BandRows = 32;             // rows a band of the picture

// The outline of one line: vertices 0..sides go round the second end from one long side to the
// other, sides+1..corners-1 round the first end back.
struct Outline {
  int sides, corners;              // short sides of each end; vertices, 2 * sides + 2
  double x[MaxCorners], y[MaxCorners];
  double ux, uy;                   // the unit vector along the line
  double slope;                    // dx/dy of the long sides
  double invWidth;                 // 1 / |slope|: one over a long side's width in x across one row
  int32_t top, bottom;             // the rows [top, bottom) hold all of it
  int32_t endFrom[2], endTo[2];    // the rows each end reaches: the others cross only the long sides
};

// The unit directions of an end's vertices: cos and sin of pi * k / sides, the inner ones pushed
// out so that each short side holds the area of its circle slice.
struct EndShape {
  int sides;
  double across[MaxEndSides + 1], along[MaxEndSides + 1];
  double reach;  // the farthest vertex from the centre, in radii
};

// The shape for lines of half width r, made again on each thread when the number of sides changes.
const EndShape& ShapeFor(double r) {
  int sides = static_cast<int>(std::ceil(M_PI * std::sqrt(r / (8 * MaxBulge))));
  sides = std::min(std::max(sides, 8), MaxEndSides);
  thread_local EndShape shape = {0, {}, {}, 1};
  if (shape.sides == sides) return shape;
  shape.sides = sides;
  const double step = M_PI / sides;
  const double out = std::sqrt(step / std::sin(step));
  for (int k = 0; k <= sides; ++k) {
    double radius = k == 0 || k == sides ? 1.0 : out;
    shape.across[k] = radius * std::cos(step * k);
    shape.along[k] = radius * std::sin(step * k);
  }
  shape.reach = out;
  return shape;
}

// K(u): the integral of clamp(t, 0, 1) from 0 to u.
inline double K(double u) {
  double c = std::min(std::max(u, 0.0), 1.0);
  return 0.5 * c * c + std::max(u - 1.0, 0.0);
}

// The mean over the row of the covered length of column x right of a piece running from lo to
// hi in x: 1 left of it, 0 right of it.
inline double RightOf(double lo, double hi, double invWidth, double x) {
  if (invWidth == 0) return std::min(std::max(0.5 * (lo + hi) - x, 0.0), 1.0);
  return (K(hi - x) - K(lo - x)) * invWidth;
}

// Ink of coverage cov laid over the pixel as an opaque black source through an 8-bit mask.
inline void Lay(uint8_t* p, double cov) {
  double scaled = std::min(std::max(cov * 255.0 + 0.5, 0.0), 255.0);
  int m = static_cast<int>(scaled);
  int t = *p * (255 - m) + 0x7f;
  *p = static_cast<uint8_t>((((t >> 8) + t) >> 8) + m);
}

// The same for a coverage that can be off [0, 1] by rounding alone.
inline void LayNear(uint8_t* p, double cov) {
  int m = std::min(std::max(static_cast<int>(cov * 255.0 + 0.5), 0), 255);
  int t = *p * (255 - m) + 0x7f;
  *p = static_cast<uint8_t>((((t >> 8) + t) >> 8) + m);
}

// n pixels whose mask rises or falls evenly: 255 * coverage + 1/2 is v0 + dv * k at the kth.
void LayRamp(uint8_t* p, int32_t n, float v0, float dv) {
  for (int32_t k = 0; k < n; ++k) {
    float v = std::min(std::max(v0 + dv * static_cast<float>(k), 0.0f), 255.0f);
    int m = static_cast<int>(v);
    int t = p[k] * (255 - m) + 0x7f;
    p[k] = static_cast<uint8_t>((((t >> 8) + t) >> 8) + m);
  }
}

// n full pixels; short runs without a call.
inline void Fill(uint8_t* p, int32_t n) {
  const uint64_t full8 = ~0ull;
  const uint32_t full4 = ~0u;
  if (n >= 16) {
    memset(p, 255, static_cast<size_t>(n));
  } else if (n >= 8) {
    memcpy(p, &full8, 8);
    memcpy(p + n - 8, &full8, 8);
  } else if (n >= 4) {
    memcpy(p, &full4, 4);
    memcpy(p + n - 4, &full4, 4);
  } else {
    if (n > 0) p[0] = 255;
    if (n > 1) p[1] = 255;
    if (n > 2) p[2] = 255;
  }
}

inline int32_t FloorToInt(double v) {
  int32_t i = static_cast<int32_t>(v);
  return i - (i > v);
}

inline int32_t CeilToInt(double v) {
  int32_t i = static_cast<int32_t>(v);
  return i + (i < v);
}

// One long side's columns [f, c) in a row it crosses from lo to hi: J(x), the mean covered
// length of column x right of the side, is (K(hi - x) - K(lo - x)) / (hi - lo), which is linear
// between the first and the last column. The left side lays 1 - J, the right side J; only
// columns in [0, width) are drawn.
template <bool left>
inline void LaySide(uint8_t* row, int32_t width, double lo, double hi, double inv, int32_t f, int32_t c) {
  int32_t x0 = std::max(f, 0), x1 = std::min(c, width);
  if (x0 >= x1) return;
  if (c == f + 1) {  // within one column: the mean of the side's x there
    double j = 0.5 * (lo + hi) - f;
    LayNear(row + f, left ? 1 - j : j);
    return;
  }
  if (inv == 0) {  // upright, but across a column's edge
    for (int32_t x = x0; x < x1; ++x) {
      double j = std::min(std::max(0.5 * (lo + hi) - x, 0.0), 1.0);
      LayNear(row + x, left ? 1 - j : j);
    }
    return;
  }
  double g = lo - f, e = hi - (c - 1);
  if (f >= x0) {
    double j = (hi - f - 0.5 - 0.5 * g * g) * inv;
    LayNear(row + f, left ? 1 - j : j);
  }
  if (c - 1 < x1) {
    double j = 0.5 * e * e * inv;
    LayNear(row + c - 1, left ? 1 - j : j);
  }
  int32_t r0 = std::max(f + 1, x0), r1 = std::min(c - 1, x1);
  if (r0 >= r1) return;
  double j0 = (hi - r0 - 0.5) * inv;
  double v0 = 255.0 * (left ? 1 - j0 : j0) + 0.5;
  LayRamp(row + r0, r1 - r0, static_cast<float>(v0), static_cast<float>(left ? 255.0 * inv : -255.0 * inv));
}

// The line's centre clipped to the box [-margin, width + margin] × [-margin, height + margin]:
// nothing of the line outside it reaches a pixel. 0 when none of it is inside.
int ClipToBox(InkLine* l, double width, double height, double margin) {
  double t0 = 0, t1 = 1;
  double dx = l->x2 - l->x1, dy = l->y2 - l->y1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {l->x1 + margin, width + margin - l->x1, l->y1 + margin, height + margin - l->y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return 0;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    if (t0 > t1) return 0;
  }
  InkLine c = {l->x1 + t0 * dx, l->y1 + t0 * dy, l->x1 + t1 * dx, l->y1 + t1 * dy};
  *l = c;
  return 1;
}

// The long sides' ends and the rows of each end: all a row between the ends needs.
void MakeSides(const InkLine& l, double r, const EndShape& shape, Outline* o) {
  int n = shape.sides;
  o->sides = n;
  o->corners = 2 * n + 2;
  double dx = l.x2 - l.x1, dy = l.y2 - l.y1, length = std::hypot(dx, dy);
  o->ux = 1;  // a point of a line is a disc
  o->uy = 0;
  if (length > 0) {
    o->ux = dx / length;
    o->uy = dy / length;
  }
  double nx = -o->uy * r, ny = o->ux * r;
  o->x[0] = l.x2 + nx;
  o->y[0] = l.y2 + ny;
  o->x[n] = l.x2 - nx;
  o->y[n] = l.y2 - ny;
  o->x[n + 1] = l.x1 - nx;
  o->y[n + 1] = l.y1 - ny;
  o->x[2 * n + 1] = l.x1 + nx;
  o->y[2 * n + 1] = l.y1 + ny;
  o->slope = o->uy != 0 ? o->ux / o->uy : 0;
  double across = std::fabs(o->slope);
  o->invWidth = across > Flat ? 1 / across : 0;
  // Each end within its reach of its centre; a row it may reach is drawn as a row of ends.
  double reach = r * shape.reach;
  o->endFrom[0] = FloorToInt(l.y2 - reach);
  o->endTo[0] = CeilToInt(l.y2 + reach);
  o->endFrom[1] = FloorToInt(l.y1 - reach);
  o->endTo[1] = CeilToInt(l.y1 + reach);
  o->top = std::min(o->endFrom[0], o->endFrom[1]);
  o->bottom = std::max(o->endTo[0], o->endTo[1]);
}

// The vertices round both ends.
void MakeEnds(const InkLine& l, double r, const EndShape& shape, Outline* o) {
  int n = shape.sides;
  double ux = o->ux, uy = o->uy, nx = -uy, ny = ux;
  for (int k = 1; k < n; ++k) {
    double a = shape.across[k] * r, b = shape.along[k] * r;
    o->x[k] = l.x2 + a * nx + b * ux;
    o->y[k] = l.y2 + a * ny + b * uy;
    o->x[n + 1 + k] = l.x1 - a * nx - b * ux;
    o->y[n + 1 + k] = l.y1 - a * ny - b * uy;
  }
}

// A row that meets an end: every piece of the outline in it, summed in a row of partial areas
// (acc) and of steps of the full columns left of each piece (step).
void DrawRowOfEnds(uint8_t* row, int32_t width, const Outline& o, int32_t j, double* acc, double* step) {
  double lo[MaxCorners], hi[MaxCorners], h[MaxCorners], inv[MaxCorners];
  int n = 0;
  double rowTop = j, rowBottom = j + 1.0;
  for (int i = 0; i < o.corners; ++i) {
    int next = i + 1 == o.corners ? 0 : i + 1;
    double px = o.x[i], py = o.y[i], qx = o.x[next], qy = o.y[next];
    if (py == qy) continue;
    double y0 = std::min(py, qy), y1 = std::max(py, qy);
    if (y1 <= rowTop || y0 >= rowBottom) continue;
    double ya = std::max(y0, rowTop), yb = std::min(y1, rowBottom);
    double t = (qx - px) / (qy - py);
    double xa = px + (ya - py) * t, xb = px + (yb - py) * t;
    double xmin = std::min(px, qx), xmax = std::max(px, qx);
    xa = std::min(std::max(xa, xmin), xmax);
    xb = std::min(std::max(xb, xmin), xmax);
    lo[n] = std::min(xa, xb);
    hi[n] = std::max(xa, xb);
    // Going up is the right side of the outline, going down the left.
    h[n] = py < qy ? -(yb - ya) : yb - ya;
    double across = hi[n] - lo[n];
    inv[n] = across > Flat ? 1 / across : 0;
    ++n;
  }
  if (n == 0) return;
  double left = lo[0], right = hi[0];
  for (int i = 1; i < n; ++i) {
    left = std::min(left, lo[i]);
    right = std::max(right, hi[i]);
  }
  int32_t x0 = static_cast<int32_t>(std::max(std::floor(left), 0.0));
  int32_t x1 = static_cast<int32_t>(std::min(std::ceil(right), static_cast<double>(width)));
  if (x0 >= x1) return;
  double run = 0;  // the full columns' ink at x0
  for (int i = 0; i < n; ++i) {
    double f = std::floor(lo[i]);
    if (f > x0) {
      run += h[i];
      if (f < x1) step[static_cast<int32_t>(f) - x0] -= h[i];
    }
    int32_t from = std::max(static_cast<int32_t>(f), x0);
    int32_t to = static_cast<int32_t>(std::min(std::ceil(hi[i]), static_cast<double>(x1)));
    for (int32_t x = from; x < to; ++x) acc[x - x0] += h[i] * RightOf(lo[i], hi[i], inv[i], x);
  }
  for (int32_t x = x0; x < x1; ++x) {
    run += step[x - x0];
    Lay(row + x, acc[x - x0] + run);
    acc[x - x0] = step[x - x0] = 0;
  }
}

// A row between the ends: the long sides cross it from top to bottom, full ink between them.
void DrawRowBetween(uint8_t* row, int32_t width, const Outline& o, int32_t j) {
  const int a = o.corners - 1, b = o.sides;  // the long sides start at vertices a and b
  double top = j, bottom = j + 1.0;
  double pa = o.x[a] + (top - o.y[a]) * o.slope, qa = o.x[a] + (bottom - o.y[a]) * o.slope;
  double pb = o.x[b] + (top - o.y[b]) * o.slope, qb = o.x[b] + (bottom - o.y[b]) * o.slope;
  if (pa + qa > pb + qb) {
    std::swap(pa, pb);
    std::swap(qa, qb);
  }
  double loL = std::min(pa, qa), hiL = std::max(pa, qa), loR = std::min(pb, qb), hiR = std::max(pb, qb);
  double inv = o.invWidth;
  int32_t fL = FloorToInt(loL), cL = CeilToInt(hiL), fR = FloorToInt(loR), cR = CeilToInt(hiR);
  if (cL > fR) {  // the sides share a column
    int32_t x0 = std::max(fL, 0), x1 = std::min(cR, width);
    for (int32_t x = x0; x < x1; ++x) Lay(row + x, RightOf(loR, hiR, inv, x) - RightOf(loL, hiL, inv, x));
    return;
  }
  LaySide<true>(row, width, loL, hiL, inv, fL, cL);
  int32_t x0 = std::max(cL, 0), x1 = std::min(fR, width);
  if (x1 > x0) Fill(row + x0, x1 - x0);
  LaySide<false>(row, width, loR, hiR, inv, fR, cR);
}

}  // namespace

void DrawInkLine(const InkPicture& picture, const InkLine& line, double halfWidth, int32_t rowFrom,
                 int32_t rowTo, double* scratch) {
  // Half widths past MaxHalfWidth, twice the largest picture, are refused: the outline of any
  // other line, clipped to the picture, stays well within the integers of its rows.
  if (!(halfWidth > 0) || halfWidth > MaxHalfWidth || picture.width <= 0 || picture.height <= 0) return;
  if (!std::isfinite(line.x1) || !std::isfinite(line.y1) || !std::isfinite(line.x2) || !std::isfinite(line.y2))
    return;
  // Ends too far apart for their distance to be a number have no direction to draw along.
  if (!std::isfinite(line.x2 - line.x1) || !std::isfinite(line.y2 - line.y1)) return;
  InkLine l = line;
  const EndShape& shape = ShapeFor(halfWidth);
  double reach = halfWidth * shape.reach;
  if (std::max(l.y1, l.y2) + reach <= rowFrom || std::min(l.y1, l.y2) - reach >= rowTo) return;
  if (!ClipToBox(&l, picture.width, picture.height, reach + 2)) return;
  Outline o;
  MakeSides(l, halfWidth, shape, &o);
  int32_t first = std::max({o.top, rowFrom, 0});
  int32_t last = std::min({o.bottom, rowTo, picture.height});
  if (first >= last) return;
  auto atEnd = [&](int32_t j) {
    return (j >= o.endFrom[0] && j < o.endTo[0]) || (j >= o.endFrom[1] && j < o.endTo[1]);
  };
  bool ends = false;
  double* acc = scratch;
  double* step = scratch + picture.width + 2;
  for (int32_t j = first; j < last; ++j) {
    uint8_t* row = picture.pixels + static_cast<size_t>(j) * picture.stride;
    if (!atEnd(j)) {
      DrawRowBetween(row, picture.width, o, j);
      continue;
    }
    if (!ends) MakeEnds(l, halfWidth, shape, &o);
    ends = true;
    DrawRowOfEnds(row, picture.width, o, j, acc, step);
  }
}

// The drawing under way: its stop flag and its other threads, for the program's end to stop them.
static std::atomic<int>* DrawingStop = nullptr;
static std::vector<std::thread>* DrawingWorkers = nullptr;

static void StopDrawingThreads() {
  if (DrawingStop) *DrawingStop = 1;
  if (DrawingWorkers)
    for (std::thread& t : *DrawingWorkers)
      if (t.joinable()) t.join();
}

int DrawInkLines(const InkPicture& picture, const InkLine* lines, int32_t count, double halfWidth,
                 int32_t threads, int (*goesOn)()) {
  // Bands of BandRows rows: one band's pixels stay in the cache while every line crosses it.
  int32_t bands = std::max<int32_t>(picture.height / BandRows, 1);
  threads = std::min(std::max<int32_t>(threads, 1), bands);
  std::atomic<int32_t> nextBand(0), finished(0);
  std::atomic<int> stop(0);
  // Each band takes every line in order, so a pixel sees the same lines in the same order
  // whichever thread draws it.
  auto drawBands = [&](bool asks) {
    std::vector<double> scratch(2 * (static_cast<size_t>(std::max(picture.width, 0)) + 2), 0.0);
    for (int32_t band; (band = nextBand++) < bands;) {
      int32_t from = static_cast<int32_t>(static_cast<int64_t>(picture.height) * band / bands);
      int32_t to = static_cast<int32_t>(static_cast<int64_t>(picture.height) * (band + 1) / bands);
      for (int32_t i = 0; i < count; ++i) {
        if (asks && goesOn && !goesOn()) stop = 1;
        if (stop) return;
        DrawInkLine(picture, lines[i], halfWidth, from, to, scratch.data());
      }
    }
  };
  std::vector<std::thread> workers;
  for (int32_t i = 1; i < threads; ++i) {
    try {
      workers.emplace_back([&] {
        drawBands(false);
        ++finished;
      });
    } catch (const std::system_error&) {
      break;  // fewer threads draw the same bands
    }
  }
  // goesOn may end the program: the end stops and joins the other threads first.
  DrawingStop = &stop;
  DrawingWorkers = &workers;
  if (!workers.empty()) SetJobThreadsStop(StopDrawingThreads);
  drawBands(true);
  // The other threads' last bands: the stop is still asked for meanwhile.
  while (finished < static_cast<int32_t>(workers.size())) {
    if (goesOn && !goesOn()) stop = 1;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  for (std::thread& t : workers) t.join();
  SetJobThreadsStop(nullptr);
  DrawingStop = nullptr;
  DrawingWorkers = nullptr;
  return !stop;
}
