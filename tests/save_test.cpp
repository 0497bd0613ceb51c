// Saving never destroys or half-writes a file: a failed save, on a full disk or at any step a
// fault of the test library breaks, leaves the old file as it was and no other file behind;
// a save keeps the old file's permissions and owner and writes through symbolic links; names
// that are no regular file (pipes, devices) are refused at once without a question. A save or
// export killed while it writes leaves no file; what a failed one cannot clear away (a
// temporary file, a file written in place that holds neither its old nor its new bytes) is
// named to the user.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/fault_hook.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {

const std::string Drawn = "LT;PU;PA400,100;PD;PA800,600;\r\n";  // what Drag(400, 100, 800, 600) stores
const std::string OldFile = VgaHeader + "LT;PU;PA10,20;PD;PA30,40;\r\nPU;PA50,60;LBold\x03;\r\n";
const std::string OpenFailed = CP866(" Нельзя открыть файл; нажмите Esc.");
const std::string WriteFailed = CP866(" Ошибка записи файла; нажмите Esc.");
const std::string Overwrite = CP866(" Стереть сущществующий файл? (Y/N): ");

// A drawing file of n segments with their ends in stored order: read and saved again it is the same.
std::string BigDrawing(int n) {
  std::string file = VgaHeader;
  char line[64];
  for (int i = 0; i < n; ++i) {
    snprintf(line, sizeof line, "LT;PU;PA%d,%d;PD;PA%d,%d;\r\n", 400 + i % 1000, 100 + i % 1300, 1400 + i % 500,
             1450 - i % 1200);
    file += line;
  }
  return file;
}

// One segment drawn, then the big drawing read: a drawing that is not empty stays modified.
const std::string DrawThenReadBig = Start + Drag(400, 100, 800, 600) + ReadCommand("big.plt");
std::string DrawnAndBig(const std::string& big) { return VgaHeader + Drawn + big.substr(VgaHeader.size()); }

// Every name in the folder but the ones the test run itself puts there.
std::set<std::string> SavedNamesIn(const std::string& dir) {
  static const std::set<std::string> run = {".stdout", ".stderr", "session.zs", "big.plt", "k.plt"};
  std::set<std::string> names;
  for (const std::string& n : NamesIn(dir))
    if (run.count(n) == 0 && !(n.size() > 4 && EndsWith(n, ".png"))) names.insert(n);
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

std::string LinkOf(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? std::string("(no link)") : std::string(buf, static_cast<size_t>(n));
}

// A tmpfs of 64 KB mounted for the test: a disk that fills up long before a big drawing is saved.
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zerik-disk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    disk = pattern;
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
      int error = errno;
      rmdir(disk.c_str());
      disk.clear();
      GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(error);
    }
  }
  void TearDown() override {
    if (disk.empty()) return;
    umount2(disk.c_str(), MNT_DETACH);
    rmdir(disk.c_str());
  }
  std::string disk;
};

TEST_F(SmallDisk, FailedSaveOverAFileLeavesItAsItWas) {
  WriteFileBytes(disk + "/old.plt", OldFile);
  std::string dir = MakeTempDir();
  std::string big = BigDrawing(4000);
  ASSERT_GT(big.size(), 2 * 64 * 1024u);
  WriteFileBytes(dir + "/big.plt", big);
  RunResult r = RunZerik(DrawThenReadBig + MenuPoint(1) + "shot before.png\n" + WriteCommand(disk + "/old.plt") +
                             "shot q.png\nkey y\nshot m1.png\nkey x\nshot m2.png\nkey Esc\nshot after.png\n" +
                             ExitAsksThenSaveAs("k.plt"),
                         {}, dir, 120);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "q.png"), Overwrite));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m1.png"), WriteFailed));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m2.png"), WriteFailed));
  Image before = ShotOf(r, "before.png");
  ASSERT_GT(before.width, 0);
  EXPECT_EQ(before.grey, ShotOf(r, "after.png").grey) << "the screen is as it was";
  EXPECT_EQ(ReadFileBytes(disk + "/old.plt"), OldFile);
  EXPECT_EQ(SavedNamesIn(disk), std::set<std::string>{"old.plt"});
  // The exit asked (Modified stayed set) and the whole drawing was still there to save.
  EXPECT_EQ(ReadFileBytes(r.dir + "/k.plt"), DrawnAndBig(big));
}

TEST_F(SmallDisk, FailedSaveUnderANewNameLeavesNoFile) {
  std::string dir = MakeTempDir();
  std::string big = BigDrawing(4000);
  WriteFileBytes(dir + "/big.plt", big);
  // A small drawing fits on the disk; the same drawing with the big one added does not.
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand(disk + "/small.plt") + "shot s.png\n" +
                             ReadCommand("big.plt") + WriteCommand(disk + "/new.plt") +
                             "shot m.png\nkey Esc\n" + ExitAsksThenSaveAs("k.plt"),
                         {}, dir, 120);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(NoQuestion(ShotOf(r, "s.png")));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), WriteFailed));
  EXPECT_EQ(ReadFileBytes(disk + "/small.plt"), VgaHeader + Drawn);
  EXPECT_EQ(SavedNamesIn(disk), std::set<std::string>{"small.plt"});
  EXPECT_EQ(ReadFileBytes(r.dir + "/k.plt"), DrawnAndBig(big));
}

