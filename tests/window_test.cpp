// The real window under a virtual X server: the program is started without a
// script, driven with xdotool and looked at through xwd screenshots.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/font.h"
#include "tests/drawing_file.h"
#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

// Where a screen of the given size shows inside the window.
struct Rect {
  int x, y, w, h;
};

struct ScreenMap {
  Rect rect;
  int width, height;  // screen pixels
  // The window pixel at the centre of screen pixel (sx, sy).
  bool White(const Shot& shot, int sx, int sy) const {
    int dx = rect.x + static_cast<int>((2LL * sx + 1) * rect.w / (2LL * width));
    int dy = rect.y + static_cast<int>((2LL * sy + 1) * rect.h / (2LL * height));
    return shot.White(dx, dy);
  }
};

class WindowTest : public XvfbTest {
 protected:
  // Takes screenshots until the graphics frame shows where the map says, for up to 10 s.
  bool WaitForFrame(const ScreenMap& map, Shot* shot) {
    return WaitForShot(shot, [&](const Shot& s) { return FrameShown(s, map); });
  }

  static bool FrameShown(const Shot& shot, const ScreenMap& m) {
    int maxX = m.width - 1, maxY = m.height - 1, statusTop = maxY - 16;
    for (int x = 0; x <= maxX; ++x)
      if (!m.White(shot, x, 0) || !m.White(shot, x, maxY) || !m.White(shot, x, statusTop))
        return false;
    for (int y = 0; y <= maxY; ++y)
      if (!m.White(shot, 0, y) || !m.White(shot, maxX, y)) return false;
    for (int y = 0; y <= statusTop; ++y)
      if (!m.White(shot, 99, y)) return false;
    return true;
  }

  void StartGraphicsScreen(const ScreenMap& map, Shot* shot) {
    ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
    ASSERT_NO_FATAL_FAILURE(Key("space"));
    ASSERT_TRUE(WaitForFrame(map, shot)) << "the graphics frame did not show" << Log();
  }

  // A line dragged from pixel (200, 150) to (400, 150), the pointer then off it at (500, 300).
  void DragTheLine() {
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "200", "150", "mousedown", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "150"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "500", "300"}), 0);
  }

  long CpuTicks() {
    std::string stat = ReadFileBytes("/proc/" + std::to_string(zerik) + "/stat");
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields after the command name start at the third; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = atol(field.c_str());
      if (i == 15) stime = atol(field.c_str());
    }
    return utime + stime;
  }
};

struct NoDisplayCase {
  const char* videoDriver;  // SDL_VIDEODRIVER, empty: unset
};

void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << "SDL_VIDEODRIVER=" << c.videoDriver; }

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

// A window nobody can see is a failed start, not a program waiting at an invisible help screen.
TEST_P(NoDisplayTest, StartWithoutDisplayFailsWithReason) {
  std::string dir = MakeTempDir();
  SpawnOptions how;
  how.dir = dir;
  how.env = {"DISPLAY=", "WAYLAND_DISPLAY=", std::string("SDL_VIDEODRIVER=") + GetParam().videoDriver};
  how.out = dir + "/zerik.out";
  how.err = dir + "/zerik.err";
  pid_t pid = SpawnProgram({ZERIK_BINARY}, how);
  ASSERT_GT(pid, 0);
  int status = WaitForExit(pid, 10);
  bool ended = status != -1;
  std::string err = ReadFileBytes(dir + "/zerik.err");
  RemoveTree(dir);
  ASSERT_TRUE(ended) << "the program still ran after 10 s without a display";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(err.find("window"), std::string::npos) << err;
  if (*GetParam().videoDriver) {
    EXPECT_NE(err.find(GetParam().videoDriver), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, NoDisplayTest,
                         ::testing::Values(NoDisplayCase{""}, NoDisplayCase{"offscreen"},
                                           NoDisplayCase{"dummy"}),
                         [](const ::testing::TestParamInfo<NoDisplayCase>& param) {
                           return std::string(*param.param.videoDriver ? param.param.videoDriver
                                                                       : "unset");
                         });

const ScreenMap VgaAtOne = {{0, 0, 640, 480}, 640, 480};

// Lit pixels along the line DragTheLine draws: within three rows of row 150, columns 220 to 380.
int LinePixels(const Shot& s) {
  int lit = 0;
  for (int x = 220; x <= 380; ++x)
    for (int dy = -3; dy <= 3; ++dy) lit += VgaAtOne.White(s, x, 150 + dy);
  return lit;
}

TEST_F(WindowTest, HelpScreenShowsInTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  // The 640 x 400 text screen fills the 640 x 480 window: each 16-pixel cell row is 19.2 rows high.
  const ScreenMap text = {{0, 0, 640, 480}, 640, 400};
  Shot shot;
  int firstRow = 0, emptyRow = 0, rightOfText = 0;
  WaitForShot(&shot, [&](const Shot& s) {
    firstRow = emptyRow = rightOfText = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        if (!text.White(s, x, y)) continue;
        if (y < 16) ++firstRow;
        if (y >= 64 && y < 80) ++emptyRow;              // row 5 of the help text is blank
        if (y < 20 * 16 && x >= 59 * 8) ++rightOfText;  // the lines are 59 columns wide
      }
    // The window was just made 640 x 480: a frame of the larger size may still show at first.
    return firstRow > 200 && emptyRow == 0 && rightOfText == 0;
  });
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 480);
  EXPECT_GT(firstRow, 200) << "no text in the top row of the window";
  EXPECT_EQ(emptyRow, 0);
  EXPECT_EQ(rightOfText, 0);
  EXPECT_TRUE(Alive(zerik)) << Log();
}

