// Script pieces and screen comparisons shared by the tests of picking and editing.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "tests/drawing_file.h"
#include "tests/support.h"

// The 640 x 480 screen: unit to pixel, as the program maps them.
inline int PixelX(int x) { return x * 639 / 2000; }
inline int PixelY(int y) { return 479 - y * 479 / 1499; }

// A press and release on row r of the selection panel, whose rows start at pixel row 5.
inline std::string PanelClick(int row) {
  return "pixel 50 " + std::to_string(5 + 16 * row + 8) + "\npress\nrelease\n";
}

inline std::string PixelClick(int px, int py) {
  return "pixel " + std::to_string(px) + " " + std::to_string(py) + "\npress\nrelease\n";
}

inline std::string ShotAt(const std::string& name, int x = 1500, int y = 1300) {
  return "mouse " + std::to_string(x) + " " + std::to_string(y) + "\nshot " + name + "\n";
}

// Reads in.plt with Чтение.
inline std::string ReadDrawing() { return MenuClick(0) + "type in.plt\nkey Enter\n"; }

inline std::string HpglHeader() { return "IN;SC356,1987,50,1492;SR1.2,3.0;\r\n"; }

inline std::string HpglSegment(int x1, int y1, int x2, int y2) {
  return "LT;PU;PA" + std::to_string(x1) + "," + std::to_string(y1) + ";PD;PA" + std::to_string(x2) +
         "," + std::to_string(y2) + ";\r\n";
}

inline std::string HpglText(int x, int y, const std::string& cp866) {
  return "PU;PA" + std::to_string(x) + "," + std::to_string(y) + ";LB" + cp866 + "\x03;\r\n";
}

// Runs the script in a fresh directory that holds in.plt with the given content.
inline RunResult RunWithDrawing(const std::string& plt, const std::string& script) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/in.plt", plt);
  return RunZerik(script, {}, dir);
}

inline Image LoadShot(const RunResult& r, const std::string& name) {
  Image image;
  EXPECT_TRUE(ReadPng(r.dir + "/" + name, &image)) << name << "\n" << r.err;
  return image;
}

// Pixels that differ inside the inclusive rectangle.
inline int DifferencesIn(const Image& a, const Image& b, int left, int top, int right, int bottom) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// The menu column with the band up to pixel column 108 that the selection panel saves.
inline int MenuColumnDifferences(const Image& a, const Image& b) { return DifferencesIn(a, b, 0, 0, 108, 462); }

inline bool StatusShows(const Image& s, const std::string& cp866) {
  return TextAt(s, 2, 474, cp866) &&
         s.CountSet(1, 465, 638, 478) == s.CountSet(2, 467, 2 + 8 * static_cast<int>(cp866.size()) - 1, 474);
}
