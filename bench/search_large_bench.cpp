// The searches over drawings of any size: picking (Выбор), the end-point snap at a pointer move,
// the first snap after a segment is added, building the snap grid, and frame selection with a
// small and a large frame; at 8000 segments and 1 M and 10 M, at random and as a circuit board's
// short strokes. Arguments: segments, then 1 for strokes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/large_drawings.h"
#include "commands/group.h"
#include "commands/select.h"
#include "input/cursor.h"
#include "input/snap.h"
#include "model/tables.h"
#include "platform/backend.h"

namespace {

// The drawing the arguments ask for, filled only when the tables hold another one.
void UseDrawing(const benchmark::State& state) {
  static int32_t filledSegments = -1;
  static bool filledStrokes = false;
  static uint32_t filledChanges = 0;
  StartLargeOnce();
  int32_t segments = static_cast<int32_t>(state.range(0));
  bool strokes = state.range(1) != 0;
  if (segments == filledSegments && strokes == filledStrokes && TableChanges == filledChanges) return;
  FillTablesWith(segments, segments >= 1000000 ? 100000 : 1000, strokes, 30);
  filledSegments = segments;
  filledStrokes = strokes;
  filledChanges = TableChanges;
}

// Points at random over the drawing area, the same on every run.
struct Place {
  int16_t x, y;
};
const std::vector<Place>& Places() {
  static std::vector<Place> places;
  if (places.empty()) {
    LargeRandom r{77};
    for (int k = 0; k < 4096; ++k)
      places.push_back(Place{static_cast<int16_t>(AreaMinX + r.Below(1600)), static_cast<int16_t>(CursorMinY + r.Below(1400))});
  }
  return places;
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t segments : {8000, 1000000, 10000000})
    for (int64_t strokes : {0, 1}) b->Args({segments, strokes});
}

// A press of Выбор: the segment under it, else the text.
void BM_PickLarge(benchmark::State& state) {
  UseDrawing(state);
  const std::vector<Place>& places = Places();
  size_t k = 0;
  int64_t found = 0;
  for (auto _ : state) {
    const Place& p = places[k++ & 4095];
    int32_t i = FindSegmentAt(p.x, p.y);
    if (i < 0) i = FindStringAt(p.x, p.y);
    found += i >= 0;
    benchmark::DoNotOptimize(i);
  }
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PickLarge)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// A press beside the drawing that reaches nothing: every record is looked at.
void BM_PickNothingLarge(benchmark::State& state) {
  UseDrawing(state);
  int16_t x = static_cast<int16_t>(AreaMinX + 1640), y = static_cast<int16_t>(CursorMinY + 700);
  for (auto _ : state) {
    int32_t i = FindSegmentAt(x, y);
    if (i < 0) i = FindStringAt(x, y);
    benchmark::DoNotOptimize(i);
  }
}
BENCHMARK(BM_PickNothingLarge)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// Pointer moves with snapping on, the grid built before; with adding, a segment is drawn before
// each move, so each search is the first after a change.
void SnapMoves(benchmark::State& state, bool adding) {
  UseDrawing(state);
  const std::vector<Place>& places = Places();
  int16_t x = places[0].x, y = places[0].y;
  SnapToNearestEnd(&x, &y);
  size_t k = 0;
  int64_t snapped = 0;
  for (auto _ : state) {
    const Place& p = places[k++ & 4095];
    if (adding) AddSegment(p.x, p.y, static_cast<int16_t>(p.x + 30), static_cast<int16_t>(p.y + 20));
    x = static_cast<int16_t>(p.x + 3);
    y = static_cast<int16_t>(p.y + 2);
    snapped += SnapToNearestEnd(&x, &y);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
  state.counters["snapped"] = benchmark::Counter(static_cast<double>(snapped), benchmark::Counter::kAvgIterations);
}

void BM_SnapMoveLarge(benchmark::State& state) { SnapMoves(state, false); }
BENCHMARK(BM_SnapMoveLarge)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// The same through the cursor tracker: event, search, marker off and on.
void BM_TrackCursorSnapLarge(benchmark::State& state) {
  UseDrawing(state);
  const std::vector<Place>& places = Places();
  SnapOn = 1;
  int16_t cx = CursorX, cy = CursorY, px, py, buttons;
  static int step = 0;  // positions go on across runs, so every event is a movement
  for (auto _ : state) {
    const Place& p = places[step & 4095];
    InputEvent e = {EventMouseUnits, p.x, p.y, 0, step};
    ++step;
    PushEvent(e);
    TrackCursor(&cx, &cy, &px, &py, &buttons);
  }
  SnapOn = 0;
}
BENCHMARK(BM_TrackCursorSnapLarge)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

void BM_SnapAfterAddingLarge(benchmark::State& state) { SnapMoves(state, true); }
BENCHMARK(BM_SnapAfterAddingLarge)->Args({8000, 0})->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMicrosecond);

// The grid built afresh: what the first pointer move after a deletion or an undo pays.
void BM_SnapGridRebuildLarge(benchmark::State& state) {
  UseDrawing(state);
  for (auto _ : state) RebuildSnapGrid();
}
BENCHMARK(BM_SnapGridRebuildLarge)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// A frame of 100 x 80 units at random places.
void BM_FrameSmallLarge(benchmark::State& state) {
  UseDrawing(state);
  const std::vector<Place>& places = Places();
  size_t k = 0;
  for (auto _ : state) {
    const Place& p = places[k++ & 4095];
    FrameGroup(p.x, p.y, static_cast<int16_t>(p.x + 100), static_cast<int16_t>(p.y - 80));
  }
}
BENCHMARK(BM_FrameSmallLarge)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

// A frame over the whole drawing area: every record is taken.
void BM_FrameLargeLarge(benchmark::State& state) {
  UseDrawing(state);
  for (auto _ : state) FrameGroup(CursorMaxX, CursorMinY, CursorMinX, CursorMaxY);
}
BENCHMARK(BM_FrameLargeLarge)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