struct ScaleCase {
  const char* adapter;
  int resizeWidth, resizeHeight;  // 0: the 640 x 480 window StartZerik leaves
  ScreenMap map;
};

void PrintTo(const ScaleCase& c, std::ostream* os) {
  std::string size = c.resizeWidth
                         ? std::to_string(c.resizeWidth) + "x" + std::to_string(c.resizeHeight)
                         : std::string("640x480");
  *os << c.adapter << " in " << size << " at " << c.map.rect.x << "," << c.map.rect.y << " "
      << c.map.rect.w << "x" << c.map.rect.h;
}

class WindowScaleTest : public WindowTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(WindowScaleTest, GraphicsScreenShowsAtFourToThreeByWholeFactor) {
  const ScaleCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartZerik(c.adapter));
  if (c.resizeWidth) {
    ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, std::to_string(c.resizeWidth),
                    std::to_string(c.resizeHeight)}),
              0);
  }
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(c.map, &shot));
  // The letterbox bars stay black.
  int inBars = 0;
  const Rect& r = c.map.rect;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if ((x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h) && shot.White(x, y)) ++inBars;
  EXPECT_EQ(inBars, 0);
  // Just inside the top border, right of the menu, nothing is drawn: the frame is not smeared.
  int belowTop = 0;
  for (int x = 110; x < c.map.width - 10; ++x) belowTop += c.map.White(shot, x, 1);
  EXPECT_LT(belowTop, 20);
}

INSTANTIATE_TEST_SUITE_P(
    Adapters, WindowScaleTest,
    ::testing::Values(ScaleCase{"vga", 0, 0, VgaAtOne},
                      ScaleCase{"ega", 0, 0, {{0, 0, 640, 480}, 640, 350}},
                      ScaleCase{"cga", 0, 0, {{0, 0, 640, 480}, 640, 200}},
                      ScaleCase{"vga", 1280, 1000, {{0, 20, 1280, 960}, 640, 480}},
                      ScaleCase{"vga", 1000, 500, {{180, 10, 640, 480}, 640, 480}},
                      ScaleCase{"cga", 1280, 1024, {{0, 32, 1280, 960}, 640, 200}},
                      ScaleCase{"svga", 1100, 830, {{38, 31, 1024, 768}, 1024, 768}}),
    [](const ::testing::TestParamInfo<ScaleCase>& param) {
      const ScaleCase& c = param.param;
      return std::string(c.adapter) + "_" +
             (c.resizeWidth ? std::to_string(c.resizeWidth) + "x" + std::to_string(c.resizeHeight)
                            : std::string("At640x480"));
    });

struct PresentCase {
  const char* adapter;
  int windowWidth, windowHeight;
  ScreenMap map;
};

void PrintTo(const PresentCase& c, std::ostream* os) {
  *os << c.adapter << " in " << c.windowWidth << "x" << c.windowHeight;
}

