// The window backend: one resizable SDL2 window showing the screen at 4:3,
// scaled by a whole factor, with keyboard and mouse turned into input events.
#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backends/window.h"
#include "platform/backends/changedareas.h"
#include "platform/exitstatus.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/backends/x11frame.h"
#include "platform/backends/x11title.h"

// SDL is loaded when the window opens, so the script mode never maps the display libraries.
#define ZERIK_SDL_CALLS(F) F(CreateRenderer) F(CreateTexture) F(CreateWindow) F(DestroyRenderer) \
  F(DestroyTexture) F(DestroyWindow) F(GetCurrentVideoDriver) F(GetDesktopDisplayMode) \
  F(GetDisplayUsableBounds) F(GetError) F(GetRendererOutputSize) F(GetWindowSize) F(Init) \
  F(LockTexture) F(PollEvent) F(Quit) F(RenderClear) F(RenderCopy) F(RenderPresent) F(SetHint) \
  F(SetRenderDrawColor) F(SetTextureScaleMode) F(StartTextInput) F(StopTextInput) F(UnlockTexture) \
  F(WaitEventTimeout) F(WasInit) F(GetWindowFlags) F(SetWindowFullscreen) F(SetWindowTitle) \
  F(ShowCursor) F(ShowWindow) F(GetWindowSurface) F(UpdateWindowSurfaceRects) F(PumpEvents) \
  F(GetWindowBordersSize) F(SetWindowSize) F(SetWindowPosition)

static struct {
#define ZERIK_SDL_MEMBER(name) decltype(&SDL_##name) name;
  ZERIK_SDL_CALLS(ZERIK_SDL_MEMBER)
#undef ZERIK_SDL_MEMBER
} Sdl;

static bool LoadSdl(std::string* error) {
  static void* library = nullptr;
  if (library) return true;
  library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    *error = std::string("cannot load SDL2: ") + dlerror();
    return false;
  }
#define ZERIK_SDL_RESOLVE(name)                                                        \
  Sdl.name = reinterpret_cast<decltype(&SDL_##name)>(dlsym(library, "SDL_" #name)); \
  if (!Sdl.name) {                                                                     \
    *error = "SDL2 lacks SDL_" #name;                                                  \
    return false;                                                                      \
  }
  ZERIK_SDL_CALLS(ZERIK_SDL_RESOLVE)
#undef ZERIK_SDL_RESOLVE
  return true;
}


static SDL_Window* Window = nullptr;
static SDL_Renderer* Renderer = nullptr;
static SDL_Texture* Texture = nullptr;
static bool UseSurface = false;                  // the window's own surface shows the screen, no renderer
static SDL_Surface* Surface = nullptr;           // the window surface last drawn into
static int SurfaceWidth = 0, SurfaceHeight = 0;  // size of the window surface last drawn into
static int SurfaceShift[3] = {0, 0, 0};          // bit positions of red, green and blue in a pixel
static uint32_t SurfaceAlpha = 0;                // the opaque alpha bits of a pixel
static int TextureWidth = 0, TextureHeight = 0;  // size of the screen the texture holds
static std::string ScreenBits;                   // the text screen rendered at 1 bit a pixel
static const uint8_t* NowBits = nullptr;         // 1-bit rows of the screen as it stands: the frame or ScreenBits
static size_t NowStride = 0;                     // bytes from one row of NowBits to the next
static std::string ShownBits;                    // 1-bit rows the window shows, (width + 7) / 8 bytes a row
static int ShownWidth = 0, ShownHeight = 0;      // size of the screen ShownBits holds; 0: nothing shown yet
static int BatchCounter = 0;                     // batch number of the last queued event
static int PushedInPump = 0;                     // events queued since the current Pump began
static int ButtonMask = 0;                       // bit 0 left, bit 1 right, bit 2 middle
static bool LastWasWindowClose = false;          // SDL follows a window close with SDL_QUIT
static bool LastWasCtrlKey = false;              // the last event was a key pressed with Ctrl

struct KeyMapping {
  SDL_Keycode key;
  uint16_t word;
};

