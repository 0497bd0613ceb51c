// The window as a desktop program: its opening size, its title, full screen under a window
// manager, the hidden system pointer, the interpreter in a terminal window of its own, and a
// recorded session replayed headless.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/drawing_file.h"
#include "tests/question_box.h"
#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

// Where a screen of the given size shows inside the window.
struct ScreenMap {
  int x, y, w, h;     // the picture's rectangle in the window
  int width, height;  // screen pixels
  bool White(const Shot& shot, int sx, int sy) const {
    int dx = x + static_cast<int>((2LL * sx + 1) * w / (2LL * width));
    int dy = y + static_cast<int>((2LL * sy + 1) * h / (2LL * height));
    return shot.White(dx, dy);
  }
};

// The graphics frame: the screen's border, the status line's top and the menu column's edge.
bool FrameShown(const Shot& shot, const ScreenMap& m) {
  int maxX = m.width - 1, maxY = m.height - 1, statusTop = maxY - 16;
  for (int x = 0; x <= maxX; ++x)
    if (!m.White(shot, x, 0) || !m.White(shot, x, maxY) || !m.White(shot, x, statusTop))
      return false;
  for (int y = 0; y <= maxY; ++y)
    if (!m.White(shot, 0, y) || !m.White(shot, maxX, y) || (y <= statusTop && !m.White(shot, 99, y)))
      return false;
  return true;
}

// The screen as the window shows it, one grey pixel per screen pixel, for the checks of support.h.
Image ScreenIn(const Shot& shot, const ScreenMap& m) {
  Image image;
  image.width = m.width;
  image.height = m.height;
  image.grey.resize(static_cast<size_t>(m.width) * m.height);
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) image.grey[static_cast<size_t>(y) * m.width + x] = m.White(shot, x, y) ? 255 : 0;
  return image;
}

class DesktopTest : public XvfbTest {
 protected:
  DesktopTest() { keepOpenedSize = true; }

  // Starts the program with the arguments; finds its window by a title ending in "ZERIK".
  void StartWith(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                 const std::string& adapter = "vga") {
    std::vector<std::string> argv = {ZERIK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> environment = {"DISPLAY=" + Display(), "ZERIK_ADAPTER=" + adapter,
                                            "SDL_VIDEODRIVER=", "ZERIK_MOUSE="};
    environment.insert(environment.end(), env.begin(), env.end());
    zerik = SpawnIn(dir, argv, environment, dir + "/zerik.out", dir + "/zerik.err");
    ASSERT_GT(zerik, 0);
    for (int i = 0; i < 200 && window.empty(); ++i) {
      ASSERT_TRUE(Alive(zerik)) << "the program ended instead of opening its window" << Log();
      std::string out;
      Tool({"xdotool", "search", "--onlyvisible", "--name", "ZERIK$"}, &out);
      std::istringstream ids(out);
      ids >> window;
      if (window.empty()) usleep(100000);
    }
    ASSERT_FALSE(window.empty()) << "no ZERIK window appeared within 20 s" << Log();
  }

  void MoveToCorner() {
    ASSERT_EQ(Tool({"xdotool", "windowmove", "--sync", window, "0", "0"}), 0);
  }

  void Size(int* width, int* height) {
    std::string geometry;
    *width = *height = 0;
    ASSERT_EQ(Tool({"xdotool", "getwindowgeometry", window}, &geometry), 0);
    size_t at = geometry.find("Geometry: ");
    ASSERT_NE(at, std::string::npos) << geometry;
    ASSERT_EQ(sscanf(geometry.c_str() + at, "Geometry: %dx%d", width, height), 2) << geometry;
  }

  std::string Title() {
    std::string out;
    EXPECT_EQ(Tool({ZERIK_XLOOK, "title", window}, &out), 0) << ReadFileBytes(dir + "/tool.err");
    return out;
  }

  // Waits up to 10 s for the title.
  bool TitleBecomes(const std::string& expected, std::string* last) {
    for (int i = 0; i < 50; ++i) {
      *last = Title();
      if (*last == expected) return true;
      usleep(200000);
    }
    return false;
  }

  bool WaitForFrame(const ScreenMap& map, Shot* shot) {
    for (int i = 0; i < 50; ++i) {
      if (Screenshot(shot) && FrameShown(*shot, map)) return true;
      usleep(200000);
    }
    return false;
  }

  void Click(int x, int y) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, std::to_string(x),
                    std::to_string(y), "click", "1"}),
              0);
  }

  void Type(const std::string& text) {
    ASSERT_EQ(Tool({"xdotool", "type", "--delay", "30", text}), 0);
  }
};

struct OpenCase {
  const char* adapter;
  const char* screen;
  int width, height;  // the window as it opens
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.adapter << " on " << c.screen << ": " << c.width << "x" << c.height;
}

class OpeningSizeTest : public DesktopTest, public ::testing::WithParamInterface<OpenCase> {
 protected:
  OpeningSizeTest() { screen = std::string(GetParam().screen) + "x24"; }
};

