// The input editor, one-key questions, the tables and the segment drawing, on the calls
// themselves: in a fresh process each where they need the started editor (its state is
// program-wide), in this one on tables of the test's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/coords.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/startgraph.h"
#include "tests/support.h"
#include "ui/screen.h"
#include "ui/status.h"

namespace {

void EscRestoresTheScreenUnderTheBox() {
  StartHeadless("type abc\nkey Esc\n");
  Redraw(1000, 750);
  line(90, 0, 700, 40);  // something under the box
  Image before = ScreenImage();
  // Starts out filled, so that the empty text after Esc must come from the call.
  char buffer[100] = "zzz";
  EXPECT_EQ(InputLine(104, 18, CP866("Имя файла: "), buffer, sizeof buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(DifferencesIn(before, ScreenImage(), 0, 0, 639, 479), 0);
}

TEST(InputLineCalls, EscReturnsNothingAndRestoresTheScreen) { ExpectInFreshProcess(EscRestoresTheScreenUnderTheBox); }

void BackspaceEdits() {
  StartHeadless("type 12\nkey Backspace\ntype 5\nshot /dev/null\nkey Enter\n");
  Redraw(1000, 750);
  char buffer[100];
  // The result is the first character of the finished text: "12" loses its 2, gains a 5, and "15"
  // gives '1'.
  EXPECT_EQ(InputLine(120, 100, CP866("Длина: "), buffer, sizeof buffer, 1), '1');
  EXPECT_STREQ(buffer, "15");
}

TEST(InputLineCalls, BackspaceTakesBackTheLastCharacter) { ExpectInFreshProcess(BackspaceEdits); }

void BackspaceBlanksTheCell() {
  // Unboxed, so the echo stays: after "12", Backspace, "5" the second cell holds a 5, not 2 over 5.
  StartHeadless("type 12\nkey Backspace\ntype 5\nkey Enter\nkey Backspace\nkey Esc\n");
  Redraw(1000, 750);
  char buffer[100];
  InputLine(300, 300, "", buffer, sizeof buffer, 0);
  EXPECT_TRUE(TextAt(ScreenImage(), 300, 300, "15"));
  // Backspace on an empty input blanks the first cell and leaves the count at 0.
  line(400, 290, 420, 300);
  // The second call takes the Backspace and Esc left in the script after the first call's Enter.
  // The line drawn just before crosses the cell, so a blank cell shows that Backspace cleared it
  // even with nothing to delete.
  InputLine(400, 300, "", buffer, sizeof buffer, 0);
  EXPECT_EQ(ScreenImage().CountSet(400, 292, 408, 300), 0);
  EXPECT_STREQ(buffer, "");
}

TEST(InputLineCalls, BackspaceBlanksTheWholeCell) { ExpectInFreshProcess(BackspaceBlanksTheCell); }

void FileNameLimit() {
  StartHeadless("type " + std::string(60, 'a') + "\nkey Esc\n");
  Redraw(1000, 750);
  char buffer[100];
  InputLine(104, 30, CP866("Имя файла: "), buffer, sizeof buffer, 1);
  // No Enter is typed: the input ends by itself at the 55th character. Had it gone on reading, the
  // Esc at the end of the script would have emptied the text.
  EXPECT_EQ(strlen(buffer), 55u);
  // The five characters left over wait for the next read.
  EXPECT_EQ(ConsoleRead(), 'a');
}

TEST(InputLineCalls, FileNameBoxTakesFiftyFiveCharactersOnAVgaScreen) { ExpectInFreshProcess(FileNameLimit); }

void WideScreenStopsAtTheBuffer() {
  // Set before the start, so that the screen is already the wide one when the editor works out its
  // room.
  setenv("ZERIK_ADAPTER", "svga", 1);
  StartHeadless("type " + std::string(150, 'b') + "\n");
  Redraw(1000, 750);
  char buffer[100];
  InputLine(104, 30, CP866("Имя файла: "), buffer, sizeof buffer, 1);
  // The buffer of 100 holds 99 characters and the terminating zero; here it sets the limit before
  // the screen's width does.
  EXPECT_EQ(strlen(buffer), 99u);
}

TEST(InputLineCalls, WideScreenStopsAtTheCallersBuffer) { ExpectInFreshProcess(WideScreenStopsAtTheBuffer); }

void ExtendedKeyIsStored() {
  StartHeadless("type ab\nkey Left\nkey Enter\n");
  Redraw(1000, 750);
  char buffer[100];
  InputLine(200, 200, "", buffer, sizeof buffer, 0);
  // An extended key arrives as 0 and then its scan code, 0x4B for Left, and both are stored. The
  // explicit length of 4 is needed because the zero would otherwise end the comparison after "ab".
  EXPECT_EQ(std::string(buffer, 4), std::string("ab\x00\x4B", 4));
  // On the screen the zero takes a blank cell and 0x4B shows as the letter K.
  EXPECT_TRUE(TextAt(ScreenImage(), 200, 200, "ab K"));
}

TEST(InputLineCalls, LeftStoresZeroAndItsScanCode) { ExpectInFreshProcess(ExtendedKeyIsStored); }

void NoRoomAtAll() {
  StartHeadless("type q\n");
  Redraw(1000, 750);
  char buffer[100] = "x";
  // Ten pixels from the right edge there is no space for a character, so the call returns without
  // reading and the q still waits for the next read.
  EXPECT_EQ(InputLine(static_cast<int16_t>(ScreenMaxX - 10), 200, "", buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(ConsoleRead(), 'q');
}

TEST(InputLineCalls, NoRoomEndsAtOnceWithAnEmptyText) { ExpectInFreshProcess(NoRoomAtAll); }

void AskKeyLeavesTheScanCode() {
  StartHeadless("key Up\n");
  Redraw(1000, 750);
  Image before = ScreenImage();
  // Only the first half of the arrow key is consumed. Whoever calls this must read the scan code
  // as well, or the next read gets 0x48 as if H had been typed.
  EXPECT_EQ(AskKey(CP866("Сохранить чертеж? (Y/N/Esc): ")), 0);
  Image after = ScreenImage();
  EXPECT_EQ(ConsoleRead(), 0x48);
  EXPECT_EQ(DifferencesIn(before, after, 0, 0, 639, 479), 0);
}

TEST(AskKeyCalls, ArrowKeyGivesZeroAndLeavesItsScanCode) { ExpectInFreshProcess(AskKeyLeavesTheScanCode); }

class TableCalls : public LocalTables {};

TEST_F(TableCalls, AddSegmentDropsZeroLengthAndOrdersTheEnds) {
  std::vector<Segment> segments(3);
  // The table, its count and the changed flag are program-wide, so the test puts its own vector in
  // place and resets the other two before the first call.
  UseSegments(&segments);
  SegmentCount = 0;
  Modified = 0;
  AddSegment(5, 7, 5, 7);
  EXPECT_EQ(SegmentCount, 0);
  EXPECT_EQ(Modified, 0);
  // The end with the smaller x comes first, and with equal x the one with the smaller y:
  // (10,20)-(3,40) is stored as (3,40)-(10,20), and (5,9)-(5,2) as (5,2)-(5,9).
  AddSegment(10, 20, 3, 40);
  AddSegment(5, 9, 5, 2);
  ASSERT_EQ(SegmentCount, 2);
  const Segment& a = segments[0];
  const Segment& b = segments[1];
  EXPECT_EQ(a.x1, 3);
  EXPECT_EQ(a.y1, 40);
  EXPECT_EQ(a.x2, 10);
  EXPECT_EQ(a.y2, 20);
  EXPECT_EQ(b.x1, 5);
  EXPECT_EQ(b.y1, 2);
  EXPECT_EQ(b.x2, 5);
  EXPECT_EQ(b.y2, 9);
  EXPECT_EQ(Modified, 1);
}

void FullSegmentTable() {
  StartHeadless("");
  Redraw(1000, 750);
  // x1 stays below 1000 and x2 is 1500, so no segment has zero length and each call must store
  // one. The remainders keep the coordinates within int16_t.
  for (int32_t i = 0; i < MaxSegments; ++i)
    ASSERT_EQ(AddSegment(static_cast<int16_t>(i % 1000), 0, 1500, static_cast<int16_t>(i % 30000 + 1)), 1) << i;
  EXPECT_EQ(SegmentCount, MaxSegments);
  EXPECT_GE(SegmentRoom, MaxSegments);
  EXPECT_TRUE(StatusEmpty(ScreenImage()));
  AddSegment(1, 1, 1, 1);
  EXPECT_TRUE(StatusEmpty(ScreenImage())) << "a segment of no length is dropped without a word";
  EXPECT_EQ(AddSegment(1, 1, 2, 2), 0);
  EXPECT_EQ(SegmentCount, MaxSegments);
  EXPECT_TRUE(StatusEmpty(ScreenImage())) << "the table tells its caller, which shows the message";
  // Unlike AddSegment, this call puts the message on the status line itself when the table is
  // full.
  AddAndDrawSegment(1, 1, 2, 2);
  EXPECT_EQ(SegmentCount, MaxSegments);
  EXPECT_TRUE(StatusHas(ScreenImage(), CP866("Таблица отрезков заполнена.")));
}

TEST(Tables, TheSegmentPastTheLimitIsRefusedWithAMessage) { ExpectInFreshProcess(FullSegmentTable); }

void FullStringTable() {
  StartHeadless("");
  Redraw(1000, 750);
  // The same text at the same place is taken each time: equal records are not merged.
  for (int32_t i = 0; i < MaxStrings; ++i) ASSERT_EQ(AddString(500, 500, "abc"), 1) << i;
  EXPECT_TRUE(StatusEmpty(ScreenImage()));
  // The last record is checked after the refusal, to show that the refused text did not overwrite
  // it.
  char* last = StringTable[MaxStrings - 1].text;
  EXPECT_EQ(AddString(600, 600, "refused"), 0);
  EXPECT_EQ(StringCount, MaxStrings);
  EXPECT_STREQ(last, "abc");
  EXPECT_EQ(strlen(StringTable[0].text), 3u);
  EXPECT_TRUE(StatusEmpty(ScreenImage())) << "the table tells its caller, which shows the message";
  ShowStringTableFull();
  EXPECT_TRUE(StatusHas(ScreenImage(), CP866("Таблица строк заполнена.")));
}

TEST(Tables, TheTextPastTheLimitIsRefusedWithAMessage) { ExpectInFreshProcess(FullStringTable); }

void SegmentPixels() {
  StartHeadless("");
  clearviewport();
  // In XOR mode a second drawing of the same pixels erases the first, which the checks on the
  // empty screen below depend on.
  setwritemode(XOR_PUT);
  // (157, 875)-(939, 1187) map to pixels (50, 200)-(300, 100) on the 640 x 480 screen.
  int16_t x1 = 157, y1 = 875, x2 = 939, y2 = 1187;
  EXPECT_EQ(UnitToPixelX(x1), 50);
  EXPECT_EQ(UnitToPixelY(y1), 200);
  EXPECT_EQ(UnitToPixelX(x2), 300);
  EXPECT_EQ(UnitToPixelY(y2), 100);
  DrawSegment(x1, y1, x2, y2);
  Image drawn = ScreenImage();
  EXPECT_EQ(drawn.CountSet(0, 0, 107, 479), 0) << "nothing left of column 108";
  // The start keeps its row, 200, when it moves from column 50 to 108. Cutting the line at that
  // column instead would give a row near 177, since it rises 100 rows over 250 columns.
  EXPECT_EQ(drawn.At(108, 200), 1) << "the start is moved onto column 108";
  EXPECT_EQ(drawn.At(300, 100), 1);
  DrawSegment(x2, y2, x1, y1);  // the same pixels whichever end comes first: XOR removes them
  EXPECT_EQ(ScreenImage().CountSet(0, 0, 639, 479), 0);
  // One unit is less than a pixel here, about 3.1 units to each, so a stored segment can have a
  // length and still draw nothing.
  DrawSegment(1000, 700, 1001, 700);  // both ends on one pixel
  EXPECT_EQ(ScreenImage().CountSet(0, 0, 639, 479), 0);
}

TEST(Tables, DrawSegmentStartsAtColumn108AndIgnoresTheEndOrder) { ExpectInFreshProcess(SegmentPixels); }

void FirstRedrawDoesNotClear() {
  StartHeadless("");
  line(300, 300, 400, 300);
  // Whether a redraw has already happened is remembered for the whole program, so this check holds
  // only in a process where none came before.
  Redraw(1000, 750);
  EXPECT_EQ(getpixel(350, 300), 1);
  Redraw(1000, 750);
  EXPECT_EQ(getpixel(350, 300), 0);
}

TEST(Redraws, OnlyTheFirstRedrawLeavesTheScreenUncleared) { ExpectInFreshProcess(FirstRedrawDoesNotClear); }

}  // namespace
