// Test helpers: running the real program on a script, reading its shots and files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
  int status;          // exit status, or 128 + signal
  std::string out;     // standard output
  std::string err;     // standard error
  std::string dir;     // working directory the program ran in (shots and files land here)
};

// Runs `zerik --script` on the given script text in a fresh temporary directory
// (or in dir when given). env entries are "NAME=value"; "NAME=" unsets NAME; "@uid=N" runs
// the program as user N (the directory must then be open to that user).
RunResult RunZerik(const std::string& script, const std::vector<std::string>& env = {},
                   const std::string& dir = "", int timeoutSeconds = 60);

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;  // 0 or 255 for the program's shots
  int At(int x, int y) const { return grey[static_cast<size_t>(y) * width + x] ? 1 : 0; }
  int CountSet(int left, int top, int right, int bottom) const;  // inclusive rectangle
};
bool ReadPng(const std::string& path, Image* image);

std::string MakeTempDir();
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);
std::string Cp866(const std::string& utf8);  // the CP866 bytes of a UTF-8 text

// Script pieces for the 640 x 480 screen: a click on menu row r, a drag between unit points.
std::string MenuClick(int row);
std::string Drag(int x1, int y1, int x2, int y2);

// True when the 8x8 glyphs of the CP866 text stand with their bottom-left corner at
// (x, bottom): every pixel of each cell equals the glyph's.
bool TextAt(const Image& image, int x, int bottom, const std::string& cp866);

// In-process start for tests of single operations: fonts, the given script as input,
// then the editor's start-up after the help screen (graphics, layout, tables, mouse).
void StartHeadless(const std::string& script);
Image ScreenImage();  // the screen as it stands in this process
