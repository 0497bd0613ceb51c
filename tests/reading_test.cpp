// Чтение of a file it cannot take whole: the status message at the end of the reading, and a
// drawing that stays changed, so the exit offers to save it; complete files read silently.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {

const std::string Partial = CP866(" Файл прочитан не полностью.");
const std::string SaveQuestion = CP866("Сохранить чертеж? (Y/N/Esc): ");

// Records well inside the drawing area, so that nothing they draw reaches the status line.
const std::string Seg1 = "LT;PU;PA600,600;PD;PA900,700;\r\n";
const std::string Seg2 = "LT;PU;PA1000,800;PD;PA1200,900;\r\n";
const std::string Text1 = "PU;PA400,700;LBfirst\x03;\r\n";
const std::string Text2 = "PU;PA500,800;LBsecond\x03;\r\n";

struct ReadingCase {
  const char* name;
  std::string file;
  bool whole;   // every record after the header was taken
  bool stored;  // the drawing holds something afterwards
};

std::vector<ReadingCase> ReadingCases() {
  std::string a100(100, 'a'), a101(101, 'a');
  return {
      {"EmptyFile", "", false, false},
      {"HeaderOnly", VgaHeader, true, false},
      {"HeaderWithoutLineEnd", "IN;SC356,1987,50,1492;SR1.2,3.0;", true, false},
      {"SegmentsAndTextsCrLf", VgaHeader + Seg1 + Seg2 + Text1 + Text2, true, true},
      {"SegmentsAndTextsLf", "IN;\nLT;PU;PA600,600;PD;PA900,700;\nPU;PA400,700;LBfirst\x03;\n", true, true},
      {"TrailingBlankLinesBlanksAndTabs", VgaHeader + Seg1 + Text1 + "\r\n\r\n  \t \r\n\n \t", true, true},
      {"LastLineWithoutLineEnd", VgaHeader + Seg1 + "PU;PA400,700;LBfirst\x03;", true, true},
      {"LastSegmentWithoutItsSemicolon", VgaHeader + Seg1 + "LT;PU;PA1000,800;PD;PA1200,900", true, true},
      {"LastTextEndsRightAtItsTerminator", VgaHeader + Seg1 + "PU;PA400,700;LBfirst\x03", true, true},
      {"SubstituteByteThenGarbage", VgaHeader + Seg1 + Text1 + "\x1A" "garbage LT;PU;PA1,2;\r\n\x01\xff", true, true},
      {"BlankLinesThenSubstituteByte", VgaHeader + Seg1 + "\r\n \r\n\x1A" "LT;\r\n", true, true},
      {"RestOfASegmentLineIsSkipped", VgaHeader + "LT;PU;PA600,600;PD;PA900,700;SP1; junk\r\n" + Seg2, true, true},
      {"RestOfATextLineIsSkipped", VgaHeader + "PU;PA400,700;LBfirst\x03 junk;\r\n" + Text2, true, true},
      {"HundredByteText", VgaHeader + "PU;PA400,700;LB" + a100 + "\x03;\r\n", true, true},
      {"EqualEndsAddNothing", VgaHeader + "LT;PU;PA500,500;PD;PA500,500;\r\n", true, false},

      {"EmptyLineBetweenSegments", VgaHeader + Seg1 + "\r\n" + Seg2 + Text1, false, true},
      {"BlankLineBetweenTexts", VgaHeader + Text1 + "  \r\n" + Text2, false, true},
      {"SegmentAfterAText", VgaHeader + Seg1 + Text1 + Seg2, false, true},
      {"SegmentCutByTheEnd", VgaHeader + Seg1 + "LT;PU;PA600,600;PD", false, true},
      {"SegmentCutAfterThreeNumbers", VgaHeader + Seg1 + "LT;PU;PA600,600;PD;PA900,", false, true},
      {"TextStartCutByTheEnd", VgaHeader + Seg1 + "PU;PA400,700;L", false, true},
      {"TextWithoutTerminator", VgaHeader + Seg1 + "PU;PA400,700;LBabc\r\n", false, true},
      {"TextCutBySubstituteByte", VgaHeader + "PU;PA400,700;LBab\x1A" "cd\x03;\r\n", false, true},
      {"NumberAboveSixteenBits", VgaHeader + Seg1 + "LT;PU;PA32768,600;PD;PA900,700;\r\n" + Seg2, false, true},
      {"NumberBelowSixteenBitsInTheLastField", VgaHeader + Seg1 + "LT;PU;PA600,600;PD;PA900,-32769;\r\n", false, true},
      {"NumberAboveSixteenBitsInAText", VgaHeader + Text1 + "PU;PA10,65536;LBx\x03;\r\n", false, true},
      {"UnreadSegmentBeforeReadTexts", VgaHeader + "LT;PU;PA600,600;PD;PA900,PU;PA400,700;LBfirst\x03;\r\n" + Text2, false, true},
      {"OtherCommandAtTheEnd", VgaHeader + Seg1 + Text1 + "SP0;\r\n", false, true},
      {"GarbageAfterTheHeader", VgaHeader + "garbage\r\n" + Seg1 + Text1, false, false},
      {"TextLongerThanTheBuffer", VgaHeader + "PU;PA400,700;LB" + a101 + "\x03;\r\n", false, true},
      {"ZeroByteInAText", VgaHeader + std::string("PU;PA400,700;LBab\0cd\x03;\r\n", 25), false, true},
  };
}

