// Two PNG exports of one drawing compared pixel by pixel, and each against a reference drawn
// here by heavy sampling of the exact round-capped lines: per pixel, SUBROWS rows of samples
// (256 unless told), each taking the exact length of the line's cross-section in the pixel,
// laid over each other in floating point as black ink over black ink (r). The same coverages
// rounded to 8 bits and laid as cairo lays a mask on an 8-bit picture give q. Usage:
//   png_compare DRAWING.plt NEW.png OLD.png [SUBROWS]
// Pixels are grouped as ends (within the half width and 1.5 pixels of an end), crossings (two
// or more segments), bodies (one segment), texts (in a text's cells: not in the reference) and
// blank. PNG_COMPARE_SHOW=1 lists the pixels where new and old differ by more than 1 and new is
// not the closer to r (or differ by more than 8); PNG_COMPARE_SHOW_Q=1 those where new is not q.
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/zerik.h"
#include "hpgl/reader.h"
#include "input/coords.h"
#include "model/tables.h"
#include "platform/platform.h"
#include "platform/startgraph.h"
#include "ui/status.h"

namespace {

const double PerUnit = 300.0 / 254.0;  // pixels a drawing unit at 300 dpi
const double Margin = 20.0;
const double HalfWidth = 1.25 * PerUnit;

struct Grey {
  int width = 0, height = 0;
  std::vector<uint8_t> v;
};

bool ReadGrey(const char* path, Grey* g) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_GRAY;
  g->width = static_cast<int>(image.width);
  g->height = static_cast<int>(image.height);
  g->v.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, g->v.data(), 0, nullptr) != 0;
}

struct Line {
  double ax, ay, bx, by;
};

// The exact cross-section [*left, *right] of the round-capped line at height y; false when none.
bool CrossSection(const Line& l, double y, double* left, double* right) {
  double r = HalfWidth, lo = INFINITY, hi = -INFINITY;
  for (int e = 0; e < 2; ++e) {
    double cx = e ? l.bx : l.ax, cy = e ? l.by : l.ay, dy = y - cy;
    if (dy * dy < r * r) {
      double half = std::sqrt(r * r - dy * dy);
      lo = std::min(lo, cx - half);
      hi = std::max(hi, cx + half);
    }
  }
  double dx = l.bx - l.ax, dy = l.by - l.ay, len = std::hypot(dx, dy);
  if (len > 0) {
    // Points (x, y) with 0 <= (p - a).u <= len and |(p - a).n| <= r, as an interval of x.
    double ux = dx / len, uy = dy / len, nx = -uy, ny = ux;
    double t0 = -INFINITY, t1 = INFINITY;
    bool empty = false;
    auto slab = [&](double coef, double base, double from, double to) {
      // from <= coef * x + base <= to
      if (coef == 0) {
        if (base < from || base > to) empty = true;
        return;
      }
      double a = (from - base) / coef, b = (to - base) / coef;
      if (a > b) std::swap(a, b);
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
    };
    slab(ux, (-l.ax) * ux + (y - l.ay) * uy, 0, len);
    slab(nx, (-l.ax) * nx + (y - l.ay) * ny, -r, r);
    if (!empty && t0 <= t1) {
      lo = std::min(lo, t0);
      hi = std::max(hi, t1);
    }
  }
  *left = lo;
  *right = hi;
  return lo <= hi;
}

struct Page {
  double left, bottom, top;
  int width, height;
};

Page MeasurePage() {
  double cellW = CharWidth * static_cast<double>(RangeX) / ScreenMaxX;
  double cellH = CharHeight * static_cast<double>(RangeY) / ScreenMaxY;
  bool any = false;
  double l = 0, r = 0, b = 0, t = 0;
  auto extend = [&](double x, double y) {
    if (!any || x < l) l = x;
    if (!any || x > r) r = x;
    if (!any || y < b) b = y;
    if (!any || y > t) t = y;
    any = true;
  };
  for (int i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (s.x1 == s.x2 && s.y1 == s.y2) continue;
    extend(s.x1, s.y1);
    extend(s.x2, s.y2);
  }
  for (int i = 0; i < StringCount; ++i) {
    const StringEntry& e = StringTable[i];
    extend(e.x, e.y);
    extend(e.x + strlen(e.text) * cellW, e.y + cellH);
  }
  Page p;
  p.left = l;
  p.bottom = b;
  p.top = t;
  p.width = static_cast<int>(std::ceil((r - l + 2 * Margin) * PerUnit));
  p.height = static_cast<int>(std::ceil((t - b + 2 * Margin) * PerUnit));
  return p;
}

