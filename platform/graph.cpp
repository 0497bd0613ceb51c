// The graphics library: the classic calls over a one-bit framebuffer in memory; lines are
// drawn by the walkers of linewalk.cpp.
#include "platform/graph.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/dos.h"
#include "platform/font.h"
#include "platform/linebands.h"
#include "platform/linewalk.h"
#include "platform/workers.h"

// Puts text, images and lines into a packed bitmap, eight pixels a byte with the leftmost in the
// high bit. A driver image must be registered before initgraph, which picks an adapter, allocates
// the bitmap and resets the drawing state; closegraph frees it, and while FrameBits is null the
// drawing calls return without effect. Callers pass viewport coordinates, which are moved by the
// View origin in 64 bits so that large values cannot overflow, then clipped before any byte is
// touched. Failures of initgraph are kept in LastResult until graphresult reads them.
uint8_t* FrameBits = nullptr;
int FrameWidth = 0;
int FrameHeight = 0;
int FrameStride = 0;
const DriverImage* ActiveDriver = nullptr;
// Upper bound on threads for DrawLines, at most 64; with 1 the lines are drawn on the calling
// thread.
int32_t LineThreads = std::min<int32_t>(64, Processors());
// How the last DrawLines call ran: 0 when it drew nothing, 1 for the plain loop, otherwise the
// count DrawLinesInBands returned.
int32_t LastLineThreads = 0;

// An adapter detection can report, the linked image that drives it and its graphics mode.
struct AdapterEntry {
  // Supplies the screen size, aspect ratio and driver number; it can differ from image, which is
  // what must have been registered.
  const DriverImage* adapter;
  const DriverImage* image;
  int mode;
};
// Searched from the top, so the first entry with a matching name or driver number wins. The second
// entry has its own adapter data but needs the same registered image as the first.
static const AdapterEntry Adapters[] = {
    {&EgaVgaDriverImage, &EgaVgaDriverImage, 2},
    {&EgaModeImage, &EgaVgaDriverImage, 1},
    {&CgaDriverImage, &CgaDriverImage, 4},
    {&HercDriverImage, &HercDriverImage, 0},
    {&HighResDriverImage, &HighResDriverImage, 0},
};

// A position here is also the slot in DriverRegistered and the number registerfarbgidriver
// returns, so both arrays keep one order.
static const void* const KnownDrivers[] = {&CgaDriverImage, &EgaVgaDriverImage, &HercDriverImage,
                                           &HighResDriverImage};
static const void* const KnownFonts[] = {&TriplexFontImage, &SmallFontImage, &SansSerifFontImage};
static const int KnownDriverCount = sizeof KnownDrivers / sizeof KnownDrivers[0];
static const int KnownFontCount = sizeof KnownFonts / sizeof KnownFonts[0];

static bool DriverRegistered[KnownDriverCount];  // registry slot of each linked driver image
static bool FontRegistered[KnownFontCount];      // registry slot of each linked font image

// Set by initgraph and cleared by graphresult; the registration calls return their errors directly
// and leave it alone.
static int LastResult = grOk;                    // what graphresult reports next
static int WriteMode = COPY_PUT;                 // line and rectangle: set or flip
// setviewport refuses rectangles that leave the screen, and clearviewport relies on that, as it
// does no clipping of its own.
static viewporttype View = {0, 0, 0, 0, 1};      // screen coordinates, always inside the screen
static int TextHoriz = LEFT_TEXT;
static int TextVert = TOP_TEXT;

// Images are recognised by address, not by content, so a copy of a linked driver is rejected.
// Registering twice is harmless and returns the same slot.
int registerfarbgidriver(const void* driver) {
  for (int i = 0; i < KnownDriverCount; ++i)
    if (KnownDrivers[i] == driver) {
      DriverRegistered[i] = true;
      return i;
    }
  return grInvalidDriver;
}

int registerfarbgifont(const void* font) {
  for (int i = 0; i < KnownFontCount; ++i)
    if (KnownFonts[i] == font) {
      FontRegistered[i] = true;
      return i;
    }
  return grInvalidFont;
}

// An image absent from KnownDrivers counts as not registered.
static bool ImageRegistered(const DriverImage* image) {
  for (int i = 0; i < KnownDriverCount; ++i)
    if (KnownDrivers[i] == image) return DriverRegistered[i];
  return false;
}

