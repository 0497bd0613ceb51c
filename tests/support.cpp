/*
 * Runs a drawing program under test and examines what it leaves behind. Small builders join script
 * lines into commands; RunZerik writes the script into a directory, forks and execs the program
 * there, polls until it ends, and returns its exit code, output and directory. Shots are then read
 * from that directory as grey images and compared with font glyphs or counted pixel by pixel. A
 * second route starts the editor inside the test process, where the screen is read from memory and
 * the global tables can be swapped for local ones.
 */
#include "tests/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/font.h"

// When mkdtemp fails the result is the shared /tmp itself, so the path is not proof of a fresh
// directory.
std::string MakeTempDir() {
  char pattern[] = "/tmp/zerik-test-XXXXXX";
  char* made = mkdtemp(pattern);
  return made ? std::string(made) : std::string("/tmp");
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::set<std::string> NamesIn(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) return {"(unreadable)"};
  std::set<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.insert(n);
  }
  closedir(d);
  return names;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Subdirectories are not entered: unlink fails on them, and the final rmdir then leaves the
// directory in place.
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

std::string Cp866(const std::string& utf8) { return Utf8ToCp866(utf8); }

// ---- Processes ----

static int OpenForWriting(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

// In the child between fork and exec: descriptors, signals, environment, user.
static void PrepareChild(const SpawnOptions& how) {
  // The group id becomes the child's own pid, so a signal sent to the negated pid reaches its
  // descendants in that group too.
  if (how.ownGroup) setpgid(0, 0);
  if (how.noCore) {
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
  }
  // This comes before the output files are opened, so relative paths in out and err are resolved
  // against the new directory.
  if (!how.dir.empty() && chdir(how.dir.c_str()) != 0) _exit(127);
  int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  close(in);
  int out = -1;
  if (how.stdoutFd >= 0) {
    dup2(how.stdoutFd, 1);
    close(how.stdoutFd);
  } else if (!how.out.empty()) {
    out = OpenForWriting(how.out);
    dup2(out, 1);
  }
  if (!how.err.empty()) {
    // One path for both streams must share one open descriptor and its file offset. Opened twice,
    // each stream would write from its own position and overwrite the other.
    if (how.err == how.out && out >= 0) {
      dup2(out, 2);
    } else {
      int err = OpenForWriting(how.err);
      dup2(err, 2);
      close(err);
    }
  }
  if (out >= 0) close(out);
  // Ignored signals stay ignored across exec, whereas handlers would be reset.
  for (int sig : how.ignored) signal(sig, SIG_IGN);
  if (!how.home.empty()) setenv("HOME", how.home.c_str(), 1);
  for (const std::string& kv : how.env) {
    size_t eq = kv.find('=');
    // Without an equals sign, find gives npos and the whole entry is the name. Its value is then
    // empty, so the variable is unset just as for "NAME=".
    std::string name = kv.substr(0, eq), value = eq == std::string::npos ? "" : kv.substr(eq + 1);
    if (value.empty()) unsetenv(name.c_str());
    else setenv(name.c_str(), value.c_str(), 1);
  }
  if (how.uid >= 0) {
    // A root test process cannot see what a user may not read: the child becomes that user.
    gid_t gid = static_cast<gid_t>(how.uid);
    // The order matters: changing groups needs the privilege that setuid gives up, so the user
    // comes last. Status 126 tells this failure from the 127 used for a bad directory or a failed
    // exec.
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(static_cast<uid_t>(how.uid)) != 0) _exit(126);
  }
}

pid_t SpawnProgram(const std::vector<std::string>& args, const SpawnOptions& how) {
  pid_t pid = fork();
  if (pid == 0) {
    PrepareChild(how);
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which stay alive in the child's copy of memory
    // until exec replaces it.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec fails. _exit skips the exit handlers and stdio buffers inherited from
    // the test process, which would otherwise run and be written twice.
    _exit(127);
  }
  return pid;
}

// Polls every 2 ms, 500 times per second allowed: 60 seconds make 30000 polls. The pid check
// matters because waitpid on -1, a failed fork, would collect some other child.
int WaitForExit(pid_t pid, int seconds) {
  if (pid <= 0) return -1;
  for (long i = 0; i < seconds * 500L; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(2000);
  }
  kill(pid, SIGKILL);
  // Collects the killed child so that it does not stay a zombie.
  waitpid(pid, nullptr, 0);
  return -1;
}

std::string Describe(int rawStatus) {
  if (rawStatus == -1) return "still running";
  if (WIFEXITED(rawStatus)) return "exit status " + std::to_string(WEXITSTATUS(rawStatus));
  if (WIFSIGNALED(rawStatus)) return std::string("killed by ") + strsignal(WTERMSIG(rawStatus));
  return "status " + std::to_string(rawStatus);
}

