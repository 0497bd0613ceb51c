// Test helpers: starting programs, running the real program on a script, reading its shots
// and files, the screen places the checks look at, and the script pieces of the commands.
#pragma once
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "model/tables.h"

// ---- Processes ----

// How a child program starts. env entries are "NAME=value"; "NAME=" unsets NAME.
struct SpawnOptions {
  std::string dir;               // working directory; empty: the test's own
  std::vector<std::string> env;  // applied after HOME
  std::string home;              // HOME when not empty
  std::string out, err;          // files for standard output and error; the same path takes both
  int stdoutFd = -1;             // standard output on this descriptor instead of the file out
  int uid = -1;                  // another user to run as (its group too), -1: the test's own
  bool ownGroup = false;         // in a process group of its own
  bool noCore = false;           // never leaves a core file
  std::vector<int> ignored;      // signals ignored when the program starts
};

// Starts args[0] (looked up on PATH) with stdin from /dev/null; its pid, or -1.
pid_t SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& how);
// The raw wait status within the time, or -1 when the child still ran (it is then killed).
int WaitForExit(pid_t pid, int seconds);
// A raw wait status as one number: the exit status, 128 + signal, -1 for a child killed for its time.
int ExitCodeOf(int rawStatus);
// True while the child runs; leaves an ended child unreaped, so its status can still be collected.
bool Alive(pid_t pid);
// A raw wait status in words ("exit status 1", "killed by Terminated"), -1 for a child still running.
std::string Describe(int rawStatus);
// The files of the folder the process holds open, by their last part as the system shows it
// (a file without a name shows as "#N (deleted)"), each with its size in bytes.
std::map<std::string, long long> FilesHeldIn(pid_t pid, const std::string& dir);
// Sends sig, waits up to 2 s, then kills; *pid becomes -1.
void Stop(pid_t* pid, int sig);

// The program to start as another user: a copy in dir when uid is set, else the built one.
std::string ProgramFor(int uid, const std::string& dir);

// Runs body in a forked copy of this process, so that the program-wide state it changes (which
// cannot be set back) ends with it; the assertions it makes fail the test with the child's report.
void ExpectInFreshProcess(void (*body)());

// ---- Running the program ----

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

// Runs the script in a fresh directory that already holds the given files (name, bytes).
RunResult RunWithFiles(const std::vector<std::pair<std::string, std::string>>& files,
                       const std::string& script, int timeoutSeconds = 60,
                       const std::vector<std::string>& env = {});
// The same with one drawing file, in.plt.
RunResult RunWithDrawing(const std::string& plt, const std::string& script,
                         const std::vector<std::string>& env = {});

// The tables lowered for a run to the limits of the full-table tests: the rules of a full table are
// the same at any limit, and these are reached with files of a few hundred kilobytes.
const int FullSegments = 8000;
const int FullStrings = 1000;
const std::vector<std::string> SmallTables = {"ZERIK_MAX_SEGMENTS=8000", "ZERIK_MAX_STRINGS=1000"};

// ---- Files ----

std::string MakeTempDir();
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& data);
bool FileExists(const std::string& path);
// Every name in the folder but "." and ".."; {"(unreadable)"} when it cannot be read.
std::set<std::string> NamesIn(const std::string& dir);
bool EndsWith(const std::string& s, const std::string& tail);
// Removes a directory and the plain files in it.
void RemoveTree(const std::string& dir);
std::string Cp866(const std::string& utf8);  // the CP866 bytes of a UTF-8 text

// ---- Screens ----

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> grey;  // 0 or 255 for the program's shots
  // 1 for a set pixel; a pixel outside the image counts as not set.
  int At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return grey[static_cast<size_t>(y) * width + x] ? 1 : 0;
  }
  int CountSet(int left, int top, int right, int bottom) const;  // inclusive rectangle
};
bool ReadPng(const std::string& path, Image* image);
// The shot the run wrote under that name; a missing or unreadable one fails the test.
Image ShotOf(const RunResult& r, const std::string& name);
Image ScreenImage();  // the screen as it stands in this process

// Pixels that differ inside the inclusive rectangle; -1 when the sizes differ.
int DifferencesIn(const Image& a, const Image& b, int left, int top, int right, int bottom);

// True when the 8x8 glyphs of the CP866 text stand with their bottom-left corner at
// (x, bottom): every pixel of each cell equals the glyph's.
bool TextAt(const Image& image, int x, int bottom, const std::string& cp866);

// The 640 x 480 screen: unit to pixel, as the program maps them.
inline int PixelX(int x) { return x * 639 / 2000; }
inline int PixelY(int y) { return 479 - y * 479 / 1499; }

// The status line of the 640 x 480 screen: the message stands at its start (the rest is not
// looked at); it holds exactly the message; it holds nothing.
bool StatusHas(const Image& s, const std::string& cp866);
bool StatusShows(const Image& s, const std::string& cp866);
bool StatusEmpty(const Image& s);
// The coordinate readout at the right of the status line shows the text.
bool ReadoutShows(const Image& s, const std::string& text);
// The cursor marker, a 9 x 5 outline, is centred on pixel (px, py).
bool MarkerAt(const Image& s, int px, int py);

// ---- Script pieces for the 640 x 480 screen ----

const std::string Start = "key Enter\n";  // the key that leaves the help screen
std::string Typed(const std::string& text);  // the text typed and Enter
std::string MoveTo(int x, int y);            // the pointer to a unit point
std::string ClickAt(int x, int y);           // a click at a unit point
std::string PixelClick(int px, int py);      // a press and release over a pixel
std::string MenuPoint(int row);              // the pointer over menu row r
std::string MenuClick(int row);              // a press and release on menu row r
std::string Drag(int x1, int y1, int x2, int y2);
// The pointer out of the way, then a shot.
std::string ShotAt(const std::string& name, int x = 1500, int y = 1300);

// The commands Чтение and Запись with a typed file name, Выход; Чтение of in.plt; Запись of
// out.plt and Выход (the save clears the modified flag, so the exit asks nothing).
std::string ReadCommand(const std::string& name);
std::string WriteCommand(const std::string& name);
std::string ExitCommand();
std::string ReadDrawing();
std::string SaveAndExit();
// Дуга with its two answers, then the centre and the start point.
std::string ArcCommand(const std::string& angle, const std::string& count, int cx, int cy, int sx, int sy);
// Стрелка: the tail and the tip, then the script lines that answer the length question.
std::string ArrowCommand(int ax, int ay, int tx, int ty, const std::string& answer);
// Текст: the anchor, then the script lines that type the text.
std::string TextCommand(int x, int y, const std::string& keys);

// ---- In-process runs ----

// In-process start for tests of single operations: fonts, the given script as input,
// then the editor's start-up after the help screen (graphics, layout, tables, mouse).
void StartHeadless(const std::string& script);

// Points the tables at local arrays for one test, and puts the program's back afterwards.
class LocalTables : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  void UseSegments(std::vector<Segment>* segments);
  void UseStrings(std::vector<StringEntry>* strings);

 private:
  // The program's tables, their counts and rooms, and the flag.
  std::tuple<Segment*, StringEntry*, int32_t, int32_t, int32_t, int32_t, int16_t> saved_;
};
