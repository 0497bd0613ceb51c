// Signals and lost outputs through the real program: termination signals and a lost display
// keep an unsaved drawing in a file of its own, the command interpreter owns Ctrl-C and
// Ctrl-\ while it runs, and a standard output nobody reads is only a failed write.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/fault_hook.h"
#include "tests/question_box.h"
#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

// A segment and a text with Cyrillic letters: both kinds of record, bytes beyond ASCII.
const std::string Drawing =
    Drag(400, 100, 800, 600) + MenuClick(5) + "click 1200 1000\ntype Жук 7\nkey Enter\n";

// The folders of one run: the program's working folder, HOME, and the test's own notes
// (script, output, the interpreter and its marker files), all reachable by another user.
struct Folders {
  std::string root, work, home, marks;
};

Folders MakeFolders() {
  Folders f;
  f.root = MakeTempDir();
  chmod(f.root.c_str(), 0755);
  f.work = f.root + "/work";
  f.home = f.root + "/home";
  f.marks = f.root + "/marks";
  mkdir(f.work.c_str(), 0755);
  mkdir(f.home.c_str(), 0755);
  mkdir(f.marks.c_str(), 0777);
  chmod(f.marks.c_str(), 0777);
  return f;
}

void RemoveFolders(const Folders& f) {
  RemoveTree(f.work);
  RemoveTree(f.home);
  RemoveTree(f.marks);
  rmdir(f.root.c_str());
}

// Plain files a folder holds, apart from hidden ones.
std::set<std::string> FilesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const std::string& n : NamesIn(dir))
    if (n[0] != '.') names.insert(n);
  return names;
}

// An interpreter that notes that it runs, then waits until the test writes "go" or the
// editor is gone; it records the signal masks it hands to its commands first.
std::string WaitingInterpreter(const Folders& f) {
  std::string path = f.marks + "/interpreter.sh";
  WriteFileBytes(path, "#!/bin/sh\n"
                       "grep -E '^Sig(Ign|Blk):' /proc/self/status > \"" + f.marks + "/masks.txt\"\n"
                       "echo run >> \"" + f.marks + "/started\"\n"
                       "while [ ! -e \"" + f.marks + "/go\" ] && kill -0 $PPID 2>/dev/null; do\n"
                       "  sleep 0.02\n"
                       "done\n");
  chmod(path.c_str(), 0755);
  return path;
}

struct Launch {
  std::vector<std::string> env;  // "NAME=value"; "NAME=" unsets
  int uid = -1;                  // another user to run as, -1: the test's own
  int stdoutFd = -1;             // standard output: this descriptor, -1 a file in marks
  std::vector<int> ignored;      // signals ignored when the program starts
};

// Starts `zerik --script` in f.work, in a process group of its own, without core files.
pid_t StartZerik(const Folders& f, const std::string& script, const Launch& how) {
  std::string scriptPath = f.marks + "/session.zs";
  WriteFileBytes(scriptPath, script);
  SpawnOptions spawn;
  spawn.dir = f.work;
  spawn.home = f.home;
  spawn.env = how.env;
  spawn.uid = how.uid;
  spawn.ownGroup = true;
  spawn.noCore = true;
  spawn.ignored = how.ignored;
  spawn.stdoutFd = how.stdoutFd;
  if (how.stdoutFd == -1) spawn.out = f.marks + "/stdout";
  spawn.err = f.marks + "/stderr";
  pid_t pid = SpawnProgram({ProgramFor(how.uid, f.marks), "--script", scriptPath}, spawn);
  return pid;
}

// Waits until the interpreter has noted its start; false when the program ended first.
bool WaitForInterpreter(const Folders& f, pid_t pid) {
  for (int i = 0; i < 2000; ++i) {
    if (FileExists(f.marks + "/started")) return true;
    if (!Alive(pid)) return false;
    usleep(5000);
  }
  return false;
}

std::string RescueName(pid_t pid) { return "zerik-rescue-" + std::to_string(pid) + ".plt"; }

