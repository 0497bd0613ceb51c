// Many lines on threads in bands of pixel rows: their ends taken a chunk at a time on every
// thread, then each band drawn by one thread, every line clipped to its rows (DrawLineInRows).
#include "platform/linebands.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZERIK_BAND_AVX2 1
#endif

static_assert(sizeof(PixelLine) == 8, "a line's four ends fill one 64-bit lane");

static PixelLine* ManyLines = nullptr;  // the ends of the latest lines drawn in bands
static int32_t ManyLinesRoom = 0;       // lines ManyLines holds

// Lines taken a chunk at a time: a thread's share of taking the ends, and what a band passes over
// at once when the chunk's box misses it.
static const int32_t ChunkLines = 16384;
// Each band passes over every line: bands of fewer rows would do it for too few pixels.
static const int64_t FewestBandRows = 8;
// Lines a band draws between two looks for its cells whose pixels are all set.
static const int32_t LinesBetweenLooks = 256;
// Rows a band watches for cells all set, at most.
static const int64_t WatchedRows = 1024;

// The lines of one chunk that are drawn, and the box around them in screen coordinates.
struct LineChunk {
  int32_t count;
  int64_t left, top, right, bottom;
};

// One DrawLines on threads: what every thread reads, and the counters they share.
struct LinesJob {
  PixelLinesOf ends;
  int32_t count, chunks, bandsWanted;
  PixelLine* lines;   // chunk c from line c * ChunkLines on
  LineChunk* chunk;
  ClipRect clip;
  int64_t dx, dy;     // the viewport's offset
  bool flip;
  std::atomic<int32_t> nextChunk{0}, chunksDone{0}, nextBand{0};
};

// The ends of chunk c, and the box around them.
static void TakeChunk(LinesJob& job, int32_t c) {
  int32_t from = c * ChunkLines, to = std::min(job.count, from + ChunkLines);
  const PixelLine* l = job.lines + from;
  int32_t n = job.ends(from, to, job.lines + from);
  int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
  for (int32_t i = 0; i < n; ++i) {
    left = std::min<int32_t>(left, std::min(l[i].x1, l[i].x2));
    right = std::max<int32_t>(right, std::max(l[i].x1, l[i].x2));
    top = std::min<int32_t>(top, std::min(l[i].y1, l[i].y2));
    bottom = std::max<int32_t>(bottom, std::max(l[i].y1, l[i].y2));
  }
  job.chunk[c] = {n, left + job.dx, top + job.dy, right + job.dx, bottom + job.dy};
}

// Whether the pixels from..to of the row are all set.
static bool RowPixelsSet(const uint8_t* row, int64_t from, int64_t to) {
  int64_t first = from >> 3, last = to >> 3;
  uint8_t head = static_cast<uint8_t>(0xFF >> (from & 7)), tail = static_cast<uint8_t>(0xFF << (7 - (to & 7)));
  if (first == last) return (row[first] & head & tail) == (head & tail);
  if ((row[first] & head) != head || (row[last] & tail) != tail) return false;
  for (int64_t b = first + 1; b < last; ++b)
    if (row[b] != 0xFF) return false;
  return true;
}

// A band watches its rows in cells of 16 pixel columns, at most 64 cells a row.
static const int CellShift = 4;
static const int64_t CellColumns = int64_t{1} << CellShift;

// Cells first..last (below 64) as bits of a mask.
static inline uint64_t CellBits(int64_t first, int64_t last) {
  uint64_t upTo = last >= 63 ? ~uint64_t{0} : (uint64_t{2} << last) - 1;
  return upTo & (~uint64_t{0} << first);
}

