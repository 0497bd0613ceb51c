// Files of any size through the real program: counts past every 16-bit boundary read and written
// back byte for byte, a million records that hp2xx reads too, a circuit board's plot of 800 000
// segments read whole, records of every shape the reading takes, a file over the table's limit,
// and the real limit of 16 Mi segments read in one process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "app/zerik.h"
#include "bench/board_plot.h"
#include "hpgl/reader.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "tests/drawing_file.h"
#include "tests/external_tools.h"
#include "tests/question_box.h"
#include "tests/support.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace {

const std::vector<std::string> Headless = {"DISPLAY=", "WAYLAND_DISPLAY=", "ZERIK_ADAPTER=", "ZERIK_MOUSE="};
const std::string SegmentsFull = CP866("Таблица отрезков заполнена.");
// The last pixel row above the line over the status line on the 640 x 480 screen: messages, and
// a whole redraw's line, change none above it.
const int AboveStatus = 479 - StatusHeight - 1;

// A number of the 16-bit range from a record's index, spread over all of it.
int Spread(int64_t i, int64_t factor) { return static_cast<int>((i * factor) % 65536) - 32768; }

// The i-th segment as the program saves it: ends anywhere in 16 bits, the smaller end first.
std::string NthSegment(int64_t i) {
  int x1 = Spread(i, 7919), y1 = Spread(i, 104729), x2 = Spread(i, 15485863), y2 = Spread(i, 31);
  if (x1 == x2 && y1 == y2) x2 = x1 == 32767 ? x1 - 1 : x1 + 1;
  SavedSegment s = Ordered(x1, y1, x2, y2);
  return HpglSegment(s.x1, s.y1, s.x2, s.y2);
}

std::string NthText(int64_t i) { return HpglText(Spread(i, 40503), Spread(i, 9973), "T" + std::to_string(i)); }

std::string OwnFile(int64_t segments, int64_t texts) {
  std::string file = VgaHeader;
  file.reserve(static_cast<size_t>(segments * 40 + texts * 30) + 64);
  for (int64_t i = 0; i < segments; ++i) file += NthSegment(i);
  for (int64_t i = 0; i < texts; ++i) file += NthText(i);
  return file;
}

// How often `what` stands in s, one after the other.
size_t Occurrences(const std::string& s, const std::string& what) {
  size_t n = 0, at = 0;
  while ((at = s.find(what, at)) != std::string::npos) ++n, at += what.size();
  return n;
}

struct SizeCase {
  const char* name;
  int64_t segments, texts;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class LargeFileSizeTest : public ::testing::TestWithParam<SizeCase> {};

// Read into the empty drawing and saved again: the same bytes, whatever the count, and the exit
// asks nothing (the drawing is the file).
TEST_P(LargeFileSizeTest, ReadAndWrittenBackByteForByte) {
  const SizeCase& c = GetParam();
  std::string file = OwnFile(c.segments, c.texts);
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + SaveAndExit(), Headless);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string saved = ReadFileBytes(r.dir + "/out.plt");
  EXPECT_EQ(saved.size(), file.size());
  EXPECT_TRUE(saved == file) << "the saved file differs from the one read";
  RemoveTree(r.dir);
}

INSTANTIATE_TEST_SUITE_P(Counts, LargeFileSizeTest,
                         ::testing::Values(SizeCase{"Segments32767", 32767, 0}, SizeCase{"Segments32768", 32768, 0},
                                           SizeCase{"Segments65536", 65536, 0},
                                           SizeCase{"SegmentsMillion", 1000000, 0}, SizeCase{"Texts32767", 0, 32767},
                                           SizeCase{"Texts32768", 0, 32768}, SizeCase{"Texts65536", 0, 65536},
                                           SizeCase{"MillionOfBoth", 934464, 65536}),
                         [](const ::testing::TestParamInfo<SizeCase>& p) { return std::string(p.param.name); });