// Faults at each step of a save, over an existing file and under a new name.
struct FaultCase {
  const char* name;
  const char* call;  // the fault is "call:NAME" with the saved name, then the tail
  const char* tail;
};

TEST(SaveFault, EveryFailingStepLeavesTheOldFileAndNoOther) {
  const FaultCase faults[] = {
      {"FirstWrite", "write", ":1"}, {"WriteInTheMiddle", "write", ":3"}, {"Fsync", "fsync", ""},
      {"Close", "close", ""},        {"Rename", "rename", ""},
  };
  std::string big = BigDrawing(1000);
  for (const FaultCase& f : faults) {
    for (int existing : {1, 0}) {
      SCOPED_TRACE(std::string(f.name) + (existing ? " over old.plt" : " as new.plt"));
      std::string dir = MakeTempDir();
      std::string name = existing ? "old.plt" : "new.plt";
      WriteFileBytes(dir + "/big.plt", big);
      if (existing) WriteFileBytes(dir + "/old.plt", OldFile);
      RunResult r = RunZerik(DrawThenReadBig + WriteCommand(name) + (existing ? "key y\n" : "") +
                                 "shot m.png\nkey Esc\n" + ExitAsksThenSaveAs("k.plt"),
                             FaultEnv(std::string(f.call) + ":" + name + f.tail), dir);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), WriteFailed));
      if (existing) {
        EXPECT_EQ(ReadFileBytes(dir + "/old.plt"), OldFile);
      }
      EXPECT_EQ(SavedNamesIn(dir), existing ? std::set<std::string>{"old.plt"} : std::set<std::string>{});
      EXPECT_EQ(ReadFileBytes(dir + "/k.plt"), DrawnAndBig(big));
    }
  }
}

TEST(SaveFault, WritesTakenInPiecesAndAFolderThatCannotBeSyncedStillSave) {
  std::string big = BigDrawing(300);
  for (const char* fault : {"short:old.plt", "syncdir:zerik-test-"}) {
    SCOPED_TRACE(fault);
    std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/big.plt", big);
    WriteFileBytes(dir + "/old.plt", OldFile);
    RunResult r = RunZerik(DrawThenReadBig + MenuPoint(1) + "shot before.png\n" + WriteCommand("old.plt") +
                               "key y\nshot s.png\n" +
                               ExitCommand(),
                           FaultEnv(fault), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    Image before = ShotOf(r, "before.png");
    ASSERT_GT(before.width, 0);
    EXPECT_EQ(before.grey, ShotOf(r, "s.png").grey) << "no message";
    EXPECT_EQ(ReadFileBytes(dir + "/old.plt"), DrawnAndBig(big));
    EXPECT_EQ(SavedNamesIn(dir), std::set<std::string>{"old.plt"});
  }
}

TEST(Save, OldFileKeepsItsPermissionsAndOwner) {
  struct Kept {
    const char* name;
    mode_t mode;
  };
  const Kept files[] = {{"a.plt", 0640}, {"b.plt", 0600}, {"c.plt", 0755}, {"d.plt", 0604}, {"e.plt", 02664}};
  std::string dir = MakeTempDir();
  std::string script = Start + Drag(400, 100, 800, 600);
  for (const Kept& f : files) {
    WriteFileBytes(dir + "/" + f.name, OldFile);
    ASSERT_EQ(chmod((dir + "/" + f.name).c_str(), f.mode), 0);
    script += WriteCommand(f.name) + "key y\n";
  }
  // Root can give a file away: the replacement of a file of the user nobody stays nobody's.
  bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown((dir + "/a.plt").c_str(), 65534, 65534), 0);
  }
  RunResult r = RunZerik(script + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const Kept& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(ReadFileBytes(dir + "/" + f.name), VgaHeader + Drawn);
    EXPECT_EQ(ModeOf(dir + "/" + f.name), S_IFREG | f.mode);
  }
  struct stat st;
  ASSERT_EQ(stat((dir + "/a.plt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, root ? 65534u : geteuid());
  EXPECT_EQ(st.st_gid, root ? 65534u : getegid());
}

TEST(Save, NewFileGetsTheModeOfAnyNewFile) {
  for (mode_t mask : {022, 077, 002, 0}) {
    SCOPED_TRACE(mask);
    mode_t old = umask(mask);
    RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand("n.plt") + ExitCommand());
    umask(old);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(r.dir + "/n.plt"), VgaHeader + Drawn);
    EXPECT_EQ(ModeOf(r.dir + "/n.plt"), S_IFREG | (0666 & ~mask));
  }
}

