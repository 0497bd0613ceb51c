// Undo and redo of the steps that move whole drawings, at a million segments and more: Чтение
// (a run of additions) and Стирание (the tables kept whole), the screen drawn again each time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/large_drawings.h"
#include "commands/undo.h"
#include "model/history.h"
#include "model/tables.h"

namespace {

// The tables filled through AddSegment and AddString inside one step, as a reading fills them.
void ReadAsOneStep(int32_t segments, int32_t texts, bool strokes) {
  ClearHistory();
  ClearTables();
  ClearHistory();
  FillTablesWith(segments, texts, strokes, 11);
  std::vector<Segment> copy(SegmentTable, SegmentTable + SegmentCount);
  SegmentCount = 0;
  StringCount = 0;
  BeginStep(StepRead);
  for (const Segment& s : copy) AddSegment(s.x1, s.y1, s.x2, s.y2);
  for (int32_t j = 0; j < texts; ++j) AddString(static_cast<int16_t>(400 + j % 1500), static_cast<int16_t>(60 + j % 1300), "t");
  EndStep();
}

// Target: ≤ 50 ms an undo or a redo of a reading of a million segments, its redraw included.
void BM_UndoRedoRead(benchmark::State& state) {
  StartLargeOnce();
  ReadAsOneStep(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0) / 10), state.range(1) != 0);
  for (auto _ : state) {
    UndoCommand(CursorX, CursorY);
    RedoCommand(CursorX, CursorY);
  }
  state.counters["history MiB"] = static_cast<double>(HistoryBytes()) / (1 << 20);
  state.counters["undo+redo"] = benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  ClearHistory();
  ClearTables();
}
BENCHMARK(BM_UndoRedoRead)->Args({1000000, 0})->Args({1000000, 1})->Args({10000000, 0})->Unit(benchmark::kMillisecond);

// Target: ≤ 50 ms an undo or a redo of Стирание of a million segments, its redraw included.
void BM_UndoRedoErase(benchmark::State& state) {
  StartLargeOnce();
  ReadAsOneStep(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0) / 10), state.range(1) != 0);
  BeginStep(StepErase);
  ClearTables();
  EndStep();
  Redraw(CursorX, CursorY);
  for (auto _ : state) {
    UndoCommand(CursorX, CursorY);
    RedoCommand(CursorX, CursorY);
  }
  state.counters["history MiB"] = static_cast<double>(HistoryBytes()) / (1 << 20);
  ClearHistory();
  ClearTables();
}
BENCHMARK(BM_UndoRedoErase)->Args({1000000, 0})->Args({1000000, 1})->Args({10000000, 0})->Unit(benchmark::kMillisecond);

// A single deletion of the last of a million records, and of the first (every record moves once).
void BM_DeleteOne(benchmark::State& state) {
  StartLargeOnce();
  ClearHistory();
  FillTablesWith(1000000, 0, false, 5);
  int32_t at = state.range(0) ? 0 : SegmentCount - 1;
  for (auto _ : state) {
    Segment s = SegmentTable[at];
    RemoveSegmentAt(at);
    state.PauseTiming();
    // Put back past the tables' functions: only the deletion is measured.
    memmove(SegmentTable + at + 1, SegmentTable + at, sizeof(Segment) * static_cast<size_t>(SegmentCount - at));
    SegmentTable[at] = s;
    ++SegmentCount;
    state.ResumeTiming();
  }
  SegmentCount = 0;
}
BENCHMARK(BM_DeleteOne)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A frame's deletion of half a million records out of a million, in one pass, and its undo.
void BM_DeleteHalfTogether(benchmark::State& state) {
  StartLargeOnce();
  FillTablesWith(1000000, 0, true, 9);
  std::vector<int32_t> places;
  for (int32_t i = 0; i < SegmentCount; i += 2) places.push_back(i);
  for (auto _ : state) {
    ClearHistory();
    BeginStep(StepDelete);
    RemoveSegmentsAt(places.data(), static_cast<int32_t>(places.size()));
    EndStep();
    UndoStep();
  }
  ClearHistory();
  SegmentCount = 0;
}
BENCHMARK(BM_DeleteHalfTogether)->Unit(benchmark::kMillisecond);

}  // namespace
