// Erasing, leaving the program, the offer to save before both, the temporary exit to the
// command interpreter and the window's close button, through the real program.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/fault_hook.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {

// What a save of DrawOne must contain, byte for byte. The drag runs toward larger x, so its ends
// are stored in the order they were drawn.
const std::string OneSegment = VgaHeader + "LT;PU;PA400,100;PD;PA800,600;\r\n";
const std::string SaveQuestion = CP866("Сохранить чертеж? (Y/N/Esc): ");
const std::string OpenFailed = CP866(" Нельзя открыть файл; нажмите Esc.");
const std::string DrawOne = Drag(400, 100, 800, 600);

// Files the program left in its directory, apart from the script, its output and the shots.
std::set<std::string> FilesLeft(const std::string& dir) {
  // A set, so that tests can compare it whole without depending on the order in which the
  // directory lists its names.
  std::set<std::string> names;
  for (const std::string& n : NamesIn(dir))
    if (n[0] != '.' && !EndsWith(n, ".png") && !EndsWith(n, ".zs")) names.insert(n);
  return names;
}

// ExitCommand comes without an answer after it, so a clean end also proves that the program counts
// the drawing as saved, both after the erase and after writing the empty drawing.
TEST(Erase, EmptyOrSavedDrawingIsErasedWithoutAQuestion) {
  // A question would wait for a key and run the script out.
  RunResult empty = RunZerik(Start + MenuClick(2) + ShotAt("e.png", 1500, 400) + ExitCommand());
  EXPECT_EQ(empty.status, 0) << empty.err;
  EXPECT_TRUE(TextAt(ShotOf(empty, "e.png"), 4, 44, CP866("Стирание"))) << "the menu is drawn afresh";
  RunResult saved = RunZerik(Start + DrawOne + WriteCommand("s.plt") + MenuClick(2) + "shot e.png\n" +
                             WriteCommand("e.plt") + ExitCommand());
  EXPECT_EQ(saved.status, 0) << saved.err;
  // The drawing area must hold no set pixel; the file written next shows that the stored drawing
  // is empty as well, as it holds the header alone.
  EXPECT_EQ(ShotOf(saved, "e.png").CountSet(101, 1, 638, 462), 0);
  EXPECT_EQ(ReadFileBytes(saved.dir + "/e.plt"), VgaHeader);
}

TEST(Erase, EscKeepsTheDrawingAndTheScreen) {
  // MenuPoint puts the pointer on the row before the first shot, where the later click leaves it
  // too. Otherwise the pointer's place alone would make the two whole screens differ.
  RunResult r = RunZerik(Start + DrawOne + MenuPoint(2) + "shot before.png\n" + MenuClick(2) + "shot q.png\nkey Esc\n"
                         "shot after.png\n" + ExitAsksThenSaveAs("k.plt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "q.png"), SaveQuestion));
  EXPECT_EQ(ShotOf(r, "before.png").grey, ShotOf(r, "after.png").grey) << "the menu row is restored";
  // ExitAsksThenSaveAs relies on the exit asking its question, so this file proves both that the
  // segment survived and that it still counted as unsaved.
  EXPECT_EQ(ReadFileBytes(r.dir + "/k.plt"), OneSegment);
}

// Other keys ask again; N, on the Latin or the Russian layout, erases without saving.
TEST(Erase, NoErasesWithoutSaving) {
  // The letter т shares its key with N on the Russian layout. The last entry sends three keys that
  // are no answer before the real one; its final line break is added below, as for the others.
  for (const char* answer : {"key n", "key N", "type т", "type Т", "key x\ntype ы\nkey F1\nkey n"}) {
    SCOPED_TRACE(answer);
    RunResult r = RunZerik(Start + DrawOne + MenuClick(2) + answer + "\nshot e.png\n" + WriteCommand("e.plt") +
                           ExitCommand());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ShotOf(r, "e.png").CountSet(101, 1, 638, 462), 0);
    EXPECT_EQ(ReadFileBytes(r.dir + "/e.plt"), VgaHeader);
    // Only the file written after the erase may exist, so answering no created nothing.
    EXPECT_EQ(FilesLeft(r.dir), std::set<std::string>{"e.plt"});
  }
}

// The letter н shares its key with Y. The first file must hold the segment and the second only the
// header, which fixes the order: save, then erase.
TEST(Erase, YSavesFirst) {
  for (const char* answer : {"key Y", "key y", "type н", "type Н"}) {
    SCOPED_TRACE(answer);
    RunResult r = RunZerik(Start + DrawOne + MenuClick(2) + answer + "\ntype s.plt\nkey Enter\nshot e.png\n" +
                           WriteCommand("e.plt") + ExitCommand());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(r.dir + "/s.plt"), OneSegment);
    EXPECT_EQ(ShotOf(r, "e.png").CountSet(101, 1, 638, 462), 0);
    EXPECT_EQ(ReadFileBytes(r.dir + "/e.plt"), VgaHeader);
  }
}

