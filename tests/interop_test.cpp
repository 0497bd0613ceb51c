// ZERIK's drawing files in another HP-GL reader: Debian's hp2xx turns a file the program
// wrote into FIG polylines, which must give back every stored segment, and into PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/drawing_file.h"
#include "tests/external_tools.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {

// The same type carries raw FIG coordinates out of ParseFig and, once AxisMap has converted them,
// drawing units.
struct FigPoint {
  double x, y;
};

// Holds at least one point, because ParseFig rejects a count below 1. The line number is counted
// from 1 and serves only to name the polyline in a failure message.
struct FigPolyline {
  int line;  // line number of its object line in the FIG file
  std::vector<FigPoint> points;
};

// Splits at any run of blanks, so a blank line gives an empty list; ParseFig relies on that to
// skip such lines and to count fields.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// True only when the whole word is a decimal integer: "12x" and "0.000" stop strtol early and
// fail. *value may be written even when the result is false, so callers use it only after success.
bool WholeInt(const std::string& s, long* value) {
  if (s.empty()) return false;
  char* end = nullptr;
  *value = strtol(s.c_str(), &end, 10);
  return *end == '\0';
}

// Only the form is checked and the value is dropped; it serves the one polyline field that may
// hold a fraction, such as "0.000".
bool WholeNumber(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  strtod(s.c_str(), &end);
  return *end == '\0';
}

// The polylines of a FIG 3.2 file with its y axis downward (coordinate system 2). Anything
// else, or any line not understood, fails with "line N: <the line>" in *bad.
bool ParseFig(const std::string& text, std::vector<FigPolyline>* polylines, std::string* bad) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  size_t at = 0;
  // Takes an index counted from 0 and reports it counted from 1. It returns false so that a check
  // can fail with a single return, and an index past the last line is shown as "(end of file)".
  auto Bad = [&](size_t i, const std::string& why) {
    *bad = "line " + std::to_string(i + 1) + ": " + (i < lines.size() ? lines[i] : "(end of file)") +
           (why.empty() ? "" : "  [" + why + "]");
    return false;
  };
  if (lines.empty() || lines[0].compare(0, 7, "#FIG 3.") != 0) return Bad(0, "not a FIG 3 file");
  at = 1;
  // Orientation, justification, units, paper size, magnification, pages, transparent colour, resolution.
  int headerLines = 0;
  // Comment lines may stand between the header lines and do not count towards the eight.
  while (headerLines < 8) {
    if (at >= lines.size()) return Bad(at, "header cut short");
    if (!lines[at].empty() && lines[at][0] == '#') {
      ++at;
      continue;
    }
    if (headerLines == 7) {
      std::vector<std::string> w = Words(lines[at]);
      long resolution = 0, system = 0;
      if (w.size() != 2 || !WholeInt(w[0], &resolution) || !WholeInt(w[1], &system) || resolution <= 0)
        return Bad(at, "resolution line expected");
      // The test maps FIG rows back to drawing units with y flipped, so a file with y growing
      // upward would be compared upside down.
      if (system != 2) return Bad(at, "only the y-downward coordinate system is understood");
    }
    ++headerLines;
    ++at;
  }
  while (at < lines.size()) {
    std::vector<std::string> w = Words(lines[at]);
    if (w.empty() || w[0][0] == '#') {
      ++at;
      continue;
    }
    long code = 0;
    if (!WholeInt(w[0], &code)) return Bad(at, "object code expected");
    // A colour definition such as "0 32 #FFFFFF" draws nothing: its shape is checked and it is
    // passed over.
    if (code == 0) {
      if (w.size() != 3 || w[2].size() != 7 || w[2][0] != '#') return Bad(at, "colour definition expected");
      ++at;
      continue;
    }
    if (code != 2) return Bad(at, "object other than a polyline");
    if (w.size() != 16) return Bad(at, "polyline with other than 16 fields");
    long v[16];
    // Field 0 is the object code, already read. Field 9 may be a fraction and is only checked, so
    // v[0] and v[9] stay unset and must not be read.
    for (int i = 1; i < 16; ++i) {
      if (i == 9 ? !WholeNumber(w[i]) : !WholeInt(w[i], &v[i])) return Bad(at, "field " + std::to_string(i + 1));
    }
    long subType = v[1], forwardArrow = v[13], backwardArrow = v[14], count = v[15];
    // The upper bound keeps a nonsense count from making the loop below gather numbers without a
    // sensible limit.
    if (count < 1 || count > 100000) return Bad(at, "point count");
    FigPolyline p;
    p.line = static_cast<int>(at + 1);
    // The object line is remembered because a file that ends early is reported there, where the
    // unkept count stands, and not at the end of the file.
    size_t objectLine = at++;
    // Each arrow, and the picture of subtype 5, puts one more line between the object line and the
    // points. Unless these are skipped they would be read as coordinates.
    int extra = (forwardArrow ? 1 : 0) + (backwardArrow ? 1 : 0) + (subType == 5 ? 1 : 0);
    for (int i = 0; i < extra; ++i, ++at)
      if (at >= lines.size()) return Bad(objectLine, "arrow or picture line missing");
    std::vector<long> numbers;
    // Points may be spread over lines in any way, even with a pair split between two. A count of 3
    // needs six numbers: "0 9448 0" and then "9448 4182 6103" give (0, 9448), (0, 9448) and (4182,
    // 6103).
    while (numbers.size() < static_cast<size_t>(2 * count)) {
      if (at >= lines.size()) return Bad(objectLine, "file ends inside the points of this polyline");
      for (const std::string& word : Words(lines[at])) {
        long n = 0;
        if (!WholeInt(word, &n)) return Bad(at, "point coordinate expected");
        numbers.push_back(n);
      }
      // Checked before moving on, so that the message names the line with the surplus.
      if (numbers.size() > static_cast<size_t>(2 * count)) return Bad(at, "more points than announced");
      ++at;
    }
    for (long i = 0; i < count; ++i)
      p.points.push_back({static_cast<double>(numbers[2 * i]), static_cast<double>(numbers[2 * i + 1])});
    polylines->push_back(p);
  }
  return true;
}