// The window opens at the largest whole factor of the picture at 4:3 that fits the screen.
TEST_P(OpeningSizeTest, WindowOpensAtTheLargestWholeFactorThatFits) {
  const OpenCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWith({}, {}, c.adapter));
  int width = 0, height = 0;
  ASSERT_NO_FATAL_FAILURE(Size(&width, &height));
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OpeningSizeTest,
    ::testing::Values(OpenCase{"herc", "1600x1200", 1440, 1080},
                      OpenCase{"vga", "1600x1200", 1280, 960},
                      OpenCase{"vga", "1280x1024", 1280, 960},
                      OpenCase{"cga", "1280x1024", 1280, 960},
                      OpenCase{"ega", "1920x1080", 1280, 960},
                      OpenCase{"vga", "1279x1024", 640, 480},
                      OpenCase{"svga", "1280x1024", 1024, 768},
                      OpenCase{"herc", "1400x1000", 720, 540},
                      OpenCase{"vga", "600x400", 640, 480}),
    [](const ::testing::TestParamInfo<OpenCase>& param) {
      return std::string(param.param.adapter) + "_" + param.param.screen;
    });

// "ZERIK" until a file is read or written, then the name as given, "*" while modified.
TEST_F(DesktopTest, TitleNamesTheDrawingAndShowsWhetherItChanged) {
  WriteFileBytes(dir + "/plan.plt",
                 "IN;SC356,1987,50,1492;SR1.2,3.0;\r\nLT;PU;PA600,600;PD;PA900,700;\r\n");
  ASSERT_NO_FATAL_FAILURE(StartWith({"plan.plt"}));
  ASSERT_NO_FATAL_FAILURE(MoveToCorner());
  ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, "640", "480"}), 0);
  const std::string dash = "\xE2\x80\x94";
  std::string last;
  EXPECT_TRUE(TitleBecomes("plan.plt " + dash + " ZERIK", &last)) << last << Log();
  // A segment drawn: the drawing differs from its file.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "200", "150", "mousedown", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "200"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  EXPECT_TRUE(TitleBecomes("*plan.plt " + dash + " ZERIK", &last)) << last << Log();
  // Запись under another name: the title follows the name typed, unmodified.
  ASSERT_NO_FATAL_FAILURE(Click(50, 24));
  ASSERT_NO_FATAL_FAILURE(Type("copy.plt"));
  ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
  EXPECT_TRUE(TitleBecomes("copy.plt " + dash + " ZERIK", &last)) << last << Log();
  EXPECT_TRUE(FileExists(dir + "/copy.plt"));
}

TEST_F(DesktopTest, TitleIsTheProgramsNameWithoutADrawing) {
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  EXPECT_EQ(Title(), "ZERIK");
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  ASSERT_NO_FATAL_FAILURE(MoveToCorner());
  // A segment drawn into the unnamed drawing changes nothing in the title.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "300", "mousedown", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "300"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  usleep(500000);
  EXPECT_EQ(Title(), "ZERIK");
}

// Стирание forgets the drawing's name: the title is the program's name again, and stays so.
TEST_F(DesktopTest, EraseGivesTheTitleBackToTheProgramsName) {
  WriteFileBytes(dir + "/plan.plt",
                 "IN;SC356,1987,50,1492;SR1.2,3.0;\r\nLT;PU;PA600,600;PD;PA900,700;\r\n");
  ASSERT_NO_FATAL_FAILURE(StartWith({"plan.plt"}));
  ASSERT_NO_FATAL_FAILURE(MoveToCorner());
  ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, "640", "480"}), 0);
  std::string last;
  ASSERT_TRUE(TitleBecomes("plan.plt \xE2\x80\x94 ZERIK", &last)) << last << Log();
  ASSERT_NO_FATAL_FAILURE(Click(50, 40));  // Стирание: the drawing is unchanged, nothing is asked
  EXPECT_TRUE(TitleBecomes("ZERIK", &last)) << last << Log();
  // A segment drawn into the erased drawing marks no name with a star.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "300", "mousedown", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "300"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  usleep(500000);
  EXPECT_EQ(Title(), "ZERIK");
}