// A save that did not happen cancels the erase or the exit: the drawing stays, still unsaved.
struct UnsavedCase {
  const char* name;
  std::string answers;                // after "y" to the offer to save
  // Passed to RunZerik as environment settings; empty for the cases that fail without outside
  // help.
  std::vector<std::string> env = {};  // of the program: a fault of the test library, or none
};

// Each list of answers must use up exactly the keys its path asks for, because a leftover key
// would reach the next command. The Esc after a failed open or write dismisses the error message.
// "old.plt" must exist beforehand to bring up the overwrite question, and "nodir" must not exist.
std::vector<UnsavedCase> UnsavedCases() {
  return {
      {"EscAtTheFileName", "key Esc\n"},
      {"EmptyFileName", "key Enter\n"},
      {"NoToTheOverwriteQuestion", "type old.plt\nkey Enter\nkey n\n"},
      {"FileThatCannotBeOpened", "type nodir/x.plt\nkey Enter\nkey Esc\n"},
      {"FileThatCannotBeWritten", "type old.plt\nkey Enter\nkey y\nkey Esc\n", FaultEnv("write:old.plt")},
  };
}

TEST(Erase, SaveThatDidNotHappenKeepsTheDrawing) {
  for (const UnsavedCase& c : UnsavedCases()) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeTempDir();
    // Known contents, so that the checks can tell an untouched file from one that was emptied or
    // partly overwritten by the save that failed.
    WriteFileBytes(dir + "/old.plt", "keep");
    RunResult r = RunZerik(Start + DrawOne + MenuClick(2) + "key y\n" + c.answers + "shot s.png\n" +
                               ExitAsksThenSaveAs("k.plt"),
                           c.env, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // The segment rises 500 units, about 160 pixel rows, so a count above 100 means it is still on
    // the screen.
    EXPECT_GT(ShotOf(r, "s.png").CountSet(101, 1, 638, 462), 100);
    EXPECT_EQ(ReadFileBytes(r.dir + "/k.plt"), OneSegment);
    EXPECT_EQ(ReadFileBytes(r.dir + "/old.plt"), "keep");
  }
}

// Neither script holds an answer to the question, so the program must end by itself on the exit
// command.
TEST(Exit, EmptyOrSavedDrawingEndsWithoutAQuestion) {
  RunResult empty = RunZerik(Start + ExitCommand());
  EXPECT_EQ(empty.status, 0) << empty.err;
  RunResult saved = RunZerik(Start + DrawOne + WriteCommand("s.plt") + ExitCommand());
  EXPECT_EQ(saved.status, 0) << saved.err;
}

TEST(Exit, NoEndsWithoutAFileAndOtherKeysAskAgain) {
  for (const char* answer : {"key n", "key N", "type т", "type Т"}) {
    SCOPED_TRACE(answer);
    // Enter is among the keys that must not count as an answer. The shot is taken after all four,
    // when the question must still be there.
    RunResult r = RunZerik(Start + DrawOne + ExitCommand() + "key x\ntype ы\nkey F1\nkey Enter\nshot q.png\n" +
                           answer + "\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(QuestionShown(ShotOf(r, "q.png"), SaveQuestion));
    EXPECT_TRUE(FilesLeft(r.dir).empty());
  }
}

// The pointer is placed on the exit row before the first shot for the same reason as in the erase
// test. The closing ExitCommand has no answer because the drawing has been saved by then.
TEST(Exit, EscGoesOnWithTheDrawingAndTheMenuRestored) {
  RunResult r = RunZerik(Start + DrawOne + MenuPoint(3) + "shot before.png\n" + ExitCommand() + "key Esc\n"
                         "shot after.png\n" + WriteCommand("k.plt") + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ShotOf(r, "before.png").grey, ShotOf(r, "after.png").grey);
  EXPECT_EQ(ReadFileBytes(r.dir + "/k.plt"), OneSegment);
}

// The script stops after the file name, so the save must lead straight to the end of the program
// without a second exit command.
TEST(Exit, YSavesAndEnds) {
  RunResult r = RunZerik(Start + DrawOne + ExitCommand() + "key Y\ntype s.plt\nkey Enter\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/s.plt"), OneSegment);
}