// One axis of the map from FIG units back to drawing units.
struct AxisMap {
  double figLow, figHigh, unitLow, unitHigh;
  bool flipped;  // FIG rows grow downward, drawing-unit y upward
  // figLow and figHigh must differ. On a flipped axis figLow gives unitHigh: with units from -200
  // to 1700, the middle of the FIG range gives 1700 - 0.5 * 1900 = 750.
  double Unit(double fig) const {
    double t = (fig - figLow) / (figHigh - figLow);
    return flipped ? unitHigh - t * (unitHigh - unitLow) : unitLow + t * (unitHigh - unitLow);
  }
};

double Distance(double x1, double y1, double x2, double y2) { return std::hypot(x1 - x2, y1 - y2); }

// The file the interop test reads first: a frame round everything and objects below zero.
std::string NegativeFile() {
  // The first four segments are the frame, from -300 to 2200 and -200 to 1700. Whatever the test's
  // script adds must stay inside it, or the map from FIG units is fixed by something else. The
  // diagonal comes fifth, so it is d.segments[4].
  return VgaHeader + HpglSegment(-300, -200, 2200, -200) + HpglSegment(2200, -200, 2200, 1700) +
         HpglSegment(-300, 1700, 2200, 1700) + HpglSegment(-300, -200, -300, 1700) + HpglSegment(-250, -150, 400, 300) +
         HpglText(-200, -100, Cp866("минус"));
}

