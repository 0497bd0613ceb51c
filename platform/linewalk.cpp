// The line walkers under line() and rectangle(): Bresenham over the one-bit framebuffer,
// a row's run of pixels set as one 64-bit word, steep lines a pixel a row without branches.
#include "platform/linewalk.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "platform/graph.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZERIK_FOUR_ROWS 1
#endif

// Products of two screen-sized 64-bit distances need more than 64 bits.
__extension__ typedef __int128 WideInt;

// One pixel of a vertical line, set or flipped; (x, y) is on the screen.
static void PlotPixel(int64_t x, int64_t y, bool flip) {
  uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
  if (flip) FrameBits[y * FrameStride + (x >> 3)] ^= mask;
  else FrameBits[y * FrameStride + (x >> 3)] |= mask;
}

// Smallest step i >= 0 at which the minor offset floor((2*minor*i + major) / (2*major)) reaches k.
static int64_t FirstStepReaching(int64_t k, int64_t minor, int64_t major) {
  WideInt numerator = static_cast<WideInt>(major) * (2 * k - 1);
  WideInt denominator = 2 * static_cast<WideInt>(minor);
  return static_cast<int64_t>((numerator + denominator - 1) / denominator);
}

// The inner loop of a line: pointer and bit mask stepped along, no multiplication per pixel.
struct LineWalk {
  uint8_t* byte;
  uint8_t mask;
  int64_t count;        // pixels to set
  int64_t rest;         // Bresenham remainder, 0 <= rest < twoMajor
  int64_t twoMinor, twoMajor;
  ptrdiff_t minorRow;   // x-major: row step when the line moves in y
  ptrdiff_t stride;     // bytes a row
  int sign;             // direction of the minor axis
};

template <bool Xor>
static inline void SetBit(uint8_t* byte, uint8_t mask) {
  if (Xor) *byte ^= mask;
  else *byte |= mask;
}

// n pixels of one row from bit `bit` of *byte on, a whole byte at a time where it can.
template <bool Xor>
static void SetRun(uint8_t* byte, int bit, int64_t n) {
  if (bit + n <= 8) {
    SetBit<Xor>(byte, static_cast<uint8_t>((0xFF >> bit) & ~(0xFF >> (bit + n))));
    return;
  }
  SetBit<Xor>(byte++, static_cast<uint8_t>(0xFF >> bit));
  n -= 8 - bit;
  for (; n >= 8; n -= 8) SetBit<Xor>(byte++, 0xFF);
  if (n) SetBit<Xor>(byte, static_cast<uint8_t>(~(0xFF >> n)));
}

// A flat line, drawn as runs of one row each: after the first row a run has q or q + 1
// pixels, decided by the remainder, so no pixel needs a decision of its own.
template <bool Xor>
static void WalkXMajorByRun(LineWalk w) {
  int bit = 0;
  while ((0x80 >> bit) != w.mask) ++bit;
  int64_t q = w.twoMajor / w.twoMinor, r = w.twoMajor % w.twoMinor;
  int64_t run = (w.twoMajor - w.rest + w.twoMinor - 1) / w.twoMinor;
  for (;;) {
    int64_t n = run < w.count ? run : w.count;
    SetRun<Xor>(w.byte, bit, n);
    w.count -= n;
    if (w.count == 0) return;
    int64_t next = bit + n;
    w.byte += next >> 3;
    bit = static_cast<int>(next & 7);
    w.byte += w.minorRow;
    w.rest += run * w.twoMinor - w.twoMajor;
    run = q + (r > w.rest ? 1 : 0);
  }
}

// Most runs a row that one 64-bit word can hold wherever in its first byte the run begins.
static const int64_t LongestWordRun = 56;

// Quotient and remainder of two positive distances; screen-sized ones divide in 32 bits.
static inline void Divide(int64_t a, int64_t b, int64_t* quotient, int64_t* remainder) {
  if (a <= INT32_MAX && b <= INT32_MAX) {
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    *quotient = ua / ub;
    *remainder = ua % ub;
    return;
  }
  *quotient = a / b;
  *remainder = a % b;
}

// Pixels 63 down to 64 - n set: a run of n at the start of a word, 1 <= n < 64.
static inline uint64_t RunAtStart(int64_t n) { return ~uint64_t{0} << (64 - n); }

// One row's run from bit `bit` of *byte, its pixels given as RunAtStart, as one 64-bit read,
// OR (or XOR) and write; the framebuffer's spare tail keeps the word inside its allocation.
template <bool Xor>
static inline void SetWordRun(uint8_t* byte, int64_t bit, uint64_t run) {
  uint64_t bits = run >> bit;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  bits = __builtin_bswap64(bits);
#endif
  uint64_t word;
  memcpy(&word, byte, 8);
  if (Xor) word ^= bits;
  else word |= bits;
  memcpy(byte, &word, 8);
}