// Keys that type no text: the BIOS word of each.
static const KeyMapping SpecialKeys[] = {
    {SDLK_RETURN, KeyEnter},  {SDLK_KP_ENTER, KeyEnter}, {SDLK_BACKSPACE, KeyBackspace},
    {SDLK_ESCAPE, KeyEsc},    {SDLK_TAB, KeyTab},        {SDLK_HOME, KeyHome},
    {SDLK_UP, KeyUp},         {SDLK_PAGEUP, KeyPgUp},    {SDLK_LEFT, KeyLeft},
    {SDLK_RIGHT, KeyRight},   {SDLK_END, KeyEnd},        {SDLK_DOWN, KeyDown},
    {SDLK_PAGEDOWN, KeyPgDn}, {SDLK_INSERT, KeyIns},     {SDLK_DELETE, KeyDel},
    {SDLK_F1, KeyF1},         {SDLK_F2, KeyF2},          {SDLK_F3, KeyF3},
    {SDLK_F4, KeyF4},         {SDLK_F5, KeyF5},          {SDLK_F6, KeyF6},
    {SDLK_F7, KeyF7},         {SDLK_F8, KeyF8},          {SDLK_F9, KeyF9},
    {SDLK_F10, KeyF10},       {SDLK_F11, KeyF11},        {SDLK_F12, KeyF12}};

// The keypad's cursor keys, which type digits instead while Num Lock is on.
static const KeyMapping KeypadKeys[] = {
    {SDLK_KP_7, KeyHome}, {SDLK_KP_8, KeyUp},      {SDLK_KP_9, KeyPgUp}, {SDLK_KP_4, KeyLeft},
    {SDLK_KP_6, KeyRight}, {SDLK_KP_1, KeyEnd},    {SDLK_KP_2, KeyDown}, {SDLK_KP_3, KeyPgDn},
    {SDLK_KP_0, KeyIns},  {SDLK_KP_PERIOD, KeyDel}};

// Where the screen shows in the drawable: 4:3, the largest whole factor, centred.
static SDL_Rect DisplayRect(int screenWidth, int outWidth, int outHeight, bool* shrunk) {
  int shownWidth = screenWidth > 0 ? screenWidth : 1;
  int shownHeight = shownWidth * 3 / 4 > 0 ? shownWidth * 3 / 4 : 1;
  int fx = outWidth / shownWidth, fy = outHeight / shownHeight;
  int factor = fx < fy ? fx : fy;
  SDL_Rect r;
  if (factor >= 1) {
    r.w = shownWidth * factor;
    r.h = shownHeight * factor;
    *shrunk = false;
  } else {
    double sx = static_cast<double>(outWidth) / shownWidth;
    double sy = static_cast<double>(outHeight) / shownHeight;
    double s = sx < sy ? sx : sy;
    r.w = static_cast<int>(shownWidth * s);
    r.h = static_cast<int>(shownHeight * s);
    if (r.w < 1) r.w = 1;
    if (r.h < 1) r.h = 1;
    *shrunk = true;
  }
  r.x = (outWidth - r.w) / 2;
  r.y = (outHeight - r.h) / 2;
  return r;
}

static void OutputSize(int* w, int* h) {
  *w = 0;
  *h = 0;
  if (UseSurface) {
    SDL_Surface* surface = Sdl.GetWindowSurface(Window);
    if (surface) {
      *w = surface->w;
      *h = surface->h;
    }
  }
  if (Renderer) Sdl.GetRendererOutputSize(Renderer, w, h);
  if (*w <= 0 || *h <= 0) Sdl.GetWindowSize(Window, w, h);
}

// The pixels of each byte value of a 1-bit row, MSB leftmost, in the format being drawn into.
static uint32_t ArgbOfByte[256][8];

static void FillPixelTable(uint32_t white, uint32_t black) {
  for (int b = 0; b < 256; ++b)
    for (int i = 0; i < 8; ++i) ArgbOfByte[b][i] = (b & (0x80 >> i)) ? white : black;
}

static void ForgetShown() { ShownWidth = ShownHeight = 0; }

static const uint8_t* ScreenRow(int y) { return NowBits + NowStride * static_cast<size_t>(y); }

static bool EnsureTexture(int w, int h) {
  if (Texture && w == TextureWidth && h == TextureHeight) return true;
  if (Texture) Sdl.DestroyTexture(Texture);
  Texture =
      Sdl.CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  TextureWidth = Texture ? w : 0;
  TextureHeight = Texture ? h : 0;
  ForgetShown();  // a new texture holds nothing of the screen yet
  FillPixelTable(0xFFFFFFFFu, 0xFF000000u);
  return Texture != nullptr;
}

