// Undo and redo through the real program: every command taken back and done again exactly (the
// bytes of a save and the screen), a new change dropping what could have been redone, full
// tables, the modified flag at the saved state; and the history itself over 10 000 random steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "hpgl/writer.h"
#include "model/history.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "tests/drawing_file.h"
#include "tests/question_box.h"
#include "tests/selection_support.h"
#include "tests/support.h"

namespace {

const int LastAreaRow = 463;  // the drawing area and the menu; the status line below differs

// Three segments and two texts, so that a change in the middle shows where records go back.
const std::string Base = VgaHeader + HpglSegment(400, 500, 800, 500) + HpglSegment(400, 900, 900, 1200) +
                         HpglSegment(1000, 300, 1400, 300) + HpglText(400, 700, "AB") + HpglText(1200, 1000, "CD");
const std::string More = VgaHeader + HpglSegment(1500, 400, 1800, 700) + HpglText(1500, 1200, "EF");

std::string PressAt(int x, int y) { return MoveTo(x, y) + "press\nrelease\n"; }
std::string Key(const std::string& name) { return MoveTo(1500, 1300) + "key " + name + "\n"; }

// The file with a segment line put after the last segment line, as a save of one more segment writes it.
std::string WithSegment(const std::string& file, const std::string& line) {
  size_t text = file.find("\nPU;PA");
  return text == std::string::npos ? file + line : file.substr(0, text + 1) + line + file.substr(text + 1);
}

struct CommandCase {
  const char* name;
  std::string command;  // the script of the command, on the drawing Base
  const char* word;     // the step's name on the status line
};

const CommandCase CommandCases[] = {
    {"Segment", Drag(1000, 800, 1500, 1100), "отрезок"},
    {"Arc", ArcCommand("90", "6", 1200, 700, 1400, 700), "дуга"},
    {"Arrow", ArrowCommand(500, 300, 900, 400, Typed("60")), "стрелка"},
    {"Text", TextCommand(1300, 1300, Typed("XY")), "текст"},
    {"DeleteSegmentInTheMiddle", MenuClick(6) + "click 650 1050\n" + PanelClick(0), "удаление"},
    {"DeleteFirstText", MenuClick(6) + "click 400 700\n" + PanelClick(0), "удаление"},
    {"MoveSegmentEnd", MenuClick(6) + "click 600 500\n" + PanelClick(1) + PressAt(400, 500) + PressAt(424, 520),
     "перенос"},
    {"MoveSegment", MenuClick(6) + "click 600 500\n" + PanelClick(1) + PressAt(600, 500) + MoveTo(610, 495) +
                        PressAt(616, 492), "перенос"},
    {"MoveText", MenuClick(6) + "click 400 700\npixel 50 29\npress\nmouse 1200 600\nrelease\n", "перенос"},
    {"CopySegment", MenuClick(6) + "click 600 500\n" + PanelClick(2) + PressAt(600, 500) + MoveTo(610, 495) +
                        PressAt(616, 492), "копия"},
    {"CopyText", MenuClick(6) + "click 1200 1000\npixel 50 45\npress\nmouse 700 1300\nrelease\n", "копия"},
    {"Erase", MenuClick(2), "стирание"},
    {"Read", ReadCommand("more.plt"), "чтение"},
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandUndoTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(CommandUndoTest, UndoRedoUndoAndANewChangeAreExact) {
  const CommandCase& c = GetParam();
  const std::string added = HpglSegment(1600, 200, 1900, 250);
  std::string script = Start + ReadCommand("base.plt") + MenuClick(9) + ShotAt("before.png") +
                       WriteCommand("before.plt") + c.command + MenuClick(9) + ShotAt("after.png") +
                       WriteCommand("after.plt") + Key("Ctrl-Z") + "shot u1.png\n" + WriteCommand("u1.plt") +
                       Key("Ctrl-Y") + "shot r1.png\n" + WriteCommand("r1.plt") + Key("Ctrl-Z") +
                       "shot u2.png\n" + WriteCommand("u2.plt") + Drag(1600, 200, 1900, 250) + Key("Ctrl-Y") +
                       "shot none.png\n" + WriteCommand("n.plt") + Key("Ctrl-Z") + WriteCommand("n2.plt") +
                       ExitCommand();
  RunResult r = RunWithFiles({{"base.plt", Base}, {"more.plt", More}}, script);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string before = ReadFileBytes(r.dir + "/before.plt"), after = ReadFileBytes(r.dir + "/after.plt");
  EXPECT_EQ(before, Base);
  EXPECT_NE(after, before) << "the command changed the drawing";
  EXPECT_EQ(ReadFileBytes(r.dir + "/u1.plt"), before);
  EXPECT_EQ(ReadFileBytes(r.dir + "/r1.plt"), after);
  EXPECT_EQ(ReadFileBytes(r.dir + "/u2.plt"), before);
  EXPECT_EQ(ReadFileBytes(r.dir + "/n.plt"), WithSegment(before, added));
  // The new change after the undo is the one step left: undone, the drawing is as it was before the command.
  EXPECT_EQ(ReadFileBytes(r.dir + "/n2.plt"), before);
  Image shotBefore = ShotOf(r, "before.png"), shotAfter = ShotOf(r, "after.png");
  EXPECT_EQ(DifferencesIn(shotBefore, ShotOf(r, "u1.png"), 0, 0, 639, LastAreaRow), 0);
  EXPECT_EQ(DifferencesIn(shotAfter, ShotOf(r, "r1.png"), 0, 0, 639, LastAreaRow), 0);
  EXPECT_EQ(DifferencesIn(shotBefore, ShotOf(r, "u2.png"), 0, 0, 639, LastAreaRow), 0);
  EXPECT_TRUE(StatusShows(ShotOf(r, "u1.png"), CP866(" Отменено: ") + Cp866(c.word) + "."));
  EXPECT_TRUE(StatusShows(ShotOf(r, "r1.png"), CP866(" Возвращено: ") + Cp866(c.word) + "."));
  EXPECT_TRUE(StatusShows(ShotOf(r, "none.png"), CP866(" Возвращать нечего.")));
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandUndoTest, ::testing::ValuesIn(CommandCases),
                         [](const ::testing::TestParamInfo<CommandCase>& param) {
                           return std::string(param.param.name);
                         });

TEST(Undo, NothingToUndoOrRedoAndTheDrawingNamedAtStartIsNoStep) {
  RunResult r = RunWithFiles({{"base.plt", Base}},
                             Start + Key("Ctrl-Z") + "shot u.png\n" + Key("Ctrl-Y") + "shot r.png\n" +
                                 ReadCommand("base.plt") + Key("Ctrl-Z") + Key("Ctrl-Z") + "shot u2.png\n" +
                                 WriteCommand("empty.plt") + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(ShotOf(r, "u.png"), CP866(" Отменять нечего.")));
  EXPECT_TRUE(StatusShows(ShotOf(r, "r.png"), CP866(" Возвращать нечего.")));
  EXPECT_TRUE(StatusShows(ShotOf(r, "u2.png"), CP866(" Отменять нечего.")));
  EXPECT_EQ(ReadFileBytes(r.dir + "/empty.plt"), VgaHeader);
}

// Ctrl-Shift-Z redoes as Ctrl-Y does; inside a command the keys keep their meaning there.
TEST(Undo, CtrlShiftZRedoesAndInsideACommandTheKeysAreNoUndo) {
  RunResult r = RunZerik(Start + Drag(400, 500, 800, 500) + Key("Ctrl-Z") + Key("Ctrl-Shift-Z") + "shot r.png\n" +
                         WriteCommand("r.plt") + TextCommand(1000, 1000, "key Ctrl-Z\nkey Ctrl-Y\ntype A\nkey Enter\n") +
                         WriteCommand("t.plt") + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(ShotOf(r, "r.png"), CP866(" Возвращено: отрезок.")));
  EXPECT_EQ(ReadFileBytes(r.dir + "/r.plt"), VgaHeader + HpglSegment(400, 500, 800, 500));
  // The text takes Ctrl-Y's byte as typed and not Ctrl-Z's, as before: no undo ran inside it.
  EXPECT_EQ(ReadFileBytes(r.dir + "/t.plt"), VgaHeader + HpglSegment(400, 500, 800, 500) + HpglText(1000, 1000, "\x19" "A"));
}

// After an undo and a redo the cursor marker stands where it was and the readout still shows it.
TEST(Undo, TheCursorMarkerAndTheReadoutStayAsTheyWere) {
  RunResult r = RunZerik(Start + MenuClick(7) + Drag(400, 500, 800, 500) + Key("Ctrl-Z") + "shot u.png\n" +
                         Key("Ctrl-Y") + "shot r.png\n" + WriteCommand("r.plt") + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* name : {"u.png", "r.png"}) {
    SCOPED_TRACE(name);
    Image shot = ShotOf(r, name);
    EXPECT_TRUE(MarkerAt(shot, PixelX(1500), PixelY(1300)));
    EXPECT_TRUE(ReadoutShows(shot, "x=1500 y=1300"));
  }
}

// Commands that store nothing are no step: the undo after them takes back the segment before.
TEST(Undo, ACommandThatStoredNothingIsNoStep) {
  RunResult r = RunZerik(Start + Drag(400, 500, 800, 500) + MenuClick(8) + "key Esc\n" + MenuClick(5) +
                         ClickAt(1000, 1000) + "key Enter\n" + MenuClick(6) + "click 600 500\n" + PanelClick(3) +
                         MenuClick(9) + MenuClick(7) + MenuClick(7) + Key("Ctrl-Z") + "shot u.png\n" +
                         WriteCommand("u.plt") + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(ShotOf(r, "u.png"), CP866(" Отменено: отрезок.")));
  EXPECT_EQ(ReadFileBytes(r.dir + "/u.plt"), VgaHeader);
}

// Full tables: Стирание and Чтение taken back and done again whole.
TEST(Undo, EraseAndReadOfFullTables) {
  std::string full = VgaHeader;
  for (int i = 0; i < FullSegments; ++i) full += HpglSegment(400 + i % 1000, 100 + i % 1300, 1400 + i % 500, 1450 - i % 1200);
  for (int i = 0; i < FullStrings; ++i) full += HpglText(400 + i % 1500, 100 + i % 1300, "t" + std::to_string(i));
  RunResult r = RunWithFiles({{"full.plt", full}},
                             Start + ReadCommand("full.plt") + MenuClick(2) + WriteCommand("erased.plt") +
                                 Key("Ctrl-Z") + WriteCommand("back.plt") + Key("Ctrl-Y") + WriteCommand("again.plt") +
                                 Key("Ctrl-Z") + Key("Ctrl-Z") + WriteCommand("unread.plt") + Key("Ctrl-Y") +
                                 WriteCommand("reread.plt") + ExitCommand(),
                             120, SmallTables);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(r.dir + "/erased.plt") == VgaHeader);
  EXPECT_TRUE(ReadFileBytes(r.dir + "/back.plt") == full);
  EXPECT_TRUE(ReadFileBytes(r.dir + "/again.plt") == VgaHeader);
  EXPECT_TRUE(ReadFileBytes(r.dir + "/unread.plt") == VgaHeader);
  EXPECT_TRUE(ReadFileBytes(r.dir + "/reread.plt") == full);
}

// Modified is 0 exactly at the state last saved: Выход asks only away from it.
TEST(Undo, ModifiedFollowsTheSavedState) {
  struct Case {
    const char* name;
    std::string after;  // keys after: segment A, save, segment B
    bool asks;
  };
  const Case cases[] = {
      {"AtTheLastChange", "", true},
      {"UndoneBackToTheSave", Key("Ctrl-Z"), false},
      {"UndonePastTheSave", Key("Ctrl-Z") + Key("Ctrl-Z"), true},
      {"RedoneBackToTheSave", Key("Ctrl-Z") + Key("Ctrl-Z") + Key("Ctrl-Y"), false},
      {"RedoneBeyondTheSave", Key("Ctrl-Z") + Key("Ctrl-Y"), true},
      {"ANewChangeDropsTheSavedStateFromTheRedos", Key("Ctrl-Z") + Key("Ctrl-Z") + Drag(500, 200, 900, 300) +
                                                       Key("Ctrl-Y"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The drawing never empties, so Выход has something to offer.
    RunResult r = RunWithFiles({{"base.plt", Base}}, Start + ReadCommand("base.plt") + Drag(400, 100, 800, 200) +
                                                         WriteCommand("s.plt") + Drag(400, 1300, 900, 1400) + c.after +
                                                         ExitCommand() + "shot asked.png\nkey n\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FileExists(r.dir + "/asked.png"), c.asks);
  }
}

// The script run with the files in a fresh folder and the drawing named on the command line.
RunResult RunNamedAtStart(const std::vector<std::pair<std::string, std::string>>& files,
                          const std::string& drawing, const std::string& script) {
  RunResult r;
  r.dir = MakeTempDir();
  for (const auto& f : files) WriteFileBytes(r.dir + "/" + f.first, f.second);
  WriteFileBytes(r.dir + "/session.zs", script);
  SpawnOptions how;
  how.dir = r.dir;
  how.out = r.dir + "/.stdout";
  how.err = r.dir + "/.stderr";
  r.status =
      ExitCodeOf(WaitForExit(SpawnProgram({ZERIK_BINARY, "--script", "session.zs", drawing}, how), 60));
  r.err = ReadFileBytes(how.err);
  return r;
}

// Undo and redo bring back the drawing's name with its state: after them a segment is drawn and
// Запись takes the name Up gives, so the file that name holds shows which name came back.
TEST(Undo, UpOffersTheNameThatWentWithTheStateBroughtBack) {
  const std::string a = VgaHeader + HpglSegment(400, 500, 800, 500);
  const std::string b = VgaHeader + HpglSegment(400, 900, 900, 1200);
  const std::string drawn = HpglSegment(1000, 300, 1400, 300);    // the segment drawn before the save
  const std::string first = HpglSegment(1500, 1000, 1800, 1100);  // one drawn into the erased drawing
  struct Case {
    const char* name;
    std::string steps;    // after a.plt was read at start
    std::string a, b, c;  // a.plt, b.plt and c.plt afterwards, "" for no file
  };
  const Case cases[] = {
      {"ReadAfterEraseBothUndone", MenuClick(2) + ReadCommand("b.plt") + Key("Ctrl-Z") + Key("Ctrl-Z"),
       a + drawn, b, ""},
      {"EraseUndone", MenuClick(2) + Key("Ctrl-Z"), a + drawn, b, ""},
      {"ReadAfterEraseUndoneAndRedone",
       MenuClick(2) + ReadCommand("b.plt") + Key("Ctrl-Z") + Key("Ctrl-Z") + Key("Ctrl-Y") + Key("Ctrl-Y"), a,
       b + drawn, ""},
      {"ReadIntoTheDrawingUndone", ReadCommand("b.plt") + Key("Ctrl-Z"), a + drawn, b, ""},
      // The save names every state since Стирание: redone up to it, the drawing is c.plt's again.
      {"SavedAfterEraseUndoneAndRedone",
       MenuClick(2) + Drag(1500, 1000, 1800, 1100) + WriteCommand("c.plt") + Key("Ctrl-Z") + Key("Ctrl-Z") +
           Key("Ctrl-Y") + Key("Ctrl-Y"),
       a, b, VgaHeader + first + drawn},
      // A save under a new name holds back to the step that named the drawing.
      {"SavedUnderANewNameThenUndone", Drag(1500, 1000, 1800, 1100) + WriteCommand("c.plt") + Key("Ctrl-Z"),
       a, b, a + drawn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunNamedAtStart(
        {{"a.plt", a}, {"b.plt", b}}, "a.plt",
        c.steps + Drag(1000, 300, 1400, 300) + MenuClick(1) + "key Up\nkey Enter\nkey y\n" + ExitCommand());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(r.dir + "/a.plt"), c.a);
    EXPECT_EQ(ReadFileBytes(r.dir + "/b.plt"), c.b);
    EXPECT_EQ(FileExists(r.dir + "/c.plt") ? ReadFileBytes(r.dir + "/c.plt") : "", c.c);
    RemoveTree(r.dir);
  }
}

// Ctrl-C still ends the program at once with status 1, but a changed drawing is kept first.
TEST(CtrlC, KeepsAChangedDrawingInARescueFile) {
  struct Case {
    const char* name;
    std::string drawing;
    bool rescued;
  };
  const Case cases[] = {
      {"Changed", Drag(400, 500, 800, 500), true},
      {"JustSaved", Drag(400, 500, 800, 500) + WriteCommand("s.plt"), false},
      {"UndoneToTheEmptyDrawing", Drag(400, 500, 800, 500) + Key("Ctrl-Z"), false},
      {"InAPrompt", Drag(400, 500, 800, 500) + MenuClick(8), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunZerik(Start + c.drawing + "key Ctrl-C\n");
    EXPECT_EQ(r.status, 1) << r.err;
    std::string rescue;
    for (const std::string& n : NamesIn(r.dir))
      if (n.compare(0, 13, "zerik-rescue-") == 0) rescue = n;
    if (c.rescued) {
      ASSERT_FALSE(rescue.empty());
      EXPECT_EQ(ReadFileBytes(r.dir + "/" + rescue), VgaHeader + HpglSegment(400, 500, 800, 500));
      EXPECT_NE(r.err.find("zerik: the unsaved drawing was written to " + r.dir + "/" + rescue), std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(rescue, "");
      EXPECT_EQ(r.err, "");
    }
  }
}

// ---- The history itself, in process ----

// The tables as the writer saves them.
std::string SavedBytes() {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  WriteHpglStream(f);
  fclose(f);
  std::string bytes(data, size);
  free(data);
  return bytes;
}

// One random command's changes, as the commands make them.
void RandomStep(unsigned* seed) {
  auto next = [seed](int n) { return static_cast<int>(rand_r(seed) % static_cast<unsigned>(n)); };
  auto coord = [&next]() { return static_cast<int16_t>(356 + next(1600)); };
  int what = next(20);
  BeginStep(what % StepKindCount);
  if (what < 8 || SegmentCount + StringCount == 0) {
    int n = 1 + next(what < 2 ? 12 : 1);
    for (int i = 0; i < n; ++i) AddSegment(coord(), coord(), coord(), coord());
  } else if (what < 11) {
    char text[8];
    snprintf(text, sizeof text, "t%d", next(1000));
    AddString(coord(), coord(), text);
  } else if (what < 13 && SegmentCount > 0) {
    RemoveSegmentAt(static_cast<int16_t>(next(SegmentCount)));
  } else if (what < 15 && SegmentCount > 0) {
    int16_t i = static_cast<int16_t>(next(SegmentCount));
    for (int k = 0; k < 3; ++k) SetSegmentAt(i, Segment{coord(), coord(), coord(), coord()});
    if (next(2)) AddSegment(coord(), coord(), coord(), coord());
  } else if (what < 17 && StringCount > 0) {
    RemoveStringAt(static_cast<int16_t>(next(StringCount)));
  } else if (what < 19 && StringCount > 0) {
    int16_t j = static_cast<int16_t>(next(StringCount));
    MoveStringTo(j, coord(), coord());
    MoveStringTo(j, coord(), coord());
  } else if (what == 19 && next(4) == 0) {
    ClearTables();
  } else {
    AddSegment(coord(), coord(), coord(), coord());
  }
  EndStep();
}

void RandomStepsUndoneAndRedone() {
  StartHeadless("");
  ClearHistory();
  unsigned seed = 20261225;
  const int steps = 10000;
  std::vector<std::string> states;
  states.push_back(SavedBytes());
  for (int s = 1; s <= steps; ++s) {
    RandomStep(&seed);
    if (s % 100 == 0) states.push_back(SavedBytes());
  }
  ASSERT_EQ(StepsToUndo(), steps);
  for (int s = steps; s > 0; --s) {
    if (s % 100 == 0) {
      ASSERT_TRUE(SavedBytes() == states[static_cast<size_t>(s / 100)]) << "before undoing step " << s;
    }
    ASSERT_GE(UndoStep(), 0);
  }
  ASSERT_TRUE(SavedBytes() == states[0]);
  EXPECT_LT(UndoStep(), 0);
  for (int s = 1; s <= steps; ++s) {
    ASSERT_GE(RedoStep(), 0);
    if (s % 100 == 0) {
      ASSERT_TRUE(SavedBytes() == states[static_cast<size_t>(s / 100)]) << "after redoing step " << s;
    }
  }
  EXPECT_LT(RedoStep(), 0);
  // Mixed: half undone, new steps drop the rest, and those undo back to the half.
  for (int s = 0; s < steps / 2; ++s) UndoStep();
  std::string half = SavedBytes();
  for (int s = 0; s < 50; ++s) RandomStep(&seed);
  EXPECT_EQ(StepsToRedo(), 0);
  for (int s = 0; s < 50; ++s) UndoStep();
  EXPECT_TRUE(SavedBytes() == half);
  ClearHistory();
}

TEST(History, TenThousandRandomStepsUndoneAndRedoneExactly) { ExpectInFreshProcess(RandomStepsUndoneAndRedone); }

// Over its limit the history drops its oldest steps, never the latest, and the rest still undo exactly.
void OldestStepsDropped() {
  StartHeadless("");
  ClearHistory();
  HistoryLimit = 64 * 1024;
  std::vector<std::string> states{SavedBytes()};
  unsigned seed = 7;
  for (int s = 0; s < 2000; ++s) {
    RandomStep(&seed);
    states.push_back(SavedBytes());
  }
  EXPECT_LE(HistoryBytes(), HistoryLimit);
  int kept = StepsToUndo();
  EXPECT_GT(kept, 10);
  EXPECT_LT(kept, 2000);
  for (int s = 0; s < kept; ++s) ASSERT_GE(UndoStep(), 0);
  EXPECT_LT(UndoStep(), 0);
  EXPECT_TRUE(SavedBytes() == states[static_cast<size_t>(2000 - kept)]);
  ClearHistory();
}

TEST(History, OverItsLimitTheOldestStepsGo) { ExpectInFreshProcess(OldestStepsDropped); }

// A step of one segment costs bytes, not a copy of the tables.
void OneSegmentStepIsSmall() {
  StartHeadless("");
  ClearHistory();
  BeginStep(StepSegment);
  AddSegment(400, 100, 800, 600);
  EndStep();
  EXPECT_LT(HistoryBytes(), 256u);
  ClearHistory();
}

TEST(History, AStepOfOneSegmentCostsBytes) { ExpectInFreshProcess(OneSegmentStepIsSmall); }

}  // namespace

namespace {

// What undo or redo said goes when the next command begins, so that no later prompt stands over
// it; the readout stays.
TEST(Undo, TheWordOfUndoGoesWhenTheNextCommandBegins) {
  RunResult r = RunZerik(Start + MenuClick(7) + Drag(400, 500, 800, 500) + Key("Ctrl-Z") + "shot u.png\n" +
                         MenuClick(8) + "shot asked.png\n" + "key Esc\n" + Key("Ctrl-Y") + Drag(400, 900, 800, 900) +
                         MoveTo(1500, 1300) + "shot drawn.png\n" + Key("Ctrl-Z") + "type q\nshot key.png\n" +
                         SaveAndExit());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusHas(ShotOf(r, "u.png"), CP866(" Отменено: отрезок.")));
  Image asked = ShotOf(r, "asked.png"), drawn = ShotOf(r, "drawn.png");
  EXPECT_FALSE(StatusHas(asked, CP866(" Отменено: отрезок.")));
  EXPECT_FALSE(StatusHas(drawn, CP866(" Возвращено: отрезок.")));
  EXPECT_TRUE(ReadoutShows(drawn, "x=1500 y=1300"));
  // A key that starts no command leaves the word where it is.
  EXPECT_TRUE(StatusHas(ShotOf(r, "key.png"), CP866(" Отменено: отрезок.")));
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + HpglSegment(400, 500, 800, 500));
}

}  // namespace
