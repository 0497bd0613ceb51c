// The full redraw of drawings of any size: 8000 segments and 1000 texts (the old full tables),
// 1 M segments at random and as a circuit board's strokes and pads, 10 M segments and 100 k texts.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/large_drawings.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/graph.h"
#include "ui/screen.h"

namespace {

// Args: segments, texts, 1 for strokes and pads (0: at random).
void BM_RedrawLarge(benchmark::State& state) {
  StartLargeOnce();
  FillTablesWith(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), state.range(2) != 0, 30);
  Redraw(CursorX, CursorY);
  for (auto _ : state) Redraw(CursorX, CursorY);
  state.counters["threads"] = LastLineThreads;
  FillTablesWith(0, 0, false, 30);
}
BENCHMARK(BM_RedrawLarge)
    ->ArgNames({"segments", "texts", "strokes"})
    ->Args({8000, 1000, 0})
    ->Args({8000, 1000, 1})
    ->Args({1000000, 0, 0})
    ->Args({1000000, 0, 1})
    ->Args({10000000, 100000, 0})
    ->Args({10000000, 100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