static std::string ShownTitle = "ZERIK";  // the title the window was last given

static void ShowTitle(const std::string& title) {
  Sdl.SetWindowTitle(Window, title.c_str());
  StoreUtf8Title(Window, title);
  ShownTitle = title;
}

static ChangedArea Areas[MaxChangedAreas];  // what changed since the last present, in screen bytes and rows

// Finds the rectangles where the screen differs from what was shown last, into Areas: all of it
// when nothing of this screen was shown; their number, 0 when nothing differs.
static int FindScreenChanges(int w, int h) {
  int rowBytes = (w + 7) / 8;
  if (ShownWidth != w || ShownHeight != h) {
    Areas[0] = {0, rowBytes - 1, 0, h - 1};
    return 1;
  }
  return FindChangedAreas(reinterpret_cast<const uint8_t*>(ShownBits.data()), static_cast<size_t>(rowBytes), NowBits,
                          NowStride, rowBytes, h, Areas);
}

// What was just presented is what is shown now: the changed rectangles are copied over.
static void KeepShown(int w, int h, int count) {
  size_t rowBytes = static_cast<size_t>(w + 7) / 8;
  if (ShownWidth != w || ShownHeight != h) {
    ShownBits.resize(rowBytes * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) memcpy(&ShownBits[rowBytes * y], ScreenRow(y), rowBytes);
    ShownWidth = w;
    ShownHeight = h;
    return;
  }
  for (int i = 0; i < count; ++i)
    for (int y = Areas[i].firstRow; y <= Areas[i].lastRow; ++y)
      memcpy(&ShownBits[rowBytes * y + Areas[i].firstByte], ScreenRow(y) + Areas[i].firstByte,
             static_cast<size_t>(Areas[i].lastByte - Areas[i].firstByte + 1));
}

// The pixel columns of screen bytes first..last: to the screen's edge for its last byte.
static void AreaColumns(int w, const ChangedArea& area, int* left, int* right) {
  *left = 8 * area.firstByte;
  *right = 8 * area.lastByte + 7 < w - 1 ? 8 * area.lastByte + 7 : w - 1;
}

// Only the rectangles that changed since the last present go into the texture, each byte of a
// 1-bit row turned into eight ARGB pixels by the table.
static void UploadChangedAreas(int w, int h) {
  int count = FindScreenChanges(w, h);
  for (int i = 0; i < count; ++i) {
    const ChangedArea& area = Areas[i];
    int left = 0, right = 0;
    AreaColumns(w, area, &left, &right);
    SDL_Rect rect = {left, area.firstRow, right - left + 1, area.lastRow - area.firstRow + 1};
    void* target = nullptr;
    int pitch = 0;
    if (Sdl.LockTexture(Texture, &rect, &target, &pitch) != 0) return;
    for (int y = area.firstRow; y <= area.lastRow; ++y) {
      uint32_t* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target) + static_cast<size_t>(y - area.firstRow) * pitch);
      const uint8_t* in = ScreenRow(y);
      for (int b = area.firstByte; b <= area.lastByte; ++b) {
        int pixels = w - 8 * b < 8 ? w - 8 * b : 8;
        memcpy(out + 8 * (b - area.firstByte), ArgbOfByte[in[b]], sizeof(uint32_t) * pixels);
      }
    }
    Sdl.UnlockTexture(Texture);
  }
  KeepShown(w, h, count);
}

// A surface of 32-bit pixels with 8-bit channels can take the table's words; others go to the renderer.
static bool SurfaceFormatFits(const SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface ? surface->format : nullptr;
  return f && f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0 &&
         surface->pitch >= surface->w * 4;
}

// The surface's pixel of a grey level.
static uint32_t SurfaceGrey(uint32_t level) {
  return (level << SurfaceShift[0]) | (level << SurfaceShift[1]) | (level << SurfaceShift[2]) | SurfaceAlpha;
}

// The table of eight pixels a byte in the surface's format, for a new surface.
static void FillSurfaceTable(const SDL_PixelFormat* f) {
  SurfaceShift[0] = f->Rshift;
  SurfaceShift[1] = f->Gshift;
  SurfaceShift[2] = f->Bshift;
  SurfaceAlpha = f->Amask;
  FillPixelTable(SurfaceGrey(255), SurfaceGrey(0));
}

