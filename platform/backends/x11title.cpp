// SDL stores _NET_WM_NAME only where the locale is UTF-8; window managers read that one, so
// the title goes there directly, through the X library SDL loaded, and the legacy WM_NAME in
// the encodings that property is read in.
#include "platform/backends/x11title.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

typedef Atom (*InternAtomCall)(Display* display, const char* name, Bool onlyIfExists);
typedef int (*ChangePropertyCall)(Display* display, Window window, Atom property, Atom type,
                                  int format, int mode, const unsigned char* data, int count);
typedef int (*FlushCall)(Display* display);
typedef SDL_bool (*WindowInfoCall)(SDL_Window* window, SDL_SysWMinfo* info);

// A UTF-8 character and where the next one starts; -1 for a broken sequence (one byte taken).
static long NextCodePoint(const std::string& s, size_t* i) {
  unsigned char c = static_cast<unsigned char>(s[*i]);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || *i + n > s.size()) {
    ++*i;
    return -1;
  }
  long cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char d = static_cast<unsigned char>(s[*i + k]);
    if ((d & 0xC0) != 0x80) {
      ++*i;
      return -1;
    }
    cp = cp << 6 | (d & 0x3F);
  }
  *i += n;
  return cp;
}

// The byte of ISO 8859-5 for a Cyrillic letter, 0 for none.
static unsigned char Iso8859_5(long cp) {
  if (cp >= 0x401 && cp <= 0x45F && cp != 0x40D && cp != 0x450 && cp != 0x45D) return static_cast<unsigned char>(cp - 0x360);
  return 0;
}

// The title as the legacy WM_NAME wants it: Latin-1 where it is all Latin-1 (STRING), else
// compound text switching its right half between Latin-1 and ISO 8859-5 (COMPOUND_TEXT). A
// dash is "-"; a character neither set holds is "?".
std::string LegacyTitle(const std::string& utf8, bool* compound) {
  std::string latin, mixed;
  bool cyrillicHalf = false;
  *compound = false;
  for (size_t i = 0; i < utf8.size();) {
    long cp = NextCodePoint(utf8, &i);
    if (cp == 0x2013 || cp == 0x2014) cp = '-';
    unsigned char cyr = Iso8859_5(cp);
    if (cyr) {
      *compound = true;
      if (!cyrillicHalf) mixed += "\x1B\x2D\x4C";  // the right half becomes ISO 8859-5
      cyrillicHalf = true;
      mixed += static_cast<char>(cyr);
      latin += '?';
      continue;
    }
    char byte = cp >= 0x20 && cp != 0x7F && (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) ? static_cast<char>(cp) : '?';
    if (static_cast<unsigned char>(byte) >= 0xA0 && cyrillicHalf) {
      mixed += "\x1B\x2D\x41";  // back to Latin-1
      cyrillicHalf = false;
    }
    mixed += byte;
    latin += byte;
  }
  return *compound ? mixed : latin;
}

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
    // SDL writes the UTF-8 bytes into WM_NAME as if they were Latin-1 under a C locale.
    bool compound = false;
    std::string legacy = LegacyTitle(title, &compound);
    Atom type = compound ? internAtom(display, "COMPOUND_TEXT", False) : internAtom(display, "STRING", False);
    changeProperty(display, info.info.x11.window, internAtom(display, "WM_NAME", False), type, 8, PropModeReplace,
                   reinterpret_cast<const unsigned char*>(legacy.data()), static_cast<int>(legacy.size()));
    flush(display);
  }
  dlclose(x11);
}
