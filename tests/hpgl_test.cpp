// Writing and reading HP-GL files through the real program: the exact bytes written,
// the questions and messages on the way, and what a file of any shape reads as.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/fault_hook.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {


// These three texts are looked for in screenshots with QuestionShown, so they have to agree with
// the program's own messages letter for letter, the leading space included.
const std::string OpenFailed = CP866(" Нельзя открыть файл; нажмите Esc.");
const std::string WriteFailed = CP866(" Ошибка записи файла; нажмите Esc.");
const std::string Overwrite = CP866(" Стереть сущществующий файл? (Y/N): ");

// The exit script carries no answer to a save question, so status 0 also tells that an empty
// drawing is not taken as modified.
TEST(HpglWrite, EmptyDrawingIsTheHeaderAlone) {
  RunResult r = RunZerik(Start + WriteCommand("e.plt") + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/e.plt"), VgaHeader);
}

// One screen to measure: name goes into ZERIK_ADAPTER to select it, and the other fields feed
// ExpectedHeader.
struct AdapterCase {
  const char* name;
  // Size in pixels, and the horizontal aspect figure. With 10000 on both axes pixels are square; a
  // smaller xasp makes the same number of rows stand for a greater height.
  int width, height, xasp;  // yasp is 10000 on every adapter
};

// The window of the header, worked out the way start-up measures the screen.
std::string ExpectedHeader(const AdapterCase& a) {
  // The last pixel indexes, not the sizes, are the divisors below: 639 and 479 for a 640 by 480
  // screen.
  int maxX = a.width - 1, maxY = a.height - 1;
  float logicalWidth = 10.0f;
  // The quotient is formed in long double and rounded to float before it is scaled and truncated.
  // Keep these conversions in this order: where the product falls close to a whole number, another
  // rounding could move the range by one unit.
  float logicalHeight = static_cast<float>((static_cast<long double>(logicalWidth) * maxY * 10000) /
                                           (static_cast<long double>(maxX) * a.xasp));
  // Both ranges are cut, not rounded, at 200 units to one logical unit. The width gives 2000 on
  // each adapter. The height gives 1499 on VGA (7.496 * 200 = 1499.2) and 1497 on EGA, although
  // its product is about 1497.99.
  int32_t rangeX = static_cast<int32_t>(logicalWidth * 200.0);
  int32_t rangeY = static_cast<int16_t>(static_cast<int32_t>(static_cast<double>(logicalHeight) * 200.0));
  // Integer division drops the fraction, so the multiplication has to come first; px / maxX alone
  // would be 0 for each column but the last.
  auto unitX = [&](int px) { return px * rangeX / maxX; };
  // Pixel rows count down from the top and drawing units count up from the bottom, hence maxY -
  // py.
  auto unitY = [&](int py) { return (maxY - py) * rangeY / maxY; };
  // The window runs from column 114 to maxX - 4 and from row maxY - 16 up to row 2. On VGA, 114 *
  // 2000 / 639 gives 356, 635 * 2000 / 639 gives 1987, 16 * 1499 / 479 gives 50 and 477 * 1499 /
  // 479 gives 1492.
  return "IN;SC" + std::to_string(unitX(114)) + "," + std::to_string(unitX(maxX - 4)) + "," +
         std::to_string(unitY(maxY - 16)) + "," + std::to_string(unitY(2)) + ";SR1.2,3.0;\r\n";
}

TEST(HpglWrite, HeaderIsTheDrawingAreaOfEachAdapter) {
  const AdapterCase adapters[] = {{"vga", 640, 480, 10000}, {"ega", 640, 350, 7292}, {"cga", 640, 200, 4167},
                                  {"herc", 720, 348, 6444}, {"svga", 1024, 768, 10000}};
  // Checks the formula itself against the fixed VGA header first. With ASSERT, a mistake in
  // ExpectedHeader stops the test here instead of showing up as a wrong file for the adapters.
  ASSERT_EQ(ExpectedHeader(adapters[0]), VgaHeader);
  for (const AdapterCase& a : adapters) {
    SCOPED_TRACE(a.name);
    // Each adapter needs its own process, because the choice is passed in the environment at
    // start.
    RunResult r = RunZerik(Start + WriteCommand("h.plt") + ExitCommand(), {std::string("ZERIK_ADAPTER=") + a.name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(r.dir + "/h.plt"), ExpectedHeader(a));
  }
}

TEST(HpglWrite, SegmentsThenTextsInTableOrderWithTheirExactBytes) {
  // Texts come from a file read first; the segments drawn afterwards still come first in the file.
  std::string texts = VgaHeader + "LT;PU;PA-5,100;PD;PA300,-20;\r\n" +
                      "PU;PA400,700;LB\x93\xa7\xa5\xab\x03;\r\n"
                      "PU;PA500,800;LB\x03;\r\n"
                      "PU;PA600,-9;LBa;b,c\x03;\r\n";
  // The second drag goes from right to left and is expected with its ends exchanged, as 700,200 to
  // 900,900. The segment from the file was added first and therefore stays ahead of both drags.
  RunResult r = RunWithFiles({{"t.plt", texts}}, Start + ReadCommand("t.plt") + Drag(400, 100, 800, 600) +
                                                Drag(900, 900, 700, 200) + WriteCommand("a.plt") +
                                                WriteCommand("b.plt") + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  // Negative coordinates, an empty label and a label holding both a semicolon and a comma must
  // come out byte for byte as they were read.
  std::string expected = VgaHeader + Crlf("LT;PU;PA-5,100;PD;PA300,-20;\n"
                                  "LT;PU;PA400,100;PD;PA800,600;\n"
                                  "LT;PU;PA700,200;PD;PA900,900;\n"
                                  "PU;PA400,700;LB\x93\xa7\xa5\xab\x03;\n"
                                  "PU;PA500,800;LB\x03;\n"
                                  "PU;PA600,-9;LBa;b,c\x03;\n");
  EXPECT_EQ(ReadFileBytes(r.dir + "/a.plt"), expected);
  // The label terminator was only lent to the text: the second file is the same.
  EXPECT_EQ(ReadFileBytes(r.dir + "/b.plt"), expected);
}

TEST(HpglWrite, TypedTextsFollowAllSegments) {
  // Picks the menu item, clicks the place where the text starts and then types the text.
  auto typeText = [](int x, int y, const std::string& text) {
    return MenuClick(5) + MoveTo(x, y) + "press\nrelease\n" + Typed(text);
  };
  RunResult r = RunZerik(Start + typeText(400, 700, "Узел") + Drag(900, 900, 700, 200) + typeText(1000, 300, "a;b,c") +
                         WriteCommand("a.plt") + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  // The typed "Узел" is stored in code page 866, one byte a letter: 93 A7 A5 AB. The segment was
  // drawn between the two texts, yet it is written before them.
  EXPECT_EQ(ReadFileBytes(r.dir + "/a.plt"), VgaHeader + Crlf("LT;PU;PA700,200;PD;PA900,900;\n"
                                                      "PU;PA400,700;LB\x93\xa7\xa5\xab\x03;\n"
                                                      "PU;PA1000,300;LBa;b,c\x03;\n"));
}

TEST(HpglWrite, EmptyNameWritesNothingAndKeepsTheDrawingModified) {
  // Three ways to leave the name empty: Esc, Enter at once, and Enter after the only letter has
  // been erased. ExitAsksThenSaveAs then relies on the exit question coming up, which it does only
  // if none of the three counted as a save.
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + MenuClick(1) + "key Esc\n" + MenuClick(1) +
                         "key Enter\n" + MenuClick(1) + "type x\nkey Backspace\nkey Enter\n" +
                         ExitAsksThenSaveAs("s.plt"));
  EXPECT_EQ(r.status, 0) << r.err;
  // A file named x would mean that the erased letter was still used as the name.
  EXPECT_FALSE(FileExists(r.dir + "/x"));
  EXPECT_EQ(ReadFileBytes(r.dir + "/s.plt"), VgaHeader + "LT;PU;PA400,100;PD;PA800,600;\r\n");
}

TEST(HpglWrite, OverwriteQuestionRepeatsUntilYOrN) {
  // Esc, other letters of either layout and an extended key all ask again; the Y and N keys
  // answer on the Latin and the Russian layout alike.
  struct Answer {
    // Typed as text, so it can be a letter of either layout.
    const char* key;
    bool overwrites;
  };
  // On the Russian layout "н" sits on the Y key and "т" on the N key, so each answer is tried in
  // both cases of both layouts.
  for (const Answer& a : {Answer{"y", true}, Answer{"Y", true}, Answer{"н", true}, Answer{"Н", true},
                          Answer{"n", false}, Answer{"N", false}, Answer{"т", false}, Answer{"Т", false}}) {
    SCOPED_TRACE(a.key);
    // The first shot shows the question before any key, the second after five inputs that must not
    // answer it. The final write to new.plt is needed for the N answers: they leave the drawing
    // modified, and the plain exit command has no reply to a save question.
    RunResult r = RunWithFiles({{"old.plt", "keep\r\n"}},
                          Start + Drag(400, 100, 800, 600) + WriteCommand("old.plt") + "shot q.png\nkey x\nkey Esc\n"
                          "type ы\nkey F1\nbytes 00 15\nshot q2.png\ntype " + a.key + "\nshot done.png\n" +
                          WriteCommand("new.plt") + ExitCommand());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(QuestionShown(ShotOf(r, "q.png"), Overwrite));
    EXPECT_TRUE(QuestionShown(ShotOf(r, "q2.png"), Overwrite));
    EXPECT_TRUE(NoQuestion(ShotOf(r, "done.png")));
    EXPECT_EQ(ReadFileBytes(r.dir + "/old.plt"), a.overwrites ? VgaHeader + "LT;PU;PA400,100;PD;PA800,600;\r\n" : "keep\r\n");
  }
}

// The name input ends by itself at its 55th character: a 56th typed with it is no answer.
TEST(HpglWrite, KeysTypedBeforeTheOverwriteQuestionDoNotAnswerIt) {
  // A file of this very name is put in place beforehand, so that finishing the name leads straight
  // to the overwrite question. No Enter is sent, because the 55th character ends the input.
  const std::string name(55, 'q');
  RunResult r = RunWithFiles({{name, "keep\r\n"}}, Start + Drag(400, 100, 800, 600) + MenuClick(1) + "type " + name +
                                                 "y\nshot q.png\nkey n\n" + WriteCommand("new.plt") + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "q.png"), Overwrite));
  // Had the early "y" been taken as the answer, the old contents would have been replaced before
  // the "n" arrived.
  EXPECT_EQ(ReadFileBytes(r.dir + "/" + name), "keep\r\n");
}

// Unlike the loop over the answers, this run exits without another write in between, so it is the
// exit question itself that proves the drawing still counts as modified after N.
TEST(HpglWrite, AnswerNLeavesTheFileAndTheModifiedDrawing) {
  RunResult r = RunWithFiles({{"old.plt", "keep\r\n"}}, Start + Drag(400, 100, 800, 600) + WriteCommand("old.plt") +
                                                       "key N\n" + ExitAsksThenSaveAs("new.plt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/old.plt"), "keep\r\n");
  EXPECT_EQ(ReadFileBytes(r.dir + "/new.plt"), VgaHeader + "LT;PU;PA400,100;PD;PA800,600;\r\n");
}

TEST(HpglWrite, UnopenableAndUnwritableFilesAreReportedUntilEsc) {
  // A missing directory cannot be opened; full.plt opens, and the test library fails its every write.
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + MenuPoint(1) + "shot before.png\n" + WriteCommand("nodir/x.plt") +
                         "shot open1.png\nkey x\nkey Enter\nshot open2.png\nkey Esc\nshot between.png\n" +
                         WriteCommand("full.plt") + "key y\nshot full1.png\nkey n\nkey Space\n"
                         "shot full2.png\nkey Esc\nshot after.png\n" + ExitAsksThenSaveAs("ok.plt"),
                         FaultEnv("write:full.plt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "open1.png"), OpenFailed));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "open2.png"), OpenFailed));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "full1.png"), WriteFailed));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "full2.png"), WriteFailed));
  // Whole-image equality: closing a message must restore each pixel it covered.
  Image before = ShotOf(r, "before.png");
  EXPECT_EQ(before.grey, ShotOf(r, "between.png").grey) << "the screen is as it was";
  EXPECT_EQ(before.grey, ShotOf(r, "after.png").grey);
  EXPECT_FALSE(FileExists(r.dir + "/nodir"));
  // This file was opened before its writing failed, so a partial file has to be removed again.
  EXPECT_FALSE(FileExists(r.dir + "/full.plt"));
  // Neither failure cleared Modified: the exit asked, and the drawing was still all there.
  EXPECT_EQ(ReadFileBytes(r.dir + "/ok.plt"), VgaHeader + "LT;PU;PA400,100;PD;PA800,600;\r\n");
}

TEST(HpglWrite, DirectoryNameCannotBeOpened) {
  // The name "." exists, yet the open failure is expected and not the overwrite question. The
  // drawing stays unsaved, so the exit asks, and "n" leaves without saving.
  RunResult r = RunZerik(Start + Drag(400, 100, 800, 600) + WriteCommand(".") + "shot m.png\nkey Esc\n" +
                         ExitCommand() + "key n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), OpenFailed));
}

// Reading: the file, and the lines that the tables hold afterwards as the writer puts them.
struct ReadCase {
  const char* name;
  // Goes to disk as it stands, without Crlf, because carriage returns are themselves part of
  // several cases.
  std::string file;
  std::string stored;  // lines after the header, with LF line ends
};

// The Seg and Text constants are input lines, and the Stored ones are the same records as the
// writer puts them, before Crlf. The segments lie left of the VGA window, which starts at 356:
// records outside it are stored all the same.
const std::string Seg1 = "LT;PU;PA10,20;PD;PA30,40;\r\n";
const std::string Seg2 = "LT;PU;PA50,60;PD;PA70,80;\r\n";
const std::string Text1 = "PU;PA400,700;LBfirst\x03;\r\n";
const std::string Text2 = "PU;PA500,800;LBsecond\x03;\r\n";
const std::string StoredSeg1 = "LT;PU;PA10,20;PD;PA30,40;\n";
const std::string StoredSeg2 = "LT;PU;PA50,60;PD;PA70,80;\n";
const std::string StoredText1 = "PU;PA400,700;LBfirst\x03;\n";
const std::string StoredText2 = "PU;PA500,800;LBsecond\x03;\n";

std::vector<ReadCase> ReadCases() {
  // The lengths stand around the limit of 100 bytes a text: 100 fits whole, 100 and three more is
  // cut, and 300 without a terminator is cut as well.
  std::string a100(100, 'a'), b100(100, 'b'), c300(300, 'c');
  // Segments are read first, then texts, and the first line that fits neither ends the reading. A
  // case about a bad line therefore puts a good record before it: if nothing at all is taken, the
  // file is read as another program's and fitted to the window. In the lower-case file the lowest
  // y, 20, becomes 50 and the highest, 700, becomes 1492. After a failed segment the text pattern
  // goes on from where the segment stopped, which is why PA3,PU;PA400,700 still yields a text.
  // Split literals keep a hex escape from swallowing the next letter.
  return {
      {"EmptyFile", "", ""},
      {"HeaderOnly", VgaHeader, ""},
      {"AnyHeaderLine", "whatever; SC1,2,3,4\r\n" + Seg1, StoredSeg1},
      {"NoHeaderLosesTheFirstRecord", Seg1 + Seg2, StoredSeg2},
      {"SegmentsAndTexts", VgaHeader + Seg1 + Seg2 + Text1 + Text2, StoredSeg1 + StoredSeg2 + StoredText1 + StoredText2},
      {"LineFeedsWithoutCarriageReturns", "IN;\n" "LT;PU;PA10,20;PD;PA30,40;\n" "PU;PA400,700;LBfirst\x03;\n",
       StoredSeg1 + StoredText1},
      {"CarriageReturnsAreDroppedAnywhere", VgaHeader + "LT;PU;PA1\r0,2\r0;PD;PA30,40;\r\r\n" + "P\rU;PA400,700;LBfir\rst\x03;",
       StoredSeg1 + StoredText1},
      {"BlanksTabsAndLineFeedsBeforeNumbers", VgaHeader + "LT;PU;PA 10,  20;PD;PA\t30,\n40;\r\nPU;PA 400,\t700;LBfirst\x03;\r\n",
       StoredSeg1 + StoredText1},
      {"BlankBeforeACommandEndsTheReading", VgaHeader + Seg1 + "LT; PU;PA50,60;PD;PA70,80;\r\n" + Seg2 + Text1, StoredSeg1},
      {"BlankBeforeTheTextEndsTheReading", VgaHeader + Seg1 + " PU;PA400,700;LBfirst\x03;\r\n" + Text2, StoredSeg1},
      {"TrailingCharactersAreSkipped", VgaHeader + "LT;PU;PA10,20;PD;PA30,40;SP1; PA5,5 junk\r\n" + Seg2, StoredSeg1 + StoredSeg2},
      {"MissingFinalSemicolon", VgaHeader + "LT;PU;PA10,20;PD;PA30,40\r\nLT;PU;PA50,60;PD;PA70,80", StoredSeg1 + StoredSeg2},
      {"EndsGivenRightToLeftAreExchanged", VgaHeader + "LT;PU;PA800,600;PD;PA400,100;\r\nLT;PU;PA500,900;PD;PA500,300;\r\n",
       "LT;PU;PA400,100;PD;PA800,600;\nLT;PU;PA500,300;PD;PA500,900;\n"},
      {"EqualEndsAddNothing", VgaHeader + "LT;PU;PA500,500;PD;PA500,500;\r\n" + Seg1, StoredSeg1},
      {"EmptyLineEndsTheReading", VgaHeader + Seg1 + "\r\n" + Seg2 + Text1, StoredSeg1},
      {"SegmentAfterATextIsIgnored", VgaHeader + Text1 + Seg1 + Text2, StoredText1},
      // The own reader takes nothing: the file is read again as another program's, and fitted.
      {"LowerCaseMnemonicsAreReadAsAnotherProgramsFile", VgaHeader + "lt;pu;pa10,20;pd;pa30,40;\r\n" + Text1,
       "LT;PU;PA664,50;PD;PA716,92;\nPU;PA1679,1492;LBfirst\x03;\n"},
      {"OtherCommandEndsTheReading", VgaHeader + Seg1 + "SP1;\r\n" + Seg2, StoredSeg1},
      {"ThreeNumbersThenATextPattern", VgaHeader + "LT;PU;PA1,2;PD;PA3,PU;PA400,700;LBfirst\x03;\r\n" + Text2,
       StoredText1 + StoredText2},
      {"SignsAndLeadingZeros", VgaHeader + "LT;PU;PA+10,-020;PD;PA00000000000030,-0;\r\n", "LT;PU;PA10,-20;PD;PA30,0;\n"},
      {"SignWithoutDigitsEndsTheReading", VgaHeader + Seg1 + "LT;PU;PA-,20;PD;PA30,40;\r\n" + Text1, StoredSeg1},
      {"SixteenBitLimitsAreKept", VgaHeader + "LT;PU;PA-32768,32767;PD;PA32767,-32768;\r\nPU;PA-32768,32767;LBz\x03;\r\n",
       "LT;PU;PA-32768,32767;PD;PA32767,-32768;\nPU;PA-32768,32767;LBz\x03;\n"},
      {"NumberAboveSixteenBitsEndsTheReading", VgaHeader + Seg1 + "LT;PU;PA32768,20;PD;PA30,40;\r\n" + Seg2 + Text1, StoredSeg1},
      {"NumberBelowSixteenBitsEndsTheReading", VgaHeader + Seg1 + "LT;PU;PA10,20;PD;PA30,-32769;\r\n" + Seg2, StoredSeg1},
      {"EndlessDigitsEndTheReading", VgaHeader + Seg1 + "LT;PU;PA1" + std::string(400, '9') + ",20;PD;PA30,40;\r\n" + Seg2,
       StoredSeg1},
      {"HugeNumberRightBeforeATextPatternIsReadAsAnotherProgramsFile",
       VgaHeader + "LT;PU;PA1,2;PD;PA3,99999PU;PA400,700;LBfirst\x03;\r\n",
       "LT;PU;PA1168,50;PD;PA1168,1492;\nPU;PA1175,60;LBfirst\x03;\n"},
      {"HugeNumberInATextEndsTheReading", VgaHeader + Text1 + "PU;PA10,65536;LBx\x03;\r\n" + Text2, StoredText1},
      {"SemicolonAndCommaInsideAText", VgaHeader + "PU;PA400,700;LBa;b,c;PU;PA1,2;\x03;\r\n" + Text2,
       "PU;PA400,700;LBa;b,c;PU;PA1,2;\x03;\n" + StoredText2},
      {"RestOfTheLineAfterTheLabelIsSkipped", VgaHeader + "PU;PA400,700;LBfirst\x03" "PU;PA9,9;LBgone\x03;\r\n" + Text2,
       StoredText1 + StoredText2},
      {"EmptyText", VgaHeader + "PU;PA400,700;LB\x03;\r\n", "PU;PA400,700;LB\x03;\n"},
      {"TextWithoutTerminatorRunsToTheEnd", VgaHeader + "PU;PA400,700;LBabc\r\ndef;\r\n", "PU;PA400,700;LBabc\ndef;\n\x03;\n"},
      {"SubstituteByteCutsATextAndEndsTheData", VgaHeader + Seg1 + "PU;PA400,700;LBab" "\x1A" "cd\x03;\r\n" + Text2,
       StoredSeg1 + "PU;PA400,700;LBab\x03;\n"},
      {"SubstituteByteBetweenSegmentsEndsTheData", VgaHeader + Seg1 + "\x1A" + Seg2, StoredSeg1},
      {"LongTextKeepsItsFirstHundredBytes", VgaHeader + "PU;PA400,700;LB" + a100 + "XYZ\x03;\r\n" + Text2,
       "PU;PA400,700;LB" + a100 + "\x03;\n" + StoredText2},
      {"HundredByteTextIsWhole", VgaHeader + "PU;PA400,700;LB" + b100 + "\x03;\r\n" + Text2,
       "PU;PA400,700;LB" + b100 + "\x03;\n" + StoredText2},
      {"LongTextWithoutTerminator", VgaHeader + Text1 + "PU;PA500,800;LB" + c300,
       StoredText1 + "PU;PA500,800;LB" + c300.substr(0, 100) + "\x03;\n"},
  };
}

TEST(HpglRead, FilesOfEveryShapeReadAsTheirRecords) {
  for (const ReadCase& c : ReadCases()) {
    SCOPED_TRACE(c.name);
    // The tables are seen only through the writer, so each case reads, writes and compares the new
    // file. The write also lets the exit pass without a question.
    RunResult r = RunWithFiles({{"in.plt", c.file}}, Start + ReadCommand("in.plt") + WriteCommand("out.plt") + ExitCommand());
    EXPECT_EQ(r.status, 0) << r.err;
    // Crlf also turns line feeds inside a stored text into CR LF, as the unterminated text shows.
    EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crlf(c.stored));
  }
}

// The reader takes the stream in chunks of 64 KiB: a header line long enough to put the
// chunk's end at every byte of a segment and a text reads them as if there were no chunks.
TEST(HpglRead, RecordsAcrossTheReadersChunkEndReadWhole) {
  // Has to match the reader's chunk size; with another value the boundary would fall outside the
  // records and the test would check nothing.
  const size_t ChunkBytes = 65536;
  const std::string block = "LT;PU;PA10,20;PD;PA30,40;\n" + Text1;
  // The block is 50 bytes long, 26 of segment and 24 of text, so this makes 51 runs, with the end
  // of the block included.
  for (size_t at = 0; at <= block.size(); ++at) {
    SCOPED_TRACE(at);
    // "IN;" and the line feed take 4 bytes, so the header is 65536 - at bytes long and exactly the
    // first at bytes of the block fall into the first chunk. With at = 0 the chunk ends after the
    // header; with at = 26 it ends between the segment and the text.
    std::string header = "IN;" + std::string(ChunkBytes - at - 4, 'x') + "\n";
    // Seg2 keeps data beyond the chunk's end even when the whole block fits before it. As a
    // segment after a text it is not stored, so the expected file lacks it.
    RunResult r = RunWithFiles({{"in.plt", header + block + Seg2}},
                               Start + ReadCommand("in.plt") + WriteCommand("out.plt") + ExitCommand());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crlf(StoredSeg1 + StoredText1));
    // Stops at the first bad position, since each further one would start the program again.
    if (HasFailure()) return;
  }
}

TEST(HpglRead, AppendsToTheDrawingAndLeavesItModified) {
  // The drawn segment was never saved, so the exit must still ask: reading a file may not clear
  // the modified state.
  RunResult r = RunWithFiles({{"in.plt", VgaHeader + Seg1 + Text1}},
                        Start + Drag(900, 900, 700, 200) + ReadCommand("in.plt") + ExitAsksThenSaveAs("out.plt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crlf("LT;PU;PA700,200;PD;PA900,900;\n" + StoredSeg1 + StoredText1));
}

// Nothing is merged: equal records are kept, and both segments come before both texts although
// they were read in turn. The second reading adds to a drawing that is no longer empty, so the
// exit asks.
TEST(HpglRead, ReadingTwiceHoldsEveryRecordTwice) {
  RunResult r = RunWithFiles({{"in.plt", VgaHeader + Seg1 + Text1}}, Start + ReadCommand("in.plt") + ReadCommand("in.plt") +
                                                            ExitAsksThenSaveAs("out.plt"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crlf(StoredSeg1 + StoredSeg1 + StoredText1 + StoredText1));
}

// Each run shows the state by its way out. The plain exit command gives status 0 only if no
// question comes, while ExitAsksThenSaveAs needs the question to save its file.
TEST(HpglRead, ModifiedAfterReading) {
  // Into an empty drawing: the drawing equals the file, the exit asks nothing.
  RunResult empty = RunWithFiles({{"in.plt", VgaHeader + Seg1 + Text1}}, Start + ReadCommand("in.plt") + ExitCommand());
  EXPECT_EQ(empty.status, 0) << empty.err;
  // A saved drawing and a file that adds nothing: still unchanged.
  RunResult nothing = RunWithFiles({{"in.plt", VgaHeader + "LT;PU;PA5,5;PD;PA5,5;\r\n"}},
                              Start + Drag(400, 100, 800, 600) + WriteCommand("s.plt") + ReadCommand("in.plt") +
                              ExitCommand());
  EXPECT_EQ(nothing.status, 0) << nothing.err;
  // A saved drawing and a file that adds a text: changed, the exit asks.
  RunResult added = RunWithFiles({{"in.plt", VgaHeader + Text1}}, Start + Drag(400, 100, 800, 600) + WriteCommand("s.plt") +
                                                         ReadCommand("in.plt") + ExitAsksThenSaveAs("out.plt"));
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(ReadFileBytes(added.dir + "/out.plt"), VgaHeader + Crlf("LT;PU;PA400,100;PD;PA800,600;\n" + StoredText1));
}

TEST(HpglRead, MissingFileIsReportedUntilEscAndChangesNothing) {
  // The first shot is taken with the pointer already on the read item, to be comparable with the
  // one after Esc. A directory gets the same message as a missing file. The last name input is
  // left with Esc, and the plain exit then proves that none of these attempts modified the
  // drawing.
  RunResult r = RunZerik(Start + MenuPoint(0) + "shot before.png\n" + ReadCommand("missing.plt") + "shot m1.png\nkey y\nkey Enter\n"
                         "shot m2.png\nkey Esc\nshot after.png\n" + ReadCommand(".") + "shot dir.png\nkey Esc\n" +
                         MenuClick(0) + "key Esc\n" + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m1.png"), OpenFailed));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m2.png"), OpenFailed));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "dir.png"), OpenFailed));
  EXPECT_EQ(ShotOf(r, "before.png").grey, ShotOf(r, "after.png").grey);
}