TEST(Save, SymbolicLinksStayAndTheFileTheyNameIsReplaced) {
  std::string dir = MakeTempDir();
  std::string other = MakeTempDir();
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
  WriteFileBytes(dir + "/target.plt", OldFile);
  WriteFileBytes(dir + "/up.plt", OldFile);
  WriteFileBytes(other + "/far.plt", OldFile);
  struct Link {
    std::string name, points;
  };
  const Link links[] = {
      {"one", "target.plt"},         // a link in the same folder
      {"two", "one"},                // a chain of links
      {"sub/rel", "../up.plt"},      // a relative link, taken from its own folder
      {"abs", other + "/far.plt"},   // an absolute link
      {"dangling", "made.plt"},      // a link to nothing yet: the file is made where it points
      {"loop1", "loop2"},            // links that never reach a file
      {"loop2", "loop1"},
  };
  for (const Link& l : links) ASSERT_EQ(symlink(l.points.c_str(), (dir + "/" + l.name).c_str()), 0) << l.name;
  std::string drawing = Drag(400, 100, 800, 600);
  RunResult r = RunZerik(Start + drawing + WriteCommand("two") + "key y\n" + Drag(500, 100, 900, 600) +
                             WriteCommand("sub/rel") + "key y\n" + WriteCommand("abs") + "key y\n" +
                             WriteCommand("dangling") + "shot d.png\n" + WriteCommand("loop1") +
                             "shot l.png\nkey Esc\n" + ExitCommand(),
                         {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(NoQuestion(ShotOf(r, "d.png")));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "l.png"), OpenFailed));
  for (const Link& l : links) {
    SCOPED_TRACE(l.name);
    EXPECT_TRUE(S_ISLNK(ModeOf(dir + "/" + l.name)));
    EXPECT_EQ(LinkOf(dir + "/" + l.name), l.points);
  }
  std::string both = VgaHeader + Drawn + "LT;PU;PA500,100;PD;PA900,600;\r\n";
  EXPECT_EQ(ReadFileBytes(dir + "/target.plt"), VgaHeader + Drawn);
  EXPECT_EQ(ReadFileBytes(dir + "/up.plt"), both);
  EXPECT_EQ(ReadFileBytes(other + "/far.plt"), both);
  EXPECT_EQ(ReadFileBytes(dir + "/made.plt"), both);
  EXPECT_TRUE(S_ISREG(ModeOf(dir + "/made.plt")));
  EXPECT_EQ(SavedNamesIn(dir), (std::set<std::string>{"sub", "target.plt", "up.plt", "one", "two", "abs", "dangling",
                                                 "loop1", "loop2", "made.plt"}));
  EXPECT_EQ(SavedNamesIn(dir + "/sub"), std::set<std::string>{"rel"});
  EXPECT_EQ(SavedNamesIn(other), std::set<std::string>{"far.plt"});
}

// Names that exist and are no regular file: refused at once, no question, nothing opened or left.
TEST(Save, PipesAndDevicesAreRefusedWithoutAQuestion) {
  struct Case {
    const char* name;
    std::string path;     // as typed
    std::string prepare;  // what stands there: "fifo", "reader" (a fifo with a reader), "link", ""
    mode_t type;
  };
  const Case cases[] = {
      {"FifoNobodyReads", "pipe", "fifo", S_IFIFO},     {"FifoWithAReader", "pipe", "reader", S_IFIFO},
      {"DevNull", "/dev/null", "", S_IFCHR},           {"DevFull", "/dev/full", "", S_IFCHR},
      {"LinkToDevNull", "null", "link", S_IFLNK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeTempDir();
    int reader = -1;
    if (c.prepare == "fifo" || c.prepare == "reader") {
      ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
    }
    if (c.prepare == "reader") {
      reader = open((dir + "/pipe").c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
    }
    if (c.prepare == "link") {
      ASSERT_EQ(symlink("/dev/null", (dir + "/null").c_str()), 0);
    }
    RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand(c.path) +
                               "shot m1.png\nkey y\nshot m2.png\nkey Esc\n" + ExitAsksThenSaveAs("k.plt"),
                           {}, dir, 20);
    EXPECT_EQ(r.status, 0) << r.err;
    // The message stands right after the name: no overwrite question came first.
    EXPECT_TRUE(QuestionShown(ShotOf(r, "m1.png"), OpenFailed));
    EXPECT_TRUE(QuestionShown(ShotOf(r, "m2.png"), OpenFailed));
    EXPECT_EQ(ReadFileBytes(dir + "/k.plt"), VgaHeader + Drawn);
    std::string standing = c.path[0] == '/' ? c.path : dir + "/" + c.path;
    EXPECT_EQ(ModeOf(standing) & S_IFMT, c.type);
    if (reader >= 0) {
      char byte;
      EXPECT_EQ(read(reader, &byte, 1), 0) << "nothing was written into the pipe";
      close(reader);
    }
    std::set<std::string> expected;
    if (!c.prepare.empty()) expected.insert(c.path);
    EXPECT_EQ(SavedNamesIn(dir), expected);
  }
  // No temporary file was ever made beside the devices.
  std::set<std::string> dev = SavedNamesIn("/dev");
  for (const std::string& n : dev) EXPECT_TRUE(n.compare(0, 6, ".null.") != 0 && n.compare(0, 6, ".full.") != 0) << n;
}

// ---- Files that a replacement would change are written in place ----

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(SaveInPlace, AFileWithMoreNamesKeepsThemAll) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/a.plt", OldFile);
  ASSERT_EQ(link((dir + "/a.plt").c_str(), (dir + "/b.plt").c_str()), 0);
  ino_t inode = InodeOf(dir + "/a.plt");
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand("a.plt") + "key y\n" + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir + "/a.plt"), VgaHeader + Drawn);
  EXPECT_EQ(ReadFileBytes(dir + "/b.plt"), VgaHeader + Drawn);
  EXPECT_EQ(InodeOf(dir + "/a.plt"), inode);
  EXPECT_EQ(InodeOf(dir + "/b.plt"), inode);
  EXPECT_EQ(SavedNamesIn(dir), (std::set<std::string>{"a.plt", "b.plt"}));
}