struct Stats {
  long pixels = 0, differ = 0, closer = 0, offQuantized = 0;
  int maxNewOld = 0, maxNewQuantized = 0;
  double maxNew = 0, sumNew = 0, maxOld = 0, sumOld = 0, maxNewWhereDiffer = 0, worseBy = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: png_compare DRAWING.plt NEW.png OLD.png [SUBROWS]\n");
    return 2;
  }
  int subrows = argc > 4 ? atoi(argv[4]) : 256;
  std::string error;
  if (!PlatformStartHeadless("", &error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  StartDrawing();
  FILE* in = fopen(argv[1], "rb");
  if (!in || !ReadHpglStream(in)) {
    fprintf(stderr, "%s: not read\n", argv[1]);
    return 1;
  }
  fclose(in);
  Grey now, before;
  if (!ReadGrey(argv[2], &now) || !ReadGrey(argv[3], &before)) {
    fprintf(stderr, "a picture could not be read\n");
    return 1;
  }
  Page page = MeasurePage();
  if (now.width != page.width || now.height != page.height || before.width != page.width ||
      before.height != page.height) {
    fprintf(stderr, "sizes differ: page %dx%d, new %dx%d, old %dx%d\n", page.width, page.height, now.width,
            now.height, before.width, before.height);
    return 1;
  }
  const int W = page.width, H = page.height;
  std::vector<Line> lines;
  for (int i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (s.x1 == s.x2 && s.y1 == s.y2) continue;
    lines.push_back(Line{(s.x1 - page.left + Margin) * PerUnit, (page.top + Margin - s.y1) * PerUnit,
                         (s.x2 - page.left + Margin) * PerUnit, (page.top + Margin - s.y2) * PerUnit});
  }
  // The reference ink, the number of lines touching each pixel, and the pixels near an end.
  std::vector<double> ink(static_cast<size_t>(W) * H, 0.0);
  // The same coverages in 8 bits, laid as cairo lays a mask over an 8-bit picture.
  std::vector<uint8_t> ink8(static_cast<size_t>(W) * H, 0);
  std::vector<int> touched(static_cast<size_t>(W) * H, 0);
  std::vector<uint8_t> nearEnd(static_cast<size_t>(W) * H, 0);
  std::atomic<int> nextRow(0);
  auto work = [&] {
    std::vector<double> cover(static_cast<size_t>(W) + 2);
    for (int j; (j = nextRow++) < H;) {
      for (const Line& l : lines) {
        double top = std::min(l.ay, l.by) - HalfWidth, bottom = std::max(l.ay, l.by) + HalfWidth;
        if (bottom <= j || top >= j + 1) continue;
        int x0 = W, x1 = -1;
        for (int s = 0; s < subrows; ++s) {
          double y = j + (s + 0.5) / subrows, left, right;
          if (!CrossSection(l, y, &left, &right)) continue;
          int from = std::max(0, static_cast<int>(std::floor(left)));
          int to = std::min(W - 1, static_cast<int>(std::floor(right)));
          for (int x = from; x <= to; ++x)
            cover[x] += std::max(0.0, std::min(right, x + 1.0) - std::max(left, static_cast<double>(x)));
          x0 = std::min(x0, from);
          x1 = std::max(x1, to);
        }
        for (int x = x0; x <= x1; ++x) {
          double c = cover[x] / subrows;
          cover[x] = 0;
          if (c <= 0) continue;
          size_t at = static_cast<size_t>(j) * W + x;
          ink[at] += (1 - ink[at]) * c;
          int m = static_cast<int>(c * 255 + 0.5), t = ink8[at] * (255 - m) + 0x7f;
          ink8[at] = static_cast<uint8_t>((((t >> 8) + t) >> 8) + m);
          ++touched[at];
          double cx = x + 0.5, cy = j + 0.5;
          if (std::hypot(cx - l.ax, cy - l.ay) < HalfWidth + 1.5 || std::hypot(cx - l.bx, cy - l.by) < HalfWidth + 1.5)
            nearEnd[at] = 1;
        }
      }
    }
  };
  std::vector<std::thread> pool;
  unsigned n = std::max(1u, std::min(std::thread::hardware_concurrency(), 12u));
  for (unsigned i = 0; i < n; ++i) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  // Text cells, two pixels around.
  std::vector<uint8_t> inText(static_cast<size_t>(W) * H, 0);
  double cellW = CharWidth * static_cast<double>(RangeX) / ScreenMaxX;
  double cellH = CharHeight * static_cast<double>(RangeY) / ScreenMaxY;
  for (int i = 0; i < StringCount; ++i) {
    const StringEntry& e = StringTable[i];
    int x0 = static_cast<int>((e.x - page.left + Margin) * PerUnit) - 2;
    int x1 = static_cast<int>((e.x + strlen(e.text) * cellW - page.left + Margin) * PerUnit) + 2;
    int y0 = static_cast<int>((page.top + Margin - e.y - cellH) * PerUnit) - 2;
    int y1 = static_cast<int>((page.top + Margin - e.y) * PerUnit) + 2;
    for (int y = std::max(y0, 0); y <= std::min(y1, H - 1); ++y)
      for (int x = std::max(x0, 0); x <= std::min(x1, W - 1); ++x) inText[static_cast<size_t>(y) * W + x] = 1;
  }
  const char* names[] = {"ends", "crossings", "bodies", "texts", "blank", "all but texts"};
  Stats stats[6];
  for (size_t at = 0; at < ink.size(); ++at) {
    int group = inText[at] ? 3 : nearEnd[at] ? 0 : touched[at] >= 2 ? 1 : touched[at] == 1 ? 2 : 4;
    double ref = 255.0 * (1 - ink[at]);
    int a = now.v[at], b = before.v[at];
    if (touched[at] == 0 && a == 255 && b == 255 && group != 3) continue;  // white in all three
    for (int g : {group, group == 3 ? -1 : 5}) {
      if (g < 0) continue;
      Stats& s = stats[g];
      ++s.pixels;
      int d = std::abs(a - b);
      s.maxNewOld = std::max(s.maxNewOld, d);
      double en = std::fabs(a - ref), eo = std::fabs(b - ref);
      s.maxNew = std::max(s.maxNew, en);
      s.maxOld = std::max(s.maxOld, eo);
      s.sumNew += en;
      int q = std::abs(a - (255 - ink8[at]));
      s.maxNewQuantized = std::max(s.maxNewQuantized, q);
      if (q > 0) ++s.offQuantized;
      if (getenv("PNG_COMPARE_SHOW_Q") && g == 5 && q > 0)
        printf("pixel %zu,%zu group %s: new %d quantized %d reference %.3f (%d lines)\n", at % W, at / W, names[group],
               a, 255 - ink8[at], ref, touched[at]);
      s.sumOld += eo;
      if (getenv("PNG_COMPARE_SHOW") && g == 5 && (d > 1) && (en >= eo || d > 8))
        printf("pixel %zu,%zu group %s: new %d old %d reference %.2f quantized %d (%d lines)\n", at % W, at / W,
               names[group], a, b, ref, 255 - ink8[at], touched[at]);
      if (d > 1) {
        ++s.differ;
        if (en < eo) ++s.closer;
        else s.worseBy = std::max(s.worseBy, en - eo);
        s.maxNewWhereDiffer = std::max(s.maxNewWhereDiffer, en);
      }
    }
  }
  printf("%s: %d x %d pixels, %zu segments, %d texts, reference of %d sample rows a pixel\n", argv[1], W, H,
         lines.size(), StringCount, subrows);
  printf("%-14s %9s %8s %8s %8s | %8s %9s | %8s %9s | %8s %8s\n", "pixels", "count", "max|n-o|", "n-o>1", "n closer",
         "max|n-r|", "mean|n-r|", "max|o-r|", "mean|o-r|", "max|n-q|", "n!=q");
  for (int g : {0, 1, 2, 4, 5, 3}) {
    const Stats& s = stats[g];
    if (s.pixels == 0) continue;
    if (g == 3)
      printf("%-14s %9ld %8d %8ld %8s | (texts are not in the reference)\n", names[g], s.pixels, s.maxNewOld,
             s.differ, "");
    else
      printf("%-14s %9ld %8d %8ld %8ld | %8.2f %9.3f | %8.2f %9.3f | %8d %8ld\n", names[g], s.pixels, s.maxNewOld,
             s.differ, s.closer, s.maxNew, s.sumNew / s.pixels, s.maxOld, s.sumOld / s.pixels, s.maxNewQuantized,
             s.offQuantized);
  }
  const Stats& all = stats[5];
  if (all.differ > all.closer)
    printf("where new and old differ by more than 1, new is farther from the reference at %ld pixels, by at most %.2f\n",
           all.differ - all.closer, all.worseBy);
  return 0;
}
