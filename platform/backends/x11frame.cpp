// The frame extents of a window not yet mapped, asked of the window manager as its hints
// describe, through the X library SDL loaded.
#include "platform/backends/x11frame.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <dlfcn.h>
#include <unistd.h>

typedef Atom (*InternAtomCall)(Display* display, const char* name, Bool onlyIfExists);
typedef int (*GetPropertyCall)(Display* display, Window window, Atom property, long offset, long length,
                               Bool remove, Atom type, Atom* actualType, int* format, unsigned long* count,
                               unsigned long* after, unsigned char** data);
typedef Status (*SendEventCall)(Display* display, Window window, Bool propagate, long mask, XEvent* event);
typedef int (*FlushCall)(Display* display);
typedef int (*FreeCall)(void* data);
typedef Window (*RootCall)(Display* display);
typedef SDL_bool (*WindowInfoCall)(SDL_Window* window, SDL_SysWMinfo* info);

struct X11Calls {
  InternAtomCall internAtom;
  GetPropertyCall getProperty;
  SendEventCall sendEvent;
  FlushCall flush;
  FreeCall free;
  RootCall root;
};

// The number of items of a property of the given type, 0 when it is missing; *data is freed by the caller.
static unsigned long PropertyItems(const X11Calls& x, Display* display, Window window, Atom property, Atom type,
                                   long length, unsigned char** data) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  *data = nullptr;
  if (x.getProperty(display, window, property, 0, length, False, type, &actualType, &format, &count, &after,
                    data) != Success)
    return 0;
  return actualType == type && format == 32 ? count : 0;
}

// True when the window manager lists _NET_REQUEST_FRAME_EXTENTS among the hints it supports.
static bool OffersFrameExtents(const X11Calls& x, Display* display, Atom request) {
  unsigned char* data = nullptr;
  unsigned long count = PropertyItems(x, display, x.root(display), x.internAtom(display, "_NET_SUPPORTED", False),
                                      XA_ATOM, 4096, &data);
  bool offered = false;
  for (unsigned long i = 0; i < count && !offered; ++i) offered = reinterpret_cast<Atom*>(data)[i] == request;
  if (data) x.free(data);
  return offered;
}

static bool AskWindowManager(const X11Calls& x, Display* display, Window window) {
  Atom request = x.internAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  Atom extents = x.internAtom(display, "_NET_FRAME_EXTENTS", False);
  if (!OffersFrameExtents(x, display, request)) return false;
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = request;
  event.xclient.format = 32;
  x.sendEvent(display, x.root(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  x.flush(display);
  for (int wait = 0; wait < 100; ++wait) {
    unsigned char* data = nullptr;
    unsigned long count = PropertyItems(x, display, window, extents, XA_CARDINAL, 4, &data);
    if (data) x.free(data);
    if (count == 4) return true;
    usleep(10000);
  }
  return false;
}

bool AskFrameExtents(SDL_Window* window) {
  void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!sdl) return false;
  WindowInfoCall windowInfo = reinterpret_cast<WindowInfoCall>(dlsym(sdl, "SDL_GetWindowWMInfo"));
  dlclose(sdl);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !windowInfo || !windowInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return false;
  X11Calls x = {reinterpret_cast<InternAtomCall>(dlsym(x11, "XInternAtom")),
                reinterpret_cast<GetPropertyCall>(dlsym(x11, "XGetWindowProperty")),
                reinterpret_cast<SendEventCall>(dlsym(x11, "XSendEvent")),
                reinterpret_cast<FlushCall>(dlsym(x11, "XFlush")),
                reinterpret_cast<FreeCall>(dlsym(x11, "XFree")),
                reinterpret_cast<RootCall>(dlsym(x11, "XDefaultRootWindow"))};
  bool answered = x.internAtom && x.getProperty && x.sendEvent && x.flush && x.free && x.root &&
                  AskWindowManager(x, info.info.x11.display, info.info.x11.window);
  dlclose(x11);
  return answered;
}
