// A whole editing session in the real window, driven with xdotool as a user drives it, and
// the same session replayed with --script: the saved file byte for byte, the screen pixel
// for pixel at every step.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

// A pointer position on the 640 x 480 screen and the drawing units (y upward) it lands on.
struct Point {
  int px, py;
  int x, y;
};

// Menu buttons: a pixel inside each 16-pixel row, left of column 100.
const Point MenuWrite = {46, 23, 144, 1427};
const Point MenuText = {46, 92, 144, 1211};
const Point MenuArc = {46, 138, 144, 1067};
const Point MenuArrow = {46, 164, 144, 987};

const Point LineStart = {200, 200, 624, 875};
const Point LineEnd = {440, 120, 1376, 1123};
const Point ShaftTip = {320, 360, 1000, 371};  // dragged from the tip to the tail
const Point ShaftTail = {200, 360, 624, 371};
const Point ArcCentre = {440, 240, 1376, 747};
const Point ArcStart = {560, 240, 1752, 747};
const Point TextAnchor = {360, 430, 1128, 155};
const Point LateStart = {480, 300, 1504, 563};  // after the save: not in the file
const Point LateEnd = {600, 200, 1880, 875};

const char* const Label = "Ёлка ёж";  // Ё and ё are F0h and F1h in code page 866
const char* const FileName = "чертёж.plt";

const Point AllPoints[] = {MenuWrite, MenuText,  MenuArc,  MenuArrow,  LineStart, LineEnd, ShaftTip,
                           ShaftTail, ArcCentre, ArcStart, TextAnchor, LateStart, LateEnd};

// Where the mouse driver puts a pointer pixel: onto 0..2000 x 0..1499 (driver y downward),
// to the nearest multiple of eight units. margin: how far the exact value lies from the
// midpoint between two grid points, so that any rounding on the way agrees.
void DriverUnits(int px, int py, int* x, int* y, double* margin) {
  const long long cellX = 639LL * 8, cellY = 479LL * 8;
  long long ax = px * 2000LL, ay = py * 1499LL;  // exact values times 639 and 479
  *x = static_cast<int>((ax + cellX / 2) / cellX * 8);
  int driverY = static_cast<int>((ay + cellY / 2) / cellY * 8);
  *y = 1499 - driverY;
  double mx = std::abs(static_cast<double>(ax % cellX - cellX / 2)) / 639;
  double my = std::abs(static_cast<double>(ay % cellY - cellY / 2)) / 479;
  *margin = mx < my ? mx : my;
}

// One thing the user does, as X tool commands and as the same events in script lines.
struct Step {
  std::string name;
  std::vector<std::vector<std::string>> window;
  std::string script;
};

// Each character of a UTF-8 text.
std::vector<std::string> Characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    size_t n = 1;
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

class WindowSessionTest : public XvfbTest {
 protected:
  WindowSessionTest() {
    screen = "1600x1200x24";
    keepOpenedSize = true;
  }

  int factor = 0;  // window pixels per screen pixel
  std::vector<Step> steps;
  std::string replayDir;  // where the headless replay ran

  void TearDown() override {
    XvfbTest::TearDown();
    if (!replayDir.empty()) RemoveTree(replayDir);
  }

  std::vector<std::string> PointerTo(const Point& p) const {
    // The centre of the screen pixel's block in the window.
    std::string x = std::to_string(p.px * factor + factor / 2);
    std::string y = std::to_string(p.py * factor + factor / 2);
    return {"xdotool", "mousemove", "--window", window, x, y};
  }

  static std::string MouseLine(const Point& p) { return MoveTo(p.x, p.y); }

  void Click(const std::string& name, const Point& p) {
    steps.push_back({name,
                     {PointerTo(p), {"xdotool", "mousedown", "1"}, {"xdotool", "mouseup", "1"}},
                     MouseLine(p) + "press\nrelease\n"});
  }

  void Drag(const std::string& name, const Point& from, const Point& to) {
    steps.push_back({name,
                     {PointerTo(from),
                      {"xdotool", "mousedown", "1"},
                      PointerTo(to),
                      {"xdotool", "mouseup", "1"}},
                     MouseLine(from) + "press\n" + MouseLine(to) + "release\n"});
  }

  // One step a character, so that each arrives while the program waits for it.
  void TypeLine(const std::string& name, const std::string& utf8) {
    for (const std::string& c : Characters(utf8)) {
      if (c == " ")
        steps.push_back({name + ": a blank", {{"xdotool", "key", "space"}}, "key Space\n"});
      else
        steps.push_back({name + ": " + c, {{"xdotool", "type", c}}, "type " + c + "\n"});
    }
    steps.push_back({name + ": Enter", {{"xdotool", "key", "Return"}}, "key Enter\n"});
  }

  void BuildSession() {
    steps.push_back({"key at the help screen",
                     {{"xdotool", "windowfocus", "--sync", window}, {"xdotool", "key", "Return"}},
                     "key Enter\n"});
    Drag("first segment", LineStart, LineEnd);
    Drag("second segment", ShaftTip, ShaftTail);
    Click("menu Дуга", MenuArc);
    TypeLine("arc angle", "100");
    TypeLine("arc chords", "3");
    Click("arc centre", ArcCentre);
    Click("arc start", ArcStart);
    Click("menu Стрелка", MenuArrow);
    Click("arrow tail", ShaftTail);
    Click("arrow tip", ShaftTip);
    TypeLine("arrow head length", "40");
    Click("menu Текст", MenuText);
    Click("text anchor", TextAnchor);
    TypeLine("text", Label);
    Click("menu Запись", MenuWrite);
    TypeLine("file name", FileName);
    Drag("segment after the save", LateStart, LateEnd);
    steps.push_back({"close button", {{ZERIK_XCLOSE, window}}, "close\n"});
  }