// The installed hardware; null for an adapter none of the linked drivers knows.
static const AdapterEntry* DetectAdapter() {
  // The environment is read on each call; unset and empty both mean vga, and the match is
  // case-sensitive.
  const char* name = getenv("ZERIK_ADAPTER");
  if (!name || !*name) name = "vga";
  for (const AdapterEntry& entry : Adapters)
    if (strcmp(entry.adapter->name, name) == 0) return &entry;
  return nullptr;
}

// Usable before initgraph, since it neither needs a registered driver nor changes any state. An
// unknown adapter gives 640 by 480.
void DetectedScreenSize(int* width, int* height) {
  const AdapterEntry* entry = DetectAdapter();
  *width = entry ? entry->adapter->width : 640;
  *height = entry ? entry->adapter->height : 480;
}

static const AdapterEntry* AdapterForDriver(int driver) {
  for (const AdapterEntry& entry : Adapters)
    if (entry.adapter->driver == driver) return &entry;
  return nullptr;
}

// Reports a failure both ways: through graphresult and in the caller's driver variable, which
// therefore no longer holds the requested number.
static void FailInit(int* graphdriver, int result) {
  LastResult = result;
  if (graphdriver) *graphdriver = result;
}

// Every failure path returns before the Frame variables are set, so graphics stays closed and
// *graphmode is left as it was. A null graphdriver means detection.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver) {
  // A second initgraph must release the earlier bitmap first, or the pointer to it would be lost.
  // This happens even when the new request then fails.
  closegraph();
  int requested = graphdriver ? *graphdriver : DETECT;
  const AdapterEntry* entry = requested == DETECT ? DetectAdapter() : AdapterForDriver(requested);
  if (!entry) {
    // Hardware without a linked driver would need a driver file from the path; none is ever there.
    FailInit(graphdriver, requested == DETECT ? grFileNotFound : grInvalidDriver);
    return;
  }
  if (!ImageRegistered(entry->image)) {
    FailInit(graphdriver, grFileNotFound);
    return;
  }
  const DriverImage* adapter = entry->adapter;
  // Rounded up to whole bytes: a width of 640 gives 80 bytes a row, 641 would give 81.
  int stride = (adapter->width + 7) / 8;
  uint32_t size = static_cast<uint32_t>(stride) * static_cast<uint32_t>(adapter->height);
  // FrameTail extra bytes follow the last row; they are zeroed with the frame, and closegraph must
  // count them in again when it frees the block.
  uint8_t* bits = static_cast<uint8_t*>(_graphgetmem(size + FrameTail));
  if (!bits) {
    FailInit(graphdriver, grNoLoadMem);
    return;
  }
  memset(bits, 0, size + FrameTail);
  FrameBits = bits;
  FrameWidth = adapter->width;
  FrameHeight = adapter->height;
  FrameStride = stride;
  ActiveDriver = adapter;
  View = {0, 0, FrameWidth - 1, FrameHeight - 1, 1};
  WriteMode = COPY_PUT;
  TextHoriz = LEFT_TEXT;
  TextVert = TOP_TEXT;
  LastResult = grOk;
  if (graphdriver) *graphdriver = adapter->driver;
  if (graphmode) *graphmode = entry->mode;
}

// Reading clears the result, so a second call in a row returns grOk.
int graphresult() {
  int result = LastResult;
  LastResult = grOk;
  return result;
}

void closegraph() {
  if (!FrameBits) return;
  // Leaving graphics is a mode switch: the text screen comes back empty.
  TextClear();
  // The size is worked out again from stride and height, so these may be zeroed only after this
  // call.
  _graphfreemem(FrameBits, static_cast<uint32_t>(FrameStride) * static_cast<uint32_t>(FrameHeight) + FrameTail);
  FrameBits = nullptr;
  FreeLineBands();
  FrameWidth = 0;
  FrameHeight = 0;
  FrameStride = 0;
  ActiveDriver = nullptr;
  View = {0, 0, 0, 0, 1};
}

// Gives -1 outside graphics mode, as FrameWidth is then 0.
int getmaxx() { return FrameWidth - 1; }
int getmaxy() { return FrameHeight - 1; }

// Without an active driver both values are 10000, a ratio of one to one.
void getaspectratio(int* xasp, int* yasp) {
  if (xasp) *xasp = ActiveDriver ? ActiveDriver->xasp : 10000;
  if (yasp) *yasp = ActiveDriver ? ActiveDriver->yasp : 10000;
}

void setwritemode(int mode) {
  if (mode == COPY_PUT || mode == XOR_PUT) WriteMode = mode;
}

