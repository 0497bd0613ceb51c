// Files with more records than the tables hold, through the real program: the records beyond
// the tables are left out, and the drawing, which holds only part of its file, counts as
// changed (Выход asks, the window title keeps its "*"); --export says how many did not fit.
// A file that fills the tables exactly is read whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/external_tools.h"
#include "tests/question_box.h"
#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

const std::string SegmentsFull = CP866("Таблица отрезков заполнена.");
const std::string StringsFull = CP866("Таблица строк заполнена.");
const std::string Partial = CP866(" Файл прочитан не полностью.");
const std::string SaveQuestion = CP866("Сохранить чертеж? (Y/N/Esc): ");

// Records of the file, every one different and inside the drawing area, clear of the status line.
std::string NthSegment(int i) {
  int x1 = 360 + i % 800, y1 = 200 + (i * 7) % 1200;
  return HpglSegment(x1, y1, x1 + 1 + (i * 13) % 800, 200 + (i * 3) % 1250);
}

std::string NthText(int i) { return HpglText(360 + (i * 37) % 1500, 200 + (i * 11) % 1200, "t" + std::to_string(i)); }

// The file, and what the tables keep of it as the writer saves it.
struct Overfull {
  std::string file, kept;
};

Overfull MakeFile(int segments, int texts, const std::string& tail = "") {
  Overfull f{VgaHeader, VgaHeader};
  for (int i = 0; i < segments; ++i) {
    f.file += NthSegment(i);
    if (i < FullSegments) f.kept += NthSegment(i);
  }
  for (int i = 0; i < texts; ++i) {
    f.file += NthText(i);
    if (i < FullStrings) f.kept += NthText(i);
  }
  f.file += tail;
  return f;
}

struct OverfullCase {
  const char* name;
  int segments, texts;
  std::string message;  // left on the status line; empty: the reading was whole and fitted
};

void PrintTo(const OverfullCase& c, std::ostream* os) { *os << c.name; }

const OverfullCase Cases[] = {
    {"ExactlyFullTables", 8000, 1000, ""},
    {"OneSegmentTooMany", 8001, 0, SegmentsFull},
    {"ThousandSegmentsTooMany", 9000, 3, SegmentsFull},
    {"OneTextTooMany", 0, 1001, StringsFull},
    {"BothTablesOverflow", 8500, 1200, StringsFull},
};

// Runs `zerik --script session.zs ARGS...` in dir; the exit status, or 128 + signal.
int RunInDir(const std::string& dir, const std::string& script, const std::vector<std::string>& args) {
  WriteFileBytes(dir + "/session.zs", script);
  std::vector<std::string> argv = {ZERIK_BINARY, "--script", "session.zs"};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions how;
  how.dir = dir;
  how.out = dir + "/.stdout";
  how.err = dir + "/.stderr";
  how.env = SmallTables;
  int status = ExitCodeOf(WaitForExit(SpawnProgram(argv, how), 120));
  EXPECT_NE(status, -1) << "the program did not end";
  return status;
}

class OverfullReadingTest : public ::testing::TestWithParam<OverfullCase> {};

// Read at start and by Чтение into the empty drawing: the message, the exit's question only
// when something was left out, and a save that keeps the records that fitted.
TEST_P(OverfullReadingTest, LeftOutRecordsKeepTheDrawingChanged) {
  const OverfullCase& c = GetParam();
  Overfull f = MakeFile(c.segments, c.texts);
  const std::string after = "shot read.png\n" + ExitAsksThenSaveAs("out.plt");
  for (bool atStart : {true, false}) {
    SCOPED_TRACE(atStart ? "named at start" : "read by the menu command");
    std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/in.plt", f.file);
    int status = atStart ? RunInDir(dir, after, {"in.plt"}) : RunInDir(dir, Start + ReadDrawing() + after, {});
    EXPECT_EQ(status, 0) << ReadFileBytes(dir + "/.stderr");
    Image read;
    ASSERT_TRUE(ReadPng(dir + "/read.png", &read));
    if (c.message.empty()) {
      EXPECT_TRUE(StatusEmpty(read));
      // Unchanged: the exit asked nothing and ended the program before the save.
      EXPECT_FALSE(FileExists(dir + "/out.plt"));
    } else {
      EXPECT_TRUE(StatusShows(read, c.message));
      // The question came up (Esc went on to the save), and the save holds what fitted.
      EXPECT_EQ(ReadFileBytes(dir + "/out.plt"), f.kept);
    }
    RemoveTree(dir);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, OverfullReadingTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<OverfullCase>& param) {
                           return std::string(param.param.name);
                         });

// The exit's question itself, after a file one segment larger than the table.
TEST(OverfullReading, ExitAsksItsQuestionAfterRecordsWereLeftOut) {
  Overfull f = MakeFile(8001, 0);
  RunResult r = RunWithDrawing(f.file, Start + ReadDrawing() + ExitCommand() + "shot asked.png\nkey n\n", SmallTables);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "asked.png"), SaveQuestion));
}

