// SDL stores _NET_WM_NAME only where the locale is UTF-8; window managers read that one, so
// the title goes there directly, through the X library SDL loaded.
#include "platform/backends/x11title.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

typedef Atom (*InternAtomCall)(Display* display, const char* name, Bool onlyIfExists);
typedef int (*ChangePropertyCall)(Display* display, Window window, Atom property, Atom type,
                                  int format, int mode, const unsigned char* data, int count);
typedef int (*FlushCall)(Display* display);
typedef SDL_bool (*WindowInfoCall)(SDL_Window* window, SDL_SysWMinfo* info);

void StoreUtf8Title(SDL_Window* window, const std::string& title) {
  void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (!sdl) return;
  WindowInfoCall windowInfo = reinterpret_cast<WindowInfoCall>(dlsym(sdl, "SDL_GetWindowWMInfo"));
  dlclose(sdl);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !windowInfo || !windowInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  InternAtomCall internAtom = reinterpret_cast<InternAtomCall>(dlsym(x11, "XInternAtom"));
  ChangePropertyCall changeProperty =
      reinterpret_cast<ChangePropertyCall>(dlsym(x11, "XChangeProperty"));
  FlushCall flush = reinterpret_cast<FlushCall>(dlsym(x11, "XFlush"));
  if (internAtom && changeProperty && flush) {
    Display* display = info.info.x11.display;
    Atom name = internAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = internAtom(display, "UTF8_STRING", False);
    changeProperty(display, info.info.x11.window, name, utf8, 8, PropModeReplace,
                   reinterpret_cast<const unsigned char*>(title.data()),
                   static_cast<int>(title.size()));
    flush(display);
  }
  dlclose(x11);
}
