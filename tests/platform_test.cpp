// Start-up, the script runner, the console and the mouse read, through the real program
// and on the calls themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

#include "app/zerik.h"

#include "input/coords.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "platform/mouse.h"
#include "tests/support.h"

namespace {

const char* const HelpFirstLine = "ZERIK: Программа  для вычерчивания  отрезков  прямых,  дуг,";

TEST(StartUp, HelpScreenIsShownAndWaitsForAKey) {
  RunResult r = RunZerik("shot help.png\n");
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("script ended"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.rfind(std::string(HelpFirstLine) + "\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n\nНажмите любую клавишу на клавиатуре..."), std::string::npos);
  Image shot = ShotOf(r, "help.png");
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 400);
  // Row 1 holds the first line from column 1; row 5 is empty; row 20 the prompt.
  std::string error;
  ASSERT_TRUE(LoadFonts(&error)) << error;
  std::string first = Cp866(HelpFirstLine);
  for (size_t i = 0; i < first.size(); ++i) {
    const uint8_t* g = Glyph16(static_cast<uint8_t>(first[i]));
    for (int gy = 0; gy < 16; ++gy)
      for (int gx = 0; gx < 8; ++gx)
        ASSERT_EQ(shot.At(static_cast<int>(i) * 8 + gx, gy), (g[gy] & (0x80 >> gx)) ? 1 : 0)
            << "character " << i;
  }
  EXPECT_EQ(shot.CountSet(0, 4 * 16, 639, 5 * 16 - 1), 0);
  EXPECT_GT(shot.CountSet(0, 19 * 16, 38 * 8 - 1, 20 * 16 - 1), 100);
}

TEST(StartUp, AKeySwitchesToTheGraphicsScreen) {
  RunResult r = RunZerik("key x\nshot screen.png\n");
  EXPECT_EQ(r.status, 2);
  Image shot = ShotOf(r, "screen.png");
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);
  EXPECT_EQ(shot.CountSet(0, 0, 639, 0), 640);      // frame
  EXPECT_EQ(shot.CountSet(0, 463, 639, 463), 640);  // status separator
}

struct AdapterCase { const char* name; int width, height; };

TEST(StartUp, EveryLinkedAdapterStarts) {
  for (AdapterCase a : {AdapterCase{"vga", 640, 480}, {"ega", 640, 350}, {"cga", 640, 200},
                        {"herc", 720, 348}, {"svga", 1024, 768}}) {
    RunResult r = RunZerik("key x\nshot s.png\n", {std::string("ZERIK_ADAPTER=") + a.name});
    EXPECT_EQ(r.status, 2) << a.name;
    Image shot = ShotOf(r, "s.png");
    EXPECT_EQ(shot.width, a.width) << a.name;
    EXPECT_EQ(shot.height, a.height) << a.name;
    EXPECT_EQ(shot.CountSet(0, a.height - 17, a.width - 1, a.height - 17), a.width) << a.name;
  }
}

TEST(StartUp, UnknownAdapterEndsWithTheDriverMessage) {
  RunResult r = RunZerik("key x\n", {"ZERIK_ADAPTER=ibm8514"});
  EXPECT_EQ(r.status, 1);
  std::string expected = "\nГрафический драйвер не доступен.\n";
  ASSERT_GE(r.out.size(), expected.size());
  EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected);
}

