// The Debian package as a user installs it: built by scripts/deb.sh (or taken from ZERIK_DEB),
// installed with apt, run, asked for its manual and its file type, opened from the desktop,
// then purged, leaving nothing of it behind.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/external_tools.h"
#include "tests/support.h"
#include "tests/xvfb_support.h"

namespace {

std::string BuildDir() {
  std::string binary = ZERIK_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

bool Installed(const std::string& package) {
  std::string status;
  RunTool({"dpkg-query", "-W", "-f=${Status}", package}, "/", &status);
  return status.find("ok installed") != std::string::npos;
}

// The lines of a database file that name the program's type or entry.
std::string ZerikLines(const std::string& path) {
  std::string found;
  for (const std::string& line : Lines(ReadFileBytes(path)))
    if (line.find("hp-hpgl") != std::string::npos || line.find("hp-HPGL") != std::string::npos ||
        line.find("zerik") != std::string::npos)
      found += line + "\n";
  return found;
}

class DebPackageTest : public XvfbTest {
 protected:
  bool installedHere = false;
  pid_t opened = -1;

  void TearDown() override {
    if (opened > 0) kill(opened, SIGKILL);
    // Whatever failed, the machine is left as it was found.
    if (installedHere) Purge(nullptr);
    XvfbTest::TearDown();
  }

  // Another apt or dpkg at work holds the lock for a while: waited for rather than failed.
  int Purge(std::string* log) {
    return RunTool({"apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=120", "zerik"}, "/", log,
                   {"DEBIAN_FRONTEND=noninteractive"});
  }

  // The package: ZERIK_DEB when set, else built from these sources in one tree beside the test's
  // build tree. The tests share that tree, one at a time (flock): the first builds the program,
  // the next finds it built and only packs it again.
  void Package(std::string* deb) {
    const char* given = getenv("ZERIK_DEB");
    if (given && *given) {
      *deb = given;
      return;
    }
    std::string tree = BuildDir() + "/deb-package", log;
    int status = RunTool({"flock", tree + ".lock", "sh", std::string(ZERIK_SOURCE_DIR) + "/scripts/deb.sh", tree},
                         "/", &log, {"JOBS=4"});
    ASSERT_EQ(status, 0) << log;
    std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    std::string built = lines.back();
    // A copy of its own, taken under the lock: the other test may pack the shared one again.
    *deb = dir + built.substr(built.rfind('/'));
    ASSERT_EQ(RunTool({"flock", tree + ".lock", "cp", built, *deb}, "/", &log), 0) << log;
    ASSERT_TRUE(FileExists(*deb)) << log;
  }
};

// Every warning lintian would give is overridden in the package with its reason.
TEST_F(DebPackageTest, LintianFindsNoErrorAndNoWarning) {
  for (const char* tool : {"lintian", "dpkg-deb", "dpkg-shlibdeps"})
    if (FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not on PATH (Debian packages lintian, dpkg-dev)";
  std::string deb, log;
  ASSERT_NO_FATAL_FAILURE(Package(&deb));
  int status = RunTool({"lintian", "--display-info", deb}, "/", &log);
  EXPECT_EQ(status, 0) << log;
  for (const std::string& line : Lines(log))
    EXPECT_TRUE(line.compare(0, 3, "E: ") != 0 && line.compare(0, 3, "W: ") != 0) << line;
  // The reasons for the overrides come with the package.
  ASSERT_EQ(RunTool({"dpkg-deb", "--fsys-tarfile", deb}, "/", nullptr), 0);
  std::string overrides;
  RunTool({"sh", "-c", "dpkg-deb --fsys-tarfile \"$0\" | tar -xOf - ./usr/share/lintian/overrides/zerik", deb}, "/",
          &overrides);
  for (const std::string& line : Lines(overrides))
    if (line[0] != '#') {
      EXPECT_EQ(line.compare(0, 7, "zerik: "), 0) << line;
    }
  EXPECT_NE(overrides.find("# "), std::string::npos) << "an override without its reason";
}

TEST_F(DebPackageTest, InstallsRunsOpensDrawingsAndPurgesWithoutATrace) {
  if (geteuid() != 0) GTEST_SKIP() << "installing a package needs root";
  for (const char* tool : {"apt-get", "dpkg", "dpkg-deb", "dpkg-query", "dpkg-shlibdeps", "man", "gio"})
    if (FindOnPath(tool).empty()) GTEST_SKIP() << tool << " is not on PATH";
  if (Installed("zerik")) GTEST_SKIP() << "a package zerik is installed already: left alone";

  std::string deb, log;
  ASSERT_NO_FATAL_FAILURE(Package(&deb));

  // Every path of the package, and which of them the machine has before.
  ASSERT_EQ(RunTool({"dpkg-deb", "--contents", deb}, "/", &log), 0) << log;
  std::vector<std::string> paths;
  std::vector<bool> before;
  for (const std::string& line : Lines(log)) {
    std::string path = line.substr(line.rfind(' ') + 1);
    if (path.compare(0, 1, ".") == 0) path.erase(0, 1);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path == "/" || path.empty()) continue;
    paths.push_back(path);
    before.push_back(PathExists(path));
    if (line[0] != 'd' && before.back()) GTEST_SKIP() << path << " is on the machine already: left alone";
  }
  ASSERT_FALSE(paths.empty()) << log;
  std::string desktopCache = "/usr/share/applications/mimeinfo.cache", globs = "/usr/share/mime/globs2";
  std::string cacheBefore = ZerikLines(desktopCache), globsBefore = ZerikLines(globs);

  std::string debDir = deb.substr(0, deb.rfind('/')), name = deb.substr(deb.rfind('/') + 1);
  installedHere = true;
  ASSERT_EQ(RunTool({"apt-get", "install", "-y", "-o", "DPkg::Lock::Timeout=120", "./" + name}, debDir, &log,
                    {"DEBIAN_FRONTEND=noninteractive"}),
            0)
      << log;
  ASSERT_TRUE(Installed("zerik")) << log;

  // One version everywhere: the program's, the package's and the manual page's.
  std::string version;
  ASSERT_EQ(RunTool({"/usr/bin/zerik", "--version"}, "/", &version), 0) << version;
  std::string built;
  RunTool({ZERIK_BINARY, "--version"}, "/", &built);
  EXPECT_EQ(version, built);
  ASSERT_EQ(version.compare(0, 6, "zerik "), 0) << version;
  std::string number = version.substr(6, version.find('\n') - 6);
  std::string packaged;
  RunTool({"dpkg-query", "-W", "-f=${Version}", "zerik"}, "/", &packaged);
  EXPECT_EQ(packaged, number + "-1");

  std::string manual;
  ASSERT_EQ(RunTool({"man", "-w", "zerik"}, "/", &manual), 0) << manual;
  EXPECT_EQ(manual, "/usr/share/man/man1/zerik.1.gz\n");
  std::string header;
  RunTool({"sh", "-c", "zcat /usr/share/man/man1/zerik.1.gz | head -n 1"}, "/", &header);
  EXPECT_EQ(header, ".TH ZERIK 1 \"\" \"ZERIK " + number + "\" \"User Commands\"\n");

  // The triggers brought the MIME and desktop databases up to date.
  std::string plt = dir + "/DRAWING.plt";
  WriteFileBytes(plt, "IN;SC356,1987,50,1492;SR1.2,3.0;\r\nLT;PU;PA400,400;PD;PA1800,1400;\r\n");
  std::vector<std::string> user = {"XDG_DATA_DIRS=", "XDG_DATA_HOME=" + dir + "/none",
                                   "XDG_CONFIG_HOME=" + dir + "/none", "XDG_CURRENT_DESKTOP=",
                                   "HOME=" + dir};
  std::string type;
  ASSERT_EQ(RunTool({"gio", "info", "-a", "standard::content-type", plt}, "/", &type, user), 0) << type;
  EXPECT_NE(type.find("standard::content-type: application/vnd.hp-hpgl\n"), std::string::npos) << type;
  if (!FindOnPath("xdg-mime").empty()) {
    std::string entry;
    ASSERT_EQ(RunTool({"xdg-mime", "query", "default", "application/vnd.hp-hpgl"}, "/", &entry, user), 0);
    EXPECT_EQ(entry, "zerik.desktop\n");
  }

  // Opened from the desktop, the drawing comes up in the packaged program.
  std::vector<std::string> env = user;
  env.insert(env.end(), {"DISPLAY=" + Display(), "ZERIK_ADAPTER=vga", "ZERIK_MOUSE=", "ZERIK_FONT_DIR=",
                         "SDL_VIDEODRIVER=", "PATH=/usr/bin:/bin"});
  ASSERT_EQ(RunTool({"gio", "open", plt}, "/", &log, env), 0) << log;
  for (int i = 0; i < 200 && window.empty(); ++i) {
    std::string out;
    Tool({"xdotool", "search", "--onlyvisible", "--name", "ZERIK$"}, &out);
    std::istringstream(out) >> window;
    if (window.empty()) usleep(100000);
  }
  ASSERT_FALSE(window.empty()) << "gio open started no ZERIK window";
  std::string pid, title;
  if (Tool({"xdotool", "getwindowpid", window}, &pid) == 0) opened = atoi(pid.c_str());
  EXPECT_EQ(Tool({ZERIK_XLOOK, "title", window}, &title), 0);
  EXPECT_EQ(title, plt + " \xE2\x80\x94 ZERIK");
  char exe[4096];
  ssize_t n = opened > 0 ? readlink(("/proc/" + std::to_string(opened) + "/exe").c_str(), exe, sizeof exe - 1) : -1;
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(exe, static_cast<size_t>(n)), "/usr/bin/zerik");
  kill(opened, SIGKILL);
  opened = -1;

  std::string listed;
  ASSERT_EQ(RunTool({"dpkg", "-L", "zerik"}, "/", &listed), 0);
  ASSERT_EQ(Purge(&log), 0) << log;
  installedHere = false;
  EXPECT_FALSE(Installed("zerik"));
  for (const std::string& path : Lines(listed)) {
    bool had = false;
    for (size_t i = 0; i < paths.size(); ++i)
      if (paths[i] == path) had = before[i];
    if (path != "/." && !had) {
      EXPECT_FALSE(PathExists(path)) << path << " is left after the purge";
    }
  }
  EXPECT_EQ(ZerikLines(desktopCache), cacheBefore) << "the desktop database still names the program";
  EXPECT_EQ(ZerikLines(globs), globsBefore) << "the MIME database still maps the drawings";
}

}  // namespace