class WindowPresentTest : public WindowTest, public ::testing::WithParamInterface<PresentCase> {
 protected:
  // Room for a letterboxed window at factor 2 with bars on all sides.
  WindowPresentTest() { screen = "1400x1100x24"; }
  // The window position showing the screen pixel at the given fraction of the screen's size.
  std::string At(double fraction, bool vertical) const {
    const ScreenMap& m = GetParam().map;
    int pixel = static_cast<int>(fraction * (vertical ? m.height : m.width));
    int size = vertical ? m.rect.h : m.rect.w, count = vertical ? m.height : m.width;
    return std::to_string((vertical ? m.rect.y : m.rect.x) + static_cast<int>((2LL * pixel + 1) * size / (2LL * count)));
  }
  void MoveTo(double fx, double fy) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, At(fx, false), At(fy, true)}), 0);
  }
  // Screenshots 300 ms apart until two in a row are the same, for up to 10 s.
  bool SettledShot(Shot* shot) {
    Shot last;
    if (!Screenshot(&last)) return false;
    for (int i = 0; i < 33; ++i) {
      usleep(300000);
      if (!Screenshot(shot)) return false;
      if (shot->width == last.width && shot->grey == last.grey) return true;
      last = *shot;
    }
    return false;
  }
  // The window made a pixel larger and then its size again: each size change presents everything.
  // True once the whole picture equals the shot of the changed rectangles.
  bool WholeRedrawShows(const Shot& expected) {
    const PresentCase& c = GetParam();
    if (Tool({"xdotool", "windowsize", "--sync", window, std::to_string(c.windowWidth + 1),
              std::to_string(c.windowHeight + 1)}) != 0 ||
        Tool({"xdotool", "windowsize", "--sync", window, std::to_string(c.windowWidth),
              std::to_string(c.windowHeight)}) != 0)
      return false;
    Shot shot;
    return WaitForShot(&shot, [&](const Shot& s) {
      return s.width == expected.width && s.height == expected.height && s.grey == expected.grey;
    });
  }
};

// The marker jumps across the drawing, then a rubber band is dragged across it and let go:
// the window, presented one changed rectangle after another, shows what a whole redraw shows.
TEST_P(WindowPresentTest, ChangedRectanglesShowWhatAWholeRedrawShows) {
  const PresentCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartZerik(c.adapter));
  if (c.windowWidth != 640 || c.windowHeight != 480) {
    ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, std::to_string(c.windowWidth),
                    std::to_string(c.windowHeight)}),
              0);
  }
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(c.map, &shot));
  for (int i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(MoveTo(0.39, 0.31));
    ASSERT_NO_FATAL_FAILURE(MoveTo(0.70, 0.69));
  }
  ASSERT_NO_FATAL_FAILURE(MoveTo(0.39, 0.31));
  ASSERT_EQ(Tool({"xdotool", "mousedown", "1"}), 0);
  ASSERT_NO_FATAL_FAILURE(MoveTo(0.70, 0.69));
  ASSERT_NO_FATAL_FAILURE(MoveTo(0.20, 0.62));
  ASSERT_NO_FATAL_FAILURE(MoveTo(0.72, 0.66));
  ASSERT_TRUE(SettledShot(&shot)) << Log();
  EXPECT_TRUE(WholeRedrawShows(shot)) << "the rubber band's presents left other pixels than a whole redraw" << Log();
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  ASSERT_NO_FATAL_FAILURE(MoveTo(0.20, 0.20));
  ASSERT_NO_FATAL_FAILURE(MoveTo(0.80, 0.66));
  ASSERT_NO_FATAL_FAILURE(MoveTo(0.30, 0.50));
  ASSERT_TRUE(SettledShot(&shot)) << Log();
  EXPECT_TRUE(WholeRedrawShows(shot)) << "the marker's presents left other pixels than a whole redraw" << Log();
  EXPECT_TRUE(Alive(zerik)) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowPresentTest,
    ::testing::Values(PresentCase{"vga", 640, 480, VgaAtOne},
                      PresentCase{"vga", 1300, 1000, {{10, 20, 1280, 960}, 640, 480}},
                      PresentCase{"ega", 1300, 1000, {{10, 20, 1280, 960}, 640, 350}},
                      PresentCase{"svga", 1100, 830, {{38, 31, 1024, 768}, 1024, 768}}),
    [](const ::testing::TestParamInfo<PresentCase>& param) {
      const PresentCase& c = param.param;
      return std::string(c.adapter) + "_" + std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight);
    });

