// Picking the segment or text under the cursor, the records a frame holds, and the selection
// panel over the menu column. The searches look at every record in table order; a long table is
// cut into chunks searched side by side.
#include "commands/select.h"

#include <atomic>
#include <new>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "commands/edit.h"
#include "commands/group.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/workers.h"
#include "ui/screen.h"
#include "ui/status.h"

void* MenuColumnSave = nullptr;

// Drawing units: how far outside the box of its ends a segment is still reached.
static const int BoxMargin = 4;
// Scales the stand-in length |dy| + |dx| to the allowed perpendicular distance.
static const int32_t LineTolerance = 10;
// Drawing units: the largest |dx| + |dy| from a text's anchor that still reaches it.
static const int TextReach = 50;
// The fewest records a thread of a search takes: a thread costs tens of microseconds to start,
// a million records a few hundred to look at.
static const int64_t RecordsPerThread = 1 << 20;
// Records a pick looks at on the calling thread alone before the rest of the table is searched
// side by side: on a crowded drawing it mostly ends among them.
static const int32_t HeadRecords = 1 << 20;
// Segments looked at together, one bit each.
static const int32_t BlockRecords = 64;

static int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }
static int16_t Saturated(int v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
static int16_t Smaller(int16_t a, int16_t b) { return a < b ? a : b; }
static int16_t Larger(int16_t a, int16_t b) { return a < b ? b : a; }

static bool SegmentReaches(const Segment& s, int16_t cx, int16_t cy) {
  // A dragged end can leave the record with x1 > x2; it must stay pickable.
  int left = s.x1 < s.x2 ? s.x1 : s.x2;
  int right = s.x1 < s.x2 ? s.x2 : s.x1;
  if (left - BoxMargin > cx || right + BoxMargin < cx) return false;
  if (cy < s.y1 - BoxMargin && cy < s.y2 - BoxMargin) return false;
  if (cy > s.y1 + BoxMargin && cy > s.y2 + BoxMargin) return false;
  int16_t dx = static_cast<int16_t>(s.x2 - s.x1);
  int16_t dy = static_cast<int16_t>(s.y2 - s.y1);
  int16_t ox = static_cast<int16_t>(cx - s.x1);
  int16_t oy = static_cast<int16_t>(cy - s.y1);
  // Four 16-bit factors: the difference of the two products always fits in 32 bits.
  int32_t cross = static_cast<int32_t>(ox) * dy - static_cast<int32_t>(oy) * dx;
  return Abs32(cross) < LineTolerance * (Abs32(dy) + Abs32(dx));
}

static bool StringReaches(const StringEntry& e, int16_t cx, int16_t cy) {
  int ex = cx - e.x, ey = cy - e.y;
  return (ex < 0 ? -ex : ex) + (ey < 0 ? -ey : ey) < TextReach;
}

// An inclusive box in units. Either end: a segment passes when on each axis one end lies at or
// below the high side and one at or above the low side (its box meets this one); both ends: when
// every end lies inside.
struct Box {
  int16_t lowX, lowY, highX, highY;
};

template <bool EitherEnd>
static bool InBox(const Segment& s, const Box& b) {
  if (EitherEnd)
    return Smaller(s.x1, s.x2) <= b.highX && Larger(s.x1, s.x2) >= b.lowX && Smaller(s.y1, s.y2) <= b.highY &&
           Larger(s.y1, s.y2) >= b.lowY;
  return b.lowX <= s.x1 && s.x1 <= b.highX && b.lowX <= s.x2 && s.x2 <= b.highX && b.lowY <= s.y1 &&
         s.y1 <= b.highY && b.lowY <= s.y2 && s.y2 <= b.highY;
}

#if defined(__SSE2__)
// InBox of 16 segments at once, bit k for s[k]: a vector holds two records, an end a lane pair.
template <bool EitherEnd>
static uint32_t InBox16(const Segment* s, __m128i low, __m128i high) {
  __m128i inside[8];
  for (int k = 0; k < 8; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 2 * k));
    __m128i least = v, most = v;
    if (EitherEnd) {
      __m128i swapped = _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1));  // each record's ends swapped
      least = _mm_min_epi16(v, swapped);
      most = _mm_max_epi16(v, swapped);
    }
    __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(least, high), _mm_cmpgt_epi16(low, most));
    inside[k] = _mm_cmpeq_epi16(outside, _mm_setzero_si128());
  }
  // Packing with saturation leaves a byte all ones only where every lane under it was.
  __m128i a = _mm_packs_epi16(inside[0], inside[1]), b = _mm_packs_epi16(inside[2], inside[3]);
  __m128i c = _mm_packs_epi16(inside[4], inside[5]), d = _mm_packs_epi16(inside[6], inside[7]);
  __m128i all = _mm_packs_epi16(_mm_packs_epi16(a, b), _mm_packs_epi16(c, d));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))));
}
#endif

