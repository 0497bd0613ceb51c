// The program as users get it: a staged `make install` that runs without the source tree,
// and the demonstration sketch whose picture the README shows.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/drawing_file.h"
#include "tests/external_tools.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {

std::string BuildDir() {
  std::string binary = ZERIK_BINARY;
  return binary.substr(0, binary.rfind('/'));
}

// The value of key in the [Desktop Entry] group, or "" when it is missing.
std::string DesktopValue(const std::string& entry, const std::string& key) {
  size_t at = 0;
  bool inGroup = false;
  while (at < entry.size()) {
    size_t end = entry.find('\n', at);
    if (end == std::string::npos) end = entry.size();
    std::string line = entry.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line[0] == '[') inGroup = line == "[Desktop Entry]";
    else if (inGroup && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
  }
  return "";
}

bool SameImage(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.grey == b.grey;
}

// Installs the build into a fresh staging folder as a package would, under /usr; *usr is that
// /usr, *log what the installation said.
void StageInstall(std::string* usr, std::string* log) {
  std::string cmake = FindOnPath("cmake");
  if (cmake.empty()) FAIL() << "cmake is not on PATH (Debian package cmake; `make setup` installs it)";
  std::string stage = MakeTempDir();
  ASSERT_EQ(RunTool({cmake, "--install", BuildDir(), "--prefix", "/usr"}, "/", log, {"DESTDIR=" + stage}), 0)
      << *log;
  *usr = stage + "/usr";
}

// A short session: two segments, a shot, Выход without saving.
std::string ShortSession(const std::string& shotPath) {
  return Start + Drag(500, 500, 1500, 1000) + Drag(500, 1000, 1500, 500) + "shot " + shotPath + "\n" +
         ExitCommand() + "key n\n";
}

TEST(Install, StagedTreeHoldsTheProgramItsMenuEntryIconAndManual) {
  std::string usr, log;
  ASSERT_NO_FATAL_FAILURE(StageInstall(&usr, &log));

  struct stat st;
  ASSERT_EQ(stat((usr + "/bin/zerik").c_str(), &st), 0) << log;
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  std::string entry = ReadFileBytes(usr + "/share/applications/zerik.desktop");
  ASSERT_FALSE(entry.empty()) << log;
  EXPECT_EQ(entry.compare(0, 15, "[Desktop Entry]"), 0);
  EXPECT_EQ(DesktopValue(entry, "Type"), "Application");
  EXPECT_FALSE(DesktopValue(entry, "Name").empty());
  std::string exec = DesktopValue(entry, "Exec");
  EXPECT_EQ(exec.substr(0, exec.find(' ')), "zerik") << "the menu entry must start the installed program";
  std::string icon = DesktopValue(entry, "Icon");
  ASSERT_FALSE(icon.empty());
  std::string iconFile = ReadFileBytes(usr + "/share/icons/hicolor/scalable/apps/" + icon + ".svg");
  EXPECT_NE(iconFile.find("<svg"), std::string::npos) << "no scalable icon named " << icon;
  std::string validate = FindOnPath("desktop-file-validate");
  if (!validate.empty()) {
    EXPECT_EQ(RunTool({validate, usr + "/share/applications/zerik.desktop"}, "/", &log), 0) << log;
    EXPECT_EQ(log, "") << "desktop-file-validate has hints for the menu entry";
  }

  std::string manual = usr + "/share/man/man1/zerik.1";
  std::string page = ReadFileBytes(manual);
  ASSERT_EQ(page.compare(0, 10, ".TH ZERIK "), 0) << "no manual page zerik(1)";
  for (const char* topic : {"ZERIK_ADAPTER", "\\-\\-script", "EXIT STATUS", "FILES", "Ctrl\\-C", "Стрелка",
                            "\\-\\-record", "\\-\\-help", "\\-\\-version", "F11", "x\\-terminal\\-emulator",
                            "application/vnd.hp\\-hpgl"})
    EXPECT_NE(page.find(topic), std::string::npos) << "the manual says nothing of " << topic;
  std::string groff = FindOnPath("groff");
  if (!groff.empty()) {
    EXPECT_EQ(RunTool({groff, "-k", "-man", "-Tutf8", "-ww", "-z", manual}, "/", &log), 0) << log;
    EXPECT_EQ(log, "") << "groff warns about the manual page";
  }
}

