// The command line: --help, --version, bad options, and a drawing named to be read at start,
// run headless with --script.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/question_box.h"
#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

struct ArgsRun {
  int status = -1;
  std::string out, err;
};

// Runs the program with the arguments in dir, without a display, for at most 30 s.
ArgsRun RunArgs(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {ZERIK_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions how;
  how.dir = dir;
  how.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "ZERIK_ADAPTER=", "ZERIK_MOUSE="};
  how.out = dir + "/run.out";
  how.err = dir + "/run.err";
  pid_t pid = SpawnProgram(argv, how);
  ArgsRun r;
  int status = 0;
  for (int i = 0; i < 3000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    usleep(10000);
  }
  if (r.status < 0) Stop(&pid, SIGKILL);
  r.out = ReadFileBytes(dir + "/run.out");
  r.err = ReadFileBytes(dir + "/run.err");
  return r;
}

TEST(CommandLine, HelpPrintsTheUsageOnStandardOutput) {
  std::string dir = MakeTempDir();
  ArgsRun r = RunArgs(dir, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* item : {"usage: zerik", "--script FILE", "--record FILE", "DRAWING", "--help",
                           "--version", "ZERIK_ADAPTER", "COMSPEC", "exit status"})
    EXPECT_NE(r.out.find(item), std::string::npos) << "the usage says nothing of " << item;
  RemoveTree(dir);
}

TEST(CommandLine, VersionPrintsTheNumber) {
  std::string dir = MakeTempDir();
  ArgsRun r = RunArgs(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.out.compare(0, 6, "zerik "), 0) << r.out;
  std::string number = r.out.substr(6);
  ASSERT_FALSE(number.empty());
  EXPECT_EQ(number.back(), '\n');
  number.pop_back();
  EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
  EXPECT_TRUE(number.size() >= 3 && isdigit(static_cast<unsigned char>(number[0]))) << number;
  RemoveTree(dir);
}

// Each bad command line prints the usage on standard error, runs nothing and ends with 2.
TEST(CommandLine, BadCommandLinesPrintTheUsageAndEndWithTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"-x"},
      {"one.plt", "two.plt"},
      {"--script"},
      {"--script", "a.zs", "--script", "b.zs"},
      {"--record"},
      {"--script", "a.zs", "--record", "b.zs"},
      {"--record", "b.zs", "--script", "a.zs"},
  };
  for (const auto& args : bad) {
    std::string line;
    for (const std::string& a : args) line += a + " ";
    SCOPED_TRACE(line);
    std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/a.zs", "key Enter\n");
    ArgsRun r = RunArgs(dir, args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.compare(0, 12, "usage: zerik"), 0) << r.err;
    EXPECT_FALSE(FileExists(dir + "/b.zs")) << "a refused command line must not start a record";
    RemoveTree(dir);
  }
}

