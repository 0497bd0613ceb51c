// The real window under a virtual X server: starting Xvfb on a free display, running
// the program and X tools on it, and reading xwd screenshots.
#pragma once
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support.h"

// A screenshot as 8-bit grey, from an XWD file.
struct Shot {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;
  bool White(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           grey[static_cast<size_t>(y) * width + x] > 128;
  }
};

// XWD (ZPixmap, 24 or 32 bits a pixel) to grey; false with the reason.
bool ParseXwd(const std::string& data, Shot* shot, std::string* why);

// A program on the virtual display, started in the test's directory with its output in files.
pid_t SpawnIn(const std::string& dir, const std::vector<std::string>& args,
              const std::vector<std::string>& env, const std::string& out, const std::string& err);

// A fresh temporary directory and an Xvfb of its own for each test; TearDown ends both.
class XvfbTest : public ::testing::Test {
 protected:
  std::string dir;
  pid_t xvfb = -1, zerik = -1;
  int display = -1;
  std::string window;                   // X window id of the program's window
  std::string screen = "1280x1024x24";  // size of the virtual screen, set before SetUp
  bool keepOpenedSize = false;           // false: StartZerik makes the window 640 x 480

  void SetUp() override;
  void TearDown() override;

  std::string Display() const { return ":" + std::to_string(display); }
  bool StartXvfb(std::string* why);
  // Runs an X client tool on our display; its exit status, or -1 when it was stopped.
  int Tool(const std::vector<std::string>& args, std::string* out = nullptr,
           int timeoutSeconds = 20);
  std::string Log() const;  // the program's standard output and error so far
  // Starts the program (or a command that runs it) on the virtual display, finds its window
  // and moves it to the corner; the window is then made 640 x 480, where the tests' pixel maps
  // expect it, unless kept.
  void StartZerik(const std::string& adapter = "vga",
                  const std::vector<std::string>& command = {ZERIK_BINARY});
  bool Screenshot(Shot* shot);
  // Takes screenshots into *shot until shown holds for one, for up to 10 s; false when none did.
  bool WaitForShot(Shot* shot, const std::function<bool(const Shot&)>& shown);
  void Key(const std::string& keys);
  // Exit status of the program within the time, or -1 while it still runs.
  int WaitExit(int seconds);
  void WaitForHelpText();
};