TEST(StartUp, MissingFontIsAClearError) {
  RunResult r = RunZerik("key x\n", {"ZERIK_FONT_DIR=/nonexistent/fonts"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("FullCyrSlav"), std::string::npos) << r.err;
}

TEST(StartUp, NoMouseEndsInTextModeWithTheMessage) {
  RunResult r = RunZerik("key x\n", {"ZERIK_MOUSE=none"});
  EXPECT_EQ(r.status, 1);
  std::string expected = "Нет 'мыши' или драйвера для нее";
  ASSERT_GE(r.out.size(), expected.size());
  EXPECT_EQ(r.out.substr(r.out.size() - expected.size()), expected);
}

TEST(Break, CtrlCEndsWithStatusOneAtOnce) {
  // At the help screen, in the main loop and in the middle of a prompt.
  for (const char* script : {"key Ctrl-C\nkey x\n", "key x\nkey Ctrl-C\nclick 600 600\n",
                             "key x\npixel 50 8\npress\nrelease\ntype abc\nkey Ctrl-C\nkey Enter\n"}) {
    RunResult r = RunZerik(script);
    EXPECT_EQ(r.status, 1) << script << r.err;
  }
}

struct BadScript { const char* text; const char* line; };

TEST(Script, UnreadableLineEndsWithStatusTwoBeforeAnythingRuns) {
  for (BadScript b : {BadScript{"key x\nfly 1 2\n", "line 2"}, {"mouse 1\n", "line 1"},
                      {"# c\n\nkey Nope\n", "line 3"}, {"key x\nbytes 1G\n", "line 2"},
                      {"press left\n", "line 1"}, {"type\n", "line 1"}, {"mouse 1 99999999\n", "line 1"}}) {
    RunResult r = RunZerik(b.text);
    EXPECT_EQ(r.status, 2) << b.text;
    EXPECT_NE(r.err.find(b.line), std::string::npos) << b.text << r.err;
    EXPECT_EQ(r.out, "") << "the help screen must not have been shown for " << b.text;
  }
}

TEST(Script, MissingScriptFileIsStatusTwo) {
  // RunZerik always hands over a script file that exists, so the program is started by hand.
  std::string dir = MakeTempDir();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!freopen((dir + "/out").c_str(), "w", stdout) || !freopen((dir + "/err").c_str(), "w", stderr)) _exit(126);
    execl(ZERIK_BINARY, ZERIK_BINARY, "--script", "/nonexistent/script", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::string err = ReadFileBytes(dir + "/err");
  EXPECT_NE(err.find("/nonexistent/script"), std::string::npos) << err;
  EXPECT_EQ(ReadFileBytes(dir + "/out"), "") << "the help screen must not have been shown";
}

// The mouse read on the calls themselves, each in a fresh process.
[[noreturn]] void Child1() {
  StartHeadless("");
  // StartEditor's drain already took the first poll: it found the centred pointer.
  fprintf(stderr, "x=%d y=%d\n", CursorX, CursorY);
  exit(0);
}

[[noreturn]] void Child2() {
  StartHeadless("mouse 500 500\n");
  // The pointer move is applied while waiting; then both a key and a change wait.
  MouseRegs r = {3, 0, 0, 0};
  ConsoleStatus();
  Interrupt33(&r);
  fprintf(stderr, "moved %d\n", r.cx);
  exit(0);
}

[[noreturn]] void Child3() {
  StartHeadless("type q\nmouse 500 500\n");
  int16_t x = 7, y = 7, b = 0;
  int16_t first = MouseRead(&x, &y, &b);
  int xAfterKey = x, yAfterKey = y;
  int16_t second = MouseRead(&x, &y, &b);
  fprintf(stderr, "first=%d x=%d y=%d second=%d x=%d y=%d\n", first, xAfterKey, yAfterKey, second, x, y);
  exit(0);
}

[[noreturn]] void Child4() {
  StartHeadless("mouse 400 300\npress\nrelease\n");
  int16_t x = 0, y = 0, b = 0;
  int16_t r1 = MouseRead(&x, &y, &b);
  int16_t r2 = MouseRead(&x, &y, &b);
  int b2 = b;
  int16_t r3 = MouseRead(&x, &y, &b);
  fprintf(stderr, "%d %d %d %d at %d,%d b=%d\n", r1, r2, b2, r3, x, y, b);
  exit(0);
}

[[noreturn]] void Child5() {
  StartHeadless("key Up\n");
  int16_t x = 0, y = 0, b = 0;
  int16_t r = MouseRead(&x, &y, &b);
  int scan = ConsoleRead();
  fprintf(stderr, "r=%d scan=%X\n", r, scan);
  exit(0);
}

[[noreturn]] void Child6() {
  StartHeadless("mouse 0 1499\nmouse 2000 0\n");
  int16_t x = 0, y = 0, b = 0;
  MouseRead(&x, &y, &b);
  int y1 = y;
  MouseRead(&x, &y, &b);
  fprintf(stderr, "top=%d bottom=%d x=%d\n", y1, y, x);
  exit(0);
}

TEST(MouseReadCalls, FirstPollReportsAtOnce) {
  EXPECT_EXIT(Child1(),      ::testing::ExitedWithCode(0), "x=1000 y=750");
}

TEST(MouseReadCalls, AKeyIsServedBeforeTheMouse) {
  EXPECT_EXIT(Child2(),      ::testing::ExitedWithCode(0), "moved 500");
  EXPECT_EXIT(Child3(),      ::testing::ExitedWithCode(0), "first=113 x=7 y=7 second=-1 x=500 y=500");
}

TEST(MouseReadCalls, ButtonChangeWithoutMovementIsAnEvent) {
  EXPECT_EXIT(Child4(),      ::testing::ExitedWithCode(0), "-1 -1 1 -1 at 400,300 b=0");
}

TEST(MouseReadCalls, ExtendedKeyGivesZeroThenItsScanCode) {
  EXPECT_EXIT(Child5(),      ::testing::ExitedWithCode(0), "r=0 scan=48");
}

TEST(MouseReadCalls, DriverTopEdgeIsRangeY) {
  EXPECT_EXIT(Child6(),      ::testing::ExitedWithCode(0), "top=1499 bottom=0 x=2000");
}

}  // namespace
