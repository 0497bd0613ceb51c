// The record file of --record: only a new name is taken, whatever stands under an existing one
// is left as it was; a record that cannot be written to the end says so once, and the session
// and its drawing go on.
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/fault_hook.h"
#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

const std::string Drawing = "IN;SC356,1987,50,1492;SR1.2,3.0;\r\nLT;PU;PA600,600;PD;PA900,700;\r\n";
const std::string Mine = "my own notes, not a record\n";

// Names that exist in the folder before the program starts, each a different kind of thing.
struct Existing {
  const char* name;
  const char* what;
};
const Existing Names[] = {
    {"plan.plt", "a drawing"},
    {"link.zs", "a link to a file of the user's"},
    {"dangling.zs", "a link to nothing"},
    {"fifo.zs", "a FIFO nobody reads"},
    {"folder.zs", "a folder"},
};

void Plant(const std::string& dir) {
  WriteFileBytes(dir + "/plan.plt", Drawing);
  WriteFileBytes(dir + "/mine.txt", Mine);
  ASSERT_EQ(symlink("mine.txt", (dir + "/link.zs").c_str()), 0) << strerror(errno);
  ASSERT_EQ(symlink("missing.plt", (dir + "/dangling.zs").c_str()), 0) << strerror(errno);
  ASSERT_EQ(mkfifo((dir + "/fifo.zs").c_str(), 0644), 0) << strerror(errno);
  ASSERT_EQ(mkdir((dir + "/folder.zs").c_str(), 0755), 0) << strerror(errno);
  ASSERT_EQ(mkdir((dir + "/fonts").c_str(), 0755), 0) << strerror(errno);
}

std::string LinkOf(const std::string& path) {
  char target[256];
  ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? std::string("(no link)") : std::string(target, static_cast<size_t>(n));
}

// Everything planted is as it was: the same names, bytes, links and kinds.
void ExpectUntouched(const std::string& dir) {
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"dangling.zs", "fifo.zs", "folder.zs", "fonts", "link.zs",
                                                  "mine.txt", "plan.plt", "run.err", "run.out"}));
  EXPECT_EQ(ReadFileBytes(dir + "/plan.plt"), Drawing);
  EXPECT_EQ(ReadFileBytes(dir + "/mine.txt"), Mine);
  EXPECT_EQ(LinkOf(dir + "/link.zs"), "mine.txt");
  EXPECT_EQ(LinkOf(dir + "/dangling.zs"), "missing.plt");
  struct stat st;
  EXPECT_TRUE(lstat((dir + "/fifo.zs").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_TRUE(lstat((dir + "/folder.zs").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  EXPECT_EQ(NamesIn(dir + "/folder.zs"), std::set<std::string>());
  EXPECT_EQ(NamesIn(dir + "/fonts"), std::set<std::string>());
}

struct Run {
  int status = -1;  // -1: still running after the time, then killed
  std::string out, err;
};

// zerik --record NAME in dir, with the display given (empty: none) and no fonts to be found:
// a refusal must come before the fonts are looked for, let alone the window.
Run RecordInto(const std::string& dir, const std::string& name, const std::string& display) {
  SpawnOptions how;
  how.dir = dir;
  how.env = {"DISPLAY=" + display, "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "ZERIK_FONT_DIR=" + dir + "/fonts"};
  how.out = dir + "/run.out";
  how.err = dir + "/run.err";
  pid_t pid = SpawnProgram({ZERIK_BINARY, "--record", name}, how);
  Run r;
  r.status = ExitCodeOf(WaitForExit(pid, 5));
  r.out = ReadFileBytes(how.out);
  r.err = ReadFileBytes(how.err);
  return r;
}

void ExpectEveryExistingNameRefused(const std::string& display) {
  std::string dir = MakeTempDir();
  ASSERT_NO_FATAL_FAILURE(Plant(dir));
  for (const Existing& e : Names) {
    SCOPED_TRACE(std::string(e.name) + ", " + e.what);
    Run r = RecordInto(dir, e.name, display);
    ASSERT_NE(r.status, -1) << "the program still ran after 5 s";
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err, "zerik: " + std::string(e.name) +
                         ": the record must be a new file; this name exists and is left as it is\n");
    EXPECT_EQ(r.out, "") << "the help screen came up";
    ExpectUntouched(dir);
  }
  rmdir((dir + "/fonts").c_str());
  rmdir((dir + "/folder.zs").c_str());
  RemoveTree(dir);
}

TEST(RecordName, ExistingNameIsRefusedWithoutADisplay) { ExpectEveryExistingNameRefused(""); }

class RecordWindowTest : public XvfbTest {
 protected:
  std::string mounted;  // a file system this test mounted, to be taken down after it

  void TearDown() override {
    if (!mounted.empty()) {
      umount2(mounted.c_str(), MNT_DETACH);
      rmdir(mounted.c_str());
    }
    XvfbTest::TearDown();
  }

  // The window shows the graphics frame: its top row and the menu column's edge.
  bool FrameShown(const Shot& s) {
    for (int x = 0; x < 640; ++x)
      if (!s.White(x, 0)) return false;
    for (int y = 0; y < 463; ++y)
      if (!s.White(99, y)) return false;
    return true;
  }

  // A session under --record started with the extra environment: a segment drawn, Запись as
  // out.plt, Выход. The program must end by itself with 0.
  void DrawSaveAndLeave(const std::string& record, const std::vector<std::string>& env) {
    std::vector<std::string> command = {"env"};
    command.insert(command.end(), env.begin(), env.end());
    command.insert(command.end(), {ZERIK_BINARY, "--record", record});
    ASSERT_NO_FATAL_FAILURE(StartZerik("vga", command));
    ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
    ASSERT_NO_FATAL_FAILURE(Key("space"));
    Shot shot;
    ASSERT_TRUE(WaitForShot(&shot, [&](const Shot& s) { return FrameShown(s); })) << Log();
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "200", "150", "mousedown", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "200"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "250", "mouseup", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "24", "click", "1"}), 0);
    ASSERT_EQ(Tool({"xdotool", "type", "--delay", "30", "out.plt"}), 0);
    ASSERT_EQ(Tool({"xdotool", "key", "Return"}), 0);
    for (int i = 0; i < 100 && !FileExists(dir + "/out.plt"); ++i) usleep(100000);
    ASSERT_TRUE(FileExists(dir + "/out.plt")) << Log();
    ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "56", "click", "1"}), 0);
    ASSERT_EQ(WaitExit(10), 0) << Log();
  }

  // The saved drawing holds the one segment; standard error holds exactly one line, the one
  // that ends the record with the reason.
  void ExpectSessionWentOn(const std::string& record, const std::string& reason) {
    std::string saved = ReadFileBytes(dir + "/out.plt");
    const std::string header = "IN;SC356,1987,50,1492;SR1.2,3.0;\r\n";
    ASSERT_EQ(saved.compare(0, header.size(), header), 0) << saved;
    std::string segment = saved.substr(header.size());
    EXPECT_EQ(segment.compare(0, 8, "LT;PU;PA"), 0) << saved;
    EXPECT_EQ(std::count(segment.begin(), segment.end(), '\n'), 1) << saved;
    std::string err = ReadFileBytes(dir + "/zerik.err");
    EXPECT_EQ(err, "zerik: " + record + ": the record is incomplete, recording stopped: " + reason + "\n");
  }
};