TEST(Exit, SaveThatDidNotHappenKeepsTheProgramRunning) {
  for (const UnsavedCase& c : UnsavedCases()) {
    SCOPED_TRACE(c.name);
    std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/old.plt", "keep");
    RunResult r = RunZerik(Start + DrawOne + ExitCommand() + "key y\n" + c.answers + "shot s.png\n" +
                               ExitAsksThenSaveAs("k.plt"),
                           c.env, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    // The question must be gone, with the program back at its menu, before the second exit asks
    // again.
    EXPECT_TRUE(NoQuestion(ShotOf(r, "s.png")));
    EXPECT_EQ(ReadFileBytes(r.dir + "/k.plt"), OneSegment);
    EXPECT_EQ(ReadFileBytes(r.dir + "/old.plt"), "keep");
  }
}

// A command interpreter that notes each run and the number of its arguments, then exits.
std::string InterpreterIn(const std::string& dir) {
  std::string path = dir + "/interpreter.sh";
  // "$#" is the number of arguments, and each run appends one line, so a second run would be
  // noticed. The file name is relative, so it lands in the directory the program runs in.
  WriteFileBytes(path, "#!/bin/sh\necho \"$#\" >> ran.txt\n");
  // Without the execute bit the script could not be started as a program.
  chmod(path.c_str(), 0755);
  return path;
}

TEST(DosShell, RunsTheInterpreterAndShowsTheSameDrawingAfterwards) {
  std::string dir = MakeTempDir();
  // The text is read between the two drags, yet the expected file lists both segments first and
  // the text last. The second drag runs from (1500, 1300) to (1000, 200) and is stored with its
  // smaller x first. Reading adds to the drawing and does not replace the segment already there.
  WriteFileBytes(dir + "/t.plt", VgaHeader + "PU;PA1200,1000;LB\x93\xa7\xa5\xab\x03;\r\n");
  std::string interpreter = InterpreterIn(dir);
  // The cursor stands where the shell click leaves it for both shots.
  RunResult r = RunZerik(Start + DrawOne + ReadCommand("t.plt") + Drag(1500, 1300, 1000, 200) +
                             MenuPoint(4) + "shot before.png\n" + MenuClick(4) + "shot after.png\n" +
                             ExitAsksThenSaveAs("k.plt"),
                         {"COMSPEC=" + interpreter}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir + "/ran.txt"), "0\n") << "run once, with an empty command line";
  EXPECT_NE(r.out.find("Введите команду EXIT для возврата в ZERIK"), std::string::npos) << r.out;
  Image before = ShotOf(r, "before.png"), after = ShotOf(r, "after.png");
  // Two empty images would also compare equal, so this first makes sure that a real screen was
  // read.
  ASSERT_EQ(after.width, 640);
  EXPECT_EQ(before.grey, after.grey);
  // No save was offered, and the drawing is still unsaved afterwards.
  EXPECT_EQ(ReadFileBytes(dir + "/k.plt"),
            VgaHeader + Crlf("LT;PU;PA400,100;PD;PA800,600;\nLT;PU;PA1000,200;PD;PA1500,1300;\n"
                     "PU;PA1200,1000;LB\x93\xa7\xa5\xab\x03;\n"));
}

// One environment names a file that does not exist; the other leaves both COMSPEC and SHELL empty.
// In both cases the screen must come back unchanged, and the "key n" at the end answers the offer
// to save, since the drawing is still unsaved.
TEST(DosShell, MissingInterpreterReturnsAtOnce) {
  const std::vector<std::vector<std::string>> envs = {{"COMSPEC=/nonexistent/interpreter"},
                                                      {"COMSPEC=", "SHELL="}};
  for (const auto& env : envs) {
    SCOPED_TRACE(env[0]);
    RunResult r = RunZerik(Start + DrawOne + MenuPoint(4) + "shot before.png\n" + MenuClick(4) + "shot after.png\n" +
                               ExitCommand() + "key n\n",
                           env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ShotOf(r, "before.png").grey, ShotOf(r, "after.png").grey);
  }
}

// The close event needs no menu click and follows the same rules as the exit command: a question
// for an unsaved drawing, none for an empty one.
TEST(WindowClose, OffersToSaveThenEnds) {
  RunResult n = RunZerik(Start + DrawOne + "close\nshot q.png\nkey n\n");
  EXPECT_EQ(n.status, 0) << n.err;
  EXPECT_TRUE(QuestionShown(ShotOf(n, "q.png"), SaveQuestion));
  EXPECT_TRUE(FilesLeft(n.dir).empty());
  RunResult y = RunZerik(Start + DrawOne + "close\nkey y\ntype s.plt\nkey Enter\n");
  EXPECT_EQ(y.status, 0) << y.err;
  EXPECT_EQ(ReadFileBytes(y.dir + "/s.plt"), OneSegment);
  RunResult empty = RunZerik(Start + "close\n");
  EXPECT_EQ(empty.status, 0) << empty.err;
}

TEST(WindowClose, EscGoesOnWithTheScreenAsItWas) {
  // The close event does not move the pointer, so no MenuPoint is needed before the first shot.
  // The second close comes after a save and must end the program without a question.
  RunResult r = RunZerik(Start + DrawOne + "shot before.png\nclose\nkey Esc\nshot after.png\n" +
                         WriteCommand("k.plt") + "close\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ShotOf(r, "before.png").grey, ShotOf(r, "after.png").grey);
  EXPECT_EQ(ReadFileBytes(r.dir + "/k.plt"), OneSegment);
}

TEST(WindowClose, WaitsForTheCommandInProgress) {
  // Closed while the file name is typed: the save completes, then the close ends the program.
  RunResult r = RunZerik(Start + DrawOne + MenuClick(1) + "close\ntype c.plt\nkey Enter\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/c.plt"), OneSegment);
}

}  // namespace
