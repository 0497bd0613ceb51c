// Files of large drawings: a million records of the program's own read and drawn, a circuit
// board's plot of 800 000 segments read, fitted and drawn, a million segments saved, and a million
// segments exported to each format. Segments at random over the drawing area (0) or a board's
// short strokes and pads (1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/board_plot.h"
#include "bench/large_drawings.h"
#include "export/export.h"
#include "hpgl/general.h"
#include "hpgl/reader.h"
#include "hpgl/writer.h"
#include "model/history.h"
#include "model/tables.h"
#include "platform/dos.h"

namespace {

const int32_t MillionSegments = 1000000;

// The tables filled with a million segments of the given shape.
void FillMillion(bool strokes) {
  StartLargeOnce();
  FillTablesWith(MillionSegments, 0, strokes, strokes ? 11 : 7);
}

void EmptyTables() {
  SegmentCount = 0;
  StringCount = 0;
  ++TableChanges;
}

// A million segments of each shape as the program saves them, written once a run.
const char* MillionFile(bool strokes) {
  static std::string paths[2];
  std::string& path = paths[strokes];
  if (!path.empty()) return path.c_str();
  path = strokes ? "/tmp/zerik-bench-million-strokes.plt" : "/tmp/zerik-bench-million.plt";
  FillMillion(strokes);
  FILE* out = OpenNativeStream(path.c_str(), "w");
  if (!out || !WriteHpglStream(out) || fclose(out) != 0) {
    fprintf(stderr, "cannot write %s\n", path.c_str());
    exit(1);
  }
  EmptyTables();
  return path.c_str();
}

// The board's plot of 800 000 segments, written once a run.
const char* BoardFile() {
  static const char* path = nullptr;
  if (path) return path;
  path = "/tmp/zerik-bench-board.plt";
  BoardPlot board = MakeBoardPlot(800000);
  FILE* out = fopen(path, "wb");
  fwrite(board.text.data(), 1, board.text.size(), out);
  fclose(out);
  return path;
}

// A file read into the empty drawing as Чтение reads it: one step of the history, each record
// drawn; the screen redrawn empty before each reading, out of the time.
void ReadIntoEmptyDrawing(benchmark::State& state, const char* path, const char* mode, int (*read)(FILE*)) {
  StartLargeOnce();
  for (auto _ : state) {
    state.PauseTiming();
    EmptyTables();
    ClearHistory();
    Redraw(CursorX, CursorY);
    state.ResumeTiming();
    BeginStep(StepRead);
    FILE* f = OpenNativeStream(path, mode);
    read(f);
    fclose(f);
    EndStep();
  }
  state.counters["segments"] = SegmentCount;
  ClearHistory();
  EmptyTables();
}

// A million records of the program's own.
void BM_ReadMillionRecords(benchmark::State& state) {
  ReadIntoEmptyDrawing(state, MillionFile(state.range(0) != 0), "r", ReadHpglStream);
}
BENCHMARK(BM_ReadMillionRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The board's plot as another program's file: collected, fitted and drawn.
void BM_ReadBoardPlot(benchmark::State& state) { ReadIntoEmptyDrawing(state, BoardFile(), "rb", ReadGeneralHpglStream); }
BENCHMARK(BM_ReadBoardPlot)->Unit(benchmark::kMillisecond);

// Saving a million segments as Запись saves them: a new file, text mode, closed complete.
void BM_SaveMillionSegments(benchmark::State& state) {
  FillMillion(state.range(0) != 0);
  const char* path = "/tmp/zerik-bench-save.plt";
  for (auto _ : state) {
    FILE* out = OpenNativeStream(path, "w");
    if (!out || !WriteHpglStream(out) || fclose(out) != 0) {
      state.SkipWithError("the file could not be written");
      break;
    }
  }
  remove(path);
  EmptyTables();
}
BENCHMARK(BM_SaveMillionSegments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A million segments at random exported to SVG, PDF, EPS and PNG, as --export writes them.
void BM_ExportMillionSegments(benchmark::State& state) {
  static const struct { int format; const char* path; } Formats[] = {
      {ExportSvg, "/tmp/zerik-bench-export.svg"}, {ExportPdf, "/tmp/zerik-bench-export.pdf"},
      {ExportEps, "/tmp/zerik-bench-export.eps"}, {ExportPng, "/tmp/zerik-bench-export.png"}};
  const auto& f = Formats[state.range(0)];
  FillMillion(state.range(1) != 0);
  for (auto _ : state) {
    FILE* out = OpenNativeStream(f.path, "wb");
    std::string error;
    if (!out || !ExportDrawingStream(out, f.format, &error) || fclose(out) != 0) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  remove(f.path);
  EmptyTables();
}
BENCHMARK(BM_ExportMillionSegments)
    ->ArgNames({"format", "strokes"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