// Saved by a user who may write it but cannot give it back to its owner: it stays the owner's.
TEST(SaveInPlace, AnotherUsersGroupFileKeepsItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
  const uid_t owner = 65534, saver = 65533;
  std::string dir = MakeTempDir();
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(chown(dir.c_str(), saver, saver), 0);
  std::string file = dir + "/g.plt";
  WriteFileBytes(file, OldFile);
  ASSERT_EQ(chown(file.c_str(), owner, saver), 0);
  ASSERT_EQ(chmod(file.c_str(), 0664), 0);
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand("g.plt") + "key y\n" + ExitCommand(),
                         {"@uid=" + std::to_string(saver)}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(file), VgaHeader + Drawn);
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, saver);
  EXPECT_EQ(st.st_mode, S_IFREG | 0664);
}

// A folder that takes no new file still holds a file its user may write.
TEST(SaveInPlace, AFileInAReadOnlyFolderIsSaved) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const uid_t saver = 65534;
  std::string dir = MakeTempDir();
  std::string file = dir + "/r.plt";
  WriteFileBytes(file, OldFile);
  ASSERT_EQ(chown(file.c_str(), saver, saver), 0);
  ASSERT_EQ(chown(dir.c_str(), saver, saver), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand("r.plt") + "key y\n" + ExitCommand(),
                         {"@uid=" + std::to_string(saver)}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(file), VgaHeader + Drawn);
  chmod(dir.c_str(), 0755);
}

TEST(SaveInPlace, ABindMountedFileIsSaved) {
  std::string dir = MakeTempDir();
  std::string source = MakeTempDir() + "/source.plt";
  WriteFileBytes(source, OldFile);
  WriteFileBytes(dir + "/m.plt", "");
  if (mount(source.c_str(), (dir + "/m.plt").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here: " << strerror(errno);
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand("m.plt") + "key y\n" + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(source), VgaHeader + Drawn);
  EXPECT_EQ(ReadFileBytes(dir + "/m.plt"), VgaHeader + Drawn);
  umount2((dir + "/m.plt").c_str(), MNT_DETACH);
}

// A write in place that fails puts the old bytes back, byte for byte, also for a file too large
// to be kept in memory; writes taken in pieces still save.
TEST(SaveInPlace, AFailedWriteInPlaceLeavesTheOldFile) {
  struct Case {
    const char* name;
    std::string fault;
    size_t oldSize;  // 0: the small old drawing
    bool saves;
  };
  const Case cases[] = {
      {"FirstWrite", "write:a.plt:1", 0, false},
      {"WriteInTheMiddle", "write:a.plt:3", 0, false},
      {"Fsync", "fsync:a.plt", 0, false},
      {"LargeOldFileFirstWrite", "write:a.plt:1", (64u << 20) + 12345, false},
      {"LargeOldFileInTheMiddle", "write:a.plt:3", (64u << 20) + 12345, false},
      {"ShortWrites", "short:a.plt", 0, true},
  };
  std::string big = BigDrawing(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeTempDir();
    std::string old = OldFile;
    if (c.oldSize > 0) {
      old.clear();
      for (size_t i = 0; old.size() < c.oldSize; ++i) old += static_cast<char>('a' + i % 23);
      old.resize(c.oldSize);
    }
    WriteFileBytes(dir + "/big.plt", big);
    WriteFileBytes(dir + "/a.plt", old);
    ASSERT_EQ(link((dir + "/a.plt").c_str(), (dir + "/b.plt").c_str()), 0);
    RunResult r = RunZerik(DrawThenReadBig + MenuPoint(1) + "shot before.png\n" + WriteCommand("a.plt") +
                               "key y\nshot m.png\n" +
                               (c.saves ? ExitCommand() : "key Esc\n" + ExitAsksThenSaveAs("k.plt")),
                           FaultEnv(c.fault), dir, 120);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = c.saves ? DrawnAndBig(big) : old;
    EXPECT_TRUE(ReadFileBytes(dir + "/a.plt") == expected);
    EXPECT_TRUE(ReadFileBytes(dir + "/b.plt") == expected);
    EXPECT_EQ(InodeOf(dir + "/a.plt"), InodeOf(dir + "/b.plt"));
    if (c.saves) {
      Image before = ShotOf(r, "before.png");
      ASSERT_GT(before.width, 0);
      EXPECT_EQ(before.grey, ShotOf(r, "m.png").grey) << "no message";
      EXPECT_EQ(SavedNamesIn(dir), (std::set<std::string>{"a.plt", "b.plt"}));
    } else {
      EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), WriteFailed));
      EXPECT_EQ(ReadFileBytes(dir + "/k.plt"), DrawnAndBig(big));
      EXPECT_EQ(SavedNamesIn(dir), (std::set<std::string>{"a.plt", "b.plt"}));
    }
    RemoveTree(dir);
  }
}

