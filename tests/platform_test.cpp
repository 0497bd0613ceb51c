// Start-up, the script runner, the console and the mouse read, through the real program
// and on the calls themselves.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "app/zerik.h"

#include "input/coords.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "platform/mouse.h"
#include "tests/support.h"

namespace {

// The doubled blanks belong to the text, and the glyph check below counts them as character cells.
const char* const HelpFirstLine = "ZERIK: Программа  для вычерчивания  отрезков  прямых,  дуг,";

TEST(StartUp, HelpScreenIsShownAndWaitsForAKey) {
  RunResult r = RunZerik("shot help.png\n");
  // Status 2 is the script runner's: the script ran out while the program still waited for a key.
  // The program's own endings in these tests give 1.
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
    // Letters above 0x7F are negative where char is signed, hence the cast. A glyph row is one
    // byte with the leftmost pixel in the top bit: for character 3 and gx 2, column 26 is held
    // against bit 0x20.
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
    // The separator row is the screen height less 17 on each adapter: row 463 of 480, row 333 of
    // 350.
    EXPECT_EQ(shot.CountSet(0, a.height - 17, a.width - 1, a.height - 17), a.width) << a.name;
  }
}

TEST(StartUp, UnknownAdapterEndsWithTheDriverMessage) {
  RunResult r = RunZerik("key x\n", {"ZERIK_ADAPTER=ibm8514"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(EndsWith(r.out, "\nГрафический драйвер не доступен.\n")) << r.out;
}

TEST(StartUp, MissingFontIsAClearError) {
  RunResult r = RunZerik("key x\n", {"ZERIK_FONT_DIR=/nonexistent/fonts"});
  EXPECT_EQ(r.status, 1);
  // The error names the font and goes to stderr, unlike the driver and mouse messages on stdout.
  EXPECT_NE(r.err.find("FullCyrSlav"), std::string::npos) << r.err;
}

TEST(StartUp, NoMouseEndsInTextModeWithTheMessage) {
  RunResult r = RunZerik("key x\n", {"ZERIK_MOUSE=none"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(EndsWith(r.out, "Нет 'мыши' или драйвера для нее")) << r.out;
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
  SpawnOptions how;
  how.out = dir + "/out";
  how.err = dir + "/err";
  int status = WaitForExit(SpawnProgram({ZERIK_BINARY, "--script", "/nonexistent/script"}, how), 60);
  // The exit status has a meaning only after a normal exit, not after a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  std::string err = ReadFileBytes(dir + "/err");
  EXPECT_NE(err.find("/nonexistent/script"), std::string::npos) << err;
  EXPECT_EQ(ReadFileBytes(dir + "/out"), "") << "the help screen must not have been shown";
}

// The mouse read on the calls themselves, each in a fresh process.
void FirstPoll() {
  StartHeadless("");
  // StartEditor's drain already took the first poll: it found the centred pointer.
  EXPECT_EQ(CursorX, 1000);
  EXPECT_EQ(CursorY, 750);
}

void PointerMoveWhileWaiting() {
  StartHeadless("mouse 500 500\n");
  // The pointer move is applied while waiting; then both a key and a change wait.
  MouseRegs r = {3, 0, 0, 0};
  ConsoleStatus();
  Interrupt33(&r);
  EXPECT_EQ(r.cx, 500);
}

void KeyBeforeMouse() {
  StartHeadless("type q\nmouse 500 500\n");
  // 7 is neither the start position nor the target, so a write to x or y would show. MouseRead
  // returns the key's code, or -1 once it has filled in the mouse state.
  int16_t x = 7, y = 7, b = 0;
  EXPECT_EQ(MouseRead(&x, &y, &b), 'q');
  EXPECT_EQ(x, 7) << "a key leaves the position alone";
  EXPECT_EQ(y, 7);
  EXPECT_EQ(MouseRead(&x, &y, &b), -1);
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 500);
}

void ButtonChange() {
  StartHeadless("mouse 400 300\npress\nrelease\n");
  int16_t x = 0, y = 0, b = 0;
  // The first read takes the move. The press and the release happen at the same point, so each is
  // an event by its button alone: b goes to 1 and back to 0.
  EXPECT_EQ(MouseRead(&x, &y, &b), -1);
  EXPECT_EQ(MouseRead(&x, &y, &b), -1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(MouseRead(&x, &y, &b), -1);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  EXPECT_EQ(b, 0);
}

void ExtendedKey() {
  StartHeadless("key Up\n");
  int16_t x = 0, y = 0, b = 0;
  // 0 announces an extended key and its scan code stays queued. A caller that does not fetch it
  // gets 0x48 as its next key, the letter H.
  EXPECT_EQ(MouseRead(&x, &y, &b), 0);
  EXPECT_EQ(ConsoleRead(), 0x48);
}

void DriverEdges() {
  // Opposite corners of the range, so a shift by one at either end of y would show.
  StartHeadless("mouse 0 1499\nmouse 2000 0\n");
  int16_t x = 0, y = 0, b = 0;
  MouseRead(&x, &y, &b);
  EXPECT_EQ(y, 1499);
  MouseRead(&x, &y, &b);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(x, 2000);
}

TEST(MouseReadCalls, FirstPollReportsAtOnce) { ExpectInFreshProcess(FirstPoll); }

TEST(MouseReadCalls, AKeyIsServedBeforeTheMouse) {
  ExpectInFreshProcess(PointerMoveWhileWaiting);
  ExpectInFreshProcess(KeyBeforeMouse);
}

TEST(MouseReadCalls, ButtonChangeWithoutMovementIsAnEvent) { ExpectInFreshProcess(ButtonChange); }

TEST(MouseReadCalls, ExtendedKeyGivesZeroThenItsScanCode) { ExpectInFreshProcess(ExtendedKey); }

TEST(MouseReadCalls, DriverTopEdgeIsRangeY) { ExpectInFreshProcess(DriverEdges); }

}  // namespace