// Reads in.plt into the empty drawing, takes a shot, then leaves: a drawing that differs from
// its file makes the exit ask, and the shot of the question proves it; "n" then ends the run.
TEST(Reading, FilesThatStopEarlySaySoAndStayModified) {
  for (const ReadingCase& c : ReadingCases()) {
    SCOPED_TRACE(c.name);
    RunResult r = RunWithDrawing(c.file, Start + ReadDrawing() + "shot read.png\n" + ExitCommand() +
                                             "shot asked.png\nkey n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    Image read = ShotOf(r, "read.png");
    if (c.whole) {
      // The status line is blank: no message at all.
      EXPECT_TRUE(StatusEmpty(read));
    } else {
      EXPECT_TRUE(StatusShows(read, Partial));
    }
    bool asks = !c.whole && c.stored;
    ASSERT_EQ(FileExists(r.dir + "/asked.png"), asks);
    if (asks) {
      EXPECT_TRUE(QuestionShown(ShotOf(r, "asked.png"), SaveQuestion));
    }
  }
}

// A text too long for the buffer keeps its first 100 bytes and the reading goes on, as ever;
// only the message and the kept Modified flag are new.
TEST(Reading, LongTextKeepsItsHeadAndTheReadingGoesOn) {
  std::string head(100, 'h');
  RunResult r = RunWithDrawing(VgaHeader + Seg1 + "PU;PA400,700;LB" + head + "TAIL\x03;\r\n" + Text2,
                               Start + ReadDrawing() + "shot read.png\n" + ExitCommand() + "shot asked.png\n" +
                                   "key Esc\n" + WriteCommand("out.plt") + ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusHas(ShotOf(r, "read.png"), Partial));
  EXPECT_TRUE(QuestionShown(ShotOf(r, "asked.png"), SaveQuestion));
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Seg1 + "PU;PA400,700;LB" + head + "\x03;\r\n" + Text2);
}

// Стирание offers to save the part that was read, too; once erased, a complete reading into
// the empty drawing is the file again and the exit asks nothing.
TEST(Reading, EachReadingIsJudgedOnItsOwn) {
  RunResult r = RunWithFiles({{"cut.plt", VgaHeader + Seg1 + "\r\n" + Seg2}, {"whole.plt", VgaHeader + Seg2 + Text1}},
                             Start + ReadCommand("cut.plt") + MenuClick(2) + "shot erase.png\nkey n\n" +
                                 ReadCommand("whole.plt") + "shot whole.png\n" + ExitCommand() + "shot asked.png\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "erase.png"), SaveQuestion));
  EXPECT_TRUE(StatusEmpty(ShotOf(r, "whole.png")));
  EXPECT_FALSE(FileExists(r.dir + "/asked.png"));
}

}  // namespace
