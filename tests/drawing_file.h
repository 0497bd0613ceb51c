// HP-GL files in the tests: the records the program writes, and reading a saved drawing back.
#pragma once
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support.h"

// The header the program writes on the 640 x 480 screen.
const std::string VgaHeader = "IN;SC356,1987,50,1492;SR1.2,3.0;\r\n";

inline std::string HpglSegment(int x1, int y1, int x2, int y2) {
  return "LT;PU;PA" + std::to_string(x1) + "," + std::to_string(y1) + ";PD;PA" + std::to_string(x2) +
         "," + std::to_string(y2) + ";\r\n";
}

inline std::string HpglText(int x, int y, const std::string& cp866) {
  return "PU;PA" + std::to_string(x) + "," + std::to_string(y) + ";LB" + cp866 + "\x03;\r\n";
}

// Lines as a DOS text file holds them.
inline std::string Crlf(const std::string& lines) {
  std::string out;
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

struct SavedSegment {
  int x1, y1, x2, y2;
  bool operator==(const SavedSegment& o) const {
    return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2;
  }
};

struct SavedText {
  int x, y;
  std::string text;  // CP866 bytes as stored
  bool operator==(const SavedText& o) const { return x == o.x && y == o.y && text == o.text; }
};

struct SavedDrawing {
  bool ok = false;  // every line after the header parsed as a segment or a text
  std::vector<SavedSegment> segments;
  std::vector<SavedText> texts;
};

inline std::ostream& operator<<(std::ostream& os, const SavedSegment& s) {
  return os << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}

inline std::ostream& operator<<(std::ostream& os, const SavedText& t) {
  return os << "\"" << t.text << "\" at (" << t.x << "," << t.y << ")";
}

// A segment as the table stores it: the smaller end first, x before y.
inline SavedSegment Ordered(int x1, int y1, int x2, int y2) {
  if (x1 > x2 || (x1 == x2 && y1 > y2)) return {x2, y2, x1, y1};
  return {x1, y1, x2, y2};
}

inline SavedDrawing ParseDrawing(const std::string& file) {
  SavedDrawing d;
  size_t at = file.find("\r\n");
  if (at == std::string::npos) return d;
  at += 2;
  while (at < file.size()) {
    size_t end = file.find("\r\n", at);
    if (end == std::string::npos) return d;
    std::string line = file.substr(at, end - at);
    at = end + 2;
    SavedSegment s;
    int used = 0;
    if (sscanf(line.c_str(), "LT;PU;PA%d,%d;PD;PA%d,%d;%n", &s.x1, &s.y1, &s.x2, &s.y2, &used) == 4 &&
        static_cast<size_t>(used) == line.size()) {
      d.segments.push_back(s);
      continue;
    }
    SavedText t;
    if (sscanf(line.c_str(), "PU;PA%d,%d;LB%n", &t.x, &t.y, &used) == 2 && used > 0 &&
        line.size() >= static_cast<size_t>(used) + 2 && line.compare(line.size() - 2, 2, "\x03;") == 0) {
      t.text = line.substr(static_cast<size_t>(used), line.size() - 2 - static_cast<size_t>(used));
      d.texts.push_back(t);
      continue;
    }
    return d;
  }
  d.ok = true;
  return d;
}

inline SavedDrawing SavedIn(const RunResult& r) { return ParseDrawing(ReadFileBytes(r.dir + "/out.plt")); }

// Runs the steps after the start key, then saves out.plt and leaves; the saved drawing.
inline SavedDrawing DrawingAfter(const std::string& steps) {
  RunResult r = RunZerik(Start + steps + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  return SavedIn(r);
}

// The drawing holds exactly these segments in this order, each given x1, y1, x2, y2 as drawn.
inline void ExpectSegments(const SavedDrawing& d, const std::vector<std::vector<int>>& want) {
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.segments.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const std::vector<int>& s = want[i];
    EXPECT_EQ(d.segments[i], Ordered(s[0], s[1], s[2], s[3])) << "segment " << i;
  }
}
