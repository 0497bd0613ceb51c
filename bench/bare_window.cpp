// The peer of the editor's window for input_to_pixels: a bare Xlib window of the same size
// that, on each pointer motion, erases an 18 x 10 box at the old pointer and draws one at the
// new pointer with XFillRectangle, then flushes: the least any X program does to move a marker.
// Usage: bare_window [WIDTH HEIGHT [X Y]]; prints the window's id once it is shown, then runs until killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int width = argc > 2 ? atoi(argv[1]) : 1280, height = argc > 2 ? atoi(argv[2]) : 960;
  int x = argc > 4 ? atoi(argv[3]) : 0, y = argc > 4 ? atoi(argv[4]) : 0;
  if (width < 1 || height < 1) {
    fprintf(stderr, "usage: bare_window [WIDTH HEIGHT [X Y]]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "bare_window: no display\n");
    return 2;
  }
  int screen = DefaultScreen(display);
  unsigned long black = BlackPixel(display, screen), white = WhitePixel(display, screen);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, black, black);
  XStoreName(display, window, "bare");
  XSelectInput(display, window, PointerMotionMask | ExposureMask);
  GC gc = XCreateGC(display, window, 0, nullptr);
  XMapWindow(display, window);
  int boxX = -100, boxY = -100;  // where the box shows now
  bool announced = false;
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == Expose && event.xexpose.count == 0) {
      XSetForeground(display, gc, white);
      XFillRectangle(display, window, gc, boxX - 9, boxY - 5, 18, 10);
      XFlush(display);
      if (!announced) {
        printf("0x%lx\n", window);
        fflush(stdout);
        announced = true;
      }
    } else if (event.type == MotionNotify) {
      XSetForeground(display, gc, black);
      XFillRectangle(display, window, gc, boxX - 9, boxY - 5, 18, 10);
      boxX = event.xmotion.x;
      boxY = event.xmotion.y;
      XSetForeground(display, gc, white);
      XFillRectangle(display, window, gc, boxX - 9, boxY - 5, 18, 10);
      XFlush(display);
    }
  }
}