// "Open with ZERIK": the menu entry takes a file and names the HP-GL type, and the type's
// globs come with the program, since Debian's database does not map *.plt.
TEST(Install, MenuEntryOpensHpglFilesAndTheirTypeIsKnown) {
  std::string cmake = FindOnPath("cmake");
  if (cmake.empty()) FAIL() << "cmake is not on PATH (Debian package cmake; `make setup` installs it)";
  std::string stage = MakeTempDir(), log;
  ASSERT_EQ(RunTool({cmake, "--install", BuildDir(), "--prefix", "/usr"}, "/", &log, {"DESTDIR=" + stage}), 0)
      << log;
  std::string usr = stage + "/usr";
  std::string entry = ReadFileBytes(usr + "/share/applications/zerik.desktop");
  EXPECT_EQ(DesktopValue(entry, "Exec"), "zerik %f");
  // `file`, which xdg-mime asks without a desktop environment, spells the type with capitals.
  EXPECT_EQ(DesktopValue(entry, "MimeType"), "application/vnd.hp-hpgl;application/vnd.hp-HPGL;");
  std::string update = FindOnPath("update-mime-database");
  if (update.empty()) FAIL() << "update-mime-database is not on PATH (Debian package shared-mime-info)";
  ASSERT_EQ(RunTool({update, usr + "/share/mime"}, "/", &log), 0) << log;
  std::string globs = ReadFileBytes(usr + "/share/mime/globs2");
  for (const char* glob : {"application/vnd.hp-hpgl:*.plt\n", "application/vnd.hp-hpgl:*.hpgl\n"})
    EXPECT_NE(globs.find(glob), std::string::npos) << "no glob " << glob << " in\n" << globs;
  EXPECT_TRUE(FileExists(usr + "/share/mime/application/vnd.hp-hpgl.xml")) << log;
}

TEST(Install, InstalledProgramRunsFromAnotherDirectoryWithoutTheSources) {
  std::string usr, log;
  ASSERT_NO_FATAL_FAILURE(StageInstall(&usr, &log));
  std::string installed = usr + "/bin/zerik";

  std::string work = MakeTempDir();
  WriteFileBytes(work + "/session.zs", ShortSession(work + "/installed.png"));
  int status = RunTool({installed, "--script", work + "/session.zs"}, "/", &log,
                       {"ZERIK_FONT_DIR=", "ZERIK_ADAPTER=", "ZERIK_MOUSE="});
  ASSERT_EQ(status, 0) << log;
  Image shot;
  ASSERT_TRUE(ReadPng(work + "/installed.png", &shot)) << log;
  EXPECT_EQ(shot.width, 640);
  EXPECT_EQ(shot.height, 480);

  // The same session with the program of the build tree gives the same screen.
  RunResult r = RunZerik(ShortSession("built.png"), {"ZERIK_FONT_DIR=", "ZERIK_ADAPTER=", "ZERIK_MOUSE="});
  ASSERT_EQ(r.status, 0) << r.err;
  Image built;
  ASSERT_TRUE(ReadPng(r.dir + "/built.png", &built));
  EXPECT_GT(built.CountSet(114, 0, 635, 462), 500) << "the two segments are not on the screen";
  EXPECT_TRUE(SameImage(shot, built)) << "the installed program draws another screen";
}

TEST(Demo, SketchScriptWritesItsDrawingAndTheReadmePicture) {
  std::string script = ReadFileBytes(std::string(ZERIK_SOURCE_DIR) + "/demo/sketch.zs");
  ASSERT_FALSE(script.empty()) << "demo/sketch.zs is missing";
  RunResult r = RunZerik(script);
  ASSERT_EQ(r.status, 0) << r.err;

  SavedDrawing d = ParseDrawing(ReadFileBytes(r.dir + "/demo.plt"));
  ASSERT_TRUE(d.ok);
  EXPECT_GE(d.segments.size(), 40u);
  EXPECT_GE(d.texts.size(), 4u);
  bool cyrillic = false;
  for (const SavedText& t : d.texts)
    for (char c : t.text) cyrillic = cyrillic || static_cast<unsigned char>(c) >= 0x80;
  EXPECT_TRUE(cyrillic) << "the sketch has no Russian label";

  Image shot, readme;
  ASSERT_TRUE(ReadPng(r.dir + "/demo.png", &shot));
  ASSERT_TRUE(ReadPng(std::string(ZERIK_SOURCE_DIR) + "/docs/demo.png", &readme)) << "docs/demo.png is missing";
  EXPECT_TRUE(SameImage(shot, readme))
      << "docs/demo.png is not the picture demo/sketch.zs draws: run `make demo`";
}

// `make screenshots` makes the README's window picture from the real window: run on the demo's
// drawing, the script gives the committed picture pixel for pixel.
TEST(Demo, ScreenshotScriptMakesTheReadmeWindowPicture) {
  std::string script = ReadFileBytes(std::string(ZERIK_SOURCE_DIR) + "/demo/sketch.zs");
  RunResult demo = RunZerik(script);
  ASSERT_EQ(demo.status, 0) << demo.err;
  ASSERT_TRUE(FileExists(demo.dir + "/demo.plt"));
  ASSERT_EQ(symlink(ZERIK_BINARY, (demo.dir + "/zerik").c_str()), 0);
  std::string log;
  int status = RunTool({"sh", std::string(ZERIK_SOURCE_DIR) + "/scripts/screenshots.sh", demo.dir,
                        demo.dir + "/window.png"},
                       demo.dir, &log, {"DISPLAY="});
  ASSERT_EQ(status, 0) << log;
  Image made, readme;
  ASSERT_TRUE(ReadPng(demo.dir + "/window.png", &made)) << log;
  ASSERT_TRUE(ReadPng(std::string(ZERIK_SOURCE_DIR) + "/docs/window.png", &readme));
  EXPECT_EQ(made.width, 1280);
  EXPECT_EQ(made.height, 960);
  EXPECT_TRUE(SameImage(made, readme)) << "docs/window.png is not what make screenshots makes";
}

}  // namespace