// Undo and redo bring back the name that went with the state: Стирание and a Чтение after it
// undone give the title the first drawing's name back, redone the second's.
TEST_F(DesktopTest, UndoAndRedoBringBackTheNameInTheTitle) {
  const std::string header = "IN;SC356,1987,50,1492;SR1.2,3.0;\r\n";
  WriteFileBytes(dir + "/a.plt", header + "LT;PU;PA600,600;PD;PA900,700;\r\n");
  WriteFileBytes(dir + "/b.plt", header + "LT;PU;PA700,900;PD;PA1200,800;\r\n");
  ASSERT_NO_FATAL_FAILURE(StartWith({"a.plt"}));
  ASSERT_NO_FATAL_FAILURE(MoveToCorner());
  ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, "640", "480"}), 0);
  const std::string dash = " \xE2\x80\x94 ZERIK";
  std::string last;
  ASSERT_TRUE(TitleBecomes("a.plt" + dash, &last)) << last << Log();
  ASSERT_NO_FATAL_FAILURE(Click(50, 40));  // Стирание: the drawing is unchanged, nothing is asked
  ASSERT_TRUE(TitleBecomes("ZERIK", &last)) << last << Log();
  ASSERT_NO_FATAL_FAILURE(Click(50, 8));  // Чтение
  ASSERT_NO_FATAL_FAILURE(Type("b.plt"));
  ASSERT_NO_FATAL_FAILURE(Key("Return"));
  ASSERT_TRUE(TitleBecomes("b.plt" + dash, &last)) << last << Log();
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "500", "300"}), 0);
  // The drawing last read is b.plt: back at a.plt's drawing it counts as changed.
  const struct {
    const char* key;
    std::string title;
  } steps[] = {
      {"ctrl+z", "ZERIK"}, {"ctrl+z", "*a.plt" + dash}, {"ctrl+y", "ZERIK"}, {"ctrl+y", "b.plt" + dash}};
  for (const auto& step : steps) {
    ASSERT_NO_FATAL_FAILURE(Key(step.key));
    EXPECT_TRUE(TitleBecomes(step.title, &last)) << step.key << " gave \"" << last << "\"" << Log();
  }
}

// The record of a session started with a drawing says how to replay it with that drawing: the
// command of its first line, run by the shell, replays it to its end; without the drawing named
// the help screen waits and the replay runs out.
TEST_F(DesktopTest, RecordSaysHowToReplayWithTheDrawing) {
  const struct { const char* name; const char* shown; } cases[] = {
      {"plan.plt", "plan.plt"},
      {"мой план's.plt", "'мой план'\\''s.plt'"},
      {"-dash.plt", "-- -dash.plt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record = std::string("rec-") + (c.name[0] == 'p' ? "plain" : c.name[0] == '-' ? "dash" : "quoted") + ".zs";
    WriteFileBytes(dir + "/" + c.name, "IN;SC356,1987,50,1492;SR1.2,3.0;\r\nLT;PU;PA600,600;PD;PA900,700;\r\n");
    std::vector<std::string> args = {"--record", record};
    if (c.name[0] == '-') args.push_back("--");
    args.push_back(c.name);
    window.clear();
    ASSERT_NO_FATAL_FAILURE(StartWith(args));
    ASSERT_NO_FATAL_FAILURE(MoveToCorner());
    ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, "640", "480"}), 0);
    std::string last;
    ASSERT_TRUE(TitleBecomes(std::string(c.name) + " \xE2\x80\x94 ZERIK", &last)) << last << Log();
    ASSERT_NO_FATAL_FAILURE(Click(50, 56));  // Выход
    ASSERT_EQ(WaitExit(10), 0) << Log();
    std::string text = ReadFileBytes(dir + "/" + record);
    std::string first = text.substr(0, text.find('\n'));
    const std::string head = "# ZERIK session, replay with: zerik --script FILE ";
    EXPECT_EQ(first, head + c.shown);
    std::string command = std::string(ZERIK_BINARY) + " --script " + record + " " + first.substr(head.size());
    for (int named = 1; named >= 0; --named) {
      SpawnOptions how;
      how.dir = dir;
      how.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "ZERIK_ADAPTER=", "ZERIK_MOUSE="};
      how.out = how.err = dir + "/replay.out";
      std::string line = named ? command : std::string(ZERIK_BINARY) + " --script " + record;
      pid_t pid = SpawnProgram({"/bin/sh", "-c", line}, how);
      EXPECT_EQ(ExitCodeOf(WaitForExit(pid, 30)), named ? 0 : 2) << line << "\n" << ReadFileBytes(how.out);
    }
  }
}

// Over the window, help screen and graphics alike, the system pointer shows nothing.
TEST_F(DesktopTest, SystemPointerIsHiddenOverTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  ASSERT_NO_FATAL_FAILURE(MoveToCorner());
  ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  auto pointerPixels = [&](int x, int y, bool inWindow) {
    std::vector<std::string> move = {"xdotool", "mousemove"};
    if (inWindow) move.insert(move.end(), {"--window", window});
    move.insert(move.end(), {std::to_string(x), std::to_string(y)});
    EXPECT_EQ(Tool(move), 0);
    usleep(300000);
    std::string out;
    EXPECT_EQ(Tool({ZERIK_XLOOK, "cursor"}, &out), 0) << ReadFileBytes(dir + "/tool.err");
    return atol(out.c_str());
  };
  // Outside the window the server's own pointer shows: the look can see a pointer.
  EXPECT_GT(pointerPixels(1270, 1010, false), 0);
  EXPECT_EQ(pointerPixels(300, 200, true), 0) << "the pointer shows over the help screen";
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  Shot shot;
  ASSERT_TRUE(WaitForFrame({0, 0, 1280, 960, 640, 480}, &shot)) << Log();
  EXPECT_EQ(pointerPixels(600, 500, true), 0) << "the pointer shows over the drawing";
}

