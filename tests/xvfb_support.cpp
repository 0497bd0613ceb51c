// Xvfb, the program in its window and xwd screenshots, for the window tests.
#include "tests/xvfb_support.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/support.h"

// Starts an X server for each test, runs the program on it and turns xwd dumps into grey pixels
// that tests can examine. SetUp comes first, since the directory and display it prepares are used
// by the rest; StartZerik then finds the window id that Screenshot and Key hand to the X tools.
// The fixture holds its two long-lived children as pids, with -1 for none, and their output goes
// to files in its directory. TearDown ends the program before the server and removes the directory
// last.
static uint32_t Big32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. A zero mask gives 0,
// because the loop tests for it first and would otherwise never end.
static int MaskShift(uint32_t mask) {
  int shift = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// XWD: a big-endian header of 25 words, the window name, the colour map, then the pixels.
bool ParseXwd(const std::string& data, Shot* shot, std::string* why) {
  // Big32 does not check its range, so all 25 words of 4 bytes must be present before the header
  // is read.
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
  // The header size includes the window name, so the colour map starts right there, at 12 bytes an
  // entry. With a header size of 107 and 256 colours the pixels start at 107 + 3072 = 3179.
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
      // Rows are bytesPerLine apart, not width * bytes, because a row may end in padding.
      size_t at = pixelsAt + static_cast<size_t>(y) * bytesPerLine + x * bytes;
      uint32_t v = 0;
      for (size_t b = 0; b < bytes; ++b) {
        uint32_t byte = static_cast<uint8_t>(data[at + b]);
        // Order 0 puts the lowest byte first: bytes 11 22 33 (hex) become 0x332211, and with the
        // other order 0x112233.
        if (byteOrder == 0)
          v |= byte << (8 * b);
        else
          v = v << 8 | byte;
      }
      uint32_t r = (v & redMask) >> MaskShift(redMask);
      uint32_t g = (v & greenMask) >> MaskShift(greenMask);
      uint32_t b = (v & blueMask) >> MaskShift(blueMask);
      uint32_t top = redMask >> MaskShift(redMask);
      // Averages the three channels and scales them to 0..255: with 8-bit masks, 255, 255 and 0
      // give 510 * 255 / 765 = 170. A zero red mask gives black instead of a division by zero.
      uint32_t sum = top ? (r + g + b) * 255 / (3 * top) : 0;
      shot->grey[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(sum);
    }
  }
  return true;
}

