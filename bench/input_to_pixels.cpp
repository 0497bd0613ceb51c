// Input to changed pixels in a window: an X client warps the pointer into the window and polls
// a small square of it around the new position until its pixels change, timed on the
// monotonic clock. Usage: input_to_pixels WINDOW-ID [ROUNDS]; prints the median and the spread.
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

// The square's pixels as bytes, or empty when the window cannot be read.
static std::vector<char> Square(Display* display, Window window, int x, int y, int size) {
  XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(size), static_cast<unsigned>(size), AllPlanes, ZPixmap);
  if (!image) return {};
  std::vector<char> bytes(image->data, image->data + static_cast<size_t>(image->bytes_per_line) * image->height);
  XDestroyImage(image);
  return bytes;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: input_to_pixels WINDOW-ID [ROUNDS]\n");
    return 2;
  }
  Window window = static_cast<Window>(strtoul(argv[1], nullptr, 0));
  int rounds = argc > 2 ? atoi(argv[2]) : 200;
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
  const int size = 24;
  std::vector<double> delays;
  int missed = 0;
  for (int i = 0; i < rounds; ++i) {
    // Two points of the drawing area in turn, a little apart, so every warp moves the marker.
    int x = attributes.width * (i % 2 ? 60 : 70) / 100 + (i / 2) % 4 * 16;
    int y = attributes.height / 2 + (i / 2) % 3 * 16;
    int left = std::max(0, x - size / 2), top = std::max(0, y - size / 2);
    std::vector<char> before = Square(display, window, left, top, size);
    if (before.empty()) break;
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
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
    if (changed) delays.push_back(delay);
    else ++missed;
    // The program settles before the next warp, so rounds do not overlap.
    timespec pause = {0, 20 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  XCloseDisplay(display);
  if (delays.empty()) {
    fprintf(stderr, "input_to_pixels: the window never changed\n");
    return 1;
  }
  std::sort(delays.begin(), delays.end());
  printf("input to changed pixels: median %.3f ms, 10th percentile %.3f ms, 90th %.3f ms (%zu rounds, %d without a change)\n",
         delays[delays.size() / 2] * 1e3, delays[delays.size() / 10] * 1e3, delays[delays.size() * 9 / 10] * 1e3,
         delays.size(), missed);
  return 0;
}
