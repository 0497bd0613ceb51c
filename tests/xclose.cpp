// Presses a window's close button the way a window manager does: it sends the window
// the WM_DELETE_WINDOW message of the WM_PROTOCOLS it registered.
// Usage: xclose WINDOW-ID (decimal or 0x hexadecimal), on the display named by DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xclose WINDOW-ID\n");
    return 2;
  }
  char* end = nullptr;
  unsigned long id = strtoul(argv[1], &end, 0);
  if (!end || *end || id == 0) {
    fprintf(stderr, "xclose: not a window id: %s\n", argv[1]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "xclose: cannot open the display %s\n", XDisplayName(nullptr));
    return 1;
  }
  Window window = static_cast<Window>(id);
  Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  // A window manager sends the message only to a window that asks for it.
  Atom* listed = nullptr;
  int count = 0;
  bool asks = false;
  if (XGetWMProtocols(display, window, &listed, &count)) {
    for (int i = 0; i < count; ++i) asks = asks || listed[i] == deleteWindow;
    XFree(listed);
  }
  if (!asks) {
    fprintf(stderr, "xclose: window %s does not take WM_DELETE_WINDOW\n", argv[1]);
    XCloseDisplay(display);
    return 1;
  }
  XEvent event;
  memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(deleteWindow);
  event.xclient.data.l[1] = CurrentTime;
  Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  if (!sent) {
    fprintf(stderr, "xclose: the message to window %s could not be sent\n", argv[1]);
    return 1;
  }
  return 0;
}