  // The script of the whole session with a shot after each step, and the final answer.
  std::string Script() const {
    std::string script;
    for (size_t i = 0; i < steps.size(); ++i)
      script += steps[i].script + "shot " + std::to_string(i) + ".png\n";
    return script + "key n\n";
  }

  // Number of screen pixels where the window, scaled back by its factor, differs from the image.
  int Differences(const Shot& shot, const Image& expected, std::string* first) const {
    if (shot.width != expected.width * factor || shot.height != expected.height * factor) {
      *first = "window " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
               " is not the screen scaled by " + std::to_string(factor);
      return -1;
    }
    auto shown = [&](int wx, int wy) {
      return shot.grey[static_cast<size_t>(wy) * shot.width + wx];
    };
    int count = 0;
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width; ++x) {
        uint8_t want = expected.grey[static_cast<size_t>(y) * expected.width + x];
        bool same = true;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            same = same && shown(x * factor + dx, y * factor + dy) == want;
        if (!same && count++ == 0)
          *first = "first at screen pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    return count;
  }

  // Takes screenshots until the window shows the image, for up to 15 s.
  void WaitForScreen(const std::string& stepName, const Image& expected) {
    int differences = -1;
    std::string first;
    for (int i = 0; i < 150; ++i) {
      ASSERT_TRUE(Alive(zerik)) << "the program ended after the step \"" << stepName << "\""
                                << Log();
      Shot shot;
      if (Screenshot(&shot)) {
        differences = Differences(shot, expected, &first);
        if (differences == 0) return;
      }
      usleep(100000);
    }
    FAIL() << "after the step \"" << stepName
           << "\" the window does not show the replayed shot: " << differences << " pixels differ, "
           << first << Log();
  }
};

TEST_F(WindowSessionTest, DrawSaveAndCloseMatchTheReplayedScript) {
  for (const Point& p : AllPoints) {
    int x, y;
    double margin;
    DriverUnits(p.px, p.py, &x, &y, &margin);
    ASSERT_EQ(x, p.x) << "pixel (" << p.px << ", " << p.py << ")";
    ASSERT_EQ(y, p.y) << "pixel (" << p.px << ", " << p.py << ")";
    ASSERT_GE(margin, 1.0) << "pixel (" << p.px << ", " << p.py << ") lies near a grid midpoint";
  }

  // Out of the window's way, so that no pointer event arrives before the first move.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "1599", "1199"}), 0)
      << "xdotool (package xdotool) is missing or failed";
  // The keyboard map stays as it is while the program reads the typed characters.
  ASSERT_EQ(Tool({ZERIK_XKEYS, std::string(Label) + FileName}), 0)
      << ReadFileBytes(dir + "/tool.err");
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  std::string geometry;
  ASSERT_EQ(Tool({"xdotool", "getwindowgeometry", window}, &geometry), 0);
  size_t at = geometry.find("Geometry: ");
  ASSERT_NE(at, std::string::npos) << geometry;
  int width = 0, height = 0;
  ASSERT_EQ(sscanf(geometry.c_str() + at, "Geometry: %dx%d", &width, &height), 2) << geometry;
  factor = width / 640;
  ASSERT_GE(factor, 2) << "on a 1600 x 1200 screen the window opens at twice the size: "
                       << geometry;
  ASSERT_EQ(width, 640 * factor) << geometry;
  ASSERT_EQ(height, 480 * factor) << geometry;

  BuildSession();
  RunResult replay = RunZerik(Script());
  replayDir = replay.dir;
  ASSERT_EQ(replay.status, 0) << replay.err;
  std::vector<Image> shots(steps.size());
  for (size_t i = 0; i < steps.size(); ++i)
    ASSERT_TRUE(ReadPng(replay.dir + "/" + std::to_string(i) + ".png", &shots[i])) << i;

  ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  for (size_t i = 0; i < steps.size(); ++i) {
    for (const std::vector<std::string>& command : steps[i].window)
      ASSERT_EQ(Tool(command), 0) << steps[i].name << ": " << command[0] << " " << command[1]
                                  << ": " << ReadFileBytes(dir + "/tool.err");
    ASSERT_NO_FATAL_FAILURE(WaitForScreen(steps[i].name, shots[i]));
  }
  // The close button offers to save the segment drawn after the save: no.
  ASSERT_EQ(Tool({"xdotool", "key", "n"}), 0);
  EXPECT_EQ(WaitExit(10), 0) << Log();

  // Pointer positions as the driver gives them; the arc of 100 degrees in 3 chords about
  // (1376, 747) from (1752, 747); the head of length 40 on the shaft toward +x, tip (1000, 371).
  const std::string expected =
      "IN;SC356,1987,50,1492;SR1.2,3.0;\r\n"
      "LT;PU;PA624,875;PD;PA1376,1123;\r\n"
      "LT;PU;PA624,371;PD;PA1000,371;\r\n"
      "LT;PU;PA1690,953;PD;PA1752,747;\r\n"
      "LT;PU;PA1524,1092;PD;PA1690,953;\r\n"
      "LT;PU;PA1310,1117;PD;PA1524,1092;\r\n"
      "LT;PU;PA960,383;PD;PA1000,371;\r\n"
      "LT;PU;PA960,359;PD;PA960,383;\r\n"
      "LT;PU;PA960,359;PD;PA1000,371;\r\n"
      "PU;PA1128,155;LB\xF0\xAB\xAA\xA0 \xF1\xA6\x03;\r\n";  // the label in code page 866
  EXPECT_EQ(ReadFileBytes(dir + "/" + FileName), expected);
  EXPECT_EQ(ReadFileBytes(replay.dir + "/" + FileName), expected);
}

}  // namespace
