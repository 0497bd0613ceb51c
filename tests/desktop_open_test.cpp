// Opening a drawing as a file manager does: after an install in place, `gio open` and
// `xdg-open` start the installed program with the drawing, on a plain X server and under a
// GNOME session's setting alike.
#include <signal.h>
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

struct OpenCase {
  const char* opener;   // "gio" or "xdg-open"
  const char* desktop;  // XDG_CURRENT_DESKTOP, "" for none
  const char* name;     // the drawing's file name
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.opener << " on " << (*c.desktop ? c.desktop : "plain X") << ": " << c.name;
}

// After an install in place into a prefix of the test's own, as a desktop user sees it.
class InstalledTest : public XvfbTest {
 protected:
  pid_t opener = -1;
  pid_t opened = -1;  // the program the opener started, from its window
  std::string prefix, home;

  void TearDown() override {
    if (opened > 0) kill(opened, SIGKILL);
    Stop(&opener, SIGKILL);
    XvfbTest::TearDown();
    if (!prefix.empty()) RunTool({"rm", "-rf", prefix}, "/", nullptr);
  }

  // An install in place into a prefix of the test's own, which also brings its MIME and desktop
  // databases up to date.
  void InstallInPlace() {
    std::string cmake = FindOnPath("cmake");
    if (cmake.empty()) FAIL() << "cmake is not on PATH (Debian package cmake)";
    prefix = MakeTempDir();
    home = prefix + "/home";
    std::string log;
    ASSERT_EQ(RunTool({cmake, "--install", BuildDir(), "--prefix", prefix + "/usr"}, "/", &log,
                      {"DESTDIR="}),
              0)
        << log;
    ASSERT_TRUE(FileExists(prefix + "/usr/share/applications/mimeinfo.cache"))
        << "the install did not run update-desktop-database\n" << log;
    ASSERT_TRUE(FileExists(prefix + "/usr/share/mime/globs2"))
        << "the install did not run update-mime-database\n" << log;
  }

  // The environment of a desktop user whose data directories are the prefix's and the system's.
  std::vector<std::string> UserEnvironment(const std::string& desktop) {
    const char* path = getenv("PATH");
    return {"DISPLAY=" + Display(),
            "HOME=" + home,
            "PATH=" + prefix + "/usr/bin:" + (path ? path : "/usr/bin:/bin"),
            "XDG_DATA_DIRS=" + prefix + "/usr/share:/usr/share",
            "XDG_DATA_HOME=" + home + "/.local/share",
            "XDG_CONFIG_HOME=" + home + "/.config",
            "XDG_CONFIG_DIRS=" + home + "/etc-xdg",
            "XDG_CURRENT_DESKTOP=" + desktop,
            "DESKTOP_SESSION=",
            "GNOME_DESKTOP_SESSION_ID=",
            "KDE_FULL_SESSION=",
            "BROWSER=",
            "ZERIK_ADAPTER=vga",
            "ZERIK_MOUSE=",
            "ZERIK_FONT_DIR=",
            "SDL_VIDEODRIVER="};
  }

  // The id of the first window whose title ends in "ZERIK", waiting up to 20 s.
  std::string WaitForWindow() {
    for (int i = 0; i < 200; ++i) {
      std::string out;
      Tool({"xdotool", "search", "--onlyvisible", "--name", "ZERIK$"}, &out);
      std::istringstream ids(out);
      std::string id;
      ids >> id;
      if (!id.empty()) return id;
      usleep(100000);
    }
    return "";
  }
};

class DesktopOpenTest : public InstalledTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(DesktopOpenTest, OpenerStartsTheInstalledProgramWithTheDrawing) {
  const OpenCase& c = GetParam();
  std::string tool = FindOnPath(c.opener);
  if (tool.empty()) FAIL() << c.opener << " is not on PATH (Debian packages libglib2.0-bin, xdg-utils)";
  ASSERT_NO_FATAL_FAILURE(InstallInPlace());

  std::string drawing = dir + "/" + c.name;
  WriteFileBytes(drawing, "IN;SC356,1987,50,1492;SR1.2,3.0;\r\nLT;PU;PA400,400;PD;PA1800,1400;\r\n");
  std::vector<std::string> args = {tool};
  if (std::string(c.opener) == "gio") args.push_back("open");
  args.push_back(drawing);
  // Without a desktop environment xdg-open runs the program itself and waits for it.
  opener = SpawnIn(dir, args, UserEnvironment(c.desktop), dir + "/opener.out", dir + "/opener.out");
  ASSERT_GT(opener, 0);

  window = WaitForWindow();
  ASSERT_FALSE(window.empty()) << "no ZERIK window appeared within 20 s; " << c.opener << " said:\n"
                               << ReadFileBytes(dir + "/opener.out");
  std::string pid;
  if (Tool({"xdotool", "getwindowpid", window}, &pid) == 0) opened = atoi(pid.c_str());
  std::string title;
  EXPECT_EQ(Tool({ZERIK_XLOOK, "title", window}, &title), 0) << ReadFileBytes(dir + "/tool.err");
  EXPECT_EQ(title, drawing + " \xE2\x80\x94 ZERIK");

