// The real window under a virtual X server: the program is started without a
// script, driven with xdotool and looked at through xwd screenshots.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/font.h"
#include "tests/support.h"

namespace {

// A screenshot as 8-bit grey, from an XWD file.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  bool White(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           grey[static_cast<size_t>(y) * width + x] > 128;
  }
};

uint32_t Big32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

int MaskShift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// XWD: a big-endian header of 25 words, the window name, the colour map, then the pixels.
bool ParseXwd(const std::string& data, Shot* shot, std::string* why) {
  if (data.size() < 100) {
    *why = "XWD file shorter than its header";
    return false;
  }
  uint32_t header[25];
  for (int i = 0; i < 25; ++i) header[i] = Big32(data, static_cast<size_t>(i) * 4);
  uint32_t headerSize = header[0], version = header[1], format = header[2];
  uint32_t width = header[4], height = header[5], byteOrder = header[7];
  uint32_t bitsPerPixel = header[11], bytesPerLine = header[12];
  uint32_t redMask = header[14], greenMask = header[15], blueMask = header[16];
  uint32_t colours = header[19];
  if (version != 7 || format != 2) {
    *why = "not a ZPixmap XWD file of version 7";
    return false;
  }
  if (bitsPerPixel != 24 && bitsPerPixel != 32) {
    *why = "unexpected bits per pixel";
    return false;
  }
  if (width == 0 || height == 0 || width > 10000 || height > 10000) {
    *why = "bad XWD size";
    return false;
  }
  size_t pixelsAt = headerSize + static_cast<size_t>(colours) * 12;
  if (data.size() < pixelsAt + static_cast<size_t>(bytesPerLine) * height) {
    *why = "XWD file shorter than its pixels";
    return false;
  }
  shot->width = static_cast<int>(width);
  shot->height = static_cast<int>(height);
  shot->grey.assign(static_cast<size_t>(width) * height, 0);
  size_t bytes = bitsPerPixel / 8;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      size_t at = pixelsAt + static_cast<size_t>(y) * bytesPerLine + x * bytes;
      uint32_t v = 0;
      for (size_t b = 0; b < bytes; ++b) {
        uint32_t byte = static_cast<uint8_t>(data[at + b]);
        if (byteOrder == 0)
          v |= byte << (8 * b);
        else
          v = v << 8 | byte;
      }
      uint32_t r = (v & redMask) >> MaskShift(redMask);
      uint32_t g = (v & greenMask) >> MaskShift(greenMask);
      uint32_t b = (v & blueMask) >> MaskShift(blueMask);
      uint32_t top = redMask >> MaskShift(redMask);
      uint32_t sum = top ? (r + g + b) * 255 / (3 * top) : 0;
      shot->grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(sum);
    }
  }
  return true;
}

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