class FullScreenTest : public DesktopTest {
 protected:
  pid_t manager = -1;
  void TearDown() override {
    Stop(&manager, SIGTERM);
    DesktopTest::TearDown();
  }
};

// Under a window manager F11 and Alt+Enter switch full screen and back; neither reaches the
// program, which still waits at its help screen for a key.
TEST_F(FullScreenTest, F11AndAltEnterToggleFullScreenAndStayWithTheWindow) {
  manager = SpawnIn(dir, {"openbox", "--sm-disable"}, {"DISPLAY=" + Display()}, dir + "/wm.out",
                    dir + "/wm.err");
  ASSERT_GT(manager, 0);
  for (int i = 0; i < 100; ++i) {
    std::string out;
    Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, &out);
    if (out.find("window id") != std::string::npos) break;
    ASSERT_TRUE(Alive(manager)) << "openbox (package openbox) did not start: "
                                << ReadFileBytes(dir + "/wm.err");
    usleep(100000);
  }
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  int width = 0, height = 0;
  ASSERT_NO_FATAL_FAILURE(Size(&width, &height));
  const int openWidth = width, openHeight = height;
  auto waitForSize = [&](int w, int h) {
    for (int i = 0; i < 50; ++i) {
      Size(&width, &height);
      if (width == w && height == h) return true;
      usleep(200000);
    }
    return false;
  };
  // The 640 x 400 text screen at 4:3 by the factor 2 in 1280 x 1024: 1280 x 960 from row 32.
  const ScreenMap text = {0, 32, 1280, 960, 640, 400};
  auto helpShown = [&](const ScreenMap& m) {
    Shot shot;
    for (int i = 0; i < 50; ++i) {
      if (Screenshot(&shot)) {
        int lit = 0, bars = 0;
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 59 * 8; ++x) lit += m.White(shot, x, y);
        for (int y = 0; y < m.y; ++y)
          for (int x = 0; x < shot.width; ++x) bars += shot.White(x, y);
        if (lit > 200 && bars == 0) return true;
      }
      usleep(200000);
    }
    return false;
  };
  for (const char* key : {"F11", "alt+Return"}) {
    SCOPED_TRACE(key);
    ASSERT_NO_FATAL_FAILURE(Key(key));
    ASSERT_TRUE(waitForSize(1280, 1024)) << "not full screen: " << width << "x" << height;
    EXPECT_TRUE(helpShown(text)) << "the help screen is not centred at 4:3" << Log();
    ASSERT_NO_FATAL_FAILURE(Key(key));
    ASSERT_TRUE(waitForSize(openWidth, openHeight)) << "not back: " << width << "x" << height;
  }
  // The keys went to the window alone: the help screen still waits for its key.
  ASSERT_NO_FATAL_FAILURE(Key("F11"));
  ASSERT_TRUE(waitForSize(1280, 1024));
  EXPECT_TRUE(helpShown(text)) << "a window key ended the help screen" << Log();
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  Shot shot;
  EXPECT_TRUE(WaitForFrame({0, 32, 1280, 960, 640, 480}, &shot))
      << "the graphics screen is not centred at 4:3 by the factor 2" << Log();
  EXPECT_TRUE(Alive(zerik)) << Log();
}

// A keyboard layout and the keys, as xdotool names them, that lie where Ctrl+Z, Ctrl+Y and Ctrl+N
// and the answer N lie on the US layout.
struct LayoutCase {
  const char* layout;  // as setxkbmap takes it
  const char* ctrlZ;
  const char* ctrlY;
  const char* ctrlN;
  const char* n;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.layout; }

const LayoutCase Layouts[] = {
    {"us", "ctrl+z", "ctrl+y", "ctrl+n", "n"},
    {"ru", "ctrl+Cyrillic_ya", "ctrl+Cyrillic_en", "ctrl+Cyrillic_te", "Cyrillic_te"}};

const ScreenMap VgaInWindow = {0, 0, 640, 480, 640, 480};