TEST_F(RecordWindowTest, ExistingNameIsRefusedWithADisplay) { ExpectEveryExistingNameRefused(Display()); }

// A write that fails halfway (an I/O error from the third write of the record on) ends the
// record there: its first two lines stay, the session goes on to its end and saves.
TEST_F(RecordWindowTest, FailedWriteEndsTheRecordOnceAndTheSessionGoesOn) {
  ASSERT_NO_FATAL_FAILURE(DrawSaveAndLeave("session.zs", FaultEnv("write:session.zs:3")));
  ASSERT_NO_FATAL_FAILURE(ExpectSessionWentOn("session.zs", strerror(EIO)));
  std::string record = ReadFileBytes(dir + "/session.zs");
  const std::string header = "# ZERIK session, replay with: zerik --script FILE\n";
  ASSERT_EQ(record.compare(0, header.size(), header), 0) << record;
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 2) << record;
  EXPECT_EQ(record.back(), '\n') << record;
}

// A record on a full disk: not even its first line fits, and the session is the same.
TEST_F(RecordWindowTest, RecordOnAFullDiskIsSaidOnceAndTheSessionGoesOn) {
  std::string full = dir + "/full";
  ASSERT_EQ(mkdir(full.c_str(), 0755), 0);
  if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0) {
    rmdir(full.c_str());
    GTEST_SKIP() << "cannot mount a small file system here: " << strerror(errno);
  }
  mounted = full;
  FILE* filler = fopen((full + "/filler").c_str(), "w");
  ASSERT_NE(filler, nullptr);
  std::string block(4096, 'x');
  while (fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {
  }
  fclose(filler);
  ASSERT_NO_FATAL_FAILURE(DrawSaveAndLeave(full + "/session.zs", {}));
  ASSERT_NO_FATAL_FAILURE(ExpectSessionWentOn(full + "/session.zs", strerror(ENOSPC)));
  EXPECT_EQ(ReadFileBytes(full + "/session.zs"), "");
}

// A session that cannot start leaves nothing under the record's name, so the same command
// can be given again once the display or the fonts are there.
TEST(RecordName, SessionThatCannotStartLeavesNoRecord) {
  const struct { const char* what; std::vector<std::string> env; } cases[] = {
      {"no display", {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}},
      {"no fonts", {"DISPLAY=", "WAYLAND_DISPLAY=", "ZERIK_FONT_DIR=/nonexistent"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = MakeTempDir();
    SpawnOptions how;
    how.dir = dir;
    how.env = c.env;
    how.out = how.err = dir + "/run.out";
    pid_t pid = SpawnProgram({ZERIK_BINARY, "--record", "bug.zs"}, how);
    EXPECT_EQ(ExitCodeOf(WaitForExit(pid, 10)), 1) << ReadFileBytes(dir + "/run.out");
    EXPECT_FALSE(FileExists(dir + "/bug.zs"));
    RemoveTree(dir);
  }
}

}  // namespace