// For example, a child ended by SIGTERM (15) gives 143, and one that called exit(1) gives 1.
int ExitCodeOf(int rawStatus) {
  if (rawStatus == -1) return -1;
  if (WIFEXITED(rawStatus)) return WEXITSTATUS(rawStatus);
  if (WIFSIGNALED(rawStatus)) return 128 + WTERMSIG(rawStatus);
  return -1;
}

bool Alive(pid_t pid) {
  if (pid <= 0) return false;
  siginfo_t info;
  // With WNOHANG, waitid also returns 0 when nothing has ended, so si_pid is what tells the cases
  // apart: it stays zero while the child runs. A child already reaped makes the call fail, which
  // counts as not alive.
  memset(&info, 0, sizeof info);
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::map<std::string, long long> FilesHeldIn(pid_t pid, const std::string& dir) {
  std::map<std::string, long long> held;
  std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* d = opendir(fds.c_str());
  if (!d) return held;
  while (dirent* e = readdir(d)) {
    char path[4096];
    ssize_t n = readlink((fds + "/" + e->d_name).c_str(), path, sizeof path);
    // The "." and ".." entries are dropped here, since readlink fails on them. A completely filled
    // buffer may hold a truncated path and is skipped as well.
    if (n <= 0 || static_cast<size_t>(n) == sizeof path) continue;
    std::string name(path, static_cast<size_t>(n));
    struct stat st;
    // Keeps direct children only. With dir "/tmp/t", "/tmp/t/a" gives "a", while "/tmp/tx/a" and
    // "/tmp/t/sub/a" are rejected. The size is taken through the descriptor's link, which still
    // works once the file has been deleted.
    if (name.size() > dir.size() + 1 && name.compare(0, dir.size() + 1, dir + "/") == 0 &&
        name.find('/', dir.size() + 1) == std::string::npos &&
        stat((fds + "/" + e->d_name).c_str(), &st) == 0)
      held[name.substr(dir.size() + 1)] = st.st_size;
  }
  closedir(d);
  return held;
}

void Stop(pid_t* pid, int sig) {
  // kill with 0 or -1 would signal the test's own group or nearly all processes.
  if (*pid <= 0) return;
  kill(*pid, sig);
  for (int i = 0; i < 200 && waitpid(*pid, nullptr, WNOHANG) == 0; ++i) usleep(10000);
  // If the loop already reaped the child, this call returns -1 instead of 0 and the kill is
  // skipped.
  if (waitpid(*pid, nullptr, WNOHANG) == 0) {
    kill(*pid, SIGKILL);
    waitpid(*pid, nullptr, 0);
  }
  *pid = -1;
}

std::string ProgramFor(int uid, const std::string& dir) {
  if (uid < 0) return ZERIK_BINARY;
  // Another user may not reach the build tree: it runs a copy of the program.
  std::string program = dir + "/.zerik";
  WriteFileBytes(program, ReadFileBytes(ZERIK_BINARY));
  // WriteFileBytes creates the file without execute permission.
  chmod(program.c_str(), 0755);
  return program;
}

void ExpectInFreshProcess(void (*body)()) {
  std::string report = MakeTempDir() + "/report";
  // Flushed before the fork, or text still buffered would be written by both processes.
  fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int out = OpenForWriting(report);
    dup2(out, 1);
    dup2(out, 2);
    body();
    // _exit does not flush stdio, so the report would lose its buffered end without this.
    fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int code = ExitCodeOf(WaitForExit(pid, 60));
  std::string text = ReadFileBytes(report);
  unlink(report.c_str());
  rmdir(report.substr(0, report.rfind('/')).c_str());
  EXPECT_EQ(code, 0) << "the fresh process reported:\n" << text;
}

// ---- Running the program ----

RunResult RunZerik(const std::string& script, const std::vector<std::string>& env,
                   const std::string& dir, int timeoutSeconds) {
  RunResult r;
  r.dir = dir.empty() ? MakeTempDir() : dir;
  std::string scriptPath = r.dir + "/session.zs";
  WriteFileBytes(scriptPath, script);
  SpawnOptions how;
  how.dir = r.dir;
  how.out = r.dir + "/.stdout";
  how.err = r.dir + "/.stderr";
  for (const std::string& kv : env) {
    if (kv.compare(0, 5, "@uid=") == 0) how.uid = atoi(kv.c_str() + 5);
    else how.env.push_back(kv);
  }
  // The uid must already have been taken from env, since it decides which binary runs.
  std::string program = ProgramFor(how.uid, r.dir);
  pid_t pid = SpawnProgram({program, "--script", scriptPath}, how);
  r.status = ExitCodeOf(WaitForExit(pid, timeoutSeconds));
  // A run stopped for its time is reported as 137, like a program killed by SIGKILL.
  if (r.status == -1) r.status = 128 + SIGKILL;
  r.out = ReadFileBytes(how.out);
  r.err = ReadFileBytes(how.err);
  return r;
}

RunResult RunWithFiles(const std::vector<std::pair<std::string, std::string>>& files,
                       const std::string& script, int timeoutSeconds, const std::vector<std::string>& env) {
  std::string dir = MakeTempDir();
  for (const auto& f : files) WriteFileBytes(dir + "/" + f.first, f.second);
  return RunZerik(script, env, dir, timeoutSeconds);
}

// The file name has to match the one ReadDrawing types.
RunResult RunWithDrawing(const std::string& plt, const std::string& script, const std::vector<std::string>& env) {
  return RunWithFiles({{"in.plt", plt}}, script, 60, env);
}

// ---- Screens ----

int Image::CountSet(int left, int top, int right, int bottom) const {
  // Pixels outside the image add nothing, because At returns 0 there.
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += At(x, y);
  return n;
}

bool ReadPng(const std::string& path, Image* image) {
  png_image img;
  memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  // The format must be set before PNG_IMAGE_SIZE, which depends on it: grey takes one byte per
  // pixel, and libpng converts other kinds of PNG.
  img.format = PNG_FORMAT_GRAY;
  image->width = static_cast<int>(img.width);
  image->height = static_cast<int>(img.height);
  image->grey.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, image->grey.data(), 0, nullptr)) {
    png_image_free(&img);
    *image = Image();
    return false;
  }
  return true;
}