// Takes screen coordinates and does no bounds check, so callers clip first. For x = 10 it tests
// mask 20h in byte 1 of the row.
static bool PixelAt(int64_t x, int64_t y) {
  return (FrameBits[y * FrameStride + (x >> 3)] & (0x80 >> (x & 7))) != 0;
}

static void StorePixel(int64_t x, int64_t y, bool on) {
  uint8_t* byte = &FrameBits[y * FrameStride + (x >> 3)];
  uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (on) *byte |= mask;
  else *byte &= static_cast<uint8_t>(~mask);
}

static ClipRect ScreenRect() { return {0, 0, FrameWidth - 1, FrameHeight - 1}; }

// With clipping off the viewport still moves the origin, but drawing may reach the whole screen.
static ClipRect DrawingRect() {
  if (View.clip) return {View.left, View.top, View.right, View.bottom};
  return ScreenRect();
}

void line(int x1, int y1, int x2, int y2) {
  if (!FrameBits) return;
  DrawLine(int64_t{x1} + View.left, int64_t{y1} + View.top, int64_t{x2} + View.left,
           int64_t{y2} + View.top, DrawingRect(), WriteMode == XOR_PUT);
}

// The sides are split so that no pixel is drawn twice; in flip mode a corner shared by two sides
// would otherwise cancel itself. For rows 10 to 20 the vertical sides run from 11 to 19. One row
// gives a single line, two rows give no vertical sides, and a single column gives one.
void rectangle(int left, int top, int right, int bottom) {
  if (!FrameBits) return;
  int64_t l = int64_t{std::min(left, right)} + View.left, r = int64_t{std::max(left, right)} + View.left;
  int64_t t = int64_t{std::min(top, bottom)} + View.top, b = int64_t{std::max(top, bottom)} + View.top;
  ClipRect clip = DrawingRect();
  bool flip = WriteMode == XOR_PUT;
  DrawLine(l, t, r, t, clip, flip);
  if (b > t) DrawLine(l, b, r, b, clip, flip);
  if (b - t >= 2) {
    DrawLine(l, t + 1, l, b - 1, clip, flip);
    if (r > l) DrawLine(r, t + 1, r, b - 1, clip, flip);
  }
}

void settextjustify(int horiz, int vert) {
  // If either value is out of range neither is changed.
  if (horiz < LEFT_TEXT || horiz > RIGHT_TEXT || vert < BOTTOM_TEXT || vert > TOP_TEXT) return;
  TextHoriz = horiz;
  TextVert = vert;
}

// Row r of eight glyphs, glyph k in bit 8 * (7 - k) up: the first glyph leftmost.
struct GlyphRows {
  uint64_t row[8];
};

// The eight glyphs from text on, turned from eight rows a glyph into eight glyphs a row.
static GlyphRows TransposeGlyphs(const uint8_t* table, const char* text) {
  uint64_t g[8];
  for (int k = 0; k < 8; ++k) {
    const uint8_t* glyph = table ? table + 8 * static_cast<uint8_t>(text[k]) : Glyph8(static_cast<uint8_t>(text[k]));
    memcpy(&g[k], glyph, 8);
  }
  GlyphRows rows;
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // An 8 x 8 byte transpose in three rounds of interleaving.
  __m128i t0 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(g[0])), _mm_cvtsi64_si128(static_cast<long long>(g[1])));
  __m128i t1 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(g[2])), _mm_cvtsi64_si128(static_cast<long long>(g[3])));
  __m128i t2 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(g[4])), _mm_cvtsi64_si128(static_cast<long long>(g[5])));
  __m128i t3 = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(g[6])), _mm_cvtsi64_si128(static_cast<long long>(g[7])));
  // After this round u0 and u2 hold rows 0 to 3 and u1 and u3 rows 4 to 7; u0 and u1 come from the
  // first four glyphs, u2 and u3 from the last four. Joining them by 32-bit units gives two
  // complete rows in each v.
  __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
  __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
  __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                  _mm_unpackhi_epi32(u1, u3)};
  uint64_t memoryOrder[8];
  for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(&memoryOrder[2 * i]), v[i]);
  // The first glyph lies in the lowest byte here, while GlyphRows wants it in the highest.
  for (int r = 0; r < 8; ++r) rows.row[r] = __builtin_bswap64(memoryOrder[r]);