class LayoutTest : public DesktopTest {
 protected:
  // The layout set, the Latin letters of the text put on spare keys where it has none, and the
  // program at its graphics screen in a 640 x 480 window.
  void StartOnLayout(const std::string& layout, const std::string& latin, const std::string& variant = "") {
    ASSERT_EQ(Tool({"setxkbmap", "-display", Display(), "-layout", layout, "-variant", variant}), 0)
        << "setxkbmap (package x11-xkb-utils) failed: " << ReadFileBytes(dir + "/tool.err");
    ASSERT_EQ(Tool({ZERIK_XKEYS, latin}), 0) << ReadFileBytes(dir + "/tool.err");
    ASSERT_NO_FATAL_FAILURE(StartWith({}));
    ASSERT_NO_FATAL_FAILURE(MoveToCorner());
    ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, "640", "480"}), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
    ASSERT_NO_FATAL_FAILURE(Key("space"));
    Shot shot;
    ASSERT_TRUE(WaitForFrame(VgaInWindow, &shot)) << Log();
  }

  // Текст at (300, 200), the keys, Enter, then Запись as out.plt: the texts saved.
  std::vector<std::string> TextOfKeys(const std::function<void()>& keys) {
    Click(50, 88);
    Click(300, 200);
    keys();
    Key("Return");
    Click(50, 24);
    Type("out.plt");
    Key("Return");
    SavedDrawing d;
    for (int i = 0; i < 100 && !(d = ParseDrawing(ReadFileBytes(dir + "/out.plt"))).ok; ++i) usleep(100000);
    EXPECT_TRUE(d.ok) << "no drawing saved" << Log();
    std::vector<std::string> texts;
    for (const SavedText& t : d.texts) texts.push_back(t.text);
    return texts;
  }

  // Lit pixels along a line dragged from (200, 150) to (400, 150).
  int LinePixels(const Shot& s) {
    int lit = 0;
    for (int x = 220; x <= 380; ++x)
      for (int dy = -3; dy <= 3; ++dy) lit += VgaInWindow.White(s, x, 150 + dy);
    return lit;
  }
};

class CtrlKeyLayoutTest : public LayoutTest, public ::testing::WithParamInterface<LayoutCase> {};

// In Текст the keys of Ctrl+Z and Ctrl+Y store what they store on the US layout, and no letter
// of the layout comes with them.
TEST_P(CtrlKeyLayoutTest, InATextCtrlKeysTypeNoLetterOfTheLayout) {
  const LayoutCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartOnLayout(c.layout, "about.pl"));
  std::vector<std::string> texts = TextOfKeys([&] {
    Type("ab");
    Key(c.ctrlZ);
    Key(c.ctrlY);
  });
  EXPECT_EQ(texts, std::vector<std::string>{"ab\x19"}) << Log();
}

// At Стирание's question the key of Ctrl+N answers nothing: Esc then leaves the drawing as it was.
// The key of N alone answers N there, and the drawing goes unsaved.
TEST_P(CtrlKeyLayoutTest, AtTheEraseQuestionCtrlNAnswersNothing) {
  const LayoutCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartOnLayout(c.layout, ""));
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "200", "150", "mousedown", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "150"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  Shot shot;
  ASSERT_TRUE(WaitForShot(&shot, [&](const Shot& s) { return LinePixels(s) >= 150; })) << Log();
  const std::string question = Cp866("Сохранить чертеж? (Y/N/Esc): ");
  auto asks = [&](const Shot& s) { return QuestionShown(ScreenIn(s, VgaInWindow), question); };
  auto answered = [&](const Shot& s) { return NoQuestion(ScreenIn(s, VgaInWindow)); };
  Click(50, 40);
  ASSERT_TRUE(WaitForShot(&shot, asks)) << "Стирание asked nothing" << Log();
  ASSERT_NO_FATAL_FAILURE(Key(c.ctrlN));
  ASSERT_NO_FATAL_FAILURE(Key("Escape"));
  ASSERT_TRUE(WaitForShot(&shot, answered)) << "the question stayed" << Log();
  EXPECT_GE(LinePixels(shot), 150) << "the drawing was erased" << Log();
  Click(50, 40);
  ASSERT_TRUE(WaitForShot(&shot, asks)) << Log();
  ASSERT_NO_FATAL_FAILURE(Key(c.n));
  EXPECT_TRUE(WaitForShot(&shot, [&](const Shot& s) { return answered(s) && LinePixels(s) == 0; }))
      << "N did not erase the drawing" << Log();
  EXPECT_EQ(NamesIn(dir).count("out.plt"), 0u);
}

// In a file name the key of Ctrl+N adds no letter of the layout: the name holds "de.plt" and
// whatever the US layout's Ctrl+N gives, nothing else.
TEST_P(CtrlKeyLayoutTest, InANameCtrlKeysTypeNoLetterOfTheLayout) {
  const LayoutCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartOnLayout(c.layout, "de.plt"));
  std::set<std::string> before = NamesIn(dir);
  Click(50, 24);
  Type("d");
  Key(c.ctrlN);
  Type("e.plt");
  Key("Return");
  std::string made;
  for (int i = 0; i < 100 && made.empty(); ++i) {
    for (const std::string& name : NamesIn(dir))
      if (!before.count(name) && EndsWith(name, ".plt")) made = name;
    if (made.empty()) usleep(100000);
  }
  ASSERT_FALSE(made.empty()) << "nothing was saved" << Log();
  std::string printable;
  for (char ch : made)
    if (static_cast<uint8_t>(ch) >= 0x20) printable += ch;
  EXPECT_EQ(printable, "de.plt") << Log();
  EXPECT_LE(made.size(), printable.size() + 1) << Log();
}

INSTANTIATE_TEST_SUITE_P(Layouts, CtrlKeyLayoutTest, ::testing::ValuesIn(Layouts),
                         [](const ::testing::TestParamInfo<LayoutCase>& param) {
                           return std::string(param.param.layout);
                         });