// ---- Temporary files ----

const std::string RefuseUnnamed = "tmpfile:zerik-test-";  // the test folders make no file without a name

// The hidden names in a folder but the run's own output: temporary files left behind.
std::set<std::string> HiddenNamesIn(const std::string& dir) {
  std::set<std::string> hidden;
  for (const std::string& n : NamesIn(dir))
    if (n[0] == '.' && n != ".stdout" && n != ".stderr") hidden.insert(n);
  return hidden;
}

// The one name of the set, empty when it holds none or more.
std::string OnlyName(const std::set<std::string>& names) {
  return names.size() == 1 ? *names.begin() : std::string();
}

struct Exported {
  int status;
  std::string err;
};

// `zerik --export` run in dir, its standard error kept outside it.
Exported ExportIn(const std::string& dir, const std::string& from, const std::string& to,
                  const std::vector<std::string>& env) {
  std::string notes = MakeTempDir();
  SpawnOptions how;
  how.dir = dir;
  how.env = env;
  how.out = notes + "/stdout";
  how.err = notes + "/stderr";
  pid_t pid = SpawnProgram({ZERIK_BINARY, "--export", from, to}, how);
  Exported e = {ExitCodeOf(WaitForExit(pid, 60)), ReadFileBytes(how.err)};
  RemoveTree(notes);
  return e;
}

struct KillCase {
  const char* name;
  std::string target;  // the file written: an export's output, or the name typed at Запись
  bool editor;         // written by Запись in the editor, else by --export
  bool existing;       // the name holds an old file
  long long killAt;    // bytes of the new data written when the program is killed
  bool unnamed;        // the new data grows in a file without a name, else under a hidden name
};

// kill -9 while the new data is written: where it grows in a file without a name, the folder
// is as it was; under a hidden name (a file system without unnamed files), that name is left.
TEST(KilledWrite, LeavesNoTemporaryFileWhereTheFolderTakesUnnamedFiles) {
  const KillCase cases[] = {
      {"ExportAtTheFirstWrite", "out.svg", false, false, 1, true},
      {"ExportInTheMiddle", "out.svg", false, true, 20000, true},
      {"PictureExport", "out.png", false, true, 1, true},
      {"SaveOverAFile", "old.plt", true, true, 1, true},
      {"SaveInTheMiddle", "old.plt", true, true, 20000, true},
      {"SaveUnderANewName", "new.plt", true, false, 1, true},
      {"PictureOfTheEditor", "out.png", true, false, 1, true},
      {"ExportUnderAHiddenName", "out.svg", false, true, 1, false},
      {"SaveUnderAHiddenName", "old.plt", true, true, 20000, false},
  };
  std::string big = BigDrawing(1000);
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeTempDir(), notes = MakeTempDir();
    WriteFileBytes(dir + "/big.plt", big);
    if (c.existing) WriteFileBytes(dir + "/" + c.target, OldFile);
    std::set<std::string> before = NamesIn(dir);
    WriteFileBytes(notes + "/session.zs", Start + ReadCommand("big.plt") + WriteCommand(c.target) +
                                              (c.existing ? "key y\n" : "") + ExitCommand());
    SpawnOptions how;
    how.dir = dir;
    how.out = notes + "/stdout";
    how.err = notes + "/stderr";
    how.noCore = true;
    how.env = FaultEnv("slow:" + c.target + (c.unnamed ? "" : "," + RefuseUnnamed));
    std::vector<std::string> args = {ZERIK_BINARY, "--export", "big.plt", c.target};
    if (c.editor) args = {ZERIK_BINARY, "--script", notes + "/session.zs"};
    pid_t pid = SpawnProgram(args, how);
    ASSERT_GT(pid, 0);
    // Waits until the new data has that many bytes: each write to it takes a tenth of a second.
    std::string growing;
    for (int i = 0; i < 60000 && growing.empty() && Alive(pid); ++i) {
      for (const auto& held : FilesHeldIn(pid, dir))
        if ((held.first[0] == '#' || held.first[0] == '.') && held.second >= c.killAt) growing = held.first;
      if (growing.empty()) usleep(1000);
    }
    ASSERT_FALSE(growing.empty()) << "no new data was seen\n" << ReadFileBytes(how.err);
    kill(pid, SIGKILL);
    int status = WaitForExit(pid, 20);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << Describe(status);
    EXPECT_EQ(growing[0], c.unnamed ? '#' : '.') << growing;
    std::set<std::string> after = before;
    if (!c.unnamed) after.insert(growing);
    EXPECT_EQ(NamesIn(dir), after);
    if (c.existing) {
      EXPECT_EQ(ReadFileBytes(dir + "/" + c.target), OldFile);
    }
    RemoveTree(dir);
    RemoveTree(notes);
  }
}