// A million segments that ZERIK wrote: ZERIK reads them back, and hp2xx takes every one of them
// as a vector and draws them.
TEST(LargeFiles, MillionSegmentsWrittenByZerikAreReadByZerikAndByHp2xx) {
  std::string hp2xx = FindOnPath("hp2xx");
  ASSERT_FALSE(hp2xx.empty()) << "hp2xx is part of the test set-up (Debian package hp2xx)";
  std::string file = VgaHeader;
  const int records = 1000000;
  // Inside the drawing area and never end to end, so that hp2xx keeps each as a vector of its own.
  for (int i = 0; i < records; ++i) {
    int x = 360 + (i * 7) % 1600, y = 60 + (i * 13) % 1400;
    file += HpglSegment(x, y, x + 1 + i % 20, y + 1 + i % 30);
  }
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + SaveAndExit(), Headless);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string written = ReadFileBytes(r.dir + "/out.plt");
  ASSERT_TRUE(written == file);
  // Read back by ZERIK: saved again, the same bytes.
  std::string again = MakeTempDir();
  WriteFileBytes(again + "/in.plt", written);
  RunResult back = RunZerik(Start + ReadDrawing() + SaveAndExit(), Headless, again);
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_TRUE(ReadFileBytes(again + "/out.plt") == written);
  RemoveTree(again);
  // hp2xx's own HP-GL of the file: one pen-down vector for each segment.
  std::string log;
  ASSERT_EQ(RunTool({hp2xx, "-q", "-m", "hpgl", "-f", "hp2xx.hpgl", "out.plt"}, r.dir, &log), 0) << log;
  EXPECT_EQ(Occurrences(ReadFileBytes(r.dir + "/hp2xx.hpgl"), "PD"), static_cast<size_t>(records));
  // And its picture, with the segments' ink in it.
  ASSERT_EQ(RunTool({hp2xx, "-q", "-m", "png", "-f", "hp2xx.png", "out.plt"}, r.dir, &log), 0) << log;
  Image png;
  ASSERT_TRUE(ReadPng(r.dir + "/hp2xx.png", &png)) << "hp2xx wrote no readable PNG";
  int ink = 0;
  for (uint8_t g : png.grey) ink += g < 128;
  EXPECT_GT(ink, png.width * png.height / 4);
  RemoveTree(r.dir);
}

// The board's plot of 800 000 segments opens whole: every stroke and chord in the table, the
// other program's message with their count, and on the screen the same pixels as a whole redraw
// of the table shows (undo and redo of the reading).
TEST(LargeFiles, BoardPlotOpensWhole) {
  BoardPlot board = MakeBoardPlot(800000);
  const std::string count = std::to_string(board.segments);
  RunResult r = RunWithDrawing(board.text,
                               Start + ReadDrawing() + ShotAt("read.png") + "key Ctrl-Z\nkey Ctrl-Y\n" +
                                   ShotAt("redrawn.png") + SaveAndExit(),
                               Headless);
  ASSERT_EQ(r.status, 0) << r.err;
  Image read = ShotOf(r, "read.png"), redrawn = ShotOf(r, "redrawn.png");
  EXPECT_TRUE(StatusHas(read, Cp866(" Файл другой программы: отрезков " + count + ", строк 0, масштаб ")));
  EXPECT_EQ(DifferencesIn(read, redrawn, 0, 0, 639, AboveStatus), 0);
  SavedDrawing saved = SavedIn(r);
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.segments.size(), static_cast<size_t>(board.segments));
  // --export says the same count and writes every segment.
  std::string log;
  ASSERT_EQ(RunTool({ZERIK_BINARY, "--export", "in.plt", "board.svg"}, r.dir, &log, Headless), 0) << log;
  EXPECT_EQ(log.find("zerik: in.plt: a drawing of another program: " + count + " segments and 0 texts at scale "), 0u)
      << log;
  EXPECT_EQ(Occurrences(ReadFileBytes(r.dir + "/board.svg"), "<line "), static_cast<size_t>(board.segments));
  RemoveTree(r.dir);
}

// A spectrum as an NMR program plots it: 63 607 vectors in two HP-GL/2 blocks with settings of its
// own between them. Every vector is kept, and the status line says what was passed over.
TEST(LargeFiles, SpectrumOfSixtyThreeThousandVectorsOpensWhole) {
  const int vectors = 63607, first = 40000;
  std::string plot = "\x1B%-12345X\x1B" "E\x1B%0BIN;SP1;PU0,0;PD";
  auto point = [](int i) { return std::to_string(i * 4) + "," + std::to_string(i % 2 ? 7000 : 500 + (i * 37) % 3000); };
  for (int i = 1; i <= first; ++i) plot += point(i) + (i < first ? "," : ";");
  plot += "\x1B%0AX0=0;Y0=0;MaxY=1729;\r\n\x1B%0BPU" + point(first) + ";PD";
  for (int i = first + 1; i <= vectors; ++i) plot += point(i) + (i < vectors ? "," : ";");
  plot += "PU;\x1B%0A";
  RunResult r = RunWithDrawing(plot, Start + ReadDrawing() + ShotAt("read.png") + SaveAndExit(), Headless);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusHas(ShotOf(r, "read.png"),
                        Cp866(" Пропущены неизв. команды: отрезков " + std::to_string(vectors) + ", строк 0, масштаб ")));
  SavedDrawing saved = SavedIn(r);
  EXPECT_TRUE(saved.ok);
  EXPECT_EQ(saved.segments.size(), static_cast<size_t>(vectors));
  RemoveTree(r.dir);
}