// Letters typed without Ctrl still arrive as their CP866 bytes: plain Russian letters, and what
// AltGr types on the Russian layout with its Ukrainian and Belarusian letters.
TEST_F(LayoutTest, PlainAndAltGrLettersArriveAsTheirBytes) {
  ASSERT_NO_FATAL_FAILURE(StartOnLayout("ru", "about.pl", "ruu"));
  std::vector<std::string> texts = TextOfKeys([&] {
    Type("жук");
    for (const char* key : {"ISO_Level3_Shift+Cyrillic_ie", "ISO_Level3_Shift+Cyrillic_u",
                            "ISO_Level3_Shift+2", "ISO_Level3_Shift+5"})
      Key(key);
  });
  // ж у к, then ё ў ¤ °.
  EXPECT_EQ(texts, std::vector<std::string>{"\xA6\xE3\xAA\xF1\xF7\xFD\xF8"}) << Log();
}

struct FrameCase {
  const char* adapter;
  const char* screen;
  int topMargin;      // rows the window manager keeps free at the top of the screen
  int width, height;  // the window as it opens, inside the frame
};

void PrintTo(const FrameCase& c, std::ostream* os) {
  *os << c.adapter << " on " << c.screen << " below " << c.topMargin << ": " << c.width << "x" << c.height;
}

class FramedOpeningTest : public DesktopTest, public ::testing::WithParamInterface<FrameCase> {
 protected:
  pid_t manager = -1;
  FramedOpeningTest() { screen = std::string(GetParam().screen) + "x24"; }
  void TearDown() override {
    Stop(&manager, SIGTERM);
    DesktopTest::TearDown();
  }
  // The numbers after "= " in what xprop printed for the property; empty when it has none.
  std::vector<long> Property(const std::vector<std::string>& args) {
    std::string out;
    std::vector<long> values;
    if (Tool(args, &out) != 0 || out.find(" = ") == std::string::npos) return values;
    std::istringstream numbers(out.substr(out.find(" = ") + 3));
    long v = 0;
    char comma = 0;
    while (numbers >> v) {
      values.push_back(v);
      numbers >> comma;
    }
    return values;
  }
};

// Under a window manager the window with its frame fits the usable area at the largest whole
// factor of the picture, and stands inside it.
TEST_P(FramedOpeningTest, WindowAndFrameFitTheWorkArea) {
  const FrameCase& c = GetParam();
  WriteFileBytes(dir + "/rc.xml",
                 "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                 "<margins><top>" + std::to_string(c.topMargin) + "</top></margins>\n</openbox_config>\n");
  manager = SpawnIn(dir, {"openbox", "--sm-disable", "--config-file", dir + "/rc.xml"},
                    {"DISPLAY=" + Display()}, dir + "/wm.out", dir + "/wm.err");
  ASSERT_GT(manager, 0);
  std::vector<long> area;
  for (int i = 0; i < 100 && area.size() < 4; ++i) {
    ASSERT_TRUE(Alive(manager)) << "openbox (package openbox) did not start: "
                                << ReadFileBytes(dir + "/wm.err");
    area = Property({"xprop", "-root", "_NET_WORKAREA"});
    if (area.size() < 4) usleep(100000);
  }
  ASSERT_GE(area.size(), 4u) << "openbox set no work area";
  ASSERT_EQ(area[1], c.topMargin);
  ASSERT_NO_FATAL_FAILURE(StartWith({}, {}, c.adapter));
  int width = 0, height = 0;
  ASSERT_NO_FATAL_FAILURE(Size(&width, &height));
  EXPECT_EQ(width, c.width);
  EXPECT_EQ(height, c.height);
  std::vector<long> frame = Property({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
  ASSERT_EQ(frame.size(), 4u) << "openbox put no frame around the window";
  EXPECT_GT(frame[0] + frame[1] + frame[2] + frame[3], 0);
  std::string info;
  ASSERT_EQ(Tool({"xwininfo", "-id", window}, &info), 0);
  int x = 0, y = 0;
  ASSERT_NE(info.find("Absolute upper-left X:"), std::string::npos) << info;
  sscanf(info.c_str() + info.find("Absolute upper-left X:"), "Absolute upper-left X: %d", &x);
  sscanf(info.c_str() + info.find("Absolute upper-left Y:"), "Absolute upper-left Y: %d", &y);
  // Left, right, top and bottom of the frame against the work area's.
  EXPECT_GE(x - frame[0], area[0]) << info;
  EXPECT_LE(x + width + frame[1], area[0] + area[2]) << info;
  EXPECT_GE(y - frame[2], area[1]) << info;
  EXPECT_LE(y + height + frame[3], area[1] + area[3]) << info;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, FramedOpeningTest,
    ::testing::Values(FrameCase{"vga", "1280x1024", 0, 640, 480}, FrameCase{"vga", "1282x1024", 0, 1280, 960},
                      FrameCase{"vga", "1600x1200", 230, 640, 480},
                      FrameCase{"cga", "1600x1200", 200, 1280, 960},
                      FrameCase{"herc", "1442x1105", 0, 1440, 1080},
                      FrameCase{"svga", "1280x1024", 0, 1024, 768}),
    [](const ::testing::TestParamInfo<FrameCase>& param) {
      return std::string(param.param.adapter) + "_" + param.param.screen + "_Below" +
             std::to_string(param.param.topMargin);
    });

// A terminal emulator that notes how it was called and runs the command it was given.
const char* const FakeTerminal =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/terminal.args\"\n"
    "[ \"$1\" = -e ] || exit 1\n"
    "shift\n"
    "exec \"$@\"\n";

// An interpreter that says it runs, then waits until the test lets it end.
const char* const Interpreter =
    "#!/bin/sh\n"
    "d=$(dirname \"$0\")\n"
    ": > \"$d/interpreter.ran\"\n"
    "i=0\n"
    "while [ ! -e \"$d/interpreter.end\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n";

class TerminalTest : public DesktopTest {
 protected:
  void WriteScript(const std::string& name, const char* text) {
    WriteFileBytes(dir + "/" + name, text);
    ASSERT_EQ(chmod((dir + "/" + name).c_str(), 0755), 0);
  }
  // The window at 640 x 480 in the graphics screen, then a click on Выход в ДОС.
  void ToTheShell(const std::string& path) {
    ASSERT_NO_FATAL_FAILURE(
        StartWith({}, {"PATH=" + path, "COMSPEC=" + dir + "/interpreter", "SHELL="}));
    ASSERT_NO_FATAL_FAILURE(MoveToCorner());
    ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, "640", "480"}), 0);
    ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
    ASSERT_NO_FATAL_FAILURE(Key("space"));
    Shot shot;
    ASSERT_TRUE(WaitForFrame({0, 0, 640, 480, 640, 480}, &shot)) << Log();
    ASSERT_NO_FATAL_FAILURE(Click(50, 72));
  }
};