// A line whose rows hold at most LongestWordRun pixels: each row's run is one word (SetWordRun).
// After the first row a run has q or q + 1 pixels, chosen by the remainder: a branch, which
// costs less than selects here, as a line's runs repeat in a pattern the predictor learns.
template <bool Xor>
static void WalkXMajorByWord(LineWalk w) {
  int64_t column = __builtin_clz(static_cast<unsigned>(w.mask)) - 24;  // pixels right of row's first
  uint8_t* row = w.byte;
  int64_t q, r, run, unused;
  Divide(w.twoMajor, w.twoMinor, &q, &r);
  // From the line's start the first run is ceil(major / twoMinor), known from q and r (both even).
  if (2 * w.rest == w.twoMajor) run = (q >> 1) + ((q & 1) | (r != 0));
  else Divide(w.twoMajor - w.rest + w.twoMinor - 1, w.twoMinor, &run, &unused);
  int64_t rest = w.rest + run * w.twoMinor - w.twoMajor;
  const int64_t shortStep = q * w.twoMinor - w.twoMajor, longStep = shortStep + w.twoMinor;
  const uint64_t shortBits = RunAtStart(q), longBits = RunAtStart(q + 1);
  const int64_t end = column + w.count;  // one past the last pixel, counted from row's first
  const ptrdiff_t minorRow = w.minorRow;
  uint64_t bits = RunAtStart(run);
  for (int64_t next = column + run; next < end; next = column + run) {
    SetWordRun<Xor>(row + (column >> 3), column & 7, bits);
    column = next;
    row += minorRow;
    bool isLong = r > rest;
    run = isLong ? q + 1 : q;
    bits = isLong ? longBits : shortBits;
    rest += isLong ? longStep : shortStep;
  }
  SetWordRun<Xor>(row + (column >> 3), column & 7, RunAtStart(end - column));
}

#ifdef ZERIK_FOUR_ROWS
// ceil(a * 2^32 / b) for 0 <= a < b < 2^31.
static inline uint64_t FractionCeil(uint64_t a, uint64_t b) { return ((a << 32) + b - 1) / b; }

// Whether a flat line's row starts may come from a 32.32 fixed-point sum (WalkXMajorFourRows).
static inline bool RowStartsFitFraction(const LineWalk& w) {
  return static_cast<WideInt>(w.twoMinor) * (w.count + 1) < (WideInt{1} << 31);  // no division a line
}