static std::vector<int> SourceColumn;  // for each column of the picture, the screen column it shows
static std::vector<int> SourceRow;     // for each row of the picture, the screen row it shows
static std::vector<uint32_t> RowPixels;  // one screen row in surface pixels, one pixel a column

// Screen pixel of each picture pixel, nearest by pixel centres as the renderer maps them.
static void FillSourceMaps(int w, int h, const SDL_Rect& r) {
  SourceColumn.resize(static_cast<size_t>(r.w));
  SourceRow.resize(static_cast<size_t>(r.h));
  for (int x = 0; x < r.w; ++x)
    SourceColumn[static_cast<size_t>(x)] = static_cast<int>((2LL * x + 1) * w / (2LL * r.w));
  for (int y = 0; y < r.h; ++y)
    SourceRow[static_cast<size_t>(y)] = static_cast<int>((2LL * y + 1) * h / (2LL * r.h));
}

static uint32_t* SurfaceRow(int y) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(Surface->pixels) + static_cast<size_t>(y) * Surface->pitch);
}

// The picture's pixels [first, end) whose screen pixel, by the map, lies in low..high.
static void PicturePixelsOf(const std::vector<int>& map, int low, int high, int* first, int* end) {
  *first = static_cast<int>(std::lower_bound(map.begin(), map.end(), low) - map.begin());
  *end = static_cast<int>(std::upper_bound(map.begin(), map.end(), high) - map.begin());
}

