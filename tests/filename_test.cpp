// The file-name prompts of Чтение and Запись through the real program: Tab completes the name
// from its folder, Up gives back the last name used, other extended keys do nothing there; the
// texts of the drawing keep every key.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/cp866.h"
#include "tests/drawing_file.h"
#include "tests/support.h"

namespace {

// A drawing of one segment that starts at (x, 600): each file read shows in the saved bytes.
std::string OneSegmentAt(int x) {
  return VgaHeader + "LT;PU;PA" + std::to_string(x) + ",600;PD;PA900,700;\r\n";
}

typedef std::vector<std::pair<std::string, std::string>> Files;

// A fresh folder holding the files (a name with a '/' lands in a subfolder made for it).
std::string FolderWith(const Files& files) {
  std::string dir = MakeTempDir();
  for (const auto& f : files) {
    size_t slash = f.first.rfind('/');
    if (slash != std::string::npos) mkdir((dir + "/" + f.first.substr(0, slash)).c_str(), 0755);
    WriteFileBytes(dir + "/" + f.first, f.second);
  }
  return dir;
}

struct CompletionCase {
  const char* name;
  Files files;
  std::string keys;    // the answer to Чтение's prompt, ending the input
  std::string reads;   // the file that Чтение then reads, empty when the answer cancels it
};

void PrintTo(const CompletionCase& c, std::ostream* os) { *os << c.name; }

class Completion : public ::testing::TestWithParam<CompletionCase> {};

// Чтение with the keys, then Запись of out.plt: it holds what was read.
TEST_P(Completion, TheNameReadIsTheOneTheKeysMake) {
  const CompletionCase& c = GetParam();
  std::string dir = FolderWith(c.files);
  RunResult r = RunZerik(Start + MenuClick(0) + c.keys + WriteCommand("out.plt") + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = VgaHeader;
  for (const auto& f : c.files)
    if (f.first == c.reads) expected = f.second;
  EXPECT_EQ(ReadFileBytes(dir + "/out.plt"), expected);
  RemoveTree(dir + "/sub");
  RemoveTree(dir);
}

const std::string LongName = std::string(60, 'a') + ".plt";

INSTANTIATE_TEST_SUITE_P(
    FileNamePrompt, Completion,
    ::testing::Values(
        CompletionCase{"UniqueMatchIsCompleted", {{"plan.plt", OneSegmentAt(400)}, {"other.plt", OneSegmentAt(410)}},
                       "type pl\nkey Tab\nkey Enter\n", "plan.plt"},
        CompletionCase{"SeveralMatchesGiveTheirCommonStart",
                       {{"plan-a.plt", OneSegmentAt(420)}, {"plan-b.plt", OneSegmentAt(430)}, {"x.plt", OneSegmentAt(440)}},
                       "type p\nkey Tab\ntype b.plt\nkey Enter\n", "plan-b.plt"},
        CompletionCase{"SecondTabAddsNothing", {{"plan-a.plt", OneSegmentAt(420)}, {"plan-b.plt", OneSegmentAt(430)}},
                       "type p\nkey Tab\nkey Tab\nkey Tab\ntype a.plt\nkey Enter\n", "plan-a.plt"},
        CompletionCase{"NoMatchChangesNothing", {{"plan.plt", OneSegmentAt(450)}},
                       "type plx\nkey Tab\nkey Backspace\ntype an.plt\nkey Enter\n", "plan.plt"},
        CompletionCase{"HiddenNamesAreLeftOut", {{"sub/.hidden.plt", OneSegmentAt(460)}, {"sub/shown.plt", OneSegmentAt(470)}},
                       "type sub/\nkey Tab\nkey Enter\n", "sub/shown.plt"},
        CompletionCase{"ADotAsksForHiddenNames", {{"sub/.hidden.plt", OneSegmentAt(460)}, {"sub/shown.plt", OneSegmentAt(470)}},
                       "type sub/.\nkey Tab\nkey Enter\n", "sub/.hidden.plt"},
        CompletionCase{"NameInAFolder", {{"sub/deep.plt", OneSegmentAt(480)}, {"dee.plt", OneSegmentAt(490)}},
                       "type sub/d\nkey Tab\nkey Enter\n", "sub/deep.plt"},
        CompletionCase{"FolderIsCompletedWithItsSlash",
                       {{"sub/deep.plt", OneSegmentAt(480)}, {"x.plt", OneSegmentAt(490)}},
                       "type su\nkey Tab\ntype deep.plt\nkey Enter\n", "sub/deep.plt"},
        CompletionCase{"FolderAndFileShareTheirStart",
                       {{"sub/deep.plt", OneSegmentAt(480)}, {"subway.plt", OneSegmentAt(490)}},
                       "type su\nkey Tab\ntype /deep.plt\nkey Enter\n", "sub/deep.plt"},
        CompletionCase{"CyrillicNameOnDiskInUtf8", {{"план.plt", OneSegmentAt(500)}, {"плюс.plt", OneSegmentAt(510)}},
                       "type пла\nkey Tab\nkey Enter\n", "план.plt"},
        CompletionCase{"NameOutsideTheCodePageIsNotOffered",
                       {{"ab\xE2\x82\xAC.plt", OneSegmentAt(520)}, {"abc.plt", OneSegmentAt(530)}},
                       "type ab\nkey Tab\nkey Enter\n", "abc.plt"},
        CompletionCase{"CompletionTooLongForTheLineChangesNothing",
                       {{LongName, OneSegmentAt(540)}, {"short.plt", OneSegmentAt(550)}},
                       "type aa\nkey Tab\nkey Backspace\nkey Backspace\ntype short.plt\nkey Enter\n", "short.plt"},
        CompletionCase{"ExtendedKeysAreIgnored", {{"plan.plt", OneSegmentAt(560)}},
                       "type pl\nkey Left\nkey Right\nkey Down\nkey Home\nkey End\nkey PgUp\nkey PgDn\nkey Ins\n"
                       "key Del\nkey F1\nkey F12\ntype an.plt\nkey Enter\n",
                       "plan.plt"},
        CompletionCase{"EnterOnAnEmptyLineCancels", {{"plan.plt", OneSegmentAt(570)}}, "key Enter\n", ""},
        CompletionCase{"EscCancelsACompletedName", {{"plan.plt", OneSegmentAt(570)}}, "type p\nkey Tab\nkey Esc\n", ""},
        CompletionCase{"UpWithNoNameUsedYetChangesNothing", {{"plan.plt", OneSegmentAt(580)}},
                       "type plan.plt\nkey Up\nkey Enter\n", "plan.plt"}),
    [](const ::testing::TestParamInfo<CompletionCase>& param) { return std::string(param.param.name); });

// The second Tab in a row lists the names that match on the status line; the first does not.
TEST(FileNamePrompt, SecondTabListsTheMatchesOnTheStatusLine) {
  std::string dir = FolderWith({{"abc1.plt", "x"}, {"abd.plt", "x"}, {"abc2.plt", "x"}, {".ab-hidden", "x"}, {"zz.plt", "x"}});
  RunResult r = RunZerik(Start + MenuClick(0) + "shot shot-asked.png\ntype a\nkey Tab\nshot shot-one.png\nkey Tab\nshot shot-two.png\n"
                         "type c\nkey Tab\nshot shot-three.png\nkey Esc\n" + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  Image asked = ShotOf(r, "shot-asked.png");
  Image one = ShotOf(r, "shot-one.png");
  EXPECT_EQ(DifferencesIn(asked, one, 0, 463, 639, 479), 0) << "the first Tab lists nothing";
  EXPECT_TRUE(StatusShows(ShotOf(r, "shot-two.png"), "abc1.plt abc2.plt abd.plt"));
  // A typed character ends the run of Tabs: the next Tab is a first one again.
  EXPECT_TRUE(StatusShows(ShotOf(r, "shot-three.png"), "abc1.plt abc2.plt abd.plt"));
  RemoveTree(dir);
}

// Folders are listed with their "/".
TEST(FileNamePrompt, TheListShowsFoldersWithTheirSlash) {
  std::string dir = FolderWith({{"pa.plt", "x"}, {"pb/in.plt", "x"}, {"pc.plt", "x"}});
  RunResult r = RunZerik(
      Start + MenuClick(0) + "type p\nkey Tab\nkey Tab\nshot list.png\nkey Esc\n" + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(ShotOf(r, "list.png"), "pa.plt pb/ pc.plt"));
  RemoveTree(dir + "/pb");
  RemoveTree(dir);
}

// The list goes with the prompt, however it ends: the status line then holds the readout alone.
TEST(FileNamePrompt, TheListGoesWhenThePromptEnds) {
  Files files;
  for (int i = 10; i < 40; ++i)
    files.push_back({"name-" + std::to_string(i) + ".plt", OneSegmentAt(400 + i)});
  const std::string ends[] = {"key Esc\n", "type 0.plt\nkey Enter\n"};
  for (const std::string& end : ends) {
    SCOPED_TRACE(end);
    std::string dir = FolderWith(files);
    RunResult r =
        RunZerik(Start + MenuClick(7) + MenuClick(0) + "type name-1\nkey Tab\nkey Tab\nshot list.png\n" +
                     end + ShotAt("after.png") + ExitCommand(),
                 {}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(StatusHas(ShotOf(r, "list.png"), "name-10.plt name-11.plt")) << "no list to go";
    Image after = ShotOf(r, "after.png");
    EXPECT_TRUE(ReadoutShows(after, "x=1500 y=1300"));
    EXPECT_EQ(after.CountSet(1, 465, 638, 478), after.CountSet(512, 465, 615, 478))
        << "more than the readout";
    RemoveTree(dir);
  }
}

// A file name takes no control byte: the keys that type one do nothing in the prompts of Чтение
// and Запись, and the name is made of the other keys.
TEST(FileNamePrompt, ControlBytesDoNothing) {
  // Every control byte but those of the keys the prompt takes: Backspace, Tab, Enter, Esc, and
  // Ctrl-C, which ends the program; 00 is the start of an extended key.
  const std::string controls =
      "key Ctrl-Z\nkey Ctrl-A\nkey Ctrl-Y\n"
      "bytes 01 02 04 05 06 07 0B 0C 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1C 1D 1E 1F\n";
  std::string dir = FolderWith({{"abc.plt", OneSegmentAt(400)}});
  RunResult r =
      RunZerik(Start + MenuClick(0) + "type ab\n" + controls + "type c.plt\nkey Enter\n" + MenuClick(1) +
                   "type o\n" + controls + "type ut.plt\nshot box.png\nkey Enter\n" + ExitCommand(),
               {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir + "/out.plt"), OneSegmentAt(400)) << "abc.plt was not read";
  // The input starts after the 11 characters of the prompt; the text cursor overlaps the last cell.
  EXPECT_TRUE(TextAt(ShotOf(r, "box.png"), 192, 30, "out.pl"));
  for (const std::string& name : NamesIn(dir))
    for (unsigned char c : name) EXPECT_GE(c, 0x20) << "a name with a control byte was made";
  RemoveTree(dir);
}

// As many names as fit on the line: 79 characters on the 640-pixel screen.
TEST(FileNamePrompt, ListStopsAtTheLastNameThatFits) {
  Files files;
  for (int i = 10; i < 40; ++i) files.push_back({"name-" + std::to_string(i) + ".plt", "x"});
  std::string dir = FolderWith(files);
  RunResult r = RunZerik(Start + MenuClick(1) + "type n\nkey Tab\nkey Tab\nshot list.png\nkey Esc\n" + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // Seven names of 11 characters and six blanks fill 83 cells, six and five 71.
  EXPECT_TRUE(StatusShows(ShotOf(r, "list.png"),
                          "name-10.plt name-11.plt name-12.plt name-13.plt name-14.plt name-15.plt"));
  RemoveTree(dir);
}

// The completed part shows in the box where it was typed.
TEST(FileNamePrompt, CompletedNameIsShownInTheBox) {
  std::string dir = FolderWith({{"план-чертеж.plt", "x"}});
  RunResult r = RunZerik(Start + MenuClick(1) + "type пл\nkey Tab\ntype X\nshot box.png\nkey Esc\n" + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  // The input starts after the 11 characters of the prompt, at 104 + 88; the X typed after the
  // completion keeps the text cursor, which overlaps its cell, off the completed part.
  EXPECT_TRUE(TextAt(ShotOf(r, "box.png"), 192, 30, Cp866("план-чертеж.plt")));
  RemoveTree(dir);
}

// Up gives back the last name read, written, or named at start, in place of what was typed.
TEST(FileNamePrompt, UpGivesBackTheLastNameReadOrWritten) {
  std::string dir = FolderWith({{"plan.plt", OneSegmentAt(400)}});
  // Read plan.plt, draw, then save over it with Up in place of a typed name.
  RunResult r = RunZerik(Start + ReadCommand("plan.plt") + Drag(1000, 300, 1200, 400) + MenuClick(1) +
                         "type junk.plt\nkey Up\nkey Enter\nkey y\n" + ExitCommand(), {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string both = ReadFileBytes(dir + "/plan.plt");
  EXPECT_EQ(both.compare(0, OneSegmentAt(400).size(), OneSegmentAt(400)), 0) << both;
  EXPECT_GT(both.size(), OneSegmentAt(400).size()) << "the drawn segment was not saved";
  EXPECT_FALSE(FileExists(dir + "/junk.plt"));
  // A name written is given back to Чтение: the file read again doubles the segment.
  RunResult w = RunZerik(Start + ReadCommand("plan.plt") + WriteCommand("copy.plt") + MenuClick(0) + "key Up\nkey Enter\n" +
                         WriteCommand("out.plt") + ExitCommand(), {}, dir);
  EXPECT_EQ(w.status, 0) << w.err;
  std::string segments = both.substr(VgaHeader.size());
  EXPECT_EQ(ReadFileBytes(dir + "/out.plt"), VgaHeader + segments + segments);
  RemoveTree(dir);
}

TEST(FileNamePrompt, UpGivesBackTheDrawingNamedAtStart) {
  const std::string name = "мой план.plt";
  std::string dir = FolderWith({{name, OneSegmentAt(400)}});
  WriteFileBytes(dir + "/start.zs", Drag(1000, 300, 1200, 400) + MenuClick(1) + "key Up\nkey Enter\nkey y\n" + ExitCommand());
  SpawnOptions how;
  how.dir = dir;
  how.env = {"DISPLAY=", "WAYLAND_DISPLAY=", "ZERIK_ADAPTER=", "ZERIK_MOUSE="};
  how.out = how.err = dir + "/run.out";
  pid_t pid = SpawnProgram({ZERIK_BINARY, "--script", "start.zs", name}, how);
  EXPECT_EQ(ExitCodeOf(WaitForExit(pid, 30)), 0) << ReadFileBytes(dir + "/run.out");
  std::string saved = ReadFileBytes(dir + "/" + name);
  EXPECT_EQ(saved.compare(0, OneSegmentAt(400).size(), OneSegmentAt(400)), 0) << saved;
  EXPECT_GT(saved.size(), OneSegmentAt(400).size()) << "the drawing was not saved under its name";
  RemoveTree(dir);
}

// A drawing's text and the arrow's prompt keep Tab and Up as any other byte: the text holds the
// Tab, and an answer holding the zero of Up ends before it.
TEST(FileNamePrompt, OtherPromptsKeepTheirKeys) {
  std::string dir = FolderWith({{"abc.plt", "x"}});
  std::string saved[2];
  for (int up = 0; up < 2; ++up) {
    std::string length = up ? "type 40\nkey Up\nkey Enter\n" : "type 40\nkey Enter\n";
    std::string out = "out" + std::to_string(up) + ".plt";
    RunResult r = RunZerik(Start + TextCommand(800, 800, "type ab\nkey Tab\ntype c\nkey Enter\n") +
                           ArrowCommand(600, 600, 900, 600, length) + WriteCommand(out) + ExitCommand(), {}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    saved[up] = ReadFileBytes(dir + "/" + out);
  }
  EXPECT_NE(saved[0].find("LBab\tc\x03"), std::string::npos) << saved[0];
  EXPECT_GT(saved[0].size(), VgaHeader.size() + 60) << "no arrow head: " << saved[0];
  EXPECT_EQ(saved[1], saved[0]) << "Up changed the arrow's answer";
  RemoveTree(dir);
}

}  // namespace