// The bytes the command Запись writes for the drawing the script prefix makes.
std::string NormalSave(const std::string& prefix) {
  RunResult r = RunZerik(Start + prefix + WriteCommand("normal.plt") + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  return ReadFileBytes(r.dir + "/normal.plt");
}

TEST(Rescue, NormalSaveOfTheDrawingHoldsBothRecords) {
  // The reference the rescue files are compared with: header, segment, text.
  EXPECT_EQ(NormalSave(Drawing), VgaHeader + Crlf("LT;PU;PA400,100;PD;PA800,600;\nPU;PA1200,1000;LB") +
                                     Cp866("Жук 7") + "\x03;\r\n");
}

struct EndCase {
  const char* name;
  std::string state;   // script after the start that leaves the drawing as the case needs
  bool rescued;        // whether a rescue file must appear
};

struct EndSignalCase {
  int sig;
  EndCase drawing;
};

void PrintTo(const EndSignalCase& c, std::ostream* os) {
  *os << strsignal(c.sig) << " with " << c.drawing.name;
}

class EndSignalTest : public ::testing::TestWithParam<EndSignalCase> {};

// The signal comes while the program waits for the command interpreter of Выход в ДОС.
TEST_P(EndSignalTest, ModifiedDrawingIsRescuedThenTheSignalEndsTheProgram) {
  const EndSignalCase& c = GetParam();
  Folders f = MakeFolders();
  WriteFileBytes(f.work + "/in.plt", NormalSave(Drawing));
  Launch how;
  how.env = {"COMSPEC=" + WaitingInterpreter(f)};
  pid_t pid = StartZerik(f, Start + c.drawing.state + MenuClick(4), how);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForInterpreter(f, pid)) << ReadFileBytes(f.marks + "/stderr");
  kill(pid, c.sig);
  int status = WaitForExit(pid, 20);
  WriteFileBytes(f.marks + "/go", "");
  std::string err = ReadFileBytes(f.marks + "/stderr");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << Describe(status) << "\n" << err;
  std::set<std::string> files = FilesIn(f.work);
  files.erase("in.plt");
  files.erase("s.plt");
  std::string rescue = f.work + "/" + RescueName(pid);
  if (c.drawing.rescued) {
    EXPECT_EQ(files, std::set<std::string>{RescueName(pid)});
    EXPECT_EQ(ReadFileBytes(rescue), NormalSave(c.drawing.state));
    EXPECT_EQ(err, "zerik: the unsaved drawing was written to " + rescue + "\n");
  } else {
    EXPECT_TRUE(files.empty()) << *files.begin();
    EXPECT_EQ(err, "");
  }
  EXPECT_TRUE(FilesIn(f.home).empty());
  RemoveFolders(f);
}

const EndCase EndCases[] = {
    {"a modified drawing", Drawing, true},
    {"a drawing changed after saving", Drawing + WriteCommand("s.plt") + Drag(1000, 200, 1500, 1300),
     true},
    {"a drawing just saved", Drawing + WriteCommand("s.plt"), false},
    {"a drawing just read", ReadCommand("in.plt"), false},
    {"an erased drawing", Drawing + MenuClick(2) + "key n\n", false},
    {"an empty drawing", "", false},
};