// As WalkXMajorByWord, four rows at a time in AVX2: row j >= 1 starts
// ceil((j * twoMajor - rest) / twoMinor) pixels after the first, taken from a 32.32 fixed-point
// sum that rounds up, which is exact while rows * twoMinor < 2^31 (a true start is at least
// 1 / twoMinor short of the next whole pixel unless it is one, and the sum is at most
// rows * 2^-32 above it). The four rows' bits and byte offsets are computed side by side; the
// words are then read, ORed (XORed) and written one by one.
template <bool Xor>
__attribute__((target("avx2"))) static void WalkXMajorFourRows(LineWalk w) {
  const int64_t first = __builtin_clz(static_cast<unsigned>(w.mask)) - 24;  // pixels right of row's first
  const int64_t end = first + w.count;  // one past the last pixel, counted from row's first
  const uint64_t a = static_cast<uint64_t>(w.twoMajor), d = static_cast<uint64_t>(w.twoMinor);
  const uint64_t x1 = a - static_cast<uint64_t>(w.rest) + d - 1;
  const uint64_t step = ((a / d) << 32) + FractionCeil(a % d, d);
  uint64_t sum = ((static_cast<uint64_t>(first) + x1 / d) << 32) + FractionCeil(x1 % d, d);  // row 1
  const int64_t lastRow = (w.twoMinor * (w.count - 1) + w.rest) / w.twoMajor;
  const ptrdiff_t minorRow = w.minorRow;
  uint8_t* row = w.byte;
  int64_t column = first;
  int64_t j = 0;
  if (lastRow > 4) {
    int64_t next = static_cast<int64_t>(sum >> 32);
    SetWordRun<Xor>(row + (column >> 3), column & 7, RunAtStart(next - column));
    row += minorRow;
    j = 1;
    const __m256i steps = _mm256_set1_epi64x(static_cast<int64_t>(4 * step));
    const __m256i allOnes = _mm256_set1_epi64x(-1), seven = _mm256_set1_epi64x(7);
    const __m256i rowOffsets = _mm256_set_epi64x(3 * minorRow, 2 * minorRow, minorRow, 0);
    const __m256i swapBytes = _mm256_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
                                              8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
    __m256i starts = _mm256_set_epi64x(static_cast<int64_t>(sum + 3 * step), static_cast<int64_t>(sum + 2 * step),
                                       static_cast<int64_t>(sum + step), static_cast<int64_t>(sum));
    __m256i ends = _mm256_add_epi64(starts, _mm256_set1_epi64x(static_cast<int64_t>(step)));
    alignas(32) uint64_t bits[4];
    alignas(32) int64_t offsets[4];
    for (; j + 4 <= lastRow; j += 4) {
      __m256i startColumn = _mm256_srli_epi64(starts, 32), endColumn = _mm256_srli_epi64(ends, 32);
      __m256i bit = _mm256_and_si256(startColumn, seven);
      __m256i wordStart = _mm256_sub_epi64(startColumn, bit);
      __m256i run = _mm256_xor_si256(_mm256_srlv_epi64(allOnes, bit),
                                     _mm256_srlv_epi64(allOnes, _mm256_sub_epi64(endColumn, wordStart)));
      _mm256_store_si256(reinterpret_cast<__m256i*>(bits), _mm256_shuffle_epi8(run, swapBytes));
      _mm256_store_si256(reinterpret_cast<__m256i*>(offsets),
                         _mm256_add_epi64(rowOffsets, _mm256_srli_epi64(startColumn, 3)));
      for (int lane = 0; lane < 4; ++lane) {
        uint64_t word;
        memcpy(&word, row + offsets[lane], 8);
        if (Xor) word ^= bits[lane];
        else word |= bits[lane];
        memcpy(row + offsets[lane], &word, 8);
      }
      row += 4 * minorRow;
      starts = _mm256_add_epi64(starts, steps);
      ends = _mm256_add_epi64(ends, steps);
    }
    sum += static_cast<uint64_t>(j - 1) * step;
    column = static_cast<int64_t>(sum >> 32);
    sum += step;
  }
  for (; j < lastRow; ++j) {
    int64_t next = static_cast<int64_t>(sum >> 32);
    SetWordRun<Xor>(row + (column >> 3), column & 7, RunAtStart(next - column));
    column = next;
    sum += step;
    row += minorRow;
  }
  SetWordRun<Xor>(row + (column >> 3), column & 7, RunAtStart(end - column));
}

#endif

#ifdef ZERIK_FOUR_ROWS
// Set before main(), so the processor's features are read here, not left to the runtime's own start.
static bool HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
bool FourRowWalk = HasAvx2();
#else
bool FourRowWalk = false;
#endif

// Rows of at most LongestWordRun pixels go a word a row (four rows at a time where the
// processor has AVX2 and the line is screen-sized); longer runs byte by byte.
template <bool Xor>
static void WalkXMajor(LineWalk w) {
  if (w.twoMajor >= LongestWordRun * w.twoMinor) {  // q + 1 > LongestWordRun, without dividing
    WalkXMajorByRun<Xor>(w);
    return;
  }
#ifdef ZERIK_FOUR_ROWS
  if (FourRowWalk && RowStartsFitFraction(w)) {
    WalkXMajorFourRows<Xor>(w);
    return;
  }
#endif
  WalkXMajorByWord<Xor>(w);
}

// One pixel a row; the column moves by the Bresenham carry, one comparison a row.
template <bool Xor>
static void WalkYMajor(LineWalk w) {
  uint8_t* row = w.byte;
  int64_t column = __builtin_clz(static_cast<unsigned>(w.mask)) - 24;  // pixels right of *row's first
  int64_t rest = w.rest - w.twoMajor;  // kept below zero: a carry is the step that reaches zero
  const int64_t sign = w.sign, twoMinor = w.twoMinor, carried = w.twoMinor - w.twoMajor;
  const ptrdiff_t stride = w.stride;
  for (int64_t i = w.count; i > 0; --i) {
    SetBit<Xor>(row + (column >> 3), static_cast<uint8_t>(0x80 >> (column & 7)));
    row += stride;
    bool carry = rest + twoMinor >= 0;
    column += carry ? sign : 0;
    rest += carry ? carried : twoMinor;
  }
}