// Segment lines in every shape the reading takes, over many chunks of the file: each is stored
// as the usual line would be.
TEST(LargeFiles, SegmentLinesOfEveryShapeReadAsTheUsualOnes) {
  std::string file = VgaHeader, saved = VgaHeader;
  for (int i = 0; i < 200000; ++i) {
    int v[4] = {Spread(i, 7919), Spread(i, 104729), Spread(i, 15485863), Spread(i, 31)};
    // The ends of the range, and numbers of every length.
    if (i % 97 == 0) v[0] = -32768, v[3] = 32767;
    if (v[0] == v[2] && v[1] == v[3]) continue;
    std::string n[4];
    for (int k = 0; k < 4; ++k) {
      int shape = (i + k) % 7;
      std::string digits = std::to_string(v[k] < 0 ? -v[k] : v[k]);
      std::string sign = v[k] < 0 ? "-" : shape == 1 ? "+" : "";
      if (shape == 2) digits = "000" + digits;  // more digits than 16 bits need
      n[k] = (shape == 3 ? " " : shape == 4 ? "\t " : "") + sign + digits;
    }
    std::string line = "LT;PU;PA" + n[0] + "," + n[1] + ";PD;PA" + n[2] + "," + n[3];
    int ending = i % 5;
    line += ending == 0 ? ";" : ending == 1 ? "" : ending == 2 ? ";SP1;" : ending == 3 ? "; " : ";";
    file += line + "\r\n";
    SavedSegment s = Ordered(v[0], v[1], v[2], v[3]);
    saved += HpglSegment(s.x1, s.y1, s.x2, s.y2);
  }
  file += HpglText(400, 300, "end");
  saved += HpglText(400, 300, "end");
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + SaveAndExit(), Headless);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(r.dir + "/out.plt") == saved);
  RemoveTree(r.dir);
}

// Short segments, a fifth of them running into the status strip: those up to the limit on the
// left of the drawing area, those beyond it on the right; and a few texts.
std::string OverLimitFile(int segments, std::string* kept, int limit) {
  std::string file = VgaHeader;
  *kept = VgaHeader;
  for (int i = 0; i < segments; ++i) {
    int x1 = (i < limit ? 360 : 1200) + i % 600, y1 = 100 + (i * 7) % 1300;
    int y2 = i % 5 == 0 ? (i * 3) % 40 : 100 + (i * 11) % 1300;
    SavedSegment s = Ordered(x1, y1, x1 + 1 + (i * 13) % 100, y2);
    std::string line = HpglSegment(s.x1, s.y1, s.x2, s.y2);
    file += line;
    if (i < limit) *kept += line;
  }
  for (int i = 0; i < 10; ++i) {
    std::string text = HpglText(400 + 50 * i, 700, "t" + std::to_string(i));
    file += text;
    *kept += text;
  }
  return file;
}