// Without a terminal the interpreter runs in a new terminal window, and the program waits for
// it; meanwhile the window shows only the message on the emptied text screen.
TEST_F(TerminalTest, InterpreterRunsInATerminalWindowOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(WriteScript("x-terminal-emulator", FakeTerminal));
  ASSERT_NO_FATAL_FAILURE(WriteScript("interpreter", Interpreter));
  ASSERT_NO_FATAL_FAILURE(ToTheShell(dir + ":/usr/bin:/bin"));
  for (int i = 0; i < 100 && !FileExists(dir + "/interpreter.ran"); ++i) usleep(100000);
  ASSERT_TRUE(FileExists(dir + "/interpreter.ran")) << "the interpreter did not run" << Log();
  EXPECT_EQ(ReadFileBytes(dir + "/terminal.args"), "-e\n" + dir + "/interpreter\n");
  // The 640 x 400 text screen fills the 640 x 480 window; 41 characters of the message in row 1.
  const ScreenMap text = {0, 0, 640, 480, 640, 400};
  Shot shot;
  int message = 0, elsewhere = -1;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(Screenshot(&shot));
    message = elsewhere = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        if (!text.White(shot, x, y)) continue;
        if (y < 16 && x < 41 * 8) ++message;
        else ++elsewhere;
      }
    if (message > 200 && elsewhere == 0) break;
    usleep(200000);
  }
  EXPECT_GT(message, 200) << "no message in the top row";
  EXPECT_EQ(elsewhere, 0) << "more than the message on the text screen" << Log();
  usleep(500000);
  EXPECT_TRUE(Alive(zerik)) << "the program did not wait for the interpreter" << Log();
  WriteFileBytes(dir + "/interpreter.end", "");
  EXPECT_TRUE(WaitForFrame({0, 0, 640, 480, 640, 480}, &shot))
      << "the graphics screen did not come back" << Log();
}

// Where no terminal emulator is found nothing runs and the drawing comes back at once, with the
// reason on the status line.
TEST_F(TerminalTest, WithoutATerminalEmulatorNothingRuns) {
  ASSERT_NO_FATAL_FAILURE(WriteScript("interpreter", Interpreter));
  ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0755), 0);
  ASSERT_NO_FATAL_FAILURE(ToTheShell(dir + "/empty"));
  Shot shot;
  usleep(500000);
  const ScreenMap map = {0, 0, 640, 480, 640, 480};
  EXPECT_TRUE(WaitForFrame(map, &shot))
      << "the graphics screen did not come back" << Log();
  EXPECT_FALSE(FileExists(dir + "/interpreter.ran"));
  const std::string said = Cp866(" Терминал не найден.");
  EXPECT_TRUE(WaitForShot(&shot, [&](const Shot& s) { return StatusShows(ScreenIn(s, map), said); }))
      << "the status line does not say that no terminal was found" << Log();
  // The message waits for nothing: the menu takes the next click at once.
  ASSERT_NO_FATAL_FAILURE(Click(50, 56));
  EXPECT_EQ(WaitExit(10), 0) << Log();
  rmdir((dir + "/empty").c_str());
}