TEST_F(WindowTest, DragInLetterboxedWindowDrawsLineUnderPointer) {
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, "1000", "500"}), 0);
  const ScreenMap map = {{180, 10, 640, 480}, 640, 480};
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(map, &shot));
  // Screen pixels (300, 200) and (500, 300) lie at window (480, 210) and (680, 310).
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "480", "210"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousedown", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "590", "260"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "680", "310"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  auto near = [&](int sx, int sy) {
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (map.White(shot, sx + dx, sy + dy)) return true;
    return false;
  };
  bool drawn = WaitForShot(&shot, [&](const Shot&) { return near(350, 225) && near(400, 250) && near(450, 275); });
  EXPECT_TRUE(drawn) << "no line between screen pixels (300, 200) and (500, 300)" << Log();
  // Off the line, in the same part of the screen, nothing is drawn.
  int off = 0;
  for (int y = 240; y < 300; ++y)
    for (int x = 300; x < 350; ++x) off += map.White(shot, x, y);
  EXPECT_EQ(off, 0);
  EXPECT_TRUE(Alive(zerik)) << Log();
}

// Typed text arrives once per character, Cyrillic included, as its code page 866 glyph.
TEST_F(WindowTest, TypedCyrillicTextShowsAsItsGlyphs) {
  std::string fontError;
  ASSERT_TRUE(LoadFonts(&fontError)) << fontError;
  // The keyboard map stays as it is while the program reads the typed characters: a scratch key
  // bound for each character may be unbound again before a busy program reads its event.
  ASSERT_EQ(Tool({ZERIK_XKEYS, "жук9a"}), 0);
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
  // Menu row 5 is the Text command; its anchor is the next click.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "88", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "200", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "50", "жук9a"}), 0);
  // Enter ends the input; the cursor marker then follows the pointer off the text.
  ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "500", "400"}), 0);
  const std::string typed = Cp866("жук9a");
  ASSERT_EQ(typed.size(), 5u);
  // The anchor is the bottom-left corner of the first glyph, near the click (grid of eight units).
  auto matchesAt = [&](int ax, int ay) {
    for (size_t i = 0; i < typed.size() + 3; ++i) {
      const uint8_t* glyph = i < typed.size() ? Glyph8(static_cast<uint8_t>(typed[i])) : nullptr;
      for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
          bool set = glyph && (glyph[row] & (0x80 >> col));
          if (shot.White(ax + 8 * static_cast<int>(i) + col, ay - 7 + row) != set) return false;
        }
    }
    return true;
  };
  bool found = WaitForShot(&shot, [&](const Shot&) {
    for (int ay = 196; ay <= 204; ++ay)
      for (int ax = 296; ax <= 304; ++ax)
        if (matchesAt(ax, ay)) return true;
    return false;
  });
  EXPECT_TRUE(found) << "the glyphs of \"жук9a\" are not near (300, 200)" << Log();
}

struct BreakCase {
  bool inGraphics;  // false: at the help screen
  bool signal;      // SIGINT to the process instead of Ctrl-C typed in the window
};

void PrintTo(const BreakCase& c, std::ostream* os) {
  *os << (c.signal ? "SIGINT" : "Ctrl-C")
      << (c.inGraphics ? " in graphics" : " at the help screen");
}

class WindowBreakTest : public WindowTest, public ::testing::WithParamInterface<BreakCase> {};

// Ctrl-C in the window and SIGINT while the program sleeps waiting for input both end it at once.
TEST_P(WindowBreakTest, BreakEndsWithStatusOne) {
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  if (GetParam().inGraphics) {
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
  } else {
    ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  }
  if (GetParam().signal) {
    kill(zerik, SIGINT);
  } else {
    ASSERT_NO_FATAL_FAILURE(Key("ctrl+c"));
  }
  EXPECT_EQ(WaitExit(5), 1) << Log();
}

INSTANTIATE_TEST_SUITE_P(Breaks, WindowBreakTest,
                         ::testing::Values(BreakCase{true, false}, BreakCase{true, true},
                                           BreakCase{false, false}, BreakCase{false, true}),
                         [](const ::testing::TestParamInfo<BreakCase>& param) {
                           return std::string(param.param.signal ? "Sigint" : "CtrlC") +
                                  (param.param.inGraphics ? "InGraphics" : "AtHelpScreen");
                         });