#else
  for (int r = 0; r < 8; ++r) {
    uint64_t cells = 0;
    for (int k = 0; k < 8; ++k) cells = cells << 8 | reinterpret_cast<const uint8_t*>(&g[k])[r];
    rows.row[r] = cells;
  }
#endif
  return rows;
}

// Eight pixels a byte from bit 63 down, as the bytes lie in memory.
static inline uint64_t MemoryOrder(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// n character cells side by side from (left, top), all of them inside the framebuffer: eight
// cells at a time, their glyph rows turned into eight words of a text row each, shifted into
// place once and ORed in as eight bytes; the bits shifted out go into the next word.
static void DrawWholeCells(const char* text, int64_t n, int64_t left, int64_t top) {
  int shift = static_cast<int>(left & 7);
  uint8_t* start = FrameBits + top * FrameStride + (left >> 3);
  const uint8_t* table = Glyph8Table();
  uint8_t carry[8] = {0};  // right part of each row's previous glyph, for its next byte
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    GlyphRows rows = TransposeGlyphs(table, text + i);
    uint8_t* out = start + i;
    for (int r = 0; r < 8; ++r, out += FrameStride) {
      uint64_t cells = rows.row[r];
      // The carry fills the top shift bits that the right shift left empty. The swap is needed
      // because memcpy stores a little-endian word from its low byte, while the leftmost pixels
      // belong in the first byte.
      uint64_t placed = MemoryOrder(cells >> shift | uint64_t{carry[r]} << 56);
      // Keeps the low shift bits of the last glyph, moved to the top of a byte. With shift 0 the
      // kept byte is 0.
      carry[r] = static_cast<uint8_t>(cells << (8 - shift));
      uint64_t word;
      memcpy(&word, out, 8);
      word |= placed;
      memcpy(out, &word, 8);
    }
  }
  // Finishes the cells left over from the groups of eight, taking up each row's carry. With n = 11
  // the loop above draws eight cells and this one three; with n below 8 it draws them all.
  for (int r = 0; r < 8; ++r) {
    uint8_t* out = start + static_cast<ptrdiff_t>(r) * FrameStride;
    unsigned rowCarry = carry[r];
    for (int64_t c = i; c < n; ++c) {
      const uint8_t* glyph = table ? table + 8 * static_cast<uint8_t>(text[c]) : Glyph8(static_cast<uint8_t>(text[c]));
      // With shift 3 a glyph row of FFh becomes 1FE0h: 1Fh goes into this byte and E0h into the
      // next.
      unsigned bits = (unsigned{glyph[r]} << 8) >> shift;
      out[c] = static_cast<uint8_t>(out[c] | (bits >> 8) | rowCarry);
      rowCarry = bits & 0xFF;
    }
    // The byte after the last cell is touched only when pixels spill into it. For aligned text it
    // lies outside the cells and may even be past the row.
    if (rowCarry) out[n] = static_cast<uint8_t>(out[n] | rowCarry);
  }
}

// Finds the top left corner from the justification, then hands runs of fully visible cells to
// DrawWholeCells and draws cells cut by the clip edge pixel by pixel.
void outtextxy(int x, int y, const char* text) {
  if (!FrameBits || !text) return;
  int64_t count = static_cast<int64_t>(strlen(text));
  int64_t width = 8 * count;
  int64_t left = int64_t{x} + View.left, top = int64_t{y} + View.top;
  if (TextHoriz == CENTER_TEXT) left -= width / 2;
  else if (TextHoriz == RIGHT_TEXT) left -= width - 1;
  if (TextVert == BOTTOM_TEXT) top -= 7;
  else if (TextVert == CENTER_TEXT) top -= 4;
  ClipRect clip = DrawingRect();
  if (top > clip.bottom || top + 7 < clip.top) return;
  bool rowsInside = top >= clip.top && top + 7 <= clip.bottom;
  // Jumps over characters far left of the clip, starting one early to be careful with rounding.
  // With left = -100 and a clip from 0 it starts at character 11, which the loop skips, and
  // character 12 at -4 is the first to show.
  int64_t firstChar = std::max<int64_t>(0, (clip.left - left) / 8 - 1);
  for (int64_t c = firstChar; c < count; ++c) {
    int64_t cellLeft = left + 8 * c;
    if (cellLeft > clip.right) break;
    if (cellLeft + 7 < clip.left) continue;
    if (rowsInside && cellLeft >= clip.left) {
      // Cells that fit before the right edge: with clip.right = 639 and cellLeft = 620, 20 pixels
      // remain, so two are whole and the third goes the slow way.
      int64_t whole = std::min(count - c, (clip.right + 1 - cellLeft) / 8);
      if (whole > 0) {
        DrawWholeCells(text + c, whole, cellLeft, top);
        // The loop's own increment accounts for the last cell of the run.
        c += whole - 1;
        continue;
      }
    }
    const uint8_t* glyph = Glyph8(static_cast<uint8_t>(text[c]));
    for (int row = 0; row < 8; ++row) {
      int64_t py = top + row;
      if (py < clip.top || py > clip.bottom) continue;
      for (int col = 0; col < 8; ++col) {
        int64_t px = cellLeft + col;
        if ((glyph[row] & (0x80 >> col)) && px >= clip.left && px <= clip.right) StorePixel(px, py, true);
      }
    }
  }
}