TEST(Hp2xx, ConvertsEveryStoredSegmentAndTextOfAWrittenFile) {
  std::string hp2xx = FindOnPath("hp2xx");
  if (hp2xx.empty())
    FAIL() << "hp2xx is not installed: it is the HP-GL reader this test converts with "
              "(Debian package hp2xx; `make check` installs it)";

  std::string script = Start + ReadCommand("neg.plt") + Drag(450, 300, 1850, 300) +
                       Drag(450, 300, 450, 1400) + Drag(600, 1350, 1800, 450) +
                       ArcCommand("270", "12", 1200, 900, 1400, 900) + ArrowCommand(500, 1200, 800, 1300, Typed("40")) +
                       ArrowCommand(1700, 1300, 1500, 1000, Typed("60")) + TextCommand(500, 700, Typed("Деталь А-А")) +
                       TextCommand(1300, 350, Typed("Scale 1:2")) + TextCommand(900, 1400, Typed("Вид Б")) +
                       WriteCommand("out.plt") + ExitCommand();
  RunResult r = RunWithFiles({{"neg.plt", NegativeFile()}}, script);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& dir = r.dir;

  std::string file = ReadFileBytes(dir + "/out.plt");
  SavedDrawing d = ParseDrawing(file);
  ASSERT_TRUE(d.ok) << file;
  int xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  // The SC window is read from the file itself, since the label sizes further down are fractions
  // of it.
  ASSERT_EQ(sscanf(file.c_str(), "IN;SC%d,%d,%d,%d;", &xmin, &xmax, &ymin, &ymax), 4) << file;
  // Five segments read, three dragged, twelve chords, two heads of three sides; four texts.
  ASSERT_EQ(d.segments.size(), 26u) << file;
  ASSERT_EQ(d.texts.size(), 4u) << file;
  EXPECT_EQ(d.segments[4], Ordered(-250, -150, 400, 300));
  EXPECT_EQ(d.texts[0].x, -200);
  EXPECT_EQ(d.texts[0].y, -100);

  // hp2xx draws the last label only in part when no pen was selected.
  ASSERT_EQ(file.compare(0, 3, "IN;"), 0);
  // Only the pen selection is put in after "IN;"; the coordinates and the SC window stay as the
  // program wrote them.
  WriteFileBytes(dir + "/copy.plt", "IN;SP1;" + file.substr(3));

  std::string log;
  ASSERT_EQ(RunTool({hp2xx, "-q", "-m", "fig", "-f", "copy.fig", "copy.plt"}, dir, &log), 0) << log;
  std::vector<FigPolyline> polylines;
  std::string bad;
  ASSERT_TRUE(ParseFig(ReadFileBytes(dir + "/copy.fig"), &polylines, &bad))
      << "hp2xx's FIG output cannot be read at " << bad;
  ASSERT_FALSE(polylines.empty());

  // The frame read from the file is the outermost drawing, so its corners fix the map.
  double figMinX = 1e18, figMaxX = -1e18, figMinY = 1e18, figMaxY = -1e18;
  for (const FigPolyline& p : polylines)
    for (const FigPoint& q : p.points) {
      figMinX = std::min(figMinX, q.x), figMaxX = std::max(figMaxX, q.x);
      figMinY = std::min(figMinY, q.y), figMaxY = std::max(figMaxY, q.y);
    }
  // The start values lie outside the coordinates used here, so the first segment replaces them.
  // Only segments count, which is enough while the labels stay inside the frame.
  int unitMinX = 1 << 20, unitMaxX = -(1 << 20), unitMinY = 1 << 20, unitMaxY = -(1 << 20);
  for (const SavedSegment& s : d.segments) {
    unitMinX = std::min({unitMinX, s.x1, s.x2}), unitMaxX = std::max({unitMaxX, s.x1, s.x2});
    unitMinY = std::min({unitMinY, s.y1, s.y2}), unitMaxY = std::max({unitMaxY, s.y1, s.y2});
  }
  // Unit divides by these two ranges, so an empty one must stop the test here.
  ASSERT_LT(figMinX, figMaxX);
  ASSERT_LT(figMinY, figMaxY);
  AxisMap mapX{figMinX, figMaxX, static_cast<double>(unitMinX), static_cast<double>(unitMaxX), false};
  AxisMap mapY{figMinY, figMaxY, static_cast<double>(unitMinY), static_cast<double>(unitMaxY), true};

  // Polylines in drawing units, with the repeated start point hp2xx writes merged away.
  std::vector<std::vector<FigPoint>> drawn;
  // drawn keeps one entry for each polyline, in the same order, so drawn[k] and polylines[k] can
  // be paired in the last check.
  for (const FigPolyline& p : polylines) {
    std::vector<FigPoint> units;
    for (const FigPoint& q : p.points) {
      FigPoint u{mapX.Unit(q.x), mapY.Unit(q.y)};
      // Each point is compared with the last one kept. Without the merging, a segment written as
      // start, start, end would have three points and fail the two-point test below.
      if (units.empty() || Distance(units.back().x, units.back().y, u.x, u.y) > 0.3) units.push_back(u);
    }
    drawn.push_back(units);
  }

  // A segment may be drawn from either end, so both directions count. Half a unit of tolerance
  // absorbs the rounding to whole FIG coordinates.
  auto EndsMatch = [](const FigPoint& a, const FigPoint& b, const SavedSegment& s) {
    return (Distance(a.x, a.y, s.x1, s.y1) <= 0.5 && Distance(b.x, b.y, s.x2, s.y2) <= 0.5) ||
           (Distance(a.x, a.y, s.x2, s.y2) <= 0.5 && Distance(b.x, b.y, s.x1, s.y1) <= 0.5);
  };
  for (const SavedSegment& s : d.segments) {
    bool found = false;
    // Neighbouring points are tried in pairs, so a segment is also found inside a longer polyline.
    for (const auto& units : drawn)
      for (size_t i = 0; i + 1 < units.size() && !found; ++i) found = EndsMatch(units[i], units[i + 1], s);
    EXPECT_TRUE(found) << "segment " << s << " is not among hp2xx's polylines";
  }

  // A label's characters are 1.2 % of the SC window wide and 3 % high, each cell 1.5 widths.
  double charWidth = 0.012 * (xmax - xmin), charHeight = 0.03 * (ymax - ymin);
  auto InTextBox = [&](const std::vector<FigPoint>& units, const SavedText& t) {
    // Adds a margin of one character width at both sides: the nine characters of "Scale 1:2" reach
    // 1.5 * 9 + 1 = 14.5 widths to the right of the anchor.
    double left = t.x - charWidth, right = t.x + 1.5 * charWidth * static_cast<double>(t.text.size()) + charWidth;
    double bottom = t.y - charHeight, top = t.y + 2 * charHeight;
    for (const FigPoint& u : units)
      if (u.x < left || u.x > right || u.y < bottom || u.y > top) return false;
    return true;
  };
  for (const SavedText& t : d.texts) {
    int strokes = 0;
    // A polyline counts only when all its points are in the box. This shows that something is
    // drawn there, not that the letters are right.
    for (const auto& units : drawn) strokes += InTextBox(units, t) ? 1 : 0;
    EXPECT_GT(strokes, 0) << "the label at (" << t.x << ", " << t.y << ") is not drawn";
  }
  // Nothing else is drawn: each polyline is a stored segment or a stroke of a label.
  for (size_t k = 0; k < drawn.size(); ++k) {
    bool known = false;
    // Any polyline that does not have exactly two points can pass only as part of a label.
    if (drawn[k].size() == 2)
      for (const SavedSegment& s : d.segments) known = known || EndsMatch(drawn[k][0], drawn[k][1], s);
    for (const SavedText& t : d.texts) known = known || InTextBox(drawn[k], t);
    EXPECT_TRUE(known) << "the polyline of FIG line " << polylines[k].line
                       << " is neither a stored segment nor part of a label";
  }

  ASSERT_EQ(RunTool({hp2xx, "-q", "-m", "png", "-f", "copy.png", "copy.plt"}, dir, &log), 0) << log;
  Image png;
  ASSERT_TRUE(ReadPng(dir + "/copy.png", &png)) << "hp2xx wrote no readable PNG";
  ASSERT_GT(png.width, 0);
  int dark = 0;
  // The two bounds on dark pixels catch an empty picture and one filled with ink; the shapes were
  // already checked through FIG.
  for (uint8_t g : png.grey) dark += g < 128 ? 1 : 0;
  EXPECT_GT(dark, 0) << "hp2xx's PNG is blank";
  EXPECT_LT(dark, png.width * png.height / 2) << "hp2xx's PNG is mostly ink";
}