// A record that cannot be written is refused before any window opens.
TEST(CommandLine, RecordThatCannotBeWrittenEndsWithTwo) {
  std::string dir = MakeTempDir();
  ArgsRun r = RunArgs(dir, {"--record", "no/such/folder/session.zs"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no/such/folder/session.zs"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("window"), std::string::npos) << "the window was tried: " << r.err;
  RemoveTree(dir);
}

const std::string Segments = "LT;PU;PA600,600;PD;PA900,700;\r\nLT;PU;PA1000,800;PD;PA1200,900;\r\n";
const std::string Texts = "PU;PA400,700;LB" + std::string(CP866("чертеж")) + "\x03;\r\n";

struct StartCase {
  const char* name;
  const char* file;      // the file's bytes, or null: the named file does not exist
  bool partial;          // the reading says the file was not read whole
  bool asks;             // the drawing is left changed and not empty, so that the exit asks
  int leastLit, mostLit; // pixels lit in the drawing area: the objects read and the cursor marker
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartDrawingTest : public ::testing::TestWithParam<StartCase> {};

std::string FileBytes(const StartCase& c) { return c.file ? c.file : ""; }

// The drawing named on the command line gives the screen that Чтение of the same file gives in
// the empty drawing, with the same messages, and leaves the same Modified flag for the exit.
TEST_P(StartDrawingTest, NamedDrawingIsReadAsTheMenuCommandReadsIt) {
  const StartCase& c = GetParam();
  std::string dir = MakeTempDir();
  // A name with blanks and Cyrillic letters, spelt as the file system spells it.
  const std::string name = "мой чертеж.plt";
  if (c.file) WriteFileBytes(dir + "/" + name, c.file);
  // The first shot comes before any key: no help screen waits for one.
  std::string answer = c.file ? "" : "key Esc\n";
  std::string tail = "mouse 1200 1200\nshot final.png\n" + ExitCommand() + "shot asked.png\nkey n\n";
  WriteFileBytes(dir + "/start.zs", "shot first.png\n" + answer + tail);
  ArgsRun started = RunArgs(dir, {"--script", "start.zs", name});
  EXPECT_EQ(started.status, 0) << started.err;

  std::string menuDir = MakeTempDir();
  if (c.file) WriteFileBytes(menuDir + "/" + name, c.file);
  RunResult menu = RunZerik("key Enter\n" + ReadCommand(name) + answer + tail, {}, menuDir);
  EXPECT_EQ(menu.status, 0) << menu.err;

  Image first, final, menuFinal;
  ASSERT_TRUE(ReadPng(dir + "/first.png", &first));
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 480) << "the help screen was shown instead of the drawing";
  ASSERT_TRUE(ReadPng(dir + "/final.png", &final));
  ASSERT_TRUE(ReadPng(menuDir + "/final.png", &menuFinal));
  EXPECT_EQ(final.grey, menuFinal.grey) << "the start-up reading draws another screen";
  int lit = final.CountSet(114, 2, 635, 460);
  EXPECT_GE(lit, c.leastLit) << "the drawing is not on the screen";
  EXPECT_LE(lit, c.mostLit);
  if (!c.file) {
    Image refused;
    ASSERT_TRUE(ReadPng(dir + "/first.png", &refused));
    EXPECT_TRUE(QuestionShown(refused, CP866(" Нельзя открыть файл; нажмите Esc.")));
  }
  EXPECT_EQ(TextAt(final, 2, 474, CP866(" Файл прочитан не полностью.")), c.partial);
  // Only a partial reading leaves the drawing changed, so that the exit asks.
  EXPECT_EQ(FileExists(dir + "/asked.png"), c.asks);
  EXPECT_EQ(FileExists(menuDir + "/asked.png"), c.asks);
  EXPECT_EQ(ReadFileBytes(dir + "/" + name), FileBytes(c)) << "the file read must stay as it was";
  RemoveTree(dir);
  RemoveTree(menu.dir);
}

const std::string Whole = VgaHeader + Segments + Texts;
const std::string Cut = VgaHeader + Segments + "\r\n" + Texts;
const std::string Empty;

INSTANTIATE_TEST_SUITE_P(Files, StartDrawingTest,
                         ::testing::Values(StartCase{"Whole", Whole.c_str(), false, false, 250, 400},
                                           StartCase{"StopsEarly", Cut.c_str(), true, true, 150, 249},
                                           // A file with no instruction at all says so.
                                           StartCase{"EmptyFile", Empty.c_str(), true, false, 1, 40},
                                           StartCase{"Missing", nullptr, false, false, 1, 40}),
                         [](const ::testing::TestParamInfo<StartCase>& param) {
                           return std::string(param.param.name);
                         });

// A directory is no drawing: refused as Чтение refuses a file it cannot open.
TEST(StartDrawing, DirectoryIsRefusedLikeAFileThatCannotBeOpened) {
  std::string dir = MakeTempDir();
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  WriteFileBytes(dir + "/start.zs", "shot refused.png\nkey Esc\n" + ExitCommand());
  ArgsRun r = RunArgs(dir, {"--script", "start.zs", "sub"});
  EXPECT_EQ(r.status, 0) << r.err;
  Image refused;
  ASSERT_TRUE(ReadPng(dir + "/refused.png", &refused));
  EXPECT_TRUE(QuestionShown(refused, CP866(" Нельзя открыть файл; нажмите Esc.")));
  rmdir((dir + "/sub").c_str());
  RemoveTree(dir);
}

}  // namespace