int textwidth(const char* text) {
  if (!text) return 0;
  size_t count = strlen(text);
  // Saturates at INT_MAX instead of overflowing for very long strings.
  return count > static_cast<size_t>(INT_MAX / 8) ? INT_MAX : static_cast<int>(8 * count);
}

int textheight(const char* text) { return 8; }

// Width and height of an image rectangle; false when the header cannot describe it.
static bool ImageExtent(int left, int top, int right, int bottom, int64_t* width, int64_t* height) {
  *width = int64_t{std::max(left, right)} - std::min(left, right) + 1;
  *height = int64_t{std::max(top, bottom)} - std::min(top, bottom) + 1;
  // The header stores each size less one in 16 bits, so 65536 is the largest it can hold.
  return *width <= 65536 && *height <= 65536;
}

// Four header bytes plus rows padded to whole bytes: a 640 by 480 area takes 4 + 480 * 80 = 38404.
// Returns 0 for an area too large for the header.
unsigned imagesize(int left, int top, int right, int bottom) {
  int64_t width, height;
  if (!ImageExtent(left, top, right, bottom, &width, &height)) return 0;
  return static_cast<unsigned>(4 + height * ((width + 7) / 8));
}

// The buffer must hold imagesize bytes for the same corners, which may come in either order. The
// viewport moves the origin but does not clip.
void getimage(int left, int top, int right, int bottom, void* buffer) {
  int64_t width, height;
  if (!FrameBits || !buffer || !ImageExtent(left, top, right, bottom, &width, &height)) return;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  out[0] = static_cast<uint8_t>((width - 1) & 0xFF);
  out[1] = static_cast<uint8_t>((width - 1) >> 8);
  out[2] = static_cast<uint8_t>((height - 1) & 0xFF);
  out[3] = static_cast<uint8_t>((height - 1) >> 8);
  int64_t stride = (width + 7) / 8;
  // Pixels off the screen are never read, so they stay 0 in the image, as do the padding bits.
  memset(out + 4, 0, static_cast<size_t>(stride * height));
  int64_t x0 = int64_t{std::min(left, right)} + View.left, y0 = int64_t{std::min(top, bottom)} + View.top;
  // Column range that lies on the screen: x0 = -5 with width 20 starts at column 5. An image
  // wholly outside gives an empty range and the loop does not run.
  int64_t colFirst = std::max<int64_t>(0, -x0), colLast = std::min(width - 1, FrameWidth - 1 - x0);
  int64_t rowFirst = std::max<int64_t>(0, -y0), rowLast = std::min(height - 1, FrameHeight - 1 - y0);
  for (int64_t row = rowFirst; row <= rowLast; ++row) {
    uint8_t* dst = out + 4 + row * stride;
    for (int64_t col = colFirst; col <= colLast; ++col)
      if (PixelAt(x0 + col, y0 + row)) dst[col >> 3] |= static_cast<uint8_t>(0x80 >> (col & 7));
  }
}