TEST(Hp2xx, FigReaderNamesTheLineItCannotRead) {
  const std::string head = "#FIG 3.2\nLandscape\nCenter\nInches\nA4\n100 100\nSingle\n-1\n1200 2\n";
  struct Case {
    std::string fig, badLine;
  } cases[] = {
      {head + "0 32 #FFFFFF\n4 0 0 50 -1 0 12 0.0 4 135 405 100 200 text\\001\n", "line 11: 4 0 0 50"},
      {head + "2 1 0 1 -1 -1 0 0 -1 0.000 1 1 0 0 0 3\n 0 9448 0 9448\n", "line 10: 2 1 0 1"},
      {head + "2 1 0 1 -1 -1 0 0 -1 0.000 1 1 0 0 0 2\n 10 20 x 40\n", "line 11:  10 20 x 40"},
      {"#FIG 3.2\nLandscape\nCenter\nInches\nA4\n100 100\nSingle\n-1\n1200 1\n", "line 9: 1200 1"},
      {"P1 binary junk\n", "line 1: P1 binary junk"},
  };
  for (const Case& c : cases) {
    std::vector<FigPolyline> polylines;
    std::string bad;
    EXPECT_FALSE(ParseFig(c.fig, &polylines, &bad)) << c.fig;
    // Only the beginning is compared, as the message goes on with the rest of the line and the
    // reason.
    EXPECT_EQ(bad.compare(0, c.badLine.size(), c.badLine), 0) << bad;
  }
  std::vector<FigPolyline> polylines;
  std::string bad;
  // The accepted counterpart of the second case: six numbers for three points, with the second
  // point split across the lines.
  ASSERT_TRUE(ParseFig(head + "2 1 0 1 -1 -1 0 0 -1 0.000 1 1 0 0 0 3\n 0 9448 0\n 9448 4182 6103\n", &polylines, &bad))
      << bad;
  ASSERT_EQ(polylines.size(), 1u);
  ASSERT_EQ(polylines[0].points.size(), 3u);
  EXPECT_EQ(polylines[0].points[2].x, 4182);
  EXPECT_EQ(polylines[0].points[2].y, 6103);
}

}  // namespace