// A rectangle of the screen into the picture, each pixel widened and heightened by the maps;
// *changed is the part of the window it covers.
static void DrawAreaEnlarged(int w, const SDL_Rect& r, const ChangedArea& area, SDL_Rect* changed) {
  size_t rowBytes = static_cast<size_t>(w + 7) / 8;
  RowPixels.resize(rowBytes * 8);
  int low = 0, high = 0, left = 0, right = 0, top = 0, bottom = 0;
  AreaColumns(w, area, &low, &high);
  PicturePixelsOf(SourceColumn, low, high, &left, &right);
  PicturePixelsOf(SourceRow, area.firstRow, area.lastRow, &top, &bottom);
  int drawnRow = -1;
  for (int y = top; y < bottom; ++y) {
    uint32_t* out = SurfaceRow(r.y + y) + r.x;
    int source = SourceRow[static_cast<size_t>(y)];
    if (source == drawnRow) {
      memcpy(out + left, SurfaceRow(r.y + y - 1) + r.x + left, sizeof(uint32_t) * (right - left));
      continue;
    }
    const uint8_t* in = ScreenRow(source);
    for (int b = area.firstByte; b <= area.lastByte; ++b) memcpy(&RowPixels[8 * b], ArgbOfByte[in[b]], sizeof ArgbOfByte[0]);
    for (int x = left; x < right; ++x) out[x] = RowPixels[static_cast<size_t>(SourceColumn[static_cast<size_t>(x)])];
    drawnRow = source;
  }
  *changed = {r.x + left, r.y + top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

static int ScreenPixel(int x, int y) {
  return (ScreenRow(y)[x / 8] >> (7 - x % 8)) & 1;
}

// A picture smaller than the screen, each pixel blended from the four screen pixels around it.
static void DrawShrunk(int w, int h, const SDL_Rect& r) {
  for (int oy = 0; oy < r.h; ++oy) {
    double v = (oy + 0.5) * h / r.h - 0.5;
    if (v < 0) v = 0;
    int y0 = static_cast<int>(v), y1 = y0 + 1 < h ? y0 + 1 : y0;
    double fy = v - y0;
    uint32_t* out = SurfaceRow(r.y + oy) + r.x;
    for (int ox = 0; ox < r.w; ++ox) {
      double u = (ox + 0.5) * w / r.w - 0.5;
      if (u < 0) u = 0;
      int x0 = static_cast<int>(u), x1 = x0 + 1 < w ? x0 + 1 : x0;
      double fx = u - x0;
      double top = ScreenPixel(x0, y0) * (1 - fx) + ScreenPixel(x1, y0) * fx;
      double bottom = ScreenPixel(x0, y1) * (1 - fx) + ScreenPixel(x1, y1) * fx;
      out[ox] = SurfaceGrey(static_cast<uint32_t>((top * (1 - fy) + bottom * fy) * 255 + 0.5));
    }
  }
}

// The program scales the changed rectangles itself and hands the display only those parts of the window.
static void SurfacePresent(int w, int h) {
  SDL_Surface* surface = Sdl.GetWindowSurface(Window);
  if (!SurfaceFormatFits(surface)) return;
  bool whole = surface != Surface || surface->w != SurfaceWidth || surface->h != SurfaceHeight ||
               ShownWidth != w || ShownHeight != h;
  if (surface != Surface || surface->w != SurfaceWidth || surface->h != SurfaceHeight)
    FillSurfaceTable(surface->format);
  Surface = surface;
  SurfaceWidth = surface->w;
  SurfaceHeight = surface->h;
  bool shrunk = false;
  SDL_Rect r = DisplayRect(w, SurfaceWidth, SurfaceHeight, &shrunk);
  if (r.x < 0 || r.y < 0 || r.x + r.w > SurfaceWidth || r.y + r.h > SurfaceHeight) return;
  int rowBytes = (w + 7) / 8;
  if (whole) {
    for (int y = 0; y < SurfaceHeight; ++y) {
      uint32_t* row = SurfaceRow(y);
      for (int x = 0; x < SurfaceWidth; ++x) row[x] = SurfaceGrey(0);
    }
    FillSourceMaps(w, h, r);
    SDL_Rect all = {0, 0, SurfaceWidth, SurfaceHeight}, ignored;
    if (shrunk)
      DrawShrunk(w, h, r);
    else
      DrawAreaEnlarged(w, r, {0, rowBytes - 1, 0, h - 1}, &ignored);
    Sdl.UpdateWindowSurfaceRects(Window, &all, 1);
    KeepShown(w, h, 0);
    return;
  }
  int count = FindScreenChanges(w, h);
  if (count == 0) return;
  if (shrunk) {
    // Each window pixel blends four screen pixels: the whole picture goes again.
    DrawShrunk(w, h, r);
    Sdl.UpdateWindowSurfaceRects(Window, &r, 1);
  } else {
    SDL_Rect changed[MaxChangedAreas];
    int shown = 0;
    for (int i = 0; i < count; ++i) {
      DrawAreaEnlarged(w, r, Areas[i], &changed[shown]);
      if (changed[shown].w > 0 && changed[shown].h > 0) ++shown;
    }
    if (shown > 0) Sdl.UpdateWindowSurfaceRects(Window, changed, shown);
  }
  KeepShown(w, h, count);
}

static void WindowPresent() {
  if (!Renderer && !UseSurface) return;
  std::string title = DrawingTitle();
  if (title != ShownTitle) ShowTitle(title);
  int w = 0, h = 0;
  bool fits = false;
  if (FrameBits && FrameWidth > 0 && FrameHeight > 0 && FrameStride >= (FrameWidth + 7) / 8) {
    // The graphics frame is read where it stands: a present copies nothing but what changed.
    w = FrameWidth;
    h = FrameHeight;
    NowBits = FrameBits;
    NowStride = static_cast<size_t>(FrameStride);
    fits = true;
  } else {
    RenderScreenBits(&ScreenBits, &w, &h);
    NowBits = reinterpret_cast<const uint8_t*>(ScreenBits.data());
    NowStride = static_cast<size_t>(w + 7) / 8;
    fits = w > 0 && h > 0 && ScreenBits.size() >= NowStride * h;
  }
  if (UseSurface) {
    if (fits) SurfacePresent(w, h);
    return;
  }
  Sdl.SetRenderDrawColor(Renderer, 0, 0, 0, 255);
  Sdl.RenderClear(Renderer);
  if (fits && EnsureTexture(w, h)) {
    UploadChangedAreas(w, h);
    int outW, outH;
    OutputSize(&outW, &outH);
    bool shrunk = false;
    SDL_Rect r = DisplayRect(w, outW, outH, &shrunk);
    // Thin lines survive shrinking only when blended, enlarging stays crisp.
    Sdl.SetTextureScaleMode(Texture, shrunk ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    Sdl.RenderCopy(Renderer, Texture, nullptr, &r);
  }
  Sdl.RenderPresent(Renderer);
}

static void QueueEvent(InputEventType type, int x, int y, uint16_t word, int batch) {
  PushEvent(type, x, y, word, batch);
  ++PushedInPump;
}

static void QueueNew(InputEventType type, int x, int y, uint16_t word) {
  QueueEvent(type, x, y, word, ++BatchCounter);
}

static int ClampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Window position -> drawable pixel -> graphics screen pixel, clamped onto the screen.
static void QueuePointer(int wx, int wy) {
  if (FrameWidth <= 0 || FrameHeight <= 0) return;
  int winW = 0, winH = 0, outW = 0, outH = 0;
  Sdl.GetWindowSize(Window, &winW, &winH);
  OutputSize(&outW, &outH);
  if (winW <= 0 || winH <= 0 || outW <= 0 || outH <= 0) return;
  long long dx = (2LL * wx + 1) * outW / (2LL * winW);
  long long dy = (2LL * wy + 1) * outH / (2LL * winH);
  bool shrunk = false;
  SDL_Rect r = DisplayRect(FrameWidth, outW, outH, &shrunk);
  long long sx = (dx - r.x) * FrameWidth, sy = (dy - r.y) * FrameHeight;
  int px = sx < 0 ? 0 : static_cast<int>(sx / r.w);
  int py = sy < 0 ? 0 : static_cast<int>(sy / r.h);
  QueueNew(EventMousePixel, ClampInt(px, 0, FrameWidth - 1), ClampInt(py, 0, FrameHeight - 1), 0);
}

static uint16_t LookUp(const KeyMapping* table, size_t count, SDL_Keycode key) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].key == key) return table[i].word;
  return 0;
}