// Bresenham from the end with the smaller major coordinate, so that both directions set the
// same pixels; only the steps inside clip are visited. ByBytes: flat rows a byte at a time.
template <bool ByBytes>
static void DrawClipped(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const ClipRect& clip, bool flip) {
  int64_t dx = x2 - x1, dy = y2 - y1;
  bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  if ((xMajor && dx < 0) || (!xMajor && dy < 0)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    dx = -dx;
    dy = -dy;
  }
  int64_t a0 = xMajor ? x1 : y1, b0 = xMajor ? y1 : x1;
  int64_t major = xMajor ? dx : dy;
  int64_t minor = xMajor ? dy : dx;
  int64_t sign = minor < 0 ? -1 : 1;
  if (minor < 0) minor = -minor;
  int64_t aMin = xMajor ? clip.left : clip.top, aMax = xMajor ? clip.right : clip.bottom;
  int64_t bMin = xMajor ? clip.top : clip.left, bMax = xMajor ? clip.bottom : clip.right;

  int64_t first = std::max<int64_t>(0, aMin - a0), last = std::min(major, aMax - a0);
  if (first > last) return;
  int64_t kLow = sign > 0 ? bMin - b0 : b0 - bMax;
  int64_t kHigh = sign > 0 ? bMax - b0 : b0 - bMin;
  if (kLow > minor || kHigh < 0) return;
  if (minor == 0) {
    if (xMajor) {
      int64_t x = a0 + first;
      uint8_t* byte = FrameBits + b0 * FrameStride + (x >> 3);
      if (flip) SetRun<true>(byte, static_cast<int>(x & 7), last - first + 1);
      else SetRun<false>(byte, static_cast<int>(x & 7), last - first + 1);
      return;
    }
    for (int64_t i = first; i <= last; ++i) PlotPixel(b0, a0 + i, flip);
    return;
  }
  if (kLow > 0) first = std::max(first, FirstStepReaching(kLow, minor, major));
  if (kHigh < minor) last = std::min(last, FirstStepReaching(kHigh + 1, minor, major) - 1);
  if (first > last) return;

  int64_t twoMajor = 2 * major, twoMinor = 2 * minor;
  int64_t k = 0, rest = major;  // a line that starts inside: no division
  int64_t product;
  if (first > 0 && !__builtin_mul_overflow(twoMinor, first, &product) && product <= INT64_MAX - major) {
    k = (product + major) / twoMajor;
    rest = (product + major) % twoMajor;
  } else if (first > 0) {
    WideInt start = static_cast<WideInt>(twoMinor) * first + major;
    k = static_cast<int64_t>(start / twoMajor);
    rest = static_cast<int64_t>(start % twoMajor);
  }
  int64_t x = xMajor ? a0 + first : b0 + sign * k;
  int64_t y = xMajor ? b0 + sign * k : a0 + first;
  LineWalk walk = {FrameBits + y * FrameStride + (x >> 3), static_cast<uint8_t>(0x80 >> (x & 7)),
                   last - first + 1, rest, twoMinor, twoMajor, sign * static_cast<ptrdiff_t>(FrameStride),
                   static_cast<ptrdiff_t>(FrameStride), static_cast<int>(sign)};
  if (flip) {
    if (!xMajor) WalkYMajor<true>(walk);
    else if (ByBytes) WalkXMajorByRun<true>(walk);
    else WalkXMajor<true>(walk);
  } else {
    if (!xMajor) WalkYMajor<false>(walk);
    else if (ByBytes) WalkXMajorByRun<false>(walk);
    else WalkXMajor<false>(walk);
  }
}

void DrawLine(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const ClipRect& clip, bool flip) {
  DrawClipped<false>(x1, y1, x2, y2, clip, flip);
}

// A flat row's word begins at its run's first byte: only one that begins in the row's last seven
// bytes runs on into the next row, so the clip's last row alone goes a byte at a time.
void DrawLineInRows(int64_t x1, int64_t y1, int64_t x2, int64_t y2, const ClipRect& clip, bool flip) {
  int64_t dx = x2 - x1, dy = y2 - y1;
  bool flat = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy) && dy != 0;
  bool reachesLastRow = std::min(y1, y2) <= clip.bottom && std::max(y1, y2) >= clip.bottom;
  bool reachesRowEnd = std::min(std::max(x1, x2), clip.right) >= 8 * (int64_t{FrameStride} - 7);
  if (!flat || !reachesLastRow || !reachesRowEnd) {
    DrawLine(x1, y1, x2, y2, clip, flip);
    return;
  }
  if (clip.bottom > clip.top) DrawLine(x1, y1, x2, y2, {clip.left, clip.top, clip.right, clip.bottom - 1}, flip);
  DrawClipped<true>(x1, y1, x2, y2, {clip.left, clip.bottom, clip.right, clip.bottom}, flip);
}