Image ShotOf(const RunResult& r, const std::string& name) {
  Image image;
  EXPECT_TRUE(ReadPng(r.dir + "/" + name, &image)) << "no shot " << name << "\n" << r.err;
  return image;
}

int DifferencesIn(const Image& a, const Image& b, int left, int top, int right, int bottom) {
  if (a.width != b.width || a.height != b.height) return -1;
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

// The status line is the band (1, 465)-(638, 478); its text starts at column 2, bottom row 474.
bool StatusHas(const Image& s, const std::string& cp866) { return TextAt(s, 2, 474, cp866); }

bool StatusShows(const Image& s, const std::string& cp866) {
  // Last column of the text: five characters end at 2 + 40 - 1 = 41. Equal counts for the band and
  // the text's rectangle mean nothing is set elsewhere in the band.
  int right = 2 + 8 * static_cast<int>(cp866.size()) - 1;
  return StatusHas(s, cp866) && s.CountSet(1, 465, 638, 478) == s.CountSet(2, 467, right, 474);
}

// The width check keeps an image that failed to load from passing as an empty line.
bool StatusEmpty(const Image& s) { return s.width > 0 && s.CountSet(1, 465, 638, 478) == 0; }

bool ReadoutShows(const Image& s, const std::string& text) { return TextAt(s, 512, 474, text); }

// The outline must be fully set and the 7 x 3 pixels inside it clear, so a solid block does not
// pass.
bool MarkerAt(const Image& s, int px, int py) {
  for (int x = px - 4; x <= px + 4; ++x)
    if (!s.At(x, py - 2) || !s.At(x, py + 2)) return false;
  for (int y = py - 1; y <= py + 1; ++y)
    if (!s.At(px - 4, y) || !s.At(px + 4, y)) return false;
  return s.CountSet(px - 3, py - 1, px + 3, py + 1) == 0;
}

// ---- Script pieces ----

std::string Typed(const std::string& text) { return "type " + text + "\nkey Enter\n"; }

std::string MoveTo(int x, int y) { return "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

std::string ClickAt(int x, int y) { return "click " + std::to_string(x) + " " + std::to_string(y) + "\n"; }

std::string PixelClick(int px, int py) {
  return "pixel " + std::to_string(px) + " " + std::to_string(py) + "\npress\nrelease\n";
}

// Menu rows are 16 pixels high; the pointer stands in the middle of the row.
std::string MenuPoint(int row) { return "pixel 50 " + std::to_string(16 * row + 8) + "\n"; }
// Row 3, for instance, is pressed at pixel (50, 56).
std::string MenuClick(int row) { return MenuPoint(row) + "press\nrelease\n"; }

std::string Drag(int x1, int y1, int x2, int y2) { return MoveTo(x1, y1) + "press\n" + MoveTo(x2, y2) + "release\n"; }

std::string ShotAt(const std::string& name, int x, int y) { return MoveTo(x, y) + "shot " + name + "\n"; }

// The row numbers in these builders follow the order of the program's menu and must change with
// it.
std::string ReadCommand(const std::string& name) { return MenuClick(0) + Typed(name); }
std::string WriteCommand(const std::string& name) { return MenuClick(1) + Typed(name); }
std::string ExitCommand() { return MenuClick(3); }
std::string ReadDrawing() { return ReadCommand("in.plt"); }
std::string SaveAndExit() { return WriteCommand("out.plt") + ExitCommand(); }

std::string ArcCommand(const std::string& angle, const std::string& count, int cx, int cy, int sx, int sy) {
  return MenuClick(8) + Typed(angle) + Typed(count) + ClickAt(cx, cy) + ClickAt(sx, sy);
}

std::string ArrowCommand(int ax, int ay, int tx, int ty, const std::string& answer) {
  return MenuClick(10) + ClickAt(ax, ay) + ClickAt(tx, ty) + answer;
}

std::string TextCommand(int x, int y, const std::string& keys) { return MenuClick(5) + ClickAt(x, y) + keys; }

// ---- In-process runs ----

#include "app/zerik.h"
#include "platform/backend.h"
#include "platform/platform.h"

bool TextAt(const Image& image, int x, int bottom, const std::string& cp866) {
  std::string error;
  // Fonts are loaded on first use, so shots can be checked in a test process that never started
  // the editor.
  if (!FontsLoaded() && !LoadFonts(&error)) return false;
  for (size_t i = 0; i < cp866.size(); ++i) {
    const uint8_t* g = Glyph8(static_cast<uint8_t>(cp866[i]));
    for (int gy = 0; gy < 8; ++gy)
      for (int gx = 0; gx < 8; ++gx) {
        // Cells are 8 pixels wide and bottom is their last row: at x 2 and bottom 474, the second
        // character covers columns 10 to 17 and rows 467 to 474. A cell reaching outside the image
        // fails, even where its glyph is blank.
        int px = x + static_cast<int>(i) * 8 + gx, py = bottom - 7 + gy;
        if (px < 0 || py < 0 || px >= image.width || py >= image.height) return false;
        int want = (g[gy] & (0x80 >> gx)) ? 1 : 0;
        if (image.At(px, py) != want) return false;
      }
  }
  return true;
}

void StartHeadless(const std::string& script) {
  std::string error;
  // The platform must be up before StartEditor; on failure the whole test process ends with status
  // 3.
  if (!PlatformStartHeadless(script, &error)) {
    fprintf(stderr, "headless start: %s\n", error.c_str());
    exit(3);
  }
  StartEditor();
}

Image ScreenImage() {
  std::string bits;
  Image image;
  RenderScreenBits(&bits, &image.width, &image.height);
  // Rows are packed eight pixels to a byte, leftmost in the high bit, and padded to whole bytes.
  // Pixel 10 is in byte 1 under mask 0x20. Set pixels become 255, so the result compares directly
  // with a PNG shot.
  size_t rowBytes = static_cast<size_t>(image.width + 7) / 8;
  image.grey.assign(static_cast<size_t>(image.width) * image.height, 0);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (static_cast<uint8_t>(bits[rowBytes * y + x / 8]) & (0x80 >> (x % 8)))
        image.grey[static_cast<size_t>(y) * image.width + x] = 255;
  return image;
}

void LocalTables::SetUp() {
  // tie builds a tuple of references, and assigning it to saved_ copies the values. TearDown must
  // list the variables in the same order: the four int32_t ones could be swapped without a compile
  // error.
  saved_ = std::tie(SegmentTable, StringTable, SegmentCount, StringCount, SegmentRoom, StringRoom, Modified);
}

void LocalTables::TearDown() {
  std::tie(SegmentTable, StringTable, SegmentCount, StringCount, SegmentRoom, StringRoom, Modified) = saved_;
}

// Only the pointer is stored, so the vector must outlive its use and must not be resized
// meanwhile. The table starts full, with count equal to room.
void LocalTables::UseSegments(std::vector<Segment>* segments) {
  SegmentTable = segments->data();
  SegmentCount = static_cast<int32_t>(segments->size());
  // The local array is all the room there is: the tables never grow it.
  SegmentRoom = SegmentCount;
}

void LocalTables::UseStrings(std::vector<StringEntry>* strings) {
  StringTable = strings->data();
  StringCount = static_cast<int32_t>(strings->size());
  StringRoom = StringCount;
}