TEST(HpglRead, RecordsAreDrawnAsReadAndTheCursorStillMovesCleanly) {
  // The same segment twice stays visible: file segments are drawn over, not flipped.
  std::string file = VgaHeader + "LT;PU;PA1200,1200;PD;PA1800,1200;\r\nLT;PU;PA1200,1200;PD;PA1800,1200;\r\n" +
                     "PU;PA1500,1000;LBW\x03;\r\n";
  // The pointer rests on the drawing area while the file is read, then moves away and back, so
  // both drawing under the marker and wiping it afterwards are put to the test.
  RunResult r = RunWithFiles({{"in.plt", file}}, Start + "mouse 1500 400\n" + ReadCommand("in.plt") +
                                                "mouse 1000 600\nmouse 1500 400\nshot s.png\n" + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  Image s = ShotOf(r, "s.png");
  // 1200 and 1800 units across are pixel columns 383 and 575; 1200 units up is row 96.
  EXPECT_EQ(s.CountSet(383, 96, 575, 96), 575 - 383 + 1);
  // The rows next to the line stay empty, so it is exactly one pixel thick.
  EXPECT_EQ(s.CountSet(383, 95, 575, 95) + s.CountSet(383, 97, 575, 97), 0);
  // (1500, 1000) is pixel (479, 160): the text's bottom-left corner.
  EXPECT_TRUE(TextAt(s, 479, 160, "W"));
  // The marker left (1000, 600), pixel (319, 288), without a trace.
  EXPECT_EQ(s.CountSet(310, 280, 330, 296), 0);
}

TEST(HpglRead, FullTablesDropTheRestButStillDrawIt) {
  // The tables are filled exactly with copies of one record each. The one record too many differs
  // and lies in a free place, so it can be told apart both on the screen and in the written file.
  std::string file = VgaHeader;
  for (int i = 0; i < FullSegments; ++i) file += "LT;PU;PA400,100;PD;PA800,600;\r\n";
  file += "LT;PU;PA1200,1200;PD;PA1800,1200;\r\n";
  for (int i = 0; i < FullStrings; ++i) file += "PU;PA400,700;LBa\x03;\r\n";
  file += "PU;PA1500,1000;LBW\x03;\r\n";
  RunResult r = RunWithFiles({{"in.plt", file}}, Start + ReadCommand("in.plt") + "shot s.png\n" + WriteCommand("out.plt") +
                                                ExitCommand(), 60, SmallTables);
  // The refusals did not make the drawing differ from a saved one: the exit asked nothing.
  EXPECT_EQ(r.status, 0) << r.err;
  // Just the records that fitted; the extra segment and the extra text must be missing from the
  // file.
  std::string stored;
  for (int i = 0; i < FullSegments; ++i) stored += "LT;PU;PA400,100;PD;PA800,600;\n";
  for (int i = 0; i < FullStrings; ++i) stored += "PU;PA400,700;LBa\x03;\n";
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crlf(stored));
  Image s = ShotOf(r, "s.png");
  // The refused segment is still visible over its full length, both end pixels counted: 193.
  EXPECT_EQ(s.CountSet(383, 96, 575, 96), 575 - 383 + 1);
  EXPECT_TRUE(TextAt(s, 479, 160, "W"));
  // The text table's message is the one expected here, as the refused text was the last record
  // read.
  EXPECT_TRUE(StatusHas(s, CP866("Таблица строк заполнена.")));
}