// Size comes from the header that getimage wrote. Clipping is to the screen, even when the
// viewport has clipping on; an unknown op draws nothing.
void putimage(int left, int top, const void* buffer, int op) {
  if (!FrameBits || !buffer || op < COPY_PUT || op > NOT_PUT) return;
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  int64_t width = int64_t{in[0] | (in[1] << 8)} + 1, height = int64_t{in[2] | (in[3] << 8)} + 1;
  int64_t stride = (width + 7) / 8;
  int64_t x0 = int64_t{left} + View.left, y0 = int64_t{top} + View.top;
  int64_t colFirst = std::max<int64_t>(0, -x0), colLast = std::min(width - 1, FrameWidth - 1 - x0);
  int64_t rowFirst = std::max<int64_t>(0, -y0), rowLast = std::min(height - 1, FrameHeight - 1 - y0);
  for (int64_t row = rowFirst; row <= rowLast; ++row) {
    const uint8_t* src = in + 4 + row * stride;
    for (int64_t col = colFirst; col <= colLast; ++col) {
      bool bit = (src[col >> 3] & (0x80 >> (col & 7))) != 0;
      int64_t x = x0 + col, y = y0 + row;
      switch (op) {
        case COPY_PUT: StorePixel(x, y, bit); break;
        // For single bits, inequality is exclusive or, so putting the same image twice restores
        // the screen.
        case XOR_PUT: StorePixel(x, y, bit != PixelAt(x, y)); break;
        case OR_PUT: if (bit) StorePixel(x, y, true); break;
        case AND_PUT: if (!bit) StorePixel(x, y, false); break;
        default: StorePixel(x, y, !bit); break;
      }
    }
  }
}

void getviewsettings(viewporttype* vp) {
  if (vp) *vp = View;
}

// A bad rectangle is ignored and the old viewport stays in force. Corners are in screen
// coordinates, not relative to the current viewport.
void setviewport(int left, int top, int right, int bottom, int clip) {
  if (!FrameBits) return;
  if (left < 0 || top < 0 || left > right || top > bottom || right >= FrameWidth || bottom >= FrameHeight)
    return;
  View = {left, top, right, bottom, clip};
}

// Whole rows go in one memset; a narrower viewport clears its partial end bytes by mask.
void clearviewport() {
  if (!FrameBits) return;
  size_t stride = static_cast<size_t>(FrameStride);
  uint8_t* top = FrameBits + static_cast<size_t>(View.top) * stride;
  size_t rows = static_cast<size_t>(View.bottom - View.top + 1);
  if (View.left == 0 && View.right + 1 >= 8 * FrameStride) {
    memset(top, 0, rows * stride);
    return;
  }
  int firstByte = View.left >> 3, lastByte = View.right >> 3;
  uint8_t keepLeft = static_cast<uint8_t>(~(0xFF >> (View.left & 7)));  // pixels left of the viewport
  // With View.right & 7 = 4 this is 07h, keeping the three pixels beyond the edge; at 7 it is 0
  // and the whole byte is cleared.
  uint8_t keepRight = static_cast<uint8_t>(0xFF >> ((View.right & 7) + 1));
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = top + y * stride;
    // Both edges share one byte, so the masks must be combined; applied in turn they would clear
    // the pixels outside the viewport too.
    if (firstByte == lastByte) {
      row[firstByte] &= static_cast<uint8_t>(keepLeft | keepRight);
      continue;
    }
    row[firstByte] &= keepLeft;
    memset(row + firstByte + 1, 0, static_cast<size_t>(lastByte - firstByte - 1));
    row[lastByte] &= keepRight;
  }
}

// Unlike the drawing calls it takes screen coordinates, with no viewport offset; outside the
// screen it returns 0.
int getpixel(int x, int y) {
  if (!FrameBits || x < 0 || y < 0 || x >= FrameWidth || y >= FrameHeight) return 0;
  return PixelAt(x, y) ? 1 : 0;
}

// Draws lines that ends supplies on request by index range, in viewport coordinates. Clip and
// write mode are read once for the whole batch.
void DrawLines(int32_t count, PixelLinesOf ends) {
  LastLineThreads = 0;
  if (!FrameBits || count <= 0) return;
  const ClipRect clip = DrawingRect();
  const bool flip = WriteMode == XOR_PUT;
  if (count >= LinesThreadsFrom && LineThreads > 1) {
    LastLineThreads = DrawLinesInBands(count, ends, clip, View.left, View.top, flip, LineThreads);
    // A result of 0 or less falls through to the plain loop, which then draws the whole batch.
    if (LastLineThreads > 0) return;
  }
  PixelLine part[512];
  for (int32_t from = 0; from < count; from += 512) {
    // Lines are fetched in blocks that fit part: a count of 1000 asks for 0 to 512, then 512 to
    // 1000. The returned n says how many entries to draw.
    int32_t n = ends(from, std::min(count, from + 512), part);
    for (int32_t i = 0; i < n; ++i)
      DrawLine(int64_t{part[i].x1} + View.left, int64_t{part[i].y1} + View.top, int64_t{part[i].x2} + View.left,
               int64_t{part[i].y2} + View.top, clip, flip);
  }
  LastLineThreads = 1;
}