struct LeftCase {
  const char* name;
  bool existing;      // the name holds an old file
  std::string fault;  // the faults, NAME standing for the name written
  bool left;          // a temporary file stays behind, and is named
};

// A folder that takes no new name (turned read-only) while the new data is complete: a file
// without a name vanishes; one under a hidden name that cannot be removed either stays.
const LeftCase LeftCases[] = {
    {"UnnamedUnderANewName", false, "rename:NAME,unlink:NAME", false},
    {"UnnamedOverAFile", true, "rename:NAME,unlink:NAME", false},
    {"UnnamedRenamedAfterItsLink", true, "rename:NAME:2,unlink:NAME", true},
    {"HiddenUnderANewName", false, RefuseUnnamed + ",rename:NAME,unlink:NAME", true},
    {"HiddenOverAFile", true, RefuseUnnamed + ",rename:NAME,unlink:NAME", true},
    {"HiddenRemoved", true, RefuseUnnamed + ",rename:NAME", false},
};

std::string FaultFor(const LeftCase& c, const std::string& name) {
  std::string fault = c.fault;
  for (size_t at; (at = fault.find("NAME")) != std::string::npos;) fault.replace(at, 4, name);
  return fault;
}

// --export names a temporary file it leaves on standard error; the file holds the whole export.
TEST(LeftTemporary, ExportNamesItOnStandardError) {
  std::string clean = MakeTempDir();
  WriteFileBytes(clean + "/big.plt", BigDrawing(300));
  ASSERT_EQ(ExportIn(clean, "big.plt", "out.svg", {}).status, 0);
  std::string whole = ReadFileBytes(clean + "/out.svg");
  for (const LeftCase& c : LeftCases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/big.plt", BigDrawing(300));
    if (c.existing) WriteFileBytes(dir + "/out.svg", OldFile);
    std::set<std::string> before = NamesIn(dir);
    Exported e = ExportIn(dir, "big.plt", "out.svg", FaultEnv(FaultFor(c, "out.svg")));
    EXPECT_EQ(e.status, 1);
    std::string temp = OnlyName(HiddenNamesIn(dir));
    EXPECT_EQ(temp.empty(), !c.left);
    EXPECT_EQ(e.err, "zerik: out.svg: " + std::string(strerror(EIO)) + "\n" +
                         (c.left ? "zerik: out.svg: cannot remove the temporary file " + temp + "\n" : ""));
    if (c.left) {
      EXPECT_EQ(ReadFileBytes(dir + "/" + temp), whole);
      before.insert(temp);
    }
    EXPECT_EQ(NamesIn(dir), before);
    if (c.existing) {
      EXPECT_EQ(ReadFileBytes(dir + "/out.svg"), OldFile);
    }
    RemoveTree(dir);
  }
}

// Запись names a temporary file it leaves in its message, which waits for Esc; the drawing stays
// unsaved.
TEST(LeftTemporary, SaveNamesItInItsMessage) {
  std::string big = BigDrawing(300);
  for (const LeftCase& c : LeftCases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/big.plt", big);
    if (c.existing) WriteFileBytes(dir + "/old.plt", OldFile);
    RunResult r = RunZerik(DrawThenReadBig + WriteCommand("old.plt") + (c.existing ? "key y\n" : "") +
                               "shot m1.png\nkey x\nshot m2.png\nkey Esc\n" + ExitAsksThenSaveAs("k.plt"),
                           FaultEnv(FaultFor(c, "old.plt")), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string temp = OnlyName(HiddenNamesIn(dir));
    EXPECT_EQ(temp.empty(), !c.left);
    std::string message =
        c.left ? CP866(" Ошибка записи; оставлен ") + temp + CP866("; нажмите Esc.") : WriteFailed;
    EXPECT_TRUE(QuestionShown(ShotOf(r, "m1.png"), message));
    EXPECT_TRUE(QuestionShown(ShotOf(r, "m2.png"), message));
    std::set<std::string> names;
    if (c.existing) names.insert("old.plt");
    if (c.left) {
      EXPECT_EQ(ReadFileBytes(dir + "/" + temp), DrawnAndBig(big));
      names.insert(temp);
    }
    EXPECT_EQ(SavedNamesIn(dir), names);
    if (c.existing) {
      EXPECT_EQ(ReadFileBytes(dir + "/old.plt"), OldFile);
    }
    EXPECT_EQ(ReadFileBytes(dir + "/k.plt"), DrawnAndBig(big));
    RemoveTree(dir);
  }
}

// A name too long for the message box is shown by its end, so that the box holds the message.
TEST(LeftTemporary, ALongNameIsShownByItsEnd) {
  const std::string name = "the-garden-of-the-house-by-the-river.plt";
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand(name) + "shot m.png\nkey Esc\n" +
                             ExitAsksThenSaveAs("k.plt"),
                         FaultEnv(RefuseUnnamed + ",rename:" + name + ",unlink:" + name));
  EXPECT_EQ(r.status, 0) << r.err;
  std::string temp = OnlyName(HiddenNamesIn(r.dir));
  ASSERT_EQ(temp.size(), name.size() + 8) << temp;
  EXPECT_EQ(ReadFileBytes(r.dir + "/" + temp), VgaHeader + Drawn);
  // 63 characters fit in the box: the temporary file's last 22 follow "..".
  std::string message = std::string(CP866(" Ошибка записи; оставлен ")) + ".." +
                        temp.substr(temp.size() - 22) + CP866("; нажмите Esc.");
  ASSERT_EQ(message.size(), 63u);
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), message));
}

