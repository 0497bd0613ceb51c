// Looks at what a window manager and the user see of a window.
// Usage: xlook title WINDOW-ID   prints the window's _NET_WM_NAME, UTF-8, as it is stored
//        xlook wmname WINDOW-ID  prints the type of its WM_NAME on a line, then its bytes
//        xlook cursor            prints how many pixels of the pointer's image are not transparent
// on the display named by DISPLAY.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int PrintTitle(Display* display, const char* idText) {
  char* end = nullptr;
  unsigned long id = strtoul(idText, &end, 0);
  if (!end || *end || id == 0) {
    fprintf(stderr, "xlook: not a window id: %s\n", idText);
    return 2;
  }
  Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, static_cast<Window>(id), name, 0, 4096, False, utf8, &type,
                         &format, &count, &after, &data) != Success || type != utf8) {
    fprintf(stderr, "xlook: the window has no UTF-8 _NET_WM_NAME\n");
    return 1;
  }
  fwrite(data, 1, count, stdout);
  XFree(data);
  return 0;
}

// WM_NAME as stored: its type's name on the first line, then its bytes.
static int PrintLegacyTitle(Display* display, const char* idText) {
  unsigned long id = strtoul(idText, nullptr, 0);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (id == 0 || XGetWindowProperty(display, static_cast<Window>(id), XA_WM_NAME, 0, 4096, False, AnyPropertyType,
                                    &type, &format, &count, &after, &data) != Success || type == None) {
    fprintf(stderr, "xlook: the window has no WM_NAME\n");
    return 1;
  }
  char* typeName = XGetAtomName(display, type);
  printf("%s\n", typeName);
  XFree(typeName);
  fwrite(data, 1, count, stdout);
  XFree(data);
  return 0;
}

static int PrintCursor(Display* display) {
  int event = 0, error = 0;
  if (!XFixesQueryExtension(display, &event, &error)) {
    fprintf(stderr, "xlook: the display lacks the XFIXES extension\n");
    return 1;
  }
  XFixesCursorImage* image = XFixesGetCursorImage(display);
  if (!image) {
    fprintf(stderr, "xlook: no cursor image\n");
    return 1;
  }
  long shown = 0;
  for (long i = 0; i < static_cast<long>(image->width) * image->height; ++i)
    if ((image->pixels[i] >> 24) & 0xFF) ++shown;
  printf("%ld\n", shown);
  XFree(image);
  return 0;
}

int main(int argc, char** argv) {
  bool title = argc == 3 && strcmp(argv[1], "title") == 0;
  bool wmname = argc == 3 && strcmp(argv[1], "wmname") == 0;
  bool cursor = argc == 2 && strcmp(argv[1], "cursor") == 0;
  if (!title && !wmname && !cursor) {
    fprintf(stderr, "usage: xlook title WINDOW-ID | xlook wmname WINDOW-ID | xlook cursor\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "xlook: cannot open the display %s\n", XDisplayName(nullptr));
    return 1;
  }
  int result = title ? PrintTitle(display, argv[2]) : wmname ? PrintLegacyTitle(display, argv[2]) : PrintCursor(display);
  XCloseDisplay(display);
  return result;
}