// InBox of the n <= BlockRecords segments from s, bit k for s[k].
template <bool EitherEnd>
static uint64_t InBoxBits(const Segment* s, int32_t n, const Box& b) {
  uint64_t bits = 0;
  int32_t k = 0;
#if defined(__SSE2__)
  __m128i low = _mm_setr_epi16(b.lowX, b.lowY, b.lowX, b.lowY, b.lowX, b.lowY, b.lowX, b.lowY);
  __m128i high = _mm_setr_epi16(b.highX, b.highY, b.highX, b.highY, b.highX, b.highY, b.highX, b.highY);
  for (; k + 16 <= n; k += 16) bits |= static_cast<uint64_t>(InBox16<EitherEnd>(s + k, low, high)) << k;
#endif
  for (; k < n; ++k) bits |= static_cast<uint64_t>(InBox<EitherEnd>(s[k], b)) << k;
  return bits;
}

// The first segment of [from, to) the position reaches, or -1; also -1 once giveUp() says so.
template <typename GiveUp>
static int32_t FirstSegmentIn(int32_t from, int32_t to, int16_t cx, int16_t cy, const GiveUp& giveUp) {
  // Saturated sides keep the comparisons exact at the ends of the 16-bit range.
  Box reach = {Saturated(cx - BoxMargin), Saturated(cy - BoxMargin), Saturated(cx + BoxMargin),
               Saturated(cy + BoxMargin)};
  for (int32_t base = from; base < to; base += BlockRecords) {
    if (giveUp()) return -1;
    int32_t n = to - base < BlockRecords ? to - base : BlockRecords;
    for (uint64_t bits = InBoxBits<true>(SegmentTable + base, n, reach); bits; bits &= bits - 1) {
      int32_t i = base + __builtin_ctzll(bits);
      if (SegmentReaches(SegmentTable[i], cx, cy)) return i;
    }
  }
  return -1;
}

template <typename GiveUp>
static int32_t FirstStringIn(int32_t from, int32_t to, int16_t cx, int16_t cy, const GiveUp& giveUp) {
  for (int32_t j = from; j < to; ++j) {
    if (((j - from) & 1023) == 0 && giveUp()) return -1;
    if (StringReaches(StringTable[j], cx, cy)) return j;
  }
  return -1;
}

// The first record of a table of count that firstIn(from, to, giveUp) finds: the head on the
// calling thread, then the rest in chunks side by side, each giving up once one before it found.
template <typename FirstIn>
static int32_t FirstOfTable(int32_t count, const FirstIn& firstIn) {
  auto never = [] { return false; };
  int32_t head = count < HeadRecords ? count : HeadRecords;
  int32_t found = firstIn(0, head, never);
  if (found >= 0 || head == count) return found;
  int64_t rest = count - head;
  int32_t chunks = ChunksFor(rest, RecordsPerThread);
  if (chunks == 1) return firstIn(head, count, never);
  int32_t firsts[MostWorkThreads];
  std::atomic<int32_t> lowestFound(chunks);  // the first chunk known to hold a find
  try {
    RunInParts(chunks, chunks, [&](int32_t k) {
      int32_t from = head + static_cast<int32_t>(ChunkStart(rest, chunks, k));
      int32_t to = head + static_cast<int32_t>(ChunkStart(rest, chunks, k + 1));
      firsts[k] = firstIn(from, to, [&] { return lowestFound.load(std::memory_order_relaxed) < k; });
      if (firsts[k] < 0) return;
      int32_t seen = lowestFound.load();
      while (k < seen && !lowestFound.compare_exchange_weak(seen, k)) {}
    });
  } catch (const std::bad_alloc&) {
    return firstIn(head, count, never);  // no memory to hand the job out: the calling thread looks alone
  }
  for (int32_t k = 0; k < chunks; ++k)
    if (firsts[k] >= 0) return firsts[k];
  return -1;
}

int32_t FindSegmentAt(int16_t cx, int16_t cy) {
  return FirstOfTable(SegmentCount, [cx, cy](int32_t from, int32_t to, const auto& giveUp) {
    return FirstSegmentIn(from, to, cx, cy, giveUp);
  });
}

