// Puts the characters of a UTF-8 text on spare keys of the X keyboard map, each with its
// other case on the shifted level, as a keyboard layout for that alphabet would. xdotool
// then types them on those keys instead of binding a scratch key for every character,
// which a client that reads its events late would see unbound again.
// Usage: xkeys TEXT, on the display named by DISPLAY.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> CodePoints(const std::string& utf8) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Lower and upper case of a Cyrillic letter; any other character stands for both.
void CasePair(uint32_t cp, uint32_t* lower, uint32_t* upper) {
  *lower = *upper = cp;
  if (cp >= 0x410 && cp <= 0x42F) *lower = cp + 0x20;
  if (cp >= 0x430 && cp <= 0x44F) *upper = cp - 0x20;
  if (cp >= 0x400 && cp <= 0x40F) *lower = cp + 0x50;
  if (cp >= 0x450 && cp <= 0x45F) *upper = cp - 0x50;
}

KeySym UnicodeKeysym(uint32_t cp) { return cp < 0x100 ? cp : 0x01000000 | cp; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xkeys TEXT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    fprintf(stderr, "xkeys: cannot open the display %s\n", XDisplayName(nullptr));
    return 1;
  }
  int minCode = 0, maxCode = 0, perKey = 0;
  XDisplayKeycodes(display, &minCode, &maxCode);
  int codes = maxCode - minCode + 1;
  KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(minCode), codes, &perKey);
  if (!map) {
    fprintf(stderr, "xkeys: cannot read the keyboard map\n");
    XCloseDisplay(display);
    return 1;
  }
  std::vector<bool> spare(static_cast<size_t>(codes), true);
  std::vector<KeySym> present;
  for (int k = 0; k < codes; ++k)
    for (int s = 0; s < perKey; ++s) {
      KeySym sym = map[k * perKey + s];
      if (sym == NoSymbol) continue;
      spare[static_cast<size_t>(k)] = false;
      present.push_back(sym);
    }
  XFree(map);
  int next = 0, status = 0;
  for (uint32_t cp : CodePoints(argv[1])) {
    uint32_t lower, upper;
    CasePair(cp, &lower, &upper);
    KeySym pair[2] = {UnicodeKeysym(lower), UnicodeKeysym(upper)};
    bool mapped = false;
    for (KeySym sym : present) mapped = mapped || sym == UnicodeKeysym(cp);
    if (mapped) continue;
    while (next < codes && !spare[static_cast<size_t>(next)]) ++next;
    if (next == codes) {
      fprintf(stderr, "xkeys: no spare key left for U+%04X\n", static_cast<unsigned>(cp));
      status = 1;
      break;
    }
    XChangeKeyboardMapping(display, minCode + next, 2, pair, 1);
    spare[static_cast<size_t>(next)] = false;
    present.push_back(pair[0]);
    present.push_back(pair[1]);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return status;
}