// A session in the window under --record, replayed headless from its record: the same drawing
// file, the same screen pixel for pixel before the close button, the same end; with the window
// at the screen's size and at twice that.
class RecordTest : public DesktopTest, public ::testing::WithParamInterface<int> {};

TEST_P(RecordTest, RecordedSessionReplaysToTheSameFileAndScreen) {
  const int f = GetParam();  // window pixels per screen pixel
  auto at = [&](int v) { return std::to_string(v * f); };
  ASSERT_NO_FATAL_FAILURE(StartWith({"--record", "session.zs"}));
  ASSERT_NO_FATAL_FAILURE(MoveToCorner());
  ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, at(640), at(480)}), 0);
  ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  const ScreenMap map = {0, 0, 640 * f, 480 * f, 640, 480};
  Shot shot;
  ASSERT_TRUE(WaitForFrame(map, &shot)) << Log();
  auto drag = [&](int x1, int y1, int x2, int y2) {
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, at(x1), at(y1), "mousedown", "1"}),
              0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, at((x1 + x2) / 2),
                    at((y1 + y2) / 2)}),
              0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, at(x2), at(y2), "mouseup", "1"}),
              0);
  };
  ASSERT_NO_FATAL_FAILURE(drag(200, 150, 400, 250));
  // Текст at a clicked point, typed and ended with Enter.
  ASSERT_NO_FATAL_FAILURE(Click(50 * f, 88 * f));
  ASSERT_NO_FATAL_FAILURE(Click(300 * f, 330 * f));
  ASSERT_NO_FATAL_FAILURE(Type("abc"));
  ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
  // Запись as out.plt, then one more segment and the readout switched on.
  ASSERT_NO_FATAL_FAILURE(Click(50 * f, 24 * f));
  ASSERT_NO_FATAL_FAILURE(Type("out.plt"));
  ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
  for (int i = 0; i < 100 && !FileExists(dir + "/out.plt"); ++i) usleep(100000);
  ASSERT_TRUE(FileExists(dir + "/out.plt")) << Log();
  ASSERT_NO_FATAL_FAILURE(drag(150, 380, 450, 400));
  ASSERT_NO_FATAL_FAILURE(Click(50 * f, 120 * f));
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, at(500), at(100)}), 0);
  ASSERT_EQ(Tool({"xdotool", "key", "Left", "Left", "Up"}), 0);
  // The screen the window settles on.
  Shot before;
  bool settled = false;
  for (int i = 0; i < 50 && !settled; ++i) {
    usleep(300000);
    ASSERT_TRUE(Screenshot(&shot));
    settled = i > 0 && shot.grey == before.grey;
    before = shot;
  }
  ASSERT_TRUE(settled) << "the window kept changing" << Log();
  // The close button offers to save the segment drawn after the save: no.
  ASSERT_EQ(Tool({ZERIK_XCLOSE, window}), 0) << ReadFileBytes(dir + "/tool.err");
  usleep(300000);
  ASSERT_EQ(Tool({"xdotool", "type", "n"}), 0);
  ASSERT_EQ(WaitExit(10), 0) << Log();

  std::string record = ReadFileBytes(dir + "/session.zs");
  for (const char* line : {"\nmouse ", "\npress\n", "\nrelease\n", "\nkey Enter\n",
                           "\nkey Left\n", "\nkey Up\n", "\nbytes ", "\nclose\n"})
    EXPECT_NE(record.find(line), std::string::npos) << "no line \"" << line + 1 << "\" in\n"
                                                    << record;
  // The replay takes its shot where the window was looked at: right before the close.
  size_t close = record.find("\nclose\n");
  ASSERT_NE(close, std::string::npos);
  record.insert(close + 1, "shot final.png\n");
  RunResult replay = RunZerik(record);
  EXPECT_EQ(replay.status, 0) << replay.err;
  EXPECT_EQ(ReadFileBytes(replay.dir + "/out.plt"), ReadFileBytes(dir + "/out.plt"));
  EXPECT_NE(ReadFileBytes(dir + "/out.plt").find("LBabc\x03"), std::string::npos);
  Image final;
  ASSERT_TRUE(ReadPng(replay.dir + "/final.png", &final));
  ASSERT_EQ(final.width, 640);
  ASSERT_EQ(final.height, 480);
  ASSERT_GE(shot.width, 640 * f);
  ASSERT_GE(shot.height, 480 * f);
  int differ = 0, lit = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      differ += map.White(shot, x, y) != (final.At(x, y) == 1);
      lit += final.At(x, y);
    }
  EXPECT_EQ(differ, 0) << "the replay's screen differs from the window's";
  EXPECT_GT(lit, 3000) << "the final screen shows too little to prove anything";
}

INSTANTIATE_TEST_SUITE_P(Scales, RecordTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                           return "Factor" + std::to_string(param.param);
                         });

}  // namespace