// Columns the line's pixels in rows from..to can take, a part of its box: a flat line's pixel
// stands within half a row of the true line, a steep one's within half a column.
static void ColumnsInRows(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t from, int64_t to,
                          int64_t* left, int64_t* right) {
  double slope = static_cast<double>(x2 - x1) / static_cast<double>(y2 - y1);
  double a = static_cast<double>(x1) + (static_cast<double>(from - y1) - 0.5) * slope;
  double b = static_cast<double>(x1) + (static_cast<double>(to - y1) + 0.5) * slope;
  *left = std::max(*left, static_cast<int64_t>(std::floor(std::min(a, b))) - 1);
  *right = std::min(*right, static_cast<int64_t>(std::ceil(std::max(a, b))) + 1);
}

// Marks the cells of the band's rows whose pixels within box are all set; true when every cell
// of every row is.
static bool LookForFullCells(const ClipRect& box, int64_t top, int64_t bottom, uint64_t* full,
                             uint64_t everyCell, uint64_t* fullEverywhere) {
  const int64_t firstCell = box.left >> CellShift, lastCell = box.right >> CellShift;
  uint64_t all = everyCell;
  for (int64_t y = top; y <= bottom; ++y) {
    uint64_t& rowFull = full[y - top];
    const uint8_t* row = FrameBits + y * FrameStride;
    for (int64_t c = firstCell; c <= lastCell; ++c)
      if (!(rowFull >> c & 1) &&
          RowPixelsSet(row, std::max(c * CellColumns, box.left), std::min(c * CellColumns + CellColumns - 1, box.right)))
        rowFull |= uint64_t{1} << c;
    all &= rowFull;
  }
  *fullEverywhere = all;
  return all == everyCell;
}

// What a band looks for in its lines, in the lines' own coordinates (screen ones less dx, dy):
// rows top..bottom, and, when watching, the columns left..right of the box and the cells that
// are full in every row of the band.
struct BandPick {
  int32_t top, bottom, left, right, dx;
  bool watch;
  uint64_t fullEverywhere;
};

// Bit i set for each of the n lines (n <= 64) that reach the band's rows and, when it watches,
// the columns of the box in some cell not yet full in every row.
static uint64_t PickLines(const PixelLine* l, int32_t n, const BandPick& p) {
  uint64_t picked = 0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t y1 = l[i].y1, y2 = l[i].y2;
    bool pick = std::max(y1, y2) >= p.top && std::min(y1, y2) <= p.bottom;
    if (p.watch && pick) {
      int32_t from = std::max<int32_t>(std::min(l[i].x1, l[i].x2), p.left);
      int32_t to = std::min<int32_t>(std::max(l[i].x1, l[i].x2), p.right);
      pick = from <= to && (CellBits((from + p.dx) >> CellShift, (to + p.dx) >> CellShift) & ~p.fullEverywhere) != 0;
    }
    picked |= static_cast<uint64_t>(pick) << i;
  }
  return picked;
}

