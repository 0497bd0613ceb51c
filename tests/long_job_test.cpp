// Long jobs through the real program: reading a file of millions of segment lines and
// exporting a large picture give way at once to SIGTERM, SIGHUP and SIGINT, and the window
// shows its screen and takes its close button while a long reading runs. The files are made
// large enough that reading or writing them whole takes several seconds, so that a bound of
// 2 s from the signal to the end tells a job that stops from one that runs to its end.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/cp866.h"
#include "tests/question_box.h"
#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

const std::string SaveQuestion = CP866("Сохранить чертеж? (Y/N/Esc): ");

// Segment lines that each cross most of the drawing area, so that every line read draws a
// long line; all but the first 8000 are turned away by the full table, after being drawn.
std::string LongFile(int lines) {
  std::string block;
  for (int i = 0; i < 10000; ++i)
    block += HpglSegment(360 + i % 97, 60 + i % 89, 1980 - i % 83, 1480 - i % 79);
  std::string file = VgaHeader;
  file.reserve(VgaHeader.size() + block.size() * static_cast<size_t>(lines / 10000 + 1));
  for (int n = 0; n < lines; n += 10000) file += block;
  return file;
}

// 8000 segments and 1000 texts on a page of 670 mm square: a picture of 300 dpi takes seconds.
std::string LargePage() {
  std::string file = VgaHeader;
  for (int i = 0; i < 8000; ++i) {
    int x = (i * 37) % 6700, y = (i * 53) % 6700;
    file += i % 2 ? HpglSegment(x, 0, 6700 - x, 6700) : HpglSegment(x, y, 6700 - x, 6700 - y);
  }
  for (int i = 0; i < 1000; ++i) file += HpglText((i * 71) % 6500, (i * 97) % 6500, "text " + std::to_string(i));
  return file;
}

// Bytes the process has read so far (all files, not only the drawing); -1 once it is gone.
long long BytesRead(pid_t pid) {
  std::string io = ReadFileBytes("/proc/" + std::to_string(pid) + "/io");
  size_t at = io.find("rchar: ");
  return at == std::string::npos ? -1 : atoll(io.c_str() + at + 7);
}

// Waits until the process has read that much: the job has begun. False when it ended first.
bool WaitUntilRead(pid_t pid, long long bytes) {
  for (int i = 0; i < 60000; ++i) {
    if (!Alive(pid)) return false;
    if (BytesRead(pid) >= bytes) return true;
    usleep(1000);
  }
  return false;
}

// Waits until the program holds a file of the folder other than the drawing open: the export's
// temporary file, which has no name where the file system makes one without.
bool WaitForTemporaryFile(pid_t pid, const std::string& dir) {
  for (int i = 0; i < 60000; ++i) {
    if (!Alive(pid)) return false;
    std::map<std::string, long long> held = FilesHeldIn(pid, dir);
    held.erase("in.plt");
    if (!held.empty()) return true;
    usleep(1000);
  }
  return false;
}