// Where the folder makes no file without a name, a hidden one beside the file does the work:
// saves keep the old file's permissions and give a new file those of any new file, and a save
// that fails at any step leaves the old file and no other.
TEST(SaveWithoutUnnamedFiles, SavesAsEverAndFailsWithoutATrace) {
  struct Case {
    const char* call;  // the call that fails for the saved name, empty for none
    const char* name;  // old.plt stands in the folder, new.plt does not
  };
  const Case cases[] = {{"", "old.plt"},       {"", "new.plt"},      {"write", "old.plt"},
                        {"write", "new.plt"},  {"fsync", "old.plt"}, {"close", "new.plt"},
                        {"rename", "old.plt"}, {"rename", "new.plt"}};
  const std::string big = BigDrawing(300), saved = DrawnAndBig(big);
  for (const Case& c : cases) {
    const std::string name = c.name, call = c.call;
    const bool existing = name == "old.plt", saves = call.empty();
    SCOPED_TRACE(name + (saves ? " saved" : " with a failing " + call));
    std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/big.plt", big);
    if (existing) {
      WriteFileBytes(dir + "/old.plt", OldFile);
      ASSERT_EQ(chmod((dir + "/old.plt").c_str(), 0604), 0);
    }
    mode_t mask = umask(027);
    RunResult r = RunZerik(DrawThenReadBig + MenuPoint(1) + "shot before.png\n" + WriteCommand(name) +
                               (existing ? "key y\n" : "") + "shot m.png\n" +
                               (saves ? ExitCommand() : "key Esc\n" + ExitAsksThenSaveAs("k.plt")),
                           FaultEnv(RefuseUnnamed + (saves ? "" : "," + call + ":" + name)), dir);
    umask(mask);
    EXPECT_EQ(r.status, 0) << r.err;
    Image before = ShotOf(r, "before.png");
    ASSERT_GT(before.width, 0);
    EXPECT_EQ(ReadFileBytes(dir + "/" + name), saves ? saved : existing ? OldFile : "");
    if (saves) {
      EXPECT_EQ(before.grey, ShotOf(r, "m.png").grey) << "no message";
      EXPECT_EQ(ModeOf(dir + "/" + name), S_IFREG | (existing ? 0604 : 0640));
    } else {
      EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), WriteFailed));
      EXPECT_EQ(ReadFileBytes(dir + "/k.plt"), saved);
    }
    EXPECT_EQ(SavedNamesIn(dir), (existing || saves ? std::set<std::string>{name} : std::set<std::string>{}));
    RemoveTree(dir);
  }
}

// ---- Files written in place that cannot be put back ----

// Bytes of a file longer than any drawing these tests save.
std::string LongOldFile(size_t size) {
  std::string old;
  for (size_t i = 0; old.size() < size; ++i) old += static_cast<char>('a' + i % 23);
  old.resize(size);
  return old;
}

// A cut that fails: a file that already has the new data's length holds it whole and is saved;
// a longer one gets its old bytes back, so the save fails with the file as it was.
TEST(SaveInPlace, ACutThatFailsLeavesTheNewOrTheOldFile) {
  for (bool longer : {false, true}) {
    SCOPED_TRACE(longer ? "the old file is longer" : "the old file is shorter");
    std::string dir = MakeTempDir();
    std::string old = longer ? LongOldFile(200000) : std::string("IN;\r\n");
    WriteFileBytes(dir + "/a.plt", old);
    ASSERT_EQ(link((dir + "/a.plt").c_str(), (dir + "/b.plt").c_str()), 0);
    RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand("a.plt") + "key y\nshot m.png\n" +
                               (longer ? "key Esc\n" + ExitAsksThenSaveAs("k.plt") : ExitCommand()),
                           FaultEnv("ftruncate:a.plt"), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected = longer ? old : VgaHeader + Drawn;
    EXPECT_TRUE(ReadFileBytes(dir + "/a.plt") == expected);
    EXPECT_TRUE(ReadFileBytes(dir + "/b.plt") == expected);
    if (longer) {
      EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), WriteFailed));
      EXPECT_EQ(ReadFileBytes(dir + "/k.plt"), VgaHeader + Drawn);
    } else {
      EXPECT_TRUE(NoQuestion(ShotOf(r, "m.png")));
    }
    EXPECT_EQ(SavedNamesIn(dir), (std::set<std::string>{"a.plt", "b.plt"}));
    RemoveTree(dir);
  }
}