std::vector<EndSignalCase> EndSignalCases() {
  std::vector<EndSignalCase> cases;
  for (int sig : {SIGTERM, SIGHUP})
    for (const EndCase& d : EndCases) cases.push_back({sig, d});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignalTest, ::testing::ValuesIn(EndSignalCases()),
                         [](const ::testing::TestParamInfo<EndSignalCase>& param) {
                           std::string name = std::string(param.param.sig == SIGTERM ? "Term" : "Hup") +
                                              "_" + param.param.drawing.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// Names under which the rescue must not write: a link that another user planted under its
// name in a shared folder, and an older rescue of a run with the same number.
TEST(Rescue, TakesANewPrivateNameAndNeverWritesThroughWhatStandsUnderIts) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant a link of another user";
  Folders f = MakeFolders();
  ASSERT_EQ(chmod(f.work.c_str(), 01777), 0);
  std::string victim = f.home + "/victim.txt";
  WriteFileBytes(victim, "private\n");
  Launch how;
  how.env = {"COMSPEC=" + WaitingInterpreter(f)};
  pid_t pid = StartZerik(f, Start + Drawing + MenuClick(4), how);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForInterpreter(f, pid)) << ReadFileBytes(f.marks + "/stderr");
  std::string stem = f.work + "/zerik-rescue-" + std::to_string(pid);
  ASSERT_EQ(symlink(victim.c_str(), (stem + ".plt").c_str()), 0);
  ASSERT_EQ(lchown((stem + ".plt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink((f.home + "/made-by-the-link").c_str(), (stem + "-1.plt").c_str()), 0);
  WriteFileBytes(stem + "-2.plt", "an older rescue\n");
  kill(pid, SIGTERM);
  int status = WaitForExit(pid, 20);
  WriteFileBytes(f.marks + "/go", "");
  std::string err = ReadFileBytes(f.marks + "/stderr");
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << Describe(status) << "\n" << err;
  EXPECT_EQ(ReadFileBytes(victim), "private\n");
  EXPECT_FALSE(FileExists(f.home + "/made-by-the-link"));
  EXPECT_EQ(ReadFileBytes(stem + "-2.plt"), "an older rescue\n");
  EXPECT_EQ(ReadFileBytes(stem + "-3.plt"), NormalSave(Drawing));
  struct stat st;
  ASSERT_EQ(lstat((stem + "-3.plt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode, S_IFREG | 0600);
  EXPECT_EQ(err, "zerik: the unsaved drawing was written to " + stem + "-3.plt\n");
  EXPECT_EQ(FilesIn(f.home), std::set<std::string>{"victim.txt"});
  RemoveFolders(f);
}

struct FallbackCase {
  const char* name;
  int uid;              // -1: the test's own user, with the working folder made read-only
  bool homeWritable;
};

void PrintTo(const FallbackCase& c, std::ostream* os) { *os << c.name; }

class RescueFallbackTest : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(RescueFallbackTest, UnwritableWorkingFolderSendsTheFileHome) {
  const FallbackCase& c = GetParam();
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user or to mount";
  Folders f = MakeFolders();
  bool mounted = false;
  if (c.uid < 0) {
    if (mount("tmpfs", f.work.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
      std::string why = strerror(errno);
      RemoveFolders(f);
      GTEST_SKIP() << "cannot mount a tmpfs here: " << why;
    }
    mounted = true;
  }
  if (c.homeWritable && c.uid >= 0) {
    ASSERT_EQ(chown(f.home.c_str(), static_cast<uid_t>(c.uid), static_cast<gid_t>(c.uid)), 0);
  }
  if (!c.homeWritable) chmod(f.home.c_str(), 0555);
  Launch how;
  how.uid = c.uid;
  how.env = {"COMSPEC=" + WaitingInterpreter(f)};
  pid_t pid = StartZerik(f, Start + Drawing + MenuClick(4), how);
  ASSERT_GT(pid, 0);
  bool running = WaitForInterpreter(f, pid);
  // Root writes anywhere a permission allows: only a read-only file system stops it.
  if (mounted && running) {
    EXPECT_EQ(mount(nullptr, f.work.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << strerror(errno);
  }
  kill(pid, SIGTERM);
  int status = WaitForExit(pid, 20);
  WriteFileBytes(f.marks + "/go", "");
  std::string err = ReadFileBytes(f.marks + "/stderr");
  EXPECT_TRUE(running) << err;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << Describe(status) << "\n" << err;
  EXPECT_TRUE(FilesIn(f.work).empty()) << *FilesIn(f.work).begin();
  std::string home = f.home + "/" + RescueName(pid);
  if (c.homeWritable) {
    EXPECT_EQ(FilesIn(f.home), std::set<std::string>{RescueName(pid)});
    EXPECT_EQ(ReadFileBytes(home), NormalSave(Drawing));
    EXPECT_EQ(err, "zerik: the unsaved drawing was written to " + home + "\n");
  } else {
    EXPECT_TRUE(FilesIn(f.home).empty());
    EXPECT_NE(err.find("zerik: the unsaved drawing is lost"), std::string::npos) << err;
    EXPECT_NE(err.find(f.work + "/" + RescueName(pid)), std::string::npos) << err;
    EXPECT_NE(err.find(home), std::string::npos) << err;
  }
  if (mounted) umount2(f.work.c_str(), MNT_DETACH);
  RemoveFolders(f);
}

INSTANTIATE_TEST_SUITE_P(Folders, RescueFallbackTest,
                         ::testing::Values(FallbackCase{"NobodyInAFolderNotTheirs", 65534, true},
                                           FallbackCase{"FolderReadOnlyAfterStart", -1, true},
                                           FallbackCase{"NeitherFolderWritable", 65534, false}),
                         [](const ::testing::TestParamInfo<FallbackCase>& param) {
                           return std::string(param.param.name);
                         });

struct KeyboardSignalCase {
  int sig;
  bool toGroup;  // to the whole process group, as the terminal sends it, instead of the editor alone
};

void PrintTo(const KeyboardSignalCase& c, std::ostream* os) {
  *os << strsignal(c.sig) << (c.toGroup ? " to the process group" : " to the editor");
}

class InterpreterSignalTest : public ::testing::TestWithParam<KeyboardSignalCase> {};

// Ctrl-C and Ctrl-\ while the interpreter runs are its own; the editor and its drawing survive.
TEST_P(InterpreterSignalTest, EditorSurvivesWithItsDrawing) {
  const KeyboardSignalCase& c = GetParam();
  Folders f = MakeFolders();
  Launch how;
  how.env = {"COMSPEC=" + WaitingInterpreter(f)};
  pid_t pid = StartZerik(f, Start + Drawing + MenuClick(4) + WriteCommand("k.plt") + ExitCommand(), how);
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitForInterpreter(f, pid)) << ReadFileBytes(f.marks + "/stderr");
  if (c.toGroup) killpg(pid, c.sig);
  else kill(pid, c.sig);
  WriteFileBytes(f.marks + "/go", "");
  int status = WaitForExit(pid, 20);
  std::string err = ReadFileBytes(f.marks + "/stderr");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << err;
  EXPECT_EQ(ReadFileBytes(f.work + "/k.plt"), NormalSave(Drawing));
  EXPECT_EQ(FilesIn(f.work), std::set<std::string>{"k.plt"});
  RemoveFolders(f);
}

INSTANTIATE_TEST_SUITE_P(Keys, InterpreterSignalTest,
                         ::testing::Values(KeyboardSignalCase{SIGINT, false},
                                           KeyboardSignalCase{SIGQUIT, false},
                                           KeyboardSignalCase{SIGINT, true},
                                           KeyboardSignalCase{SIGQUIT, true}),
                         [](const ::testing::TestParamInfo<KeyboardSignalCase>& param) {
                           return std::string(param.param.sig == SIGINT ? "Int" : "Quit") +
                                  (param.param.toGroup ? "ToGroup" : "ToEditor");
                         });

// Bit of a signal in the hexadecimal masks of /proc/PID/status.
bool MaskHas(const std::string& masks, const std::string& field, int sig) {
  size_t at = masks.find(field + ":");
  if (at == std::string::npos) return true;
  unsigned long long mask = strtoull(masks.c_str() + at + field.size() + 1, nullptr, 16);
  return (mask >> (sig - 1)) & 1;
}

// Whatever the editor ignores or blocks, the interpreter starts with the defaults.
TEST(Interpreter, StartsWithDefaultSignals) {
  const std::vector<std::vector<int>> starts = {{}, {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD}};
  for (const std::vector<int>& ignored : starts) {
    SCOPED_TRACE(ignored.empty() ? "nothing ignored at start" : "INT, QUIT, PIPE, CHLD ignored at start");
    Folders f = MakeFolders();
    WriteFileBytes(f.marks + "/go", "");
    Launch how;
    how.env = {"COMSPEC=" + WaitingInterpreter(f)};
    how.ignored = ignored;
    pid_t pid = StartZerik(f, Start + Drawing + MenuClick(4) + WriteCommand("k.plt") + ExitCommand(), how);
    ASSERT_GT(pid, 0);
    int status = WaitForExit(pid, 20);
    std::string err = ReadFileBytes(f.marks + "/stderr");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << err;
    std::string masks = ReadFileBytes(f.marks + "/masks.txt");
    ASSERT_NE(masks.find("SigBlk:"), std::string::npos) << masks;
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD}) {
      EXPECT_FALSE(MaskHas(masks, "SigIgn", sig)) << strsignal(sig) << " ignored\n" << masks;
      EXPECT_FALSE(MaskHas(masks, "SigBlk", sig)) << strsignal(sig) << " blocked\n" << masks;
    }
    EXPECT_EQ(ReadFileBytes(f.work + "/k.plt"), NormalSave(Drawing));
    RemoveFolders(f);
  }
}

enum OutputKind { ReaderGoneAtStart, ReaderLeavesAfterOneByte };

struct OutputCase {
  const char* name;
  OutputKind kind;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class LostOutputTest : public ::testing::TestWithParam<OutputCase> {};

// As `zerik --script s | head -c 1`: writing the text screen fails, the work goes on.
TEST_P(LostOutputTest, SessionEndsNormallyWithTheFileComplete) {
  const OutputCase& c = GetParam();
  Folders f = MakeFolders();
  Launch how;
  how.env = {"COMSPEC=" + WaitingInterpreter(f)};
  int pipeEnds[2] = {-1, -1};
  // Neither end may stay open in the program but the one it writes to.
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  how.stdoutFd = pipeEnds[1];
  if (c.kind == ReaderGoneAtStart) {
    close(pipeEnds[0]);
    WriteFileBytes(f.marks + "/go", "");
  }
  // The second shell's message comes after the reader has certainly left.
  pid_t pid = StartZerik(f, Start + Drawing + MenuClick(4) + MenuClick(4) + WriteCommand("k.plt") +
                                ExitCommand(),
                         how);
  ASSERT_GT(pid, 0);
  close(pipeEnds[1]);
  if (c.kind == ReaderLeavesAfterOneByte) {
    char byte = 0;
    EXPECT_EQ(read(pipeEnds[0], &byte, 1), 1);
    close(pipeEnds[0]);
    EXPECT_TRUE(WaitForInterpreter(f, pid));
    WriteFileBytes(f.marks + "/go", "");
  }
  int status = WaitForExit(pid, 20);
  std::string err = ReadFileBytes(f.marks + "/stderr");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << err;
  EXPECT_EQ(ReadFileBytes(f.marks + "/started"), "run\nrun\n");
  EXPECT_EQ(ReadFileBytes(f.work + "/k.plt"), NormalSave(Drawing));
  EXPECT_EQ(FilesIn(f.work), std::set<std::string>{"k.plt"});
  RemoveFolders(f);
}

INSTANTIATE_TEST_SUITE_P(Outputs, LostOutputTest,
                         ::testing::Values(OutputCase{"ReaderGoneAtStart", ReaderGoneAtStart},
                                           OutputCase{"ReaderLeavesAfterOneByte", ReaderLeavesAfterOneByte}),
                         [](const ::testing::TestParamInfo<OutputCase>& param) {
                           return std::string(param.param.name);
                         });

enum WindowEnd { ServerGone, TermSignal, HangupSignal };

struct WindowEndCase {
  const char* name;
  WindowEnd end;
  int status;  // exit status, or 128 + signal
};

void PrintTo(const WindowEndCase& c, std::ostream* os) { *os << c.name; }

class WindowTestBase : public XvfbTest {
 protected:
  // Takes screenshots until the graphics frame shows, for up to 10 s.
  bool WaitForGraphics() {
    Shot shot;
    return WaitForShot(&shot, [](const Shot& s) {
      return s.White(99, 100) && s.White(0, 240) && s.White(639, 240) && s.White(320, 0) && s.White(320, 479);
    });
  }

  static int StatusLineLit(const Shot& shot) {
    int lit = 0;
    for (int y = 466; y <= 478; ++y)
      for (int x = 512; x <= 634; ++x) lit += shot.White(x, y);
    return lit;
  }
};

class WindowEndTest : public WindowTestBase, public ::testing::WithParamInterface<WindowEndCase> {};

// A segment drawn in the window, then the X server goes away or a signal comes while it waits.
TEST_P(WindowEndTest, DrawingIsRescuedFromTheWindow) {
  const WindowEndCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartZerik());
  ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  ASSERT_TRUE(WaitForGraphics()) << "the graphics screen did not show" << Log();
  Shot shot;
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "200"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousedown", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "250"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "500", "300"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mouseup", "1"}), 0);
  // The coordinate readout comes after the segment is stored: once it shows, the drawing is changed.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "120", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "400", "350"}), 0);
  bool readout = WaitForShot(&shot, [](const Shot& s) { return StatusLineLit(s) > 0; });
  ASSERT_TRUE(readout) << "the coordinate readout did not show" << Log();
  pid_t pid = zerik;
  if (c.end == ServerGone) Stop(&xvfb, SIGKILL);
  else kill(zerik, c.end == TermSignal ? SIGTERM : SIGHUP);
  EXPECT_EQ(WaitExit(20), c.status) << Log();
  std::string path = dir + "/" + RescueName(pid);
  std::string saved = ReadFileBytes(path);
  // One segment from about (300, 200) to (500, 300) on the screen, in drawing units.
  ASSERT_EQ(saved.compare(0, VgaHeader.size(), VgaHeader), 0) << saved;
  std::string record = saved.substr(VgaHeader.size());
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_EQ(sscanf(record.c_str(), "LT;PU;PA%d,%d;PD;PA%d,%d;\r\n", &x1, &y1, &x2, &y2), 4) << record;
  EXPECT_EQ(record, "LT;PU;PA" + std::to_string(x1) + "," + std::to_string(y1) + ";PD;PA" +
                        std::to_string(x2) + "," + std::to_string(y2) + ";\r\n");
  EXPECT_NEAR(x1, 300 * 2000 / 639, 8);
  EXPECT_NEAR(x2, 500 * 2000 / 639, 8);
  EXPECT_NEAR(y1, (479 - 200) * 1500 / 479, 8);
  EXPECT_NEAR(y2, (479 - 300) * 1500 / 479, 8);
  EXPECT_NE(ReadFileBytes(dir + "/zerik.err").find("zerik: the unsaved drawing was written to " + path + "\n"),
            std::string::npos)
      << Log();
}

INSTANTIATE_TEST_SUITE_P(Ends, WindowEndTest,
                         ::testing::Values(WindowEndCase{"ServerGone", ServerGone, 1},
                                           WindowEndCase{"Sigterm", TermSignal, 128 + SIGTERM},
                                           WindowEndCase{"Sighup", HangupSignal, 128 + SIGHUP}),
                         [](const ::testing::TestParamInfo<WindowEndCase>& param) {
                           return std::string(param.param.name);
                         });

// The display goes away while Запись writes a picture over a file, slowly: the end finishes the
// save as a failed one (the old bytes back, no temporary left), then keeps the drawing.
struct SaveLostCase {
  const char* name;
  bool secondName;  // the file has a second name, so it is written in place
};

void PrintTo(const SaveLostCase& c, std::ostream* os) { *os << c.name; }

class SaveLostDisplayTest : public WindowTestBase, public ::testing::WithParamInterface<SaveLostCase> {};

TEST_P(SaveLostDisplayTest, TheOldFileStaysWholeAndNothingIsLeftBeside) {
  const SaveLostCase& c = GetParam();
  // A picture of many lines: its file takes many writes, each slowed, while the window is asked.
  std::string drawing = VgaHeader;
  long stored = 0;
  for (int i = 0; i < 7000; ++i) {
    int x1 = 360 + (i * 37) % 1600, y1 = 60 + (i * 53) % 1400, x2 = 360 + (i * 91) % 1600, y2 = 60 + (i * 17) % 1400;
    drawing += HpglSegment(x1, y1, x2, y2);
    stored += x1 != x2 || y1 != y2;
  }
  WriteFileBytes(dir + "/big.plt", drawing);
  const std::string old(100000, 'o');
  WriteFileBytes(dir + "/pic.png", old);
  if (c.secondName) {
    ASSERT_EQ(link((dir + "/pic.png").c_str(), (dir + "/pic2.png").c_str()), 0);
  }
  std::vector<std::string> command = {"/usr/bin/env"};
  for (const std::string& entry : FaultEnv("slow:pic.png:50")) command.push_back(entry);
  command.push_back(ZERIK_BINARY);
  ASSERT_NO_FATAL_FAILURE(StartZerik("vga", command));
  ASSERT_NO_FATAL_FAILURE(WaitForHelpText());
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  ASSERT_TRUE(WaitForGraphics()) << "the graphics screen did not show" << Log();
  // Чтение of the drawing, then one segment more: the drawing is changed, so it is rescued.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "8", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "20", "big.plt"}), 0);
  ASSERT_NO_FATAL_FAILURE(Key("Return"));
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "300", "200", "mousedown", "1", "mousemove", "--window",
                  window, "400", "250", "mousemove", "--window", window, "500", "300", "mouseup", "1"}),
            0);
  // Запись, the name, and yes to the question about the file that stands there.
  ASSERT_EQ(Tool({"xdotool", "mousemove", "--window", window, "50", "24", "click", "1"}), 0);
  ASSERT_EQ(Tool({"xdotool", "type", "--delay", "20", "pic.png"}), 0);
  ASSERT_NO_FATAL_FAILURE(Key("Return"));
  ASSERT_NO_FATAL_FAILURE(Key("y"));
  // The save is under way once the program holds a file of the folder for it.
  auto writing = [&] {
    for (const auto& held : FilesHeldIn(zerik, dir))
      if (held.first.find("pic") != std::string::npos || held.first.find("(deleted)") != std::string::npos)
        return true;
    return false;
  };
  bool started = writing();
  for (int i = 0; i < 1000 && !started; ++i) {
    usleep(5000);
    started = writing();
  }
  ASSERT_TRUE(started) << "the save did not start" << Log();
  usleep(300000);
  ASSERT_TRUE(writing()) << "the save ended before the display went; slow its writes more" << Log();
  pid_t pid = zerik;
  Stop(&xvfb, SIGKILL);
  EXPECT_EQ(WaitExit(20), 1) << Log();
  std::string now = ReadFileBytes(dir + "/pic.png");
  EXPECT_TRUE(now == old) << "the old picture is not as it was: " << now.size() << " bytes, "
                          << now.substr(0, 8) << Log();
  std::set<std::string> pictures;
  for (const std::string& name : NamesIn(dir))
    if (name[0] == '.' || name.find("pic") != std::string::npos) pictures.insert(name);
  std::set<std::string> expected = {"pic.png"};
  if (c.secondName) {
    expected.insert("pic2.png");
    struct stat a, b;
    ASSERT_EQ(stat((dir + "/pic.png").c_str(), &a), 0);
    ASSERT_EQ(stat((dir + "/pic2.png").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino) << "the file keeps both its names";
  }
  EXPECT_EQ(pictures, expected) << "no temporary file is left";
  // The drawing itself is kept after the save was put right.
  std::string rescued = ReadFileBytes(dir + "/" + RescueName(pid));
  EXPECT_EQ(rescued.compare(0, VgaHeader.size(), VgaHeader), 0) << Log();
  EXPECT_EQ(std::count(rescued.begin(), rescued.end(), '\n'), stored + 2) << "the header, what was read, one more";
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveLostDisplayTest,
                         ::testing::Values(SaveLostCase{"Replaced", false}, SaveLostCase{"InPlace", true}),
                         [](const ::testing::TestParamInfo<SaveLostCase>& param) {
                           return std::string(param.param.name);
                         });

// On this screen the window opens at 640 x 480, where the graphics frame is looked for.
class WindowOutputTest : public WindowTestBase {
 protected:
  WindowOutputTest() { screen = "1024x768x24"; }
};

// A file the program opens must not become its standard output: the display connection did.
TEST_F(WindowOutputTest, ClosedStandardOutputLeavesTheDisplayAlone) {
  ASSERT_NO_FATAL_FAILURE(StartZerik("vga", {"/bin/sh", "-c", "exec \"$0\" >&-", ZERIK_BINARY}));
  // The help text shows in the top rows of the text screen.
  Shot shot;
  int helpLit = 0;
  WaitForShot(&shot, [&](const Shot& s) {
    helpLit = 0;
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 480; ++x) helpLit += s.White(x, y);
    return helpLit >= 200;
  });
  ASSERT_GE(helpLit, 200) << "no help text in the window" << Log();
  ASSERT_NO_FATAL_FAILURE(Key("space"));
  EXPECT_TRUE(WaitForGraphics()) << "the graphics screen did not show" << Log();
  EXPECT_TRUE(Alive(zerik)) << Log();
}

}  // namespace