// The signal's end: death by SIGTERM or SIGHUP, exit status 1 after SIGINT.
bool EndedAsTheSignalAsks(int status, int sig) {
  if (sig == SIGINT) return WIFEXITED(status) && WEXITSTATUS(status) == 1;
  return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

// Sends the signal and waits for the end; *seconds is the time from the signal to the end.
int SignalAndWait(pid_t pid, int sig, double* seconds) {
  auto sent = std::chrono::steady_clock::now();
  kill(pid, sig);
  int status = WaitForExit(pid, 60);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  return status;
}

struct ReadingCase {
  int sig;
  bool atStart;  // the drawing named on the command line, else read by Чтение
};

void PrintTo(const ReadingCase& c, std::ostream* os) {
  *os << strsignal(c.sig) << (c.atStart ? " while the drawing named at start is read" : " during Чтение");
}

class StoppedReadingTest : public ::testing::TestWithParam<ReadingCase> {};

// The reading stops where it is; the drawing holds the first segments of the file, which the
// rescue keeps after SIGTERM, SIGHUP and SIGINT, and nothing of the script after the reading runs.
TEST_P(StoppedReadingTest, SignalEndsTheReadingAtOnce) {
  const ReadingCase& c = GetParam();
  std::string dir = MakeTempDir();
  const std::string file = LongFile(5000000);
  WriteFileBytes(dir + "/big.plt", file);
  std::string after = "shot after.png\n" + ExitCommand() + "key n\n";
  WriteFileBytes(dir + "/session.zs", c.atStart ? after : Start + ReadCommand("big.plt") + after);
  SpawnOptions how;
  how.dir = dir;
  how.out = dir + "/.stdout";
  how.err = dir + "/.stderr";
  how.noCore = true;
  std::vector<std::string> args = {ZERIK_BINARY, "--script", "session.zs"};
  if (c.atStart) args.push_back("big.plt");
  pid_t pid = SpawnProgram(args, how);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntilRead(pid, 1 << 20)) << "the reading did not begin\n" << ReadFileBytes(how.err);
  double seconds = 0;
  int status = SignalAndWait(pid, c.sig, &seconds);
  std::string err = ReadFileBytes(how.err);
  EXPECT_TRUE(EndedAsTheSignalAsks(status, c.sig)) << Describe(status) << "\n" << err;
  EXPECT_LT(seconds, 2.0) << "the reading went on after the signal";
  EXPECT_FALSE(FileExists(dir + "/after.png")) << "the script went on after the signal";
  std::string rescue = dir + "/zerik-rescue-" + std::to_string(pid) + ".plt";
  // Ctrl-C (SIGINT) keeps the changed drawing as the end signals do.
  std::string kept = ReadFileBytes(rescue);
  EXPECT_GT(kept.size(), VgaHeader.size()) << "no segment was rescued";
  EXPECT_EQ(kept, file.substr(0, kept.size())) << "the rescue is not the file's first segments";
  EXPECT_TRUE(EndsWith(kept, "\r\n"));
  EXPECT_EQ(err, "zerik: the unsaved drawing was written to " + rescue + "\n");
  unlink(rescue.c_str());
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedReadingTest,
                         ::testing::Values(ReadingCase{SIGTERM, true}, ReadingCase{SIGHUP, true},
                                           ReadingCase{SIGINT, true}, ReadingCase{SIGTERM, false},
                                           ReadingCase{SIGINT, false}),
                         [](const ::testing::TestParamInfo<ReadingCase>& param) {
                           const ReadingCase& c = param.param;
                           return std::string(c.sig == SIGTERM ? "Term" : c.sig == SIGHUP ? "Hup" : "Int") +
                                  (c.atStart ? "AtStart" : "ByTheMenuCommand");
                         });

struct ExportCase {
  int sig;
  bool writing;  // stopped while the picture is drawn and written, else while the file is read
};

void PrintTo(const ExportCase& c, std::ostream* os) {
  *os << strsignal(c.sig) << (c.writing ? " while the picture is written" : " while the drawing is read");
}

class StoppedExportTest : public ::testing::TestWithParam<ExportCase> {};

// An export the signal stops leaves neither the output nor a temporary file.
TEST_P(StoppedExportTest, SignalEndsTheExportAndLeavesNoFile) {
  const ExportCase& c = GetParam();
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/in.plt", c.writing ? LargePage() : LongFile(5000000));
  SpawnOptions how;
  how.dir = dir;
  std::string notes = MakeTempDir();
  how.out = notes + "/stdout";
  how.err = notes + "/stderr";
  how.noCore = true;
  pid_t pid = SpawnProgram({ZERIK_BINARY, "--export", "in.plt", c.writing ? "out.png" : "out.svg"}, how);
  ASSERT_GT(pid, 0);
  bool begun = c.writing ? WaitForTemporaryFile(pid, dir) : WaitUntilRead(pid, 1 << 20);
  ASSERT_TRUE(begun) << "the export did not begin\n" << ReadFileBytes(how.err);
  double seconds = 0;
  int status = SignalAndWait(pid, c.sig, &seconds);
  EXPECT_TRUE(EndedAsTheSignalAsks(status, c.sig)) << Describe(status) << "\n" << ReadFileBytes(how.err);
  EXPECT_LT(seconds, 2.0) << "the export went on after the signal";
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"in.plt"});
  EXPECT_EQ(ReadFileBytes(how.err), "");
  RemoveTree(dir);
  RemoveTree(notes);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedExportTest,
                         ::testing::Values(ExportCase{SIGTERM, false}, ExportCase{SIGINT, false},
                                           ExportCase{SIGTERM, true}, ExportCase{SIGHUP, true},
                                           ExportCase{SIGINT, true}),
                         [](const ::testing::TestParamInfo<ExportCase>& param) {
                           const ExportCase& c = param.param;
                           return std::string(c.sig == SIGTERM ? "Term" : c.sig == SIGHUP ? "Hup" : "Int") +
                                  (c.writing ? "WhileWriting" : "WhileReading");
                         });