TEST(HpglRoundTrip, WriteEraseReadWriteGivesTheSameFileAndScreen) {
  // Among the texts are an empty one and one with separators in it, the two kinds most easily lost
  // between writing and reading.
  std::string texts = VgaHeader + "PU;PA400,700;LB\x93\xa7\xa5\xab\x03;\r\nPU;PA1200,300;LB\x03;\r\nPU;PA900,1300;LBx;y,z\x03;\r\n";
  // The drags cover a segment drawn left to right, one drawn right to left and an upright one. The
  // drawing is erased between the two shots, so whatever the last one shows has come from a.plt.
  RunResult r = RunWithFiles({{"t.plt", texts}},
                        Start + Drag(400, 100, 800, 600) + Drag(1900, 1400, 1000, 1000) + Drag(600, 900, 600, 1300) +
                            ReadCommand("t.plt") + WriteCommand("a.plt") + "shot before.png\n" + MenuClick(2) +
                            "shot erased.png\n" + ReadCommand("a.plt") + "shot after.png\n" + WriteCommand("b.plt") +
                            ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  std::string a = ReadFileBytes(r.dir + "/a.plt");
  // The text lines are expected back as the very bytes of t.plt after its header, behind the three
  // drawn segments.
  EXPECT_EQ(a, VgaHeader + Crlf("LT;PU;PA400,100;PD;PA800,600;\nLT;PU;PA1000,1000;PD;PA1900,1400;\n"
                        "LT;PU;PA600,900;PD;PA600,1300;\n") +
                   texts.substr(VgaHeader.size()));
  EXPECT_EQ(ReadFileBytes(r.dir + "/b.plt"), a);
  Image before = ShotOf(r, "before.png"), erased = ShotOf(r, "erased.png"), after = ShotOf(r, "after.png");
  // Columns 101 to 638 and rows 1 to 462 are the part of the screen checked here. It must be blank
  // after the erasing, or leftovers could pass for what was read back.
  EXPECT_EQ(erased.CountSet(101, 1, 638, 462), 0);
  // Guards the comparison below, which two empty pictures would pass as well.
  EXPECT_GT(before.CountSet(101, 1, 638, 462), 500);
  // Counts differing pixels in that area only, so a change elsewhere on the screen, such as in the
  // status text, does not matter.
  int differences = 0;
  for (int y = 1; y <= 462; ++y)
    for (int x = 101; x <= 638; ++x) differences += before.At(x, y) != after.At(x, y);
  EXPECT_EQ(differences, 0);
}

}  // namespace