// A socket file can outlive its server, so only a completed connection shows that something is
// listening. It is closed at once.
static bool CanConnect(int display) {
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
static long LockOwner(int display) {
  std::string text = ReadFileBytes("/tmp/.X" + std::to_string(display) + "-lock");
  // strtol skips the blanks that pad the number; text without a number gives 0, which callers
  // reject together with -1.
  return text.empty() ? -1 : strtol(text.c_str(), nullptr, 10);
}

// A display whose server was killed: its lock names no process and its socket takes no one.
static bool LeftBehind(int display) {
  long owner = LockOwner(display);
  // Signal 0 delivers nothing and only asks whether the process exists. ESRCH alone proves it
  // gone; EPERM means it runs under another user. The sign is tested first because kill treats 0
  // and negative numbers as process groups. A display with no readable lock is therefore not taken
  // over.
  if (owner <= 0 || kill(static_cast<pid_t>(owner), 0) == 0 || errno != ESRCH) return false;
  return !CanConnect(display);
}

pid_t SpawnIn(const std::string& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& env, const std::string& out, const std::string& err) {
  SpawnOptions how;
  how.dir = dir;
  how.env = env;
  how.out = out;
  how.err = err;
  return SpawnProgram(args, how);
}

void XvfbTest::SetUp() {
  dir = MakeTempDir();
  std::string why;
  // After a fatal failure here gtest skips the test body but still calls TearDown, which then
  // finds display at -1.
  if (!StartXvfb(&why)) FAIL() << "cannot start the virtual X server Xvfb: " << why;
}

void XvfbTest::TearDown() {
  Stop(&zerik, SIGKILL);
  Stop(&xvfb, SIGTERM);
  // A server that was killed leaves its lock and socket behind, and the number would stay taken.
  if (display >= 0) {
    pid_t owner = LockOwner(display);
    // The files go only when the lock names no process that kill can find; a server that has since
    // taken the number keeps them.
    if (owner <= 0 || kill(owner, 0) != 0) {
      unlink(("/tmp/.X" + std::to_string(display) + "-lock").c_str());
      unlink(("/tmp/.X11-unix/X" + std::to_string(display)).c_str());
    }
  }
  RemoveTree(dir);
}

bool XvfbTest::StartXvfb(std::string* why) {
  for (int n = 90; n < 140; ++n) {
    std::string socketPath = "/tmp/.X11-unix/X" + std::to_string(n);
    std::string lockPath = "/tmp/.X" + std::to_string(n) + "-lock";
    if (FileExists(socketPath) || FileExists(lockPath)) {
      if (!LeftBehind(n)) continue;
      unlink(socketPath.c_str());
      unlink(lockPath.c_str());
    }
    // With -noreset the server does not reset when its last client leaves, as happens after a
    // CanConnect probe.
    xvfb = SpawnIn(
        dir,
        {"Xvfb", ":" + std::to_string(n), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
        {}, dir + "/xvfb.out", dir + "/xvfb.err");
    if (xvfb < 0) {
      *why = "fork failed";
      return false;
    }
    // Another server may win the race for this number: then ours exits and the next is tried.
    for (int i = 0; i < 1000; ++i) {
      int status;
      if (waitpid(xvfb, &status, WNOHANG) == xvfb) {
        // Status 127 is taken to mean that the program was not found, which another display number
        // would not cure, so the search ends.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
          *why = "Xvfb is not installed (package xvfb)";
          xvfb = -1;
          return false;
        }
        // The child is already reaped, so its pid must be forgotten; -1 also sends the code after
        // the loop on to the next number.
        xvfb = -1;
        break;
      }
      // Connecting is not enough, as a rival server may be the one answering. The lock must hold
      // our child's pid too.
      if (LockOwner(n) == xvfb && CanConnect(n)) {
        display = n;
        return true;
      }
      usleep(10000);
    }
    // Still positive only when all 1000 waits of 10 ms ran out.
    if (xvfb > 0) {
      *why = "Xvfb :" + std::to_string(n) +
             " did not accept connections within 10 s: " + ReadFileBytes(dir + "/xvfb.err");
      Stop(&xvfb, SIGKILL);
      return false;
    }
  }
  *why = "no free display number from :90 to :139; last error: " + ReadFileBytes(dir + "/xvfb.err");
  return false;
}

// Runs share the same two output files, so they must follow one another. A tool ended by a signal
// also yields -1, but by then *out has been filled.
int XvfbTest::Tool(const std::vector<std::string>& args, std::string* out, int timeoutSeconds) {
  std::string outPath = dir + "/tool.out", errPath = dir + "/tool.err";
  pid_t pid = SpawnIn(dir, args, {"DISPLAY=" + Display()}, outPath, errPath);
  int status = WaitForExit(pid, timeoutSeconds);
  if (status == -1) return -1;
  if (out) *out = ReadFileBytes(outPath);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string XvfbTest::Log() const {
  return "\n--- zerik stdout ---\n" + ReadFileBytes(dir + "/zerik.out") +
         "\n--- zerik stderr ---\n" + ReadFileBytes(dir + "/zerik.err");
}

void XvfbTest::StartZerik(const std::string& adapter, const std::vector<std::string>& command) {
  zerik = SpawnIn(
      dir, command,
      {"DISPLAY=" + Display(), "ZERIK_ADAPTER=" + adapter, "SDL_VIDEODRIVER=", "ZERIK_MOUSE="},
      dir + "/zerik.out", dir + "/zerik.err");
  // A failed ASSERT leaves only this function; the calling test goes on unless it checks for the
  // failure.
  ASSERT_GT(zerik, 0);
  // The search runs only while window is empty, so a second call in one test would keep the old
  // id.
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
  // windowmove returns without waiting for the move, so the position is polled, 100 times at 20 ms
  // intervals.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(Tool({"xdotool", "getwindowgeometry", window}, &geometry), 0);
    if (geometry.find("Position: 0,0") != std::string::npos) break;
    usleep(20000);
  }
  ASSERT_NE(geometry.find("Position: 0,0"), std::string::npos) << geometry;
  if (!keepOpenedSize) {
    ASSERT_EQ(Tool({"xdotool", "windowsize", "--sync", window, "640", "480"}), 0);
  }
}

bool XvfbTest::Screenshot(Shot* shot) {
  std::string path = dir + "/shot.xwd";
  int status = Tool({"xwd", "-silent", "-id", window, "-out", path});
  EXPECT_NE(status, 127) << "xwd is not installed (package x11-apps)";
  // Other failures of xwd are not recorded against the test, so WaitForShot can simply try again.
  if (status != 0) return false;
  std::string why;
  bool ok = ParseXwd(ReadFileBytes(path), shot, &why);
  EXPECT_TRUE(ok) << why;
  return ok;
}

bool XvfbTest::WaitForShot(Shot* shot, const std::function<bool(const Shot&)>& shown) {
  for (int i = 0; i < 50; ++i) {
    if (Screenshot(shot) && shown(*shot)) return true;
    usleep(200000);
  }
  return false;
}

void XvfbTest::Key(const std::string& keys) {
  // xdotool key is given no window and types into whichever has the focus, so the focus must be
  // settled first.
  ASSERT_EQ(Tool({"xdotool", "windowfocus", "--sync", window}), 0);
  ASSERT_EQ(Tool({"xdotool", "key", keys}), 0);
}

int XvfbTest::WaitExit(int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    int status;
    if (waitpid(zerik, &status, WNOHANG) == zerik) {
      zerik = -1;
      // Death by a signal is reported the shell's way: SIGKILL, 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    usleep(10000);
  }
  return -1;
}

void XvfbTest::WaitForHelpText() {
  const std::string first = "ZERIK: Программа  для вычерчивания  отрезков  прямых,  дуг,";
  for (int i = 0; i < 1000 && ReadFileBytes(dir + "/zerik.out").find(first) == std::string::npos;
       ++i) {
    ASSERT_TRUE(Alive(zerik)) << "the program ended at the help screen" << Log();
    usleep(10000);
  }
  // The loop also ends after about 10 s without the text, so the text is looked for once more.
  ASSERT_NE(ReadFileBytes(dir + "/zerik.out").find(first), std::string::npos) << Log();
}