#ifdef ZERIK_BAND_AVX2
// PickLines of 64 lines in AVX2, four lines a register. A line's x2, y2 and, shifted up beside
// them, its x1, y1 give its lowest and highest column in the line's third 16 bits and row in
// its top 16 bits; its cells are two shifts apart; the top bits are the mask.
__attribute__((target("avx2"))) static uint64_t PickLines64(const PixelLine* l, const BandPick& p) {
  const __m256i below = _mm256_set1_epi16(static_cast<int16_t>(std::max(p.top, INT16_MIN + 1) - 1));
  const __m256i above = _mm256_set1_epi16(static_cast<int16_t>(std::min(p.bottom, INT16_MAX - 1) + 1));
  const __m256i left = _mm256_set1_epi16(static_cast<int16_t>(p.left)), right = _mm256_set1_epi16(static_cast<int16_t>(p.right));
  const __m256i dx = _mm256_set1_epi16(static_cast<int16_t>(p.dx));
  const __m256i one = _mm256_set1_epi64x(1), two = _mm256_set1_epi64x(2), column = _mm256_set1_epi64x(0xFFFF);
  const __m256i full = _mm256_set1_epi64x(static_cast<int64_t>(p.fullEverywhere));
  uint64_t picked = 0;
  for (int i = 0; i < 64; i += 4) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(l + i));
    __m256i up = _mm256_slli_epi64(v, 32);
    __m256i low = _mm256_min_epi16(v, up), high = _mm256_max_epi16(v, up);
    __m256i pick = _mm256_and_si256(_mm256_cmpgt_epi16(high, below), _mm256_cmpgt_epi16(above, low));
    if (p.watch) {
      __m256i from = _mm256_max_epi16(low, left), to = _mm256_min_epi16(high, right);
      __m256i outside = _mm256_slli_epi64(_mm256_cmpgt_epi16(from, to), 16);
      __m256i fromCell = _mm256_and_si256(_mm256_srli_epi64(_mm256_srli_epi16(_mm256_add_epi16(from, dx), CellShift), 32), column);
      __m256i toCell = _mm256_and_si256(_mm256_srli_epi64(_mm256_srli_epi16(_mm256_add_epi16(to, dx), CellShift), 32), column);
      __m256i cells = _mm256_sub_epi64(_mm256_sllv_epi64(two, toCell), _mm256_sllv_epi64(one, fromCell));
      __m256i covered = _mm256_cmpeq_epi64(_mm256_andnot_si256(full, cells), _mm256_setzero_si256());
      pick = _mm256_andnot_si256(_mm256_or_si256(covered, outside), pick);
    }
    picked |= static_cast<uint64_t>(_mm256_movemask_pd(_mm256_castsi256_pd(pick))) << i;
  }
  return picked;
}
#else
static uint64_t PickLines64(const PixelLine* l, const BandPick& p) { return PickLines(l, 64, p); }
#endif

// The band's rows top..bottom, every line clipped to them. In the set mode a cell whose pixels
// within box are all set in a row takes nothing more there: a line that can meet only such
// cells is passed over, and the band ends once every cell of every row is.
static void DrawBand(const LinesJob& job, const ClipRect& box, int64_t top, int64_t bottom) {
  const ClipRect band = {job.clip.left, top, job.clip.right, bottom};
  const bool watch = !job.flip && (box.right >> CellShift) < 64 && bottom - top < WatchedRows;
  const uint64_t everyCell = watch ? CellBits(box.left >> CellShift, box.right >> CellShift) : 0;
  uint64_t full[WatchedRows];  // a row's cells whose pixels are all set
  if (watch) memset(full, 0, static_cast<size_t>(bottom - top + 1) * sizeof full[0]);
  uint64_t fullEverywhere = 0;  // cells full in every row of the band
  int32_t drawnSinceLook = 0;
  BandPick pick = {static_cast<int32_t>(top - job.dy), static_cast<int32_t>(bottom - job.dy),
                   static_cast<int32_t>(box.left - job.dx), static_cast<int32_t>(box.right - job.dx),
                   static_cast<int32_t>(job.dx), watch, 0};
  const bool fast = FourRowWalk;
  for (int32_t c = 0; c < job.chunks; ++c) {
    const LineChunk& chunk = job.chunk[c];
    if (chunk.count == 0 || chunk.bottom < top || chunk.top > bottom) continue;
    const PixelLine* lines = job.lines + static_cast<size_t>(c) * ChunkLines;
    for (int32_t base = 0; base < chunk.count; base += 64) {
      const PixelLine* l = lines + base;
      const int32_t n = std::min(64, chunk.count - base);
      pick.fullEverywhere = fullEverywhere;
      uint64_t picked = fast && n == 64 ? PickLines64(l, pick) : PickLines(l, n, pick);
      for (; picked; picked &= picked - 1) {
        const PixelLine& line = l[__builtin_ctzll(picked)];
        int64_t x1 = line.x1 + job.dx, y1 = line.y1 + job.dy, x2 = line.x2 + job.dx, y2 = line.y2 + job.dy;
        int64_t from = std::max(std::min(x1, x2), box.left), to = std::min(std::max(x1, x2), box.right);
        if (from > to) continue;
        if (watch) {
          int64_t low = std::max(std::min(y1, y2), top), high = std::min(std::max(y1, y2), bottom);
          uint64_t cells = CellBits(from >> CellShift, to >> CellShift);
          if ((fullEverywhere & cells) == cells) continue;
          if (low > std::min(y1, y2) || high < std::max(y1, y2)) {
            ColumnsInRows(x1, y1, x2, y2, low, high, &from, &to);
            if (from > to) continue;
            cells = CellBits(from >> CellShift, to >> CellShift);
            if ((fullEverywhere & cells) == cells) continue;
          }
          int64_t r = low;
          while (r <= high && (full[r - top] & cells) == cells) ++r;
          if (r > high) continue;
        }
        DrawLineInRows(x1, y1, x2, y2, band, job.flip);
        if (!watch || ++drawnSinceLook < LinesBetweenLooks) continue;
        drawnSinceLook = 0;
        if (LookForFullCells(box, top, bottom, full, everyCell, &fullEverywhere)) return;
      }
    }
  }
}