// Запись of a picture's name in the editor exports too: SIGTERM stops it, and nothing is written.
TEST(StoppedWriteCommand, SignalEndsAnExportOfTheEditor) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/in.plt", LargePage());
  std::string notes = MakeTempDir();
  WriteFileBytes(notes + "/session.zs", WriteCommand("out.png") + "shot after.png\n" + ExitCommand());
  SpawnOptions how;
  how.dir = dir;
  how.out = notes + "/stdout";
  how.err = notes + "/stderr";
  how.noCore = true;
  pid_t pid = SpawnProgram({ZERIK_BINARY, "--script", notes + "/session.zs", "in.plt"}, how);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForTemporaryFile(pid, dir)) << "the export did not begin\n" << ReadFileBytes(how.err);
  double seconds = 0;
  int status = SignalAndWait(pid, SIGTERM, &seconds);
  EXPECT_TRUE(EndedAsTheSignalAsks(status, SIGTERM)) << Describe(status) << "\n" << ReadFileBytes(how.err);
  EXPECT_LT(seconds, 2.0) << "the export went on after the signal";
  // The drawing was read whole and not changed since: no rescue, and no picture.
  EXPECT_EQ(NamesIn(dir), std::set<std::string>{"in.plt"});
  EXPECT_FALSE(FileExists(dir + "/after.png"));
  RemoveTree(dir);
  RemoveTree(notes);
}

// On this screen the window opens at 640 x 480, one window pixel a screen pixel.
class LongReadingWindowTest : public XvfbTest {
 protected:
  LongReadingWindowTest() { screen = "1024x768x24"; }

  static Image AsImage(const Shot& shot) {
    Image image;
    image.width = shot.width;
    image.height = shot.height;
    image.grey.resize(shot.grey.size());
    for (int y = 0; y < shot.height; ++y)
      for (int x = 0; x < shot.width; ++x)
        image.grey[static_cast<size_t>(y) * shot.width + x] = shot.White(x, y) ? 255 : 0;
    return image;
  }


  // Starts the program on a file of millions of lines named at start, finds its window and
  // waits until the reading has begun; the file's size in *size.
  void StartLongReading(long long* size) {
    const std::string file = LongFile(8000000);
    *size = static_cast<long long>(file.size());
    WriteFileBytes(dir + "/big.plt", file);
    zerik = SpawnIn(dir, {ZERIK_BINARY, "big.plt"},
                    {"DISPLAY=" + Display(), "ZERIK_ADAPTER=vga", "SDL_VIDEODRIVER=", "ZERIK_MOUSE="},
                    dir + "/zerik.out", dir + "/zerik.err");
    ASSERT_GT(zerik, 0);
    for (int i = 0; i < 200 && window.empty(); ++i) {
      ASSERT_TRUE(Alive(zerik)) << "the program ended instead of opening its window" << Log();
      std::string out;
      Tool({"xdotool", "search", "--onlyvisible", "--name", "ZERIK$"}, &out);
      window = out.substr(0, out.find('\n'));
      if (window.empty()) usleep(100000);
    }
    ASSERT_FALSE(window.empty()) << "no ZERIK window appeared within 20 s" << Log();
    ASSERT_TRUE(WaitUntilRead(zerik, 1 << 20)) << Log();
  }
};

// While the drawing named at start is read, the window shows the screen; its close button stops
// the reading, and Выход then offers to save the part read.
TEST_F(LongReadingWindowTest, WindowShowsTheScreenAndItsCloseStopsTheReading) {
  long long size = 0;
  ASSERT_NO_FATAL_FAILURE(StartLongReading(&size));
  // The graphics frame: the screen's border and the menu column's edge.
  Shot shot;
  bool frame = WaitForShot(&shot, [](const Shot& s) {
    return s.White(99, 100) && s.White(0, 240) && s.White(639, 240) && s.White(320, 0) && s.White(320, 479);
  });
  long long readWhenShown = BytesRead(zerik);
  ASSERT_TRUE(frame) << "the window showed no screen" << Log();
  EXPECT_LT(readWhenShown, size) << "the screen showed only after the whole file was read";
  ASSERT_EQ(Tool({ZERIK_XCLOSE, window}), 0) << ReadFileBytes(dir + "/tool.err");
  bool asked = WaitForShot(&shot, [](const Shot& s) { return QuestionShown(AsImage(s), SaveQuestion); });
  long long readWhenAsked = BytesRead(zerik);
  ASSERT_TRUE(asked) << "Выход did not ask after the close" << Log();
  EXPECT_LT(readWhenAsked, size) << "the reading ran to its end before the close was taken";
  ASSERT_NO_FATAL_FAILURE(Key("n"));
  EXPECT_EQ(WaitExit(10), 0) << Log();
}

// Ctrl-C typed in the window during the reading ends the program at once, as it does elsewhere.
TEST_F(LongReadingWindowTest, CtrlCTypedInTheWindowEndsTheReading) {
  long long size = 0;
  ASSERT_NO_FATAL_FAILURE(StartLongReading(&size));
  ASSERT_NO_FATAL_FAILURE(Key("ctrl+c"));
  auto typed = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitExit(60), 1) << Log();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - typed).count();
  EXPECT_LT(seconds, 2.0) << "the reading went on after Ctrl-C";
}

}  // namespace