int32_t FindStringAt(int16_t cx, int16_t cy) {
  return FirstOfTable(StringCount, [cx, cy](int32_t from, int32_t to, const auto& giveUp) {
    return FirstStringIn(from, to, cx, cy, giveUp);
  });
}

// What takeIn(from, to, out) appends for the records of a table of count, in table order: on
// the calling thread, or in chunks side by side joined in order. False when memory ran out.
template <typename TakeIn>
static bool TakeInOrder(int32_t count, std::vector<int32_t>* out, const TakeIn& takeIn) {
  int32_t chunks = ChunksFor(count, RecordsPerThread);
  if (chunks == 1) {
    takeIn(0, count, out);
    return true;
  }
  std::vector<int32_t> parts[MostWorkThreads];
  std::atomic<bool> shortOfMemory(false);
  RunInParts(chunks, chunks, [&](int32_t k) {
    try {
      takeIn(static_cast<int32_t>(ChunkStart(count, chunks, k)), static_cast<int32_t>(ChunkStart(count, chunks, k + 1)),
             k == 0 ? out : &parts[k]);
    } catch (const std::bad_alloc&) {
      shortOfMemory = true;
    }
  });
  if (shortOfMemory) return false;
  for (int32_t k = 1; k < chunks; ++k) out->insert(out->end(), parts[k].begin(), parts[k].end());
  return true;
}

void FindFramed(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::vector<int32_t>* segments,
                std::vector<int32_t>* strings) {
  const Box frame = {Smaller(x1, x2), Smaller(y1, y2), Larger(x1, x2), Larger(y1, y2)};
  segments->clear();
  strings->clear();
  bool taken = false;
  try {
    taken = TakeInOrder(SegmentCount, segments, [&frame](int32_t from, int32_t to, std::vector<int32_t>* out) {
      for (int32_t base = from; base < to; base += BlockRecords) {
        int32_t n = to - base < BlockRecords ? to - base : BlockRecords;
        for (uint64_t bits = InBoxBits<false>(SegmentTable + base, n, frame); bits; bits &= bits - 1)
          out->push_back(base + __builtin_ctzll(bits));
      }
    }) && TakeInOrder(StringCount, strings, [&frame](int32_t from, int32_t to, std::vector<int32_t>* out) {
      for (int32_t j = from; j < to; ++j) {
        const StringEntry& e = StringTable[j];
        if (frame.lowX <= e.x && e.x <= frame.highX && frame.lowY <= e.y && e.y <= frame.highY) out->push_back(j);
      }
    });
  } catch (const std::bad_alloc&) {
  }
  // Without memory for the whole group nothing is framed, rather than a part of it.
  if (!taken) {
    segments->clear();
    strings->clear();
  }
}

void ShowSelectionPanel() {
  const char* const labels[SelectionRowCount] = {CP866("Удаление"), CP866("Перенос"), CP866("Копия  "),
                                                 CP866("Выход  ")};
  getimage(0, 0, MenuColumnRight, StatusTop - 1, MenuColumnSave);
  DrawPanelGrid(SelectionRowCount, 0);
  for (int row = 0; row < SelectionRowCount; ++row)
    outtextxy(SelectionPanelLeft + 5, SelectionPanelTop + 12 + MenuRowHeight * row, labels[row]);
  ShowStatus(CP866(" Укажите нужную операцию."));
}

void SelectObject(int16_t* x, int16_t* y) {
  int16_t cx = *x, cy = *y;
  uint32_t redraws = RedrawCount;
  WaitForClick(CP866(" Совместите курсор с выбираемым объектом и нажмите кнопку."), &cx, &cy);
  ClearStatus();

  bool found = false;
  int32_t i = FindSegmentAt(cx, cy);
  if (i >= 0) {
    Segment s = SegmentTable[i];
    EditSegment(i, &cx, &cy, s.x1, s.y1, s.x2, s.y2);
    found = true;
  } else {
    int32_t j = FindStringAt(cx, cy);
    if (j >= 0) {
      EditString(j, &cx, &cy);
      found = true;
    } else {
      found = SelectGroup(&cx, &cy) != 0;
    }
  }
  if (!found) {
    ShowStatus(CP866(" Объект не найден. Нажмите Esc."));
    while (ConsoleRead() != 27) {}
    ClearStatus();
  }
  *x = cx;
  *y = cy;
  // After a redraw the menu column is drawn afresh: what was saved under the panel is out of date.
  if (found && RedrawCount == redraws) {
    ToggleCursorMarker(cx, cy);
    putimage(0, 0, MenuColumnSave, COPY_PUT);
    ToggleCursorMarker(cx, cy);
  }
}