// F11 and Alt+Enter switch full screen; they belong to the window, not to the program.
static bool IsWindowKey(const SDL_Keysym& keysym) {
  if (keysym.sym == SDLK_F11 && !(keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_SHIFT))) return true;
  return (keysym.sym == SDLK_RETURN || keysym.sym == SDLK_KP_ENTER) && (keysym.mod & KMOD_ALT) &&
         !(keysym.mod & KMOD_CTRL);
}

static void ToggleFullScreen() {
  bool full = (Sdl.GetWindowFlags(Window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  Sdl.SetWindowFullscreen(Window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  WindowPresent();
}

// Ctrl without Alt or AltGr: the key is the one it names, and the text the layout types with it is not typed.
static bool IsCtrlChord(uint16_t mod) { return (mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_MODE)); }

static void KeyPressed(const SDL_Keysym& keysym, bool repeat) {
  uint16_t mod = keysym.mod;
  if (IsWindowKey(keysym)) {
    if (!repeat) ToggleFullScreen();
    return;
  }
  if (IsCtrlChord(mod)) {
    int letter = -1;
    if (keysym.sym >= SDLK_a && keysym.sym <= SDLK_z)
      letter = keysym.sym - SDLK_a;
    else if (keysym.scancode >= SDL_SCANCODE_A && keysym.scancode <= SDL_SCANCODE_Z)
      letter = keysym.scancode - SDL_SCANCODE_A;
    if (letter >= 0) {
      QueueNew(EventKey, FlagCtrl | (mod & KMOD_SHIFT ? FlagLeftShift : 0), 0, CtrlLetterKey(letter));
      return;
    }
  }
  uint16_t word = LookUp(SpecialKeys, sizeof SpecialKeys / sizeof SpecialKeys[0], keysym.sym);
  if (!word && !(mod & KMOD_NUM))
    word = LookUp(KeypadKeys, sizeof KeypadKeys / sizeof KeypadKeys[0], keysym.sym);
  if (word) QueueNew(EventKey, 0, 0, word);
}

static void TextTyped(const char* utf8) {
  std::string bytes = Utf8ToCp866(utf8);
  if (bytes.empty()) return;
  int batch = ++BatchCounter;
  for (char c : bytes) QueueEvent(EventKey, 0, 0, static_cast<uint8_t>(c), batch);
}

static void HandleEvent(const SDL_Event& ev) {
  bool windowClose = false;
  switch (ev.type) {
    case SDL_QUIT:
      if (!LastWasWindowClose) QueueNew(EventClose, 0, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
        QueueNew(EventClose, 0, 0, 0);
        windowClose = true;
      } else if (ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
                 ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // The display lost the picture or the surface was replaced: everything goes again.
        ForgetShown();
        Surface = nullptr;
        WindowPresent();
      }
      break;
    case SDL_MOUSEMOTION:
      QueuePointer(ev.motion.x, ev.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int bit = ev.button.button == SDL_BUTTON_LEFT     ? 1
                : ev.button.button == SDL_BUTTON_RIGHT  ? 2
                : ev.button.button == SDL_BUTTON_MIDDLE ? 4
                                                        : 0;
      if (!bit) break;
      if (ev.type == SDL_MOUSEBUTTONDOWN)
        ButtonMask |= bit;
      else
        ButtonMask &= ~bit;
      QueuePointer(ev.button.x, ev.button.y);
      QueueNew(EventButtons, ButtonMask, 0, 0);
      break;
    }
    case SDL_KEYDOWN:
      KeyPressed(ev.key.keysym, ev.key.repeat != 0);
      break;
    case SDL_KEYUP:
      if (!IsWindowKey(ev.key.keysym)) QueueNew(EventKeyRelease, 0, 0, 0);
      break;
    case SDL_TEXTINPUT:
      // Ctrl turns no Cyrillic letter into a control character: SDL sends the letter after the key.
      if (!LastWasCtrlKey) TextTyped(ev.text.text);
      break;
    default:
      break;
  }
  LastWasWindowClose = windowClose;
  if (ev.type != SDL_TEXTINPUT) LastWasCtrlKey = ev.type == SDL_KEYDOWN && IsCtrlChord(ev.key.keysym.mod);
}

static void WindowClose() {
  if (!Sdl.Quit) return;
  if (Sdl.WasInit(SDL_INIT_VIDEO)) Sdl.StopTextInput();
  if (Texture) Sdl.DestroyTexture(Texture);
  if (Renderer) Sdl.DestroyRenderer(Renderer);
  if (Window) Sdl.DestroyWindow(Window);
  Texture = nullptr;
  Renderer = nullptr;
  Window = nullptr;
  UseSurface = false;
  Surface = nullptr;
  SurfaceWidth = SurfaceHeight = 0;
  ForgetShown();
  TextureWidth = TextureHeight = 0;
  Sdl.Quit();
}

// Xlib's handler for a lost display connection; Xlib ends the program when it returns.
typedef int (*DisplayLossHandler)(void* display);
typedef DisplayLossHandler (*SetDisplayLossHandlerCall)(DisplayLossHandler handler);

static int OnDisplayLost(void*) {
  fprintf(stderr, "zerik: the connection to the display was lost\n");
  EndWithRescue(ExitFailure);
}

// Takes over Xlib's handler on the X library SDL loaded; another video driver needs none.
static void CatchDisplayLoss() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!x11) return;
  SetDisplayLossHandlerCall set =
      reinterpret_cast<SetDisplayLossHandlerCall>(dlsym(x11, "XSetIOErrorHandler"));
  if (set) set(OnDisplayLost);
  dlclose(x11);
}

static bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  WindowClose();
  return false;
}

// The largest whole factor, at least 1, at which the picture and a frame of that size around it fit.
static int FittingFactor(const SDL_Rect& area, int pictureWidth, int pictureHeight, int frameWidth,
                         int frameHeight) {
  int fx = (area.w - frameWidth) / pictureWidth, fy = (area.h - frameHeight) / pictureHeight;
  int factor = fx < fy ? fx : fy;
  return factor < 1 ? 1 : factor;
}

// With the window manager's frame known, the window is made as large as fits the usable area with
// its frame, and the frame is centred there; without one SDL's centred place stays.
static void FitFrameInto(const SDL_Rect& desk, int pictureWidth, int pictureHeight) {
  if (AskFrameExtents(Window)) Sdl.PumpEvents();  // SDL takes the borders from the answer
  int top = 0, left = 0, bottom = 0, right = 0;
  if (Sdl.GetWindowBordersSize(Window, &top, &left, &bottom, &right) != 0) return;
  if (top <= 0 && left <= 0 && bottom <= 0 && right <= 0) return;
  int factor = FittingFactor(desk, pictureWidth, pictureHeight, left + right, top + bottom);
  int w = pictureWidth * factor, h = pictureHeight * factor, oldW = 0, oldH = 0;
  Sdl.GetWindowSize(Window, &oldW, &oldH);
  if (w != oldW || h != oldH) Sdl.SetWindowSize(Window, w, h);
  int spareW = desk.w - (w + left + right), spareH = desk.h - (h + top + bottom);
  Sdl.SetWindowPosition(Window, desk.x + (spareW > 0 ? spareW / 2 : 0) + left,
                        desk.y + (spareH > 0 ? spareH / 2 : 0) + top);
}