// A drag, then Esc or an arrow key before the pointer moves, then a move: only the drag is a line.
TEST_F(WindowTest, KeyAfterADragDrawsNoSecondLine) {
  for (const char* key : {"Escape", "Left"}) {
    SCOPED_TRACE(key);
    ASSERT_NO_FATAL_FAILURE(StartZerik());
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "200", "150", "mousedown", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "150"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "key", key}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "350"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "350"}), 0);
    // A second drag far away: once it shows, everything before it has been handled.
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "450", "400", "mousedown", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "550", "400"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "500", "300"}), 0);
    // The pointer moves on a grid of eight drawing units: a line lies within a pixel or two.
    auto near = [&](int sx, int sy) {
      for (int dy = -3; dy <= 3; ++dy)
        if (VgaAtOne.White(shot, sx, sy + dy)) return true;
      return false;
    };
    bool second = WaitForShot(&shot, [&](const Shot&) { return near(480, 400) && near(520, 400); });
    ASSERT_TRUE(second) << "the second drag did not show" << Log();
    EXPECT_TRUE(near(250, 150)) << "the first drag is a line";
    // A line from the first drag's end (300, 150) to (300, 350) would cross rows 200 to 300.
    int phantom = 0;
    for (int y = 200; y <= 300; ++y)
      for (int x = 290; x <= 310; ++x) phantom += VgaAtOne.White(shot, x, y);
    EXPECT_EQ(phantom, 0) << Log();
    Stop(&zerik, SIGKILL);
    window.clear();
  }
}

// Ctrl+Z after a drag takes the line back, read by the key's place: with the Russian layout the
// same key (the one that gives "я") undoes too; Ctrl+Y and Ctrl+Shift+Z bring the line back.
TEST_F(WindowTest, CtrlZAfterADragTakesTheLineBackOnEitherLayout) {
  struct Layout {
    const char* name;
    const char* undo;
    const char* redo;
    const char* recordedRedo;  // the redo key as the session recorder writes it
  };
  const Layout layouts[] = {{"us", "ctrl+z", "ctrl+y", "key Ctrl-Y"},
                            {"us", "ctrl+z", "ctrl+shift+z", "key Ctrl-Shift-Z"},
                            {"ru", "ctrl+Cyrillic_ya", "ctrl+shift+Cyrillic_ya", "key Ctrl-Shift-Z"},
                            {"ru", "ctrl+Cyrillic_ya", "ctrl+Cyrillic_en", "key Ctrl-Y"}};
  int run = 0;
  for (const Layout& l : layouts) {
    SCOPED_TRACE(std::string(l.name) + " " + l.redo);
    ASSERT_EQ(Tool({"setxkbmap", "-display", Display(), l.name}), 0);
    std::string record = dir + "/session" + std::to_string(++run) + ".zs";
    ASSERT_NO_FATAL_FAILURE(StartZerik("vga", {ZERIK_BINARY, "--record", record}));
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
    ASSERT_NO_FATAL_FAILURE(DragTheLine());
    auto lineShown = [&](const Shot& s) { return LinePixels(s) >= 150; };
    auto lineGone = [&](const Shot& s) { return LinePixels(s) == 0; };
    ASSERT_TRUE(WaitForShot(&shot, lineShown)) << "the drag did not show" << Log();
    ASSERT_NO_FATAL_FAILURE(Key(l.undo));
    EXPECT_TRUE(WaitForShot(&shot, lineGone)) << "Ctrl+Z did not take the line back" << Log();
    ASSERT_NO_FATAL_FAILURE(Key(l.redo));
    EXPECT_TRUE(WaitForShot(&shot, lineShown)) << "the redo did not bring the line back" << Log();
    Stop(&zerik, SIGKILL);
    window.clear();
    std::string lines = ReadFileBytes(record);
    size_t undo = lines.find("\nkey Ctrl-Z\n");
    ASSERT_NE(undo, std::string::npos) << lines;
    EXPECT_NE(lines.find("\n" + std::string(l.recordedRedo) + "\n", undo), std::string::npos) << lines;
  }
  Tool({"setxkbmap", "-display", Display(), "us"});
}