// A reading that also stops early says so: that message is the last one.
TEST(OverfullReading, ReadingThatAlsoStopsEarlyEndsWithThePartialMessage) {
  Overfull f = MakeFile(8001, 0, "SP1;\r\n" + NthText(0));
  RunResult r =
      RunWithDrawing(f.file, Start + ReadDrawing() + "shot read.png\n" + ExitAsksThenSaveAs("out.plt"), SmallTables);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(ShotOf(r, "read.png"), Partial));
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), f.kept);
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

struct ExportCase {
  const char* name;
  int segments, texts;
  std::string tail;     // after the records
  std::string message;  // the whole of standard error
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class OverfullExportTest : public ::testing::TestWithParam<ExportCase> {};

// Exported as far as the tables took it, with the count of what did not fit; exit status 0.
TEST_P(OverfullExportTest, SaysHowManyDidNotFitAndExportsTheRest) {
  const ExportCase& c = GetParam();
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/in.plt", MakeFile(c.segments, c.texts, c.tail).file);
  std::string log;
  int status = RunTool({ZERIK_BINARY, "--export", "in.plt", "out.svg"}, dir, &log, SmallTables);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(log, c.message);
  std::string svg = ReadFileBytes(dir + "/out.svg");
  EXPECT_EQ(Count(svg, "<line "), static_cast<size_t>(c.segments < FullSegments ? c.segments : FullSegments));
  EXPECT_EQ(Count(svg, "<text "), static_cast<size_t>(c.texts < FullStrings ? c.texts : FullStrings));
  RemoveTree(dir);
}

const std::string FitTail = " did not fit in the tables; exporting what was read\n";

INSTANTIATE_TEST_SUITE_P(
    Files, OverfullExportTest,
    ::testing::Values(
        ExportCase{"ExactlyFullTables", 8000, 1000, "", ""},
        ExportCase{"ThousandSegmentsTooMany", 9000, 0, "", "zerik: in.plt: 1000 segments and 0 texts" + FitTail},
        ExportCase{"OneOfEach", 8001, 1001, "", "zerik: in.plt: 1 segment and 1 text" + FitTail},
        ExportCase{"TextsOnly", 2, 1500, "", "zerik: in.plt: 0 segments and 500 texts" + FitTail},
        ExportCase{"AlsoStopsEarly", 8002, 0, "SP1;\r\n",
                   "zerik: in.plt: 2 segments and 0 texts" + FitTail +
                       "zerik: in.plt: the file was not read to its end; exporting what was read\n"}),
    [](const ::testing::TestParamInfo<ExportCase>& param) { return std::string(param.param.name); });

// The window's title: a drawing that holds only part of its file is shown as changed.
class OverfullTitleTest : public XvfbTest {
 protected:
  std::string Title() {
    std::string out;
    EXPECT_EQ(Tool({ZERIK_XLOOK, "title", window}, &out), 0) << ReadFileBytes(dir + "/tool.err");
    return out;
  }
};

TEST_F(OverfullTitleTest, TitleKeepsItsStarWhenRecordsWereLeftOut) {
  const std::string dash = "\xE2\x80\x94";
  for (int segments : {8000, 8001}) {
    SCOPED_TRACE(std::to_string(segments) + " segments");
    std::string name = std::to_string(segments) + ".plt";
    WriteFileBytes(dir + "/" + name, MakeFile(segments, 0).file);
    std::string expected = (segments > FullSegments ? "*" : "") + name + " " + dash + " ZERIK";
    zerik = SpawnIn(dir, {ZERIK_BINARY, name},
                    {"DISPLAY=" + Display(), "ZERIK_ADAPTER=vga", "SDL_VIDEODRIVER=", "ZERIK_MOUSE=",
                     SmallTables[0], SmallTables[1]},
                    dir + "/zerik.out", dir + "/zerik.err");
    ASSERT_GT(zerik, 0);
    window.clear();
    // The window is found by its title once the reading has named the drawing; the reading
    // takes milliseconds, so half a second later the title is the one it left.
    std::string last;
    for (int i = 0; i < 100 && last.find(name) == std::string::npos; ++i) {
      std::string out;
      Tool({"xdotool", "search", "--onlyvisible", "--name", name}, &out);
      window = out.substr(0, out.find('\n'));
      last = window.empty() ? "" : Title();
      if (last.find(name) == std::string::npos) usleep(100000);
    }
    ASSERT_NE(last.find(name), std::string::npos) << last << Log();
    usleep(500000);
    EXPECT_EQ(Title(), expected) << Log();
    Stop(&zerik, SIGKILL);
  }
}

}  // namespace
