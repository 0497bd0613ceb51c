// Costs users feel, one benchmark a target: the empty and the full redraw, 1000 texts alone,
// one rubber-band step (also with a long history), reading full tables (with and without
// drawing), a shot, undo and redo of Стирание with full tables, and the end-point snap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/zerik.h"
#include "bench/large_drawings.h"
#include "commands/group.h"
#include "commands/undo.h"
#include "export/raster.h"
#include "hpgl/general.h"
#include "hpgl/reader.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "input/snap.h"
#include "model/history.h"
#include "model/tables.h"
#include "platform/backend.h"
#include "platform/backends/png.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/platform.h"
#include "ui/screen.h"

namespace {

void StartOnce() { StartLargeOnce(); }

// Segments spanning the drawing area, and texts, in the tables.
void FillTables(int segments, int texts) {
  SegmentCount = 0;
  for (int i = 0; i < segments; ++i) {
    int16_t y = static_cast<int16_t>(50 + (i * 7) % 1440);
    SegmentTable[SegmentCount++] = Segment{356, y, 1987, static_cast<int16_t>(1492 - (y - 50))};
  }
  StringCount = 0;
  ++TableChanges;  // written past the tables' own functions: the snap grid must see the change
  static char text[] = "Текст на чертеже";
  for (int i = 0; i < texts; ++i)
    StringTable[StringCount++] = StringEntry{static_cast<int16_t>(400 + i % 1400),
                                             static_cast<int16_t>(60 + (i * 13) % 1400), text};
}

void BM_Redraw(benchmark::State& state) {
  StartOnce();
  FillTables(static_cast<int>(state.range(0)), state.range(0) == 8000 ? 1000 : 0);
  for (auto _ : state) Redraw(CursorX, CursorY);
  FillTables(0, 0);
}
BENCHMARK(BM_Redraw)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

// Target: an empty redraw within 10 us.
void BM_RedrawEmpty(benchmark::State& state) {
  StartOnce();
  FillTables(0, 0);
  for (auto _ : state) Redraw(CursorX, CursorY);
}
BENCHMARK(BM_RedrawEmpty)->Unit(benchmark::kMicrosecond);

// Target: a redraw of full tables (8000 segments spanning the drawing area, 1000 texts) within 2.5 ms.
void BM_RedrawFullTables(benchmark::State& state) {
  StartOnce();
  FillTables(8000, 1000);
  for (auto _ : state) Redraw(CursorX, CursorY);
  FillTables(0, 0);
}
BENCHMARK(BM_RedrawFullTables)->Unit(benchmark::kMicrosecond);

// Full tables on their side: 8000 steep segments crossing the drawing area (one pixel a row) and 1000 texts.
void BM_RedrawSteepTables(benchmark::State& state) {
  StartOnce();
  FillTables(0, 1000);
  for (int i = 0; i < 8000; ++i) {
    int16_t x = static_cast<int16_t>(400 + (i * 7) % 1400);
    SegmentTable[SegmentCount++] = Segment{x, 50, static_cast<int16_t>(1800 - (x - 400)), 1492};
  }
  for (auto _ : state) Redraw(CursorX, CursorY);
  FillTables(0, 0);
}
BENCHMARK(BM_RedrawSteepTables)->Unit(benchmark::kMicrosecond);

// Target: the 1000 texts of full tables alone within 0.2 ms, as the redraw writes them.
void BM_Texts1000(benchmark::State& state) {
  StartOnce();
  FillTables(0, 1000);
  Redraw(CursorX, CursorY);
  setwritemode(COPY_PUT);
  for (auto _ : state)
    for (int32_t j = 0; j < StringCount; ++j)
      outtextxy(UnitToPixelX(StringTable[j].x), UnitToPixelY(StringTable[j].y), StringTable[j].text);
  setwritemode(XOR_PUT);
  FillTables(0, 0);
}
BENCHMARK(BM_Texts1000)->Unit(benchmark::kMicrosecond);

// One rubber-band step an iteration: the pointer moves, the marker follows, the old band goes,
// the new one is drawn.
void RunRubberBand(benchmark::State& state) {
  Redraw(CursorX, CursorY);
  int16_t x0 = 800, y0 = 700, cx = CursorX, cy = CursorY, px, py, buttons;
  static int step = 0;  // positions go on across runs, so every event is a movement
  for (auto _ : state) {
    int16_t prevX = cx, prevY = cy;
    InputEvent e = {EventMouseUnits, 1000 + (step & 63) * 8, 400 + (step & 31) * 8, 0, step};
    ++step;
    PushEvent(e);
    TrackCursor(&cx, &cy, &px, &py, &buttons);
    DrawSegment(x0, y0, prevX, prevY);
    DrawSegment(x0, y0, cx, cy);
  }
}

void BM_RubberBandStep(benchmark::State& state) {
  StartOnce();
  FillTables(state.range(0) ? 8000 : 0, state.range(0) ? 1000 : 0);
  RunRubberBand(state);
  FillTables(0, 0);
}
BENCHMARK(BM_RubberBandStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Target: the rubber-band step independent of the table size, at a million and ten million segments.
void BM_RubberBandStepLarge(benchmark::State& state) {
  StartOnce();
  FillTablesWith(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(0) / 10), true, 3);
  RunRubberBand(state);
  FillTables(0, 0);
}
BENCHMARK(BM_RubberBandStepLarge)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

// Full tables whose texts are heap copies, as the commands store them (no step is open).
void FillTablesOwned() {
  FillTables(0, 0);
  for (int i = 0; i < 8000; ++i) {
    int16_t y = static_cast<int16_t>(50 + (i * 7) % 1440);
    AddSegment(356, y, 1987, static_cast<int16_t>(1492 - (y - 50)));
  }
  for (int i = 0; i < 1000; ++i)
    AddString(static_cast<int16_t>(400 + i % 1400), static_cast<int16_t>(60 + (i * 13) % 1400), "Текст на чертеже");
}

// The rubber band with 10 000 steps in the history: a step of the band touches none of it.
void BM_RubberBandStepLongHistory(benchmark::State& state) {
  StartOnce();
  ClearHistory();
  FillTables(0, 0);
  for (int s = 0; s < 10000; ++s) {
    BeginStep(StepSegment);
    AddSegment(static_cast<int16_t>(400 + s % 1000), 100, 1800, static_cast<int16_t>(200 + s % 1000));
    EndStep();
    if (SegmentCount == MaxSegments) {
      BeginStep(StepErase);
      ClearTables();
      EndStep();
    }
  }
  state.counters["steps"] = StepsToUndo();
  RunRubberBand(state);
  ClearTables();
  ClearHistory();
}
BENCHMARK(BM_RubberBandStepLongHistory)->Unit(benchmark::kMicrosecond);

// Target: a group of 8000 framed segments follows the pointer: the screen behind it put back
// and the group drawn over it, a step of the pointer.
void BM_GroupMoveStep(benchmark::State& state) {
  StartOnce();
  FillTables(8000, 0);
  Redraw(CursorX, CursorY);
  FrameGroup(0, 0, 2000, 1500);
  if (!LiftGroup(CursorX, CursorY)) {
    state.SkipWithError("no memory for the screen behind the group");
    return;
  }
  int16_t d = 0;
  for (auto _ : state) {
    d = static_cast<int16_t>((d + 8) & 255);
    ShowGroupMovedBy(d, d, CursorX, CursorY);
  }
  Redraw(CursorX, CursorY);
  FillTables(0, 0);
}
BENCHMARK(BM_GroupMoveStep)->Unit(benchmark::kMillisecond);

// Target: undo of Стирание with full tables, screen included, then its redo: one of each an iteration.
void BM_UndoRedoEraseFullTables(benchmark::State& state) {
  StartOnce();
  ClearHistory();
  FillTablesOwned();
  BeginStep(StepErase);
  ClearTables();
  EndStep();
  Redraw(CursorX, CursorY);
  for (auto _ : state) {
    UndoCommand(CursorX, CursorY);
    RedoCommand(CursorX, CursorY);
  }
  UndoCommand(CursorX, CursorY);
  state.counters["segments"] = SegmentCount;
  ClearHistory();
  ClearTables();
}
BENCHMARK(BM_UndoRedoEraseFullTables)->Unit(benchmark::kMillisecond);

const char* FullTablesFile() {
  static const char* path = nullptr;
  if (path) return path;
  path = "/tmp/zerik-bench-full.plt";
  FILE* out = fopen(path, "wb");
  fputs("IN;SC356,1987,50,1492;SR1.2,3.0;\r\n", out);
  for (int i = 0; i < 8000; ++i) fprintf(out, "LT;PU;PA%d,%d;PD;PA%d,%d;\r\n", 356 + i % 1000, 50 + i % 1400, 1987, 1492 - i % 1400);
  for (int i = 0; i < 1000; ++i) fprintf(out, "PU;PA%d,%d;LBlabel %d\x03;\r\n", 400 + i, 60 + i, i);
  fclose(out);
  return path;
}

void ReadFullTablesOnce() {
  SegmentCount = 0;
  StringCount = 0;
  FILE* f = DosOpen(FullTablesFile(), "r");
  ReadHpglStream(f);
  fclose(f);
  benchmark::DoNotOptimize(SegmentCount);
}

// Reading a file of full tables into the tables, drawing each record as the reader does.
void BM_ReadFullTables(benchmark::State& state) {
  StartOnce();
  for (auto _ : state) ReadFullTablesOnce();
  state.counters["segments"] = SegmentCount;
  state.counters["texts"] = StringCount;
  FillTables(0, 0);
}
BENCHMARK(BM_ReadFullTables)->Unit(benchmark::kMillisecond);

// Another program's plot on one line: 6000 vectors in about 71 KB, one PD each.
const char* OtherProgramsFile() {
  static const char* path = nullptr;
  if (path) return path;
  path = "/tmp/zerik-bench-other.plt";
  FILE* out = fopen(path, "wb");
  fputs("IN;SP1;PU1000,1000;", out);
  for (int i = 1; i <= 6000; ++i) fprintf(out, "PD%d,%d;", 1000 + i * 7 % 8000, 1000 + i * 13 % 6000);
  fclose(out);
  return path;
}

// Target (10 ms): reading that plot, fitting it into the drawing area and drawing it.
void BM_ReadOtherProgramsPlot(benchmark::State& state) {
  StartOnce();
  for (auto _ : state) {
    SegmentCount = 0;
    StringCount = 0;
    FILE* f = OpenNativeStream(OtherProgramsFile(), "rb");
    ReadGeneralHpglStream(f);
    fclose(f);
    benchmark::DoNotOptimize(SegmentCount);
  }
  state.counters["segments"] = SegmentCount;
  FillTables(0, 0);
}
BENCHMARK(BM_ReadOtherProgramsPlot)->Unit(benchmark::kMillisecond);

// Target: parsing a file of full tables alone; graphics off, so the drawing calls return at once.
void BM_ParseFullTables(benchmark::State& state) {
  StartOnce();
  uint8_t* bits = FrameBits;
  FrameBits = nullptr;
  for (auto _ : state) ReadFullTablesOnce();
  FrameBits = bits;
  state.counters["segments"] = SegmentCount;
  state.counters["texts"] = StringCount;
  FillTables(0, 0);
}
BENCHMARK(BM_ParseFullTables)->Unit(benchmark::kMillisecond);

// Target: a shot of the 640 x 480 screen showing full tables, rendered and written as a PNG file.
void BM_Shot(benchmark::State& state) {
  StartOnce();
  FillTables(8000, 1000);
  Redraw(CursorX, CursorY);
  std::string pixels, error;
  int w, h;
  for (auto _ : state) {
    RenderScreenBits(&pixels, &w, &h);
    if (!WritePng("/tmp/zerik-bench-shot.png", reinterpret_cast<const uint8_t*>(pixels.data()), w, h, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  FillTables(0, 0);
}
BENCHMARK(BM_Shot)->Unit(benchmark::kMicrosecond);

// Full tables whose 16 000 ends and 1000 anchors lie scattered over the drawing area.
void FillTablesScattered() {
  FillTables(0, 1000);
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int16_t>((seed >> 8) % range);
  };
  for (int i = 0; i < 8000; ++i)
    SegmentTable[SegmentCount++] = Segment{static_cast<int16_t>(360 + next(1620)), static_cast<int16_t>(55 + next(1430)),
                                           static_cast<int16_t>(360 + next(1620)), static_cast<int16_t>(55 + next(1430))};
  ++TableChanges;
}

// Target: the nearest end among full tables within 20 us a pointer move. Arg 0: ends scattered
// over the drawing area; arg 1: the 8000 left ends of BM_RedrawFullTables, all in one pixel
// column, with the cursor walking down that column (the densest cells there can be).
void BM_SnapNearestEnd(benchmark::State& state) {
  StartOnce();
  if (state.range(0)) FillTables(8000, 1000);
  else FillTablesScattered();
  RebuildSnapGrid();
  int step = 0, snapped = 0;
  for (auto _ : state) {
    int16_t x = state.range(0) ? static_cast<int16_t>(356 + (step & 7)) : static_cast<int16_t>(400 + (step * 37) % 1560);
    int16_t y = static_cast<int16_t>(60 + (step * 11) % 1420);
    ++step;
    snapped += SnapToNearestEnd(&x, &y);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
  state.counters["snapped"] = benchmark::Counter(snapped, benchmark::Counter::kAvgIterations);
  FillTables(0, 0);
}
BENCHMARK(BM_SnapNearestEnd)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Building the grid from full tables: what the first pointer move after a change costs.
void BM_SnapGridRebuild(benchmark::State& state) {
  StartOnce();
  FillTablesScattered();
  for (auto _ : state) RebuildSnapGrid();
  FillTables(0, 0);
}
BENCHMARK(BM_SnapGridRebuild)->Unit(benchmark::kMicrosecond);

// A segment being moved among full tables: each pointer move sets its record, then searches;
// its own ends are ignored, so the grid is not rebuilt.
void BM_SnapDuringSegmentMove(benchmark::State& state) {
  StartOnce();
  FillTablesScattered();
  RebuildSnapGrid();
  SnapIgnoredSegment = 0;
  int step = 0;
  for (auto _ : state) {
    int16_t x = static_cast<int16_t>(400 + (step * 37) % 1560), y = static_cast<int16_t>(60 + (step * 11) % 1420);
    ++step;
    SetSegmentAt(0, Segment{x, y, static_cast<int16_t>(x + 100), y});
    benchmark::DoNotOptimize(SnapToNearestEnd(&x, &y));
  }
  SnapIgnoredSegment = -1;
  FillTables(0, 0);
}
BENCHMARK(BM_SnapDuringSegmentMove)->Unit(benchmark::kMicrosecond);

// One pointer move through the cursor tracker with snapping on and full tables scattered.
void BM_TrackCursorSnap(benchmark::State& state) {
  StartOnce();
  FillTablesScattered();
  SnapOn = 1;
  Redraw(CursorX, CursorY);
  int16_t cx = CursorX, cy = CursorY, px, py, buttons;
  static int step = 0;  // positions go on across runs, so every event is a movement
  for (auto _ : state) {
    InputEvent e = {EventMouseUnits, 400 + (step * 37) % 1560, 60 + (step * 11) % 1420, 0, step};
    ++step;
    PushEvent(e);
    TrackCursor(&cx, &cy, &px, &py, &buttons);
  }
  SnapOn = 0;
  FillTables(0, 0);
  Redraw(CursorX, CursorY);
}
BENCHMARK(BM_TrackCursorSnap)->Unit(benchmark::kMicrosecond);

}  // namespace

// The segments of a PNG export of full tables (8000 lines crossing a 1974 x 1751 picture at
// 300 dpi, 0.25 mm wide): state.range(0) threads, 1 the rasterizer alone.
void BM_RasterFullTables(benchmark::State& state) {
  const double perUnit = 300.0 / 254;
  const int32_t width = 1974, height = 1751;
  std::vector<InkLine> lines;
  for (int i = 0; i < 8000; ++i) {
    int y = 50 + (i * 7) % 1440;
    lines.push_back(InkLine{20 * perUnit, (1492 + 20 - y) * perUnit, (1987 - 356 + 20) * perUnit,
                            (1492 + 20 - (1492 - (y - 50))) * perUnit});
  }
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
  InkPicture picture = {pixels.data(), width, height, width};
  for (auto _ : state) {
    std::fill(pixels.begin(), pixels.end(), 0);
    DrawInkLines(picture, lines.data(), static_cast<int32_t>(lines.size()), 1.25 * perUnit,
                 static_cast<int32_t>(state.range(0)), nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_RasterFullTables)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