// F3 in the window: "Привязка" shows, a line started three or four pixels beside an end starts on it,
// the saved ends are equal, and the record holds the key.
TEST_F(WindowTest, SnappedLineStartsOnTheEndOfTheFirst) {
  std::string record = dir + "/session.zs";
  ASSERT_NO_FATAL_FAILURE(StartZerik("vga", {ZERIK_BINARY, "--record", record}));
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
  ASSERT_NO_FATAL_FAILURE(DragTheLine());
  ASSERT_NO_FATAL_FAILURE(Key("F3"));
  auto indicatorShown = [&](const Shot& s) {
    int lit = 0;
    for (int x = 448; x <= 511; ++x)
      for (int y = 466; y <= 474; ++y) lit += VgaAtOne.White(s, x, y);
    return lit >= 40;
  };
  ASSERT_TRUE(WaitForShot(&shot, indicatorShown)) << "F3 showed no indicator" << Log();
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "404", "153", "mousedown", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "300"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "500", "350"}), 0);
  auto secondShown = [&](const Shot& s) {
    int lit = 0;
    for (int y = 170; y <= 280; ++y)
      for (int dx = -3; dx <= 3; ++dx) lit += VgaAtOne.White(s, 400 + dx, y);
    return lit >= 100;
  };
  ASSERT_TRUE(WaitForShot(&shot, secondShown)) << "the second drag did not show" << Log();
  // Запись, the name typed, Enter: the file is written in the program's folder.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "24", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "20", "out.plt"}), 0);
  ASSERT_NO_FATAL_FAILURE(Key("Return"));
  SavedDrawing d;
  for (int i = 0; i < 100 && !(d = ParseDrawing(ReadFileBytes(dir + "/out.plt"))).ok; ++i) usleep(100000);
  ASSERT_TRUE(d.ok) << "no drawing saved" << Log();
  ASSERT_EQ(d.segments.size(), 2u);
  // The first line runs left to right, the second from its right end downward.
  const SavedSegment& first = d.segments[0];
  const SavedSegment& second = d.segments[1];
  bool meets = (second.x1 == first.x2 && second.y1 == first.y2) || (second.x2 == first.x2 && second.y2 == first.y2);
  EXPECT_TRUE(meets) << first << " and " << second;
  Stop(&zerik, SIGKILL);
  window.clear();
  std::string lines = ReadFileBytes(record);
  EXPECT_NE(lines.find("\nkey F3\n"), std::string::npos) << lines;
}

// The title's "*" follows the history: it goes when an undo comes back to the state last read or
// saved, and comes back when an undo or a redo moves away from it.
TEST_F(WindowTest, TitleStarFollowsUndoAndRedo) {
  WriteFileBytes(dir + "/in.plt", VgaHeader + HpglSegment(400, 500, 800, 500));
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
  const std::string dash = " \xE2\x80\x94 ZERIK";
  auto titleBecomes = [&](const std::string& expected) {
    std::string out;
    for (int i = 0; i < 100; ++i) {
      out.clear();
      Tool({ZERIK_XLOOK, "title", window}, &out);
      if (out == expected) return true;
      usleep(50000);
    }
    ADD_FAILURE() << "the title is \"" << out << "\", not \"" << expected << "\"" << Log();
    return false;
  };
  // Чтение of in.plt into the empty drawing.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "8", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "30", "in.plt"}), 0);
  ASSERT_NO_FATAL_FAILURE(Key("Return"));
  ASSERT_TRUE(titleBecomes("in.plt" + dash));
  ASSERT_NO_FATAL_FAILURE(DragTheLine());
  EXPECT_TRUE(titleBecomes("*in.plt" + dash));
  ASSERT_NO_FATAL_FAILURE(Key("ctrl+z"));
  EXPECT_TRUE(titleBecomes("in.plt" + dash));
  ASSERT_NO_FATAL_FAILURE(Key("ctrl+y"));
  EXPECT_TRUE(titleBecomes("*in.plt" + dash));
  // Запись under a new name, then an undo past it and a redo back to it.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "24", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "30", "s.plt"}), 0);
  ASSERT_NO_FATAL_FAILURE(Key("Return"));
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "500", "300"}), 0);
  EXPECT_TRUE(titleBecomes("s.plt" + dash));
  ASSERT_NO_FATAL_FAILURE(Key("ctrl+z"));
  EXPECT_TRUE(titleBecomes("*s.plt" + dash));
  ASSERT_NO_FATAL_FAILURE(Key("ctrl+shift+z"));
  EXPECT_TRUE(titleBecomes("s.plt" + dash));
}