  // The program that opened is the installed one, not some other found on the way.
  ASSERT_GT(opened, 0) << "the window names no process";
  char exe[4096];
  ssize_t n = readlink(("/proc/" + std::to_string(opened) + "/exe").c_str(), exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(exe, static_cast<size_t>(n)), prefix + "/usr/bin/zerik");
}

INSTANTIATE_TEST_SUITE_P(
    Openers, DesktopOpenTest,
    ::testing::Values(OpenCase{"gio", "", "DRAWING.plt"}, OpenCase{"gio", "", "DRAWING.hpgl"},
                      OpenCase{"xdg-open", "", "DRAWING.plt"}, OpenCase{"xdg-open", "", "DRAWING.hpgl"},
                      OpenCase{"gio", "GNOME", "DRAWING.plt"}, OpenCase{"gio", "GNOME", "DRAWING.hpgl"},
                      OpenCase{"xdg-open", "GNOME", "DRAWING.plt"},
                      OpenCase{"xdg-open", "GNOME", "DRAWING.hpgl"}));

// A Compass plot as a cave-survey program writes it: bounds, a survey, a move and a draw.
const char* const CompassPlot =
    "Z\t-129.48\t18.80\t-85.53\t124.30\t-4.09\t32.34\r\nSCAVE\r\nNCAVE\tD\t1\t1\t2002\tC\r\n"
    "M\t0.0\t0.0\t0.0\tSA1\tP\t0.0\t0.0\t0.0\t0.0\r\nD\t1.0\t2.0\t0.0\tSA2\tP\t0.0\t0.0\t0.0\t0.0\r\n";

// Where another installed program (survex's Compass plots) also claims *.plt, the first bytes
// decide: drawings of this program and other HP-GL writers' plots are HP-GL, that program's own
// plots and plain text stay its type, for gio and for xdg-mime on a plain X server and under GNOME.
TEST_F(InstalledTest, PlotsNamedPltAreTheTypeTheirContentSays) {
  ASSERT_TRUE(FileExists("/usr/share/mime/packages/survex.xml"))
      << "survex's MIME package, which also claims *.plt, is part of the test set-up (Debian package survex)";
  ASSERT_NE(ReadFileBytes("/usr/share/mime/globs2").find("application/x-compass-plot:*.plt\n"),
            std::string::npos);
  ASSERT_NO_FATAL_FAILURE(InstallInPlace());
  RunResult saved =
      RunZerik(Start + Drag(400, 400, 1800, 1400) + TextCommand(600, 600, Typed("ab")) + SaveAndExit());
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string hpgl = "application/vnd.hp-hpgl", compass = "application/x-compass-plot";
  struct Case {
    const char* name;
    std::string bytes;
    std::string type;       // for gio, and xdg-mime under GNOME
    std::string plainType;  // for xdg-mime on a plain X server, which asks `file`; empty: not asked
  };
  const Case cases[] = {
      {"zerik.plt", ReadFileBytes(saved.dir + "/out.plt"), hpgl, "application/vnd.hp-HPGL"},
      {"begin-plot.plt", "BP;IN;PS10668;IP0,0,8128,8128;SP1;PU0,0;PD100,100;", hpgl, ""},
      {"device-control.plt", "\x1B.Y\n\x1B.I81;;17:\x1B.N;19:\x1B.M500:\nIN;\nSC0,10000,0,7500;PD100,100;",
       hpgl, ""},
      {"pcl-reset.plt", "\x1B" "E\x1B&l1X\x1B&l1O\n\x1B%0B\x1B%0BINNP8SP1PU0,0PD100,100;\x1B%0A\x1B" "E",
       hpgl, ""},
      {"pcl-at-once.plt", "\x1B%0B\nBP;IN;SP1;PU0,0;PD100,100;", hpgl, ""},
      {"pjl-job.plt", "\x1B%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=HPGL2\r\n\x1B" "E\x1B%1BIN;SP1;PD100,100;",
       hpgl, ""},
      {"hp2xx.plt", "SP1;SP1;PA;PU85.89,80.99;PD85.89,81.03;", hpgl, ""},
      {"cave.plt", CompassPlot, compass, "text/plain"},
      {"notes.plt", "a plain text that names no plotter\n", compass, "text/plain"},
  };
  std::vector<std::string> gnome = UserEnvironment("GNOME"), plain = UserEnvironment("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + c.name, out;
    WriteFileBytes(path, c.bytes);
    ASSERT_EQ(RunTool({"gio", "info", "-a", "standard::content-type", path}, "/", &out, gnome), 0) << out;
    EXPECT_NE(out.find("standard::content-type: " + c.type + "\n"), std::string::npos) << out;
    ASSERT_EQ(RunTool({"xdg-mime", "query", "filetype", path}, "/", &out, gnome), 0) << out;
    EXPECT_EQ(out, c.type + "\n");
    if (c.plainType.empty()) continue;
    ASSERT_EQ(RunTool({"xdg-mime", "query", "filetype", path}, "/", &out, plain), 0) << out;
    EXPECT_EQ(out, c.plainType + "\n");
  }
  RemoveTree(saved.dir);
}

}  // namespace