// A thread's part: chunks of ends while any are left, then, once all are taken, bands while any
// are left. Every thread finds the same bands, from the box around all the lines.
static void DrawLinesShare(LinesJob* job) {
  for (int32_t c; (c = job->nextChunk.fetch_add(1)) < job->chunks;) {
    TakeChunk(*job, c);
    job->chunksDone.fetch_add(1, std::memory_order_release);
  }
  while (job->chunksDone.load(std::memory_order_acquire) < job->chunks) std::this_thread::yield();
  ClipRect box = {job->clip.right + 1, job->clip.bottom + 1, job->clip.left - 1, job->clip.top - 1};
  for (int32_t c = 0; c < job->chunks; ++c) {
    const LineChunk& chunk = job->chunk[c];
    if (chunk.count == 0) continue;
    box = {std::min(box.left, chunk.left), std::min(box.top, chunk.top), std::max(box.right, chunk.right),
           std::max(box.bottom, chunk.bottom)};
  }
  box = {std::max(box.left, job->clip.left), std::max(box.top, job->clip.top), std::min(box.right, job->clip.right),
         std::min(box.bottom, job->clip.bottom)};
  if (box.left > box.right || box.top > box.bottom) return;
  int64_t rows = box.bottom - box.top + 1;
  int64_t bands = std::max<int64_t>(1, std::min<int64_t>(job->bandsWanted, rows / FewestBandRows));
  for (int32_t b; (b = job->nextBand.fetch_add(1)) < bands;)
    DrawBand(*job, box, box.top + rows * b / bands, box.top + rows * (b + 1) / bands - 1);
}

// Room in ManyLines for count lines; false when memory is short.
static bool RoomForLines(int32_t count) {
  if (count <= ManyLinesRoom) return true;
  free(ManyLines);
  ManyLines = static_cast<PixelLine*>(malloc(static_cast<size_t>(count) * sizeof(PixelLine)));
  ManyLinesRoom = ManyLines ? count : 0;
  return ManyLines != nullptr;
}

void FreeLineBands() {
  free(ManyLines);
  ManyLines = nullptr;
  ManyLinesRoom = 0;
}

int32_t DrawLinesInBands(int32_t count, PixelLinesOf ends, const ClipRect& clip, int64_t dx, int64_t dy, bool flip,
                         int32_t threads) {
  if (!RoomForLines(count)) return 0;
  int32_t chunks = (count + ChunkLines - 1) / ChunkLines;
  std::vector<LineChunk> chunk(static_cast<size_t>(chunks));
  LinesJob job{ends, count, chunks, threads, ManyLines, chunk.data(), clip, dx, dy, flip};
  std::vector<std::thread> workers;
  for (int32_t i = 1; i < threads; ++i) {
    try {
      workers.emplace_back(DrawLinesShare, &job);
    } catch (const std::system_error&) {
      break;  // fewer threads take the same chunks and bands
    }
  }
  DrawLinesShare(&job);
  for (std::thread& t : workers) t.join();
  return 1 + static_cast<int32_t>(workers.size());
}