// In the real window a drag in Выбор from an empty place frames the line, and Удаление removes it.
TEST_F(WindowTest, AFrameDraggedInSelectionDeletesTheLine) {
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
  ASSERT_NO_FATAL_FAILURE(DragTheLine());
  ASSERT_TRUE(WaitForShot(&shot, [&](const Shot& s) { return LinePixels(s) >= 150; })) << Log();
  // Выбор is menu row 6; the frame runs from (150, 100) to (450, 200), around the whole line.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "104", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "150", "100", "mousedown", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "160"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "450", "200"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  // Удаление is the panel's first row.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "13", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "500", "300"}), 0);
  EXPECT_TRUE(WaitForShot(&shot, [&](const Shot& s) { return LinePixels(s) == 0; })) << "the framed line stayed" << Log();
}

// The legacy WM_NAME holds the title as that property is read: Latin-1 with "-" for the dash, and
// compound text where the name is Cyrillic; never the UTF-8 bytes taken for Latin-1.
TEST_F(WindowTest, LegacyWindowNameIsLatin1OrCompoundText) {
  struct Case {
    const char* file;
    std::string expected;  // type, a line end, the bytes
  };
  const Case cases[] = {{"plan.plt", "STRING\nplan.plt - ZERIK"},
                        {"жук.plt", "COMPOUND_TEXT\n\x1B\x2D\x4C\xD6\xE3\xDA.plt - ZERIK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFileBytes(dir + "/" + c.file, VgaHeader + HpglSegment(400, 500, 800, 500));
    zerik = SpawnIn(dir, {ZERIK_BINARY, c.file},
                    {"DISPLAY=" + Display(), "ZERIK_ADAPTER=vga", "SDL_VIDEODRIVER=", "ZERIK_MOUSE=", "LANG=C", "LC_ALL=C"},
                    dir + "/zerik.out", dir + "/zerik.err");
    ASSERT_GT(zerik, 0);
    std::string out;
    for (int i = 0; i < 100 && out != c.expected; ++i) {
      std::string ids;
      Tool({"xdotool", "search", "--onlyvisible", "--name", "ZERIK"}, &ids);
      window = ids.substr(0, ids.find('\n'));
      out.clear();
      if (!window.empty()) Tool({ZERIK_XLOOK, "wmname", window}, &out);
      if (out != c.expected) usleep(100000);
    }
    EXPECT_EQ(out, c.expected) << Log();
    Stop(&zerik, SIGKILL);
    window.clear();
  }
}

// Ctrl+C still ends the program at once, but a changed drawing is kept in a rescue file first.
TEST_F(WindowTest, CtrlCKeepsAChangedDrawingInARescueFile) {
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
  ASSERT_NO_FATAL_FAILURE(DragTheLine());
  auto lineShown = [&](const Shot& s) {
    for (int dy = -3; dy <= 3; ++dy)
      if (VgaAtOne.White(s, 300, 150 + dy)) return true;
    return false;
  };
  ASSERT_TRUE(WaitForShot(&shot, lineShown)) << Log();
  pid_t pid = zerik;
  ASSERT_NO_FATAL_FAILURE(Key("ctrl+c"));
  EXPECT_EQ(WaitExit(5), 1) << Log();
  std::string rescue = dir + "/zerik-rescue-" + std::to_string(pid) + ".plt";
  std::string saved = ReadFileBytes(rescue);
  EXPECT_EQ(saved.compare(0, VgaHeader.size(), VgaHeader), 0) << saved;
  EXPECT_NE(saved.find("LT;PU;PA"), std::string::npos) << saved;
  EXPECT_NE(Log().find("zerik: the unsaved drawing was written to " + rescue), std::string::npos) << Log();
}

TEST_F(WindowTest, IdleWindowBlocksInsteadOfSpinning) {
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  Shot shot;
  ASSERT_NO_FATAL_FAILURE(StartGraphicsScreen(VgaAtOne, &shot));
  sleep(1);
  long before = CpuTicks();
  sleep(5);
  long after = CpuTicks();
  ASSERT_GE(before, 0);
  long used = after - before;
  RecordProperty("idle_cpu_ticks_in_5s", static_cast<int>(used));
  std::cout << "idle CPU over 5 s: " << used << " clock ticks (" << sysconf(_SC_CLK_TCK)
            << " a second)\n";
  EXPECT_LT(used, 10);
  EXPECT_TRUE(Alive(zerik)) << Log();
}

}  // namespace