// A file over a table's limit (lowered for the test, at a size the reading draws beside itself):
// the table holds the records up to the limit, every record is drawn as read, the message stays,
// the drawing counts as changed, and --export says how many did not fit.
TEST(LargeFiles, FileOverTheLimitIsReadUpToIt) {
  const int limit = 40000, segments = 65536;
  std::string kept;
  std::string file = OverLimitFile(segments, &kept, limit);
  std::vector<std::string> lowered = Headless;
  lowered.push_back("ZERIK_MAX_SEGMENTS=" + std::to_string(limit));
  RunResult full = RunWithDrawing(file, Start + ReadDrawing() + ShotAt("read.png") + ExitAsksThenSaveAs("out.plt"),
                                  lowered);
  ASSERT_EQ(full.status, 0) << full.err;
  Image read = ShotOf(full, "read.png");
  EXPECT_TRUE(StatusShows(read, SegmentsFull));
  // The exit asked (Esc went on to the save), and the save holds what fitted.
  EXPECT_TRUE(ReadFileBytes(full.dir + "/out.plt") == kept);
  // Above the status strip, the same pixels as the whole file read into tables that take it.
  RunResult whole = RunWithDrawing(file, Start + ReadDrawing() + ShotAt("read.png") + ExitCommand(), Headless);
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(DifferencesIn(read, ShotOf(whole, "read.png"), 0, 0, 639, AboveStatus), 0);
  std::string log;
  EXPECT_EQ(RunTool({ZERIK_BINARY, "--export", "in.plt", "out.svg"}, full.dir, &log, lowered), 0);
  EXPECT_EQ(log, "zerik: in.plt: " + std::to_string(segments - limit) +
                     " segments and 0 texts did not fit in the tables; exporting what was read\n");
  EXPECT_EQ(Occurrences(ReadFileBytes(full.dir + "/out.svg"), "<line "), static_cast<size_t>(limit));
  RemoveTree(full.dir);
  RemoveTree(whole.dir);
}

// ---- The real limit, in this process ----

// A file of the program's own made up as it is read: the header, then `count` segment lines, the
// same thousand again and again.
struct MadeUpFile {
  int64_t count;      // segment lines in all
  int64_t given;      // of them, those handed out
  std::string lines;  // the thousand lines
  size_t at;          // bytes of the header or of the thousand lines handed out
  bool headed;        // the header was handed out
};

const int MadeUpLines = 1000;

std::string MadeUpLine(int j) {
  return "LT;PU;PA" + std::to_string(360 + j) + "," + std::to_string(60 + (j * 7) % 1400) + ";PD;PA" +
         std::to_string(363 + j) + "," + std::to_string(62 + (j * 7) % 1400) + ";\n";
}

ssize_t MadeUpRead(void* cookie, char* buf, size_t size) {
  MadeUpFile* f = static_cast<MadeUpFile*>(cookie);
  static const std::string header = "IN;SC356,1987,50,1492;SR1.2,3.0;\n";
  size_t given = 0;
  while (given < size) {
    const std::string& from = f->headed ? f->lines : header;
    if (f->headed && f->at == 0 && f->given >= f->count) break;
    // The last round of lines stops at the count.
    size_t end = from.size();
    if (f->headed && f->count - f->given < MadeUpLines) {
      int64_t left = f->count - f->given;
      end = 0;
      for (int64_t k = 0; k < left; ++k) end = from.find('\n', end) + 1;
    }
    size_t n = std::min(size - given, end - f->at);
    memcpy(buf + given, from.data() + f->at, n);
    f->at += n;
    given += n;
    if (f->at == end) {
      if (f->headed) f->given += f->count - f->given < MadeUpLines ? f->count - f->given : MadeUpLines;
      f->headed = true;
      f->at = 0;
    }
  }
  return static_cast<ssize_t>(given);
}

void ReadOverTheRealLimit() {
  StartHeadless("");
  Redraw(CursorX, CursorY);
  const int64_t extra = 100000;
  MadeUpFile made = {MaxSegments + extra, 0, "", 0, false};
  for (int j = 0; j < MadeUpLines; ++j) made.lines += MadeUpLine(j);
  cookie_io_functions_t io = {MadeUpRead, nullptr, nullptr, nullptr};
  FILE* file = fopencookie(&made, "r", io);
  ASSERT_NE(file, nullptr);
  int whole = ReadHpglStream(file);
  fclose(file);
  EXPECT_EQ(whole, 1);
  EXPECT_EQ(RecordsTaken, MaxSegments + extra);
  EXPECT_EQ(SegmentCount, MaxSegments);
  EXPECT_EQ(SegmentsRefused, extra);
  // The last record the table took, and the message on the status line.
  const Segment& last = SegmentTable[MaxSegments - 1];
  EXPECT_EQ(HpglSegment(last.x1, last.y1, last.x2, last.y2), Crlf(MadeUpLine((MaxSegments - 1) % MadeUpLines)));
  EXPECT_TRUE(StatusShows(ScreenImage(), SegmentsFull));
}

// 16 Mi segments and more, read in this process: the table stops at its limit, which costs its
// 128 MiB, and the full table's message stands.
TEST(LargeFiles, RealLimitIsReachedAndHeld) { ExpectInFreshProcess(ReadOverTheRealLimit); }

}  // namespace