// Neither cut nor put back: the file holds new bytes and old ones, so its old bytes go to a new
// file beside it that the message names; the drawing stays unsaved.
TEST(SaveInPlace, AFileThatCannotBePutBackKeepsItsOldBytesInACopy) {
  struct Case {
    const char* name;
    size_t oldSize;  // 0: the small old drawing
    bool longer;     // the drawing saved is longer than the old file (the big one was read)
    std::string fault;
    std::string standing;  // a name that already stands beside the file
    std::string copy;      // the copy's name, empty when none can be made
  };
  const std::string noWriteBack = "ftruncate:a.plt$,pwrite:a.plt$";
  const Case cases[] = {
      {"WritingBackFails", 200000, false, noWriteBack, "", "a.plt.old"},
      {"LargeOldFile", (64u << 20) + 12345, false, noWriteBack, "", "a.plt.old"},
      {"NameTaken", 200000, false, noWriteBack, "a.plt.old", "a.plt.old1"},
      {"CopyCannotBeWritten", 200000, false, noWriteBack + ",write:a.plt.old", "", ""},
      {"WriteAndCutFail", 0, true, "write:a.plt$:3,ftruncate:a.plt$", "", "a.plt.old"},
  };
  const std::string big = BigDrawing(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeTempDir();
    std::string old = c.oldSize > 0 ? LongOldFile(c.oldSize) : OldFile;
    std::string saved = c.longer ? DrawnAndBig(big) : VgaHeader + Drawn;
    WriteFileBytes(dir + "/big.plt", big);
    WriteFileBytes(dir + "/a.plt", old);
    ASSERT_EQ(link((dir + "/a.plt").c_str(), (dir + "/b.plt").c_str()), 0);
    if (!c.standing.empty()) WriteFileBytes(dir + "/" + c.standing, "standing");
    RunResult r =
        RunZerik((c.longer ? DrawThenReadBig : Start + Drag(400, 100, 800, 600)) + WriteCommand("a.plt") +
                     "key y\nshot m1.png\nkey x\nshot m2.png\nkey Esc\n" + ExitAsksThenSaveAs("k.plt"),
                 FaultEnv(c.fault), dir, 120);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string message = c.copy.empty()
                              ? CP866(" Файл испорчен; прежний потерян; нажмите Esc.")
                              : CP866(" Файл испорчен; прежний в ") + c.copy + CP866("; нажмите Esc.");
    EXPECT_TRUE(QuestionShown(ShotOf(r, "m1.png"), message));
    EXPECT_TRUE(QuestionShown(ShotOf(r, "m2.png"), message));
    // The new bytes with the old ones past them, or the old bytes with new ones past them.
    std::string now = ReadFileBytes(dir + "/a.plt");
    ASSERT_GT(now.size(), std::min(old.size(), saved.size()));
    if (c.longer) {
      EXPECT_TRUE(now == old + saved.substr(old.size(), now.size() - old.size()));
    } else {
      EXPECT_TRUE(now == saved + old.substr(saved.size()));
    }
    EXPECT_TRUE(ReadFileBytes(dir + "/b.plt") == now);
    std::set<std::string> names = {"a.plt", "b.plt"};
    if (!c.standing.empty()) {
      EXPECT_EQ(ReadFileBytes(dir + "/" + c.standing), "standing");
      names.insert(c.standing);
    }
    if (!c.copy.empty()) {
      EXPECT_TRUE(ReadFileBytes(dir + "/" + c.copy) == old);
      EXPECT_EQ(ModeOf(dir + "/" + c.copy), S_IFREG | 0600);
      names.insert(c.copy);
    }
    EXPECT_EQ(SavedNamesIn(dir), names);
    EXPECT_EQ(ReadFileBytes(dir + "/k.plt"), saved);
    RemoveTree(dir);
  }
}

// --export over such a file says so on standard error, with the copy's name.
TEST(SaveInPlace, ExportOverAFileThatCannotBePutBackSaysSo) {
  std::string dir = MakeTempDir();
  std::string old = LongOldFile(200000);
  WriteFileBytes(dir + "/big.plt", BigDrawing(10));
  WriteFileBytes(dir + "/out.svg", old);
  ASSERT_EQ(link((dir + "/out.svg").c_str(), (dir + "/other.svg").c_str()), 0);
  Exported e = ExportIn(dir, "big.plt", "out.svg", FaultEnv("ftruncate:out.svg$,pwrite:out.svg$"));
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.err, "zerik: out.svg: " + std::string(strerror(EIO)) +
                       "\nzerik: out.svg holds neither its old nor its new bytes; its old bytes are kept in "
                       "out.svg.old\n");
  EXPECT_TRUE(ReadFileBytes(dir + "/out.svg.old") == old);
  EXPECT_EQ(NamesIn(dir), (std::set<std::string>{"big.plt", "out.svg", "other.svg", "out.svg.old"}));
  RemoveTree(dir);
}

}  // namespace