static bool WindowOpen(std::string* error) {
  if (!LoadSdl(error)) return false;
  // SIGINT belongs to the break watchdog, not to SDL's quit event.
  Sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Sdl.SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  if (Sdl.Init(SDL_INIT_VIDEO) != 0) return Fail(error, Sdl.GetError());
  const char* driver = Sdl.GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0)
    return Fail(error, std::string("no display: SDL chose the video driver \"") +
                           (driver ? driver : "none") +
                           "\", which shows nothing; set DISPLAY or run with --script FILE");
  SDL_Rect desk = {0, 0, 0, 0};
  if (Sdl.GetDisplayUsableBounds(0, &desk) != 0 || desk.w <= 0 || desk.h <= 0) {
    desk.x = desk.y = 0;
    SDL_DisplayMode mode;
    if (Sdl.GetDesktopDisplayMode(0, &mode) == 0) {
      desk.w = mode.w;
      desk.h = mode.h;
    } else {
      desk.w = 640;
      desk.h = 480;
    }
  }
  // The adapter's picture at 4:3, by the largest whole factor the usable area holds.
  int pictureWidth = 640, pictureHeight = 480;
  DetectedScreenSize(&pictureWidth, &pictureHeight);
  pictureHeight = pictureWidth * 3 / 4;
  int factor = FittingFactor(desk, pictureWidth, pictureHeight, 0, 0);
  Window = Sdl.CreateWindow("ZERIK", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            pictureWidth * factor, pictureHeight * factor,
                            SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
  if (!Window) return Fail(error, Sdl.GetError());
  // The window's own surface skips a renderer, which under a plain X server is software OpenGL.
  // Without this SDL opens a test window with OpenGL only to learn the vendor's name.
  Sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  UseSurface = SurfaceFormatFits(Sdl.GetWindowSurface(Window));
  if (!UseSurface) {
    Renderer = Sdl.CreateRenderer(Window, -1, 0);
    if (!Renderer) Renderer = Sdl.CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
    if (!Renderer) return Fail(error, std::string("no renderer: ") + Sdl.GetError());
  }
  // After the renderer: it may have replaced the system's window, and its properties with it.
  // Until then the window stays hidden, so that nobody meets the replaced one.
  FitFrameInto(desk, pictureWidth, pictureHeight);
  ShowTitle(DrawingTitle());
  // The program draws its own cursor marker, as the mouse driver's pointer was never shown.
  Sdl.ShowCursor(SDL_DISABLE);
  Sdl.ShowWindow(Window);
  if (!UseSurface && !EnsureTexture(640, 400)) return Fail(error, std::string("no renderer: ") + Sdl.GetError());
  Sdl.StartTextInput();
  if (strcmp(driver, "x11") == 0) CatchDisplayLoss();
  ButtonMask = 0;
  LastWasWindowClose = false;
  LastWasCtrlKey = false;
  return true;
}

// Shows the frame, then sleeps in SDL until input arrives, waking four times a second for signals.
static bool WindowPump() {
  WindowPresent();
  PushedInPump = 0;
  for (;;) {
    ActOnEndSignal();
    if (BreakSignalled) {
      BreakSignalled = 0;
      QueueNew(EventBreak, 0, 0, 0);
      return true;
    }
    SDL_Event ev;
    if (Sdl.WaitEventTimeout(&ev, 250)) {
      HandleEvent(ev);
      while (Sdl.PollEvent(&ev)) HandleEvent(ev);
    }
    if (PushedInPump > 0) return true;
  }
}

// During a long job: what the display delivered, without waiting, then the screen as it stands.
static void WindowPoll() {
  SDL_Event ev;
  while (Sdl.PollEvent(&ev)) HandleEvent(ev);
  WindowPresent();
}

const Backend WindowBackend = {WindowOpen, WindowPump, WindowPresent, WindowPoll};
