// Input to changed pixels in a window: an X client warps the pointer into the window and polls
// a square of it around the new position until its pixels change, timed on the monotonic clock.
// Two patterns of moves, one after the other: small moves (two points of the drawing area about
// 16 pixels apart in turn, a 24 x 24 square polled) and jumps across the drawing (screen points
// (250, 150) and (450, 330) of the 640 x 480 screen in turn, found in the window as the editor
// shows the screen, a 48 x 48 square polled).
// Usage: input_to_pixels WINDOW-ID [ROUNDS [small|jumps]]; prints the median and the spread of each.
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

// One pattern's rounds; false when the window could not be read or never changed.
static bool Measure(Display* display, Window window, int width, int height, const Pattern& pattern, int rounds) {
  const int size = pattern.square;
  std::vector<double> delays;
  int missed = 0;
  // The marker starts from the pattern's second point, so the first round moves it as the others do.
  Point last = pattern.target(1, width, height);
  XWarpPointer(display, None, window, 0, 0, 0, 0, last.x, last.y);
  XFlush(display);
  Pause(100);
  for (int i = 0; i < rounds; ++i) {
    Point p = pattern.target(i, width, height);
    int left = std::max(0, p.x - size / 2), top = std::max(0, p.y - size / 2);
    std::vector<char> before = Square(display, window, left, top, size);
    if (before.empty()) break;
    XWarpPointer(display, None, window, 0, 0, 0, 0, p.x, p.y);
    XFlush(display);
    double start = Now();
    bool changed = false;
    while (Now() - start < 1.0) {
      std::vector<char> now = Square(display, window, left, top, size);
      if (now != before) {
        changed = true;
        break;
      }
    }
    double delay = Now() - start;
    if (changed)
      delays.push_back(delay);
    else
      ++missed;
    // The program settles before the next warp, so rounds do not overlap.
    Pause(20);
  }
  if (delays.empty()) {
    fprintf(stderr, "input_to_pixels: %s: the window never changed\n", pattern.name);
    return false;
  }
  std::sort(delays.begin(), delays.end());
  printf("%s (%d x %d polled): median %.3f ms, 10th percentile %.3f ms, 90th %.3f ms (%zu rounds, %d without a change)\n",
         pattern.name, size, size, delays[delays.size() / 2] * 1e3, delays[delays.size() / 10] * 1e3,
         delays[delays.size() * 9 / 10] * 1e3, delays.size(), missed);
  fflush(stdout);
  return true;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: input_to_pixels WINDOW-ID [ROUNDS [small|jumps]]\n");
    return 2;
  }
  Window window = static_cast<Window>(strtoul(argv[1], nullptr, 0));
  int rounds = argc > 2 ? atoi(argv[2]) : 200;
  const char* only = argc > 3 ? argv[3] : nullptr;
  if (rounds < 1 || (only && strcmp(only, "small") != 0 && strcmp(only, "jumps") != 0)) {
    fprintf(stderr, "usage: input_to_pixels WINDOW-ID [ROUNDS [small|jumps]]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "input_to_pixels: no display\n");
    return 2;
  }
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) {
    fprintf(stderr, "input_to_pixels: no such window\n");
    return 2;
  }
  bool ok = true;
  for (const Pattern& pattern : Patterns) {
    if (only && strncmp(only, pattern.name, strlen(only)) != 0) continue;
    ok = Measure(display, window, attributes.width, attributes.height, pattern, rounds) && ok;
  }
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