// Leaves an ended child unreaped, so that its exit status can still be collected.
bool Alive(pid_t pid) {
  if (pid <= 0) return false;
  siginfo_t info;
  memset(&info, 0, sizeof info);
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

void Stop(pid_t* pid, int sig) {
  if (*pid <= 0) return;
  kill(*pid, sig);
  for (int i = 0; i < 200 && waitpid(*pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(*pid, nullptr, WNOHANG) == 0) {
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
  }
  *pid = -1;
}

void RemoveTree(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") unlink((dir + "/" + name).c_str());
  }
  closedir(d);
  rmdir(dir.c_str());
}

bool CanConnect(int display) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", display);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// Pid written in the display's lock file, or -1.
long LockOwner(int display) {
  std::string text = ReadFileBytes("/tmp/.X" + std::to_string(display) + "-lock");
  return text.empty() ? -1 : strtol(text.c_str(), nullptr, 10);
}

// Starts a program in dir with the environment changes ("NAME=" unsets), output to files.
pid_t Spawn(const std::string& dir, const std::vector<std::string>& args,
            const std::vector<std::string>& env, const std::string& out, const std::string& err) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (const std::string& kv : env) {
      size_t eq = kv.find('=');
      std::string name = kv.substr(0, eq), value = kv.substr(eq + 1);
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

class WindowTest : public ::testing::Test {
 protected:
  std::string dir;
  pid_t xvfb = -1, zerik = -1;
  int display = -1;
  std::string window;  // X window id of the program's window

  void SetUp() override {
    dir = MakeTempDir();
    std::string why;
    if (!StartXvfb(&why)) FAIL() << "cannot start the virtual X server Xvfb: " << why;
  }

  void TearDown() override {
    Stop(&zerik, SIGKILL);
    Stop(&xvfb, SIGTERM);
    RemoveTree(dir);
  }

  std::string Display() const { return ":" + std::to_string(display); }

  bool StartXvfb(std::string* why) {
    for (int n = 90; n < 140; ++n) {
      std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(n);
      std::string lockPath = "/tmp/.X" + std::to_string(n) + "-lock";
      if (FileExists(socketPath) || FileExists(lockPath)) continue;
      xvfb = Spawn(dir,
                   {"Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x1024x24", "-nolisten",
                    "tcp", "-noreset"},
                   {}, dir + "/xvfb.out", dir + "/xvfb.err");
      if (xvfb < 0) {
        *why = "fork failed";
        return false;
      }
      // Another server may win the race for this number: then ours exits and the next is tried.
      for (int i = 0; i < 1000; ++i) {
        int status;
        if (waitpid(xvfb, &status, WNOHANG) == xvfb) {
          if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            *why = "Xvfb is not installed (package xvfb)";
            xvfb = -1;
            return false;
          }
          xvfb = -1;
          break;
        }
        if (LockOwner(n) == xvfb && CanConnect(n)) {
          display = n;
          return true;
        }
        usleep(10000);
      }
      if (xvfb > 0) {
        *why = "Xvfb :" + std::to_string(n) +
               " did not accept connections within 10 s: " + ReadFileBytes(dir + "/xvfb.err");
        Stop(&xvfb, SIGKILL);
        return false;
      }
    }
    *why =
        "no free display number from :90 to :139; last error: " + ReadFileBytes(dir + "/xvfb.err");
    return false;
  }

  // Runs an X client tool on our display; its exit status, or -1 when it was stopped.
  int Tool(const std::vector<std::string>& args, std::string* out = nullptr,
           int timeoutSeconds = 20) {
    std::string outPath = dir + "/tool.out", errPath = dir + "/tool.err";
    pid_t pid = Spawn(dir, args, {"DISPLAY=" + Display()}, outPath, errPath);
    int status = 0;
    time_t start = time(nullptr);
    for (;;) {
      if (waitpid(pid, &status, WNOHANG) == pid) break;
      if (time(nullptr) - start > timeoutSeconds) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
      }
      usleep(5000);
    }
    if (out) *out = ReadFileBytes(outPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string Log() const {
    return "\n--- zerik stdout ---\n" + ReadFileBytes(dir + "/zerik.out") +
           "\n--- zerik stderr ---\n" + ReadFileBytes(dir + "/zerik.err");
  }

  // Starts the program on the virtual display and finds its window.
  void StartZerik(const std::string& adapter = "vga") {
    zerik = Spawn(
        dir, {ZERIK_BINARY},
        {"DISPLAY=" + Display(), "ZERIK_ADAPTER=" + adapter, "SDL_VIDEODRIVER=", "ZERIK_MOUSE="},
        dir + "/zerik.out", dir + "/zerik.err");
    ASSERT_GT(zerik, 0);
    for (int i = 0; i < 200 && window.empty(); ++i) {
      ASSERT_TRUE(Alive(zerik)) << "the program ended instead of opening its window" << Log();
      std::string out;
      int status = Tool({"xdotool", "search", "--onlyvisible", "--name", "^ZERIK$"}, &out);
      ASSERT_NE(status, 127) << "xdotool is not installed (package xdotool)";
      std::istringstream ids(out);
      ids >> window;
      if (window.empty()) usleep(100000);
    }
    ASSERT_FALSE(window.empty()) << "no window named ZERIK appeared within 20 s" << Log();
    // At the root's corner the window stays on screen when it is made larger; xwd needs that.
    ASSERT_EQ(Tool({"xdotool", "windowmove", window, "0", "0"}), 0);
    std::string geometry;
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(Tool({"xdotool", "getwindowgeometry", window}, &geometry), 0);
      if (geometry.find("Position: 0,0") != std::string::npos) break;
      usleep(20000);
    }
    ASSERT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
  }

  bool Screenshot(Shot* shot) {
    std::string path = dir + "/shot.xwd";
    int status = Tool({"xwd", "-silent", "-id", window, "-out", path});
    EXPECT_NE(status, 127) << "xwd is not installed (package x11-apps)";
    if (status != 0) return false;
    std::string why;
    bool ok = ParseXwd(ReadFileBytes(path), shot, &why);
    EXPECT_TRUE(ok) << why;
    return ok;
  }

  void Key(const std::string& keys) {
    ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", window}), 0);
    ASSERT_EQ(Tool({"xdotool", "key", keys}), 0);
  }

  // Exit status of the program within the time, or -1 while it still runs.
  int WaitExit(int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
      int status;
      if (waitpid(zerik, &status, WNOHANG) == zerik) {
        zerik = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }

  void WaitForHelpText() {
    const std::string first = "ZERIK: Программа  для вычерчивания  отрезков  прямых,  дуг,";
    for (int i = 0; i < 1000 && ReadFileBytes(dir + "/zerik.out").find(first) == std::string::npos;
         ++i) {
      ASSERT_TRUE(Alive(zerik)) << "the program ended at the help screen" << Log();
      usleep(10000);
    }
    ASSERT_NE(ReadFileBytes(dir + "/zerik.out").find(first), std::string::npos) << Log();
  }

  // Takes screenshots until the graphics frame shows where the map says, for up to 10 s.
  bool WaitForFrame(const ScreenMap& map, Shot* shot) {
    for (int i = 0; i < 50; ++i) {
      if (Screenshot(shot) && FrameShown(*shot, map)) return true;
      usleep(200000);
    }
    return false;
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
  pid_t pid = Spawn(
      dir, {ZERIK_BINARY},
      {"DISPLAY=", "WAYLAND_DISPLAY=", std::string("SDL_VIDEODRIVER=") + GetParam().videoDriver},
      dir + "/zerik.out", dir + "/zerik.err");
  ASSERT_GT(pid, 0);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 1000 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) usleep(10000);
  }
  if (!ended) Stop(&pid, SIGKILL);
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

TEST_F(WindowTest, HelpScreenShowsInTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  // The 640 x 400 text screen fills the 640 x 480 window: each 16-pixel cell row is 19.2 rows high.
  const ScreenMap text = {{0, 0, 640, 480}, 640, 400};
  Shot shot;
  int firstRow = 0, emptyRow = 0, rightOfText = 0;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(Screenshot(&shot));
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    firstRow = emptyRow = rightOfText = 0;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 640; ++x) {
        if (!text.White(shot, x, y)) continue;
        if (y < 16) ++firstRow;
        if (y >= 64 && y < 80) ++emptyRow;              // row 5 of the help text is blank
        if (y < 20 * 16 && x >= 59 * 8) ++rightOfText;  // the lines are 59 columns wide
      }
    if (firstRow > 200) break;
    usleep(200000);
  }
  EXPECT_GT(firstRow, 200) << "no text in the top row of the window";
  EXPECT_EQ(emptyRow, 0);
  EXPECT_EQ(rightOfText, 0);
  EXPECT_TRUE(Alive(zerik)) << Log();
}

struct ScaleCase {
  const char* adapter;
  int resizeWidth, resizeHeight;  // 0: the window as the program opened it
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
                            : std::string("AsOpened"));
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
  bool drawn = false;
  for (int i = 0; i < 50 && !drawn; ++i) {
    ASSERT_TRUE(Screenshot(&shot));
    drawn = near(350, 225) && near(400, 250) && near(450, 275);
    if (!drawn) usleep(200000);
  }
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
  bool found = false;
  for (int i = 0; i < 50 && !found; ++i) {
    ASSERT_TRUE(Screenshot(&shot));
    for (int ay = 196; ay <= 204 && !found; ++ay)
      for (int ax = 296; ax <= 304 && !found; ++ax) found = matchesAt(ax, ay);
    if (!found) usleep(200000);
  }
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
