// Input to changed pixels in a window: an X client warps the pointer into the window and polls
// a square of it around the new position until its pixels change, timed on the monotonic clock.
// Two patterns of moves, one after the other: small moves (two points of the drawing area about
// 16 pixels apart in turn, a 24 x 24 square polled) and jumps across the drawing (screen points
// (250, 150) and (450, 330) of the 640 x 480 screen in turn, found in the window as the editor
// shows the screen, a 48 x 48 square polled).
// With a peer window (a bare program, bench/bare_window.cpp) the rounds go ten at a time to each
// window in turn. Usage: input_to_pixels WINDOW-ID[,PEER-ID] [ROUNDS [small|jumps]]; prints the
// median and the spread of each pattern in each window, and the ratio of the medians.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

static double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

static void Pause(long milliseconds) {
  timespec pause = {milliseconds / 1000, milliseconds % 1000 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// The square's pixels as bytes, or empty when the window cannot be read.
static std::vector<char> Square(Display* display, Window window, int x, int y, int size) {
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(size), static_cast<unsigned>(size), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<char> bytes(image->data, image->data + static_cast<size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return bytes;
}

struct Point {
  int x, y;
};

// Where the window shows screen pixel (sx, sy) of a 640 x 480 screen: 4:3 by the largest whole
// factor, centred, as the editor lays it out.
static Point ScreenToWindow(int width, int height, int sx, int sy) {
  int factor = std::min(width / 640, height / 480);
  if (factor < 1) factor = 1;
  int left = (width - 640 * factor) / 2, top = (height - 480 * factor) / 2;
  return {left + sx * factor, top + sy * factor};
}

struct Pattern {
  const char* name;
  int square;  // side of the polled square
  Point (*target)(int round, int width, int height);
};

// Two points of the drawing area in turn, a little apart, so every warp moves the marker.
static Point SmallMove(int i, int width, int height) {
  return {width * (i % 2 ? 60 : 70) / 100 + (i / 2) % 4 * 16, height / 2 + (i / 2) % 3 * 16};
}

static Point Jump(int i, int width, int height) {
  return i % 2 ? ScreenToWindow(width, height, 450, 330) : ScreenToWindow(width, height, 250, 150);
}

static const Pattern Patterns[] = {{"small moves", 24, SmallMove}, {"jumps across the drawing", 48, Jump}};

struct Probed {
  Window window;
  int width, height;
  int round = 0;  // rounds taken
  int missed = 0;  // rounds without a change within a second
  std::vector<double> delays;
};

// Rounds of the pattern in one window: the first warp puts the marker at the point before the
// first round and is not timed, as the pointer may come from another window.
static bool Rounds(Display* display, Probed* w, const Pattern& pattern, int count) {
  const int size = pattern.square;
  Point last = pattern.target(w->round == 0 ? 1 : w->round - 1, w->width, w->height);
  XWarpPointer(display, None, w->window, 0, 0, 0, 0, last.x, last.y);
  XFlush(display);
  Pause(50);
  for (int end = w->round + count; w->round < end; ++w->round) {
    Point p = pattern.target(w->round, w->width, w->height);
    int left = std::max(0, p.x - size / 2), top = std::max(0, p.y - size / 2);
    std::vector<char> before = Square(display, w->window, left, top, size);
    if (before.empty()) return false;
    XWarpPointer(display, None, w->window, 0, 0, 0, 0, p.x, p.y);
    XFlush(display);
    double start = Now();
    bool changed = false;
    while (Now() - start < 1.0) {
      std::vector<char> now = Square(display, w->window, left, top, size);
      if (now != before) {
        changed = true;
        break;
      }
    }
    double delay = Now() - start;
    if (changed)
      w->delays.push_back(delay);
    else
      ++w->missed;
    // The program settles before the next warp, so rounds do not overlap.
    Pause(20);
  }
  return true;
}

static double Median(const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; }

// One pattern's rounds in each window, ten at a time in turn, so that both see the same load;
// false when a window could not be read or never changed.
static bool Measure(Display* display, std::vector<Probed> windows, const Pattern& pattern, int rounds) {
  for (int done = 0; done < rounds; done += 10)
    for (Probed& w : windows)
      if (!Rounds(display, &w, pattern, std::min(10, rounds - done))) return false;
  for (size_t i = 0; i < windows.size(); ++i) {
    std::vector<double>& d = windows[i].delays;
    if (d.empty()) {
      fprintf(stderr, "input_to_pixels: %s: window 0x%lx never changed\n", pattern.name, windows[i].window);
      return false;
    }
    std::sort(d.begin(), d.end());
    printf("%s%s (%d x %d polled): median %.3f ms, 10th percentile %.3f ms, 90th %.3f ms (%zu rounds, %d without a change)\n",
           windows.size() > 1 ? (i == 0 ? "window: " : "peer: ") : "", pattern.name, pattern.square, pattern.square,
           Median(d) * 1e3, d[d.size() / 10] * 1e3, d[d.size() * 9 / 10] * 1e3, d.size(), windows[i].missed);
  }
  if (windows.size() > 1)
    printf("%s: window's median / peer's median = %.2f\n", pattern.name,
           Median(windows[0].delays) / Median(windows[1].delays));
  fflush(stdout);
  return true;
}

static const char Usage[] = "usage: input_to_pixels WINDOW-ID[,PEER-ID] [ROUNDS [small|jumps]]\n";

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs(Usage, stderr);
    return 2;
  }
  char* rest = nullptr;
  std::vector<Window> ids = {static_cast<Window>(strtoul(argv[1], &rest, 0))};
  if (*rest == ',') ids.push_back(static_cast<Window>(strtoul(rest + 1, &rest, 0)));
  int rounds = argc > 2 ? atoi(argv[2]) : 200;
  const char* only = argc > 3 ? argv[3] : nullptr;
  if (*rest || rounds < 1 || (only && strcmp(only, "small") != 0 && strcmp(only, "jumps") != 0)) {
    fputs(Usage, stderr);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "input_to_pixels: no display\n");
    return 2;
  }
  std::vector<Probed> windows;
  for (Window id : ids) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, id, &attributes)) {
      fprintf(stderr, "input_to_pixels: no window 0x%lx\n", id);
      return 2;
    }
    Probed w;
    w.window = id;
    w.width = attributes.width;
    w.height = attributes.height;
    windows.push_back(w);
  }
  bool ok = true;
  for (const Pattern& pattern : Patterns) {
    if (only && strncmp(only, pattern.name, strlen(only)) != 0) continue;
    ok = Measure(display, windows, pattern, rounds) && ok;
  }
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
