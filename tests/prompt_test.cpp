// The input editor, one-key questions, the tables and the segment drawing, on the calls
// themselves in a fresh process each (the program's state is program-wide).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

using ::testing::ExitedWithCode;

[[noreturn]] void EscRestoresTheScreenUnderTheBox() {
  StartHeadless("type abc\nkey Esc\n");
  Redraw(1000, 750);
  line(90, 0, 700, 40);  // something under the box
  Image before = ScreenImage();
  char buffer[100] = "zzz";
  uint8_t first = InputLine(104, 18, CP866("Имя файла: "), buffer, sizeof buffer, 1);
  Image after = ScreenImage();
  fprintf(stderr, "first=%d empty=%d same=%d\n", first, buffer[0] == 0, before.grey == after.grey);
  exit(0);
}

TEST(InputLineCalls, EscReturnsNothingAndRestoresTheScreen) {
  EXPECT_EXIT(EscRestoresTheScreenUnderTheBox(), ExitedWithCode(0), "first=0 empty=1 same=1");
}

[[noreturn]] void BackspaceEdits() {
  StartHeadless("type 12\nkey Backspace\ntype 5\nshot /dev/null\nkey Enter\n");
  Redraw(1000, 750);
  char buffer[100];
  uint8_t first = InputLine(120, 100, CP866("Длина: "), buffer, sizeof buffer, 1);
  fprintf(stderr, "first=%02X text=%s\n", first, buffer);
  exit(0);
}

TEST(InputLineCalls, BackspaceTakesBackTheLastCharacter) {
  EXPECT_EXIT(BackspaceEdits(), ExitedWithCode(0), "first=31 text=15\n");
}

[[noreturn]] void BackspaceBlanksTheCell() {
  // Unboxed, so the echo stays: after "12", Backspace, "5" the second cell holds a 5, not 2 over 5.
  StartHeadless("type 12\nkey Backspace\ntype 5\nkey Enter\nkey Backspace\nkey Esc\n");
  Redraw(1000, 750);
  char buffer[100];
  InputLine(300, 300, "", buffer, sizeof buffer, 0);
  Image s = ScreenImage();
  int five = TextAt(s, 300, 300, "15");
  // Backspace on an empty input blanks the first cell and leaves the count at 0.
  line(400, 290, 420, 300);
  InputLine(400, 300, "", buffer, sizeof buffer, 0);
  Image t = ScreenImage();
  fprintf(stderr, "five=%d blank=%d empty=%d\n", five, t.CountSet(400, 292, 408, 300), buffer[0] == 0);
  exit(0);
}

TEST(InputLineCalls, BackspaceBlanksTheWholeCell) {
  EXPECT_EXIT(BackspaceBlanksTheCell(), ExitedWithCode(0), "five=1 blank=0 empty=1");
}

[[noreturn]] void FileNameLimit() {
  StartHeadless("type " + std::string(60, 'a') + "\nkey Esc\n");
  Redraw(1000, 750);
  char buffer[100];
  InputLine(104, 30, CP866("Имя файла: "), buffer, sizeof buffer, 1);
  fprintf(stderr, "length=%zu\n", strlen(buffer));
  // The five characters left over wait for the next read.
  fprintf(stderr, "next=%c\n", ConsoleRead());
  exit(0);
}

TEST(InputLineCalls, FileNameBoxTakesFiftyFiveCharactersOnAVgaScreen) {
  EXPECT_EXIT(FileNameLimit(), ExitedWithCode(0), "length=55\nnext=a");
}

[[noreturn]] void WideScreenStopsAtTheBuffer() {
  StartHeadless("type " + std::string(150, 'b') + "\n");
  Redraw(1000, 750);
  char buffer[100];
  InputLine(104, 30, CP866("Имя файла: "), buffer, sizeof buffer, 1);
  fprintf(stderr, "length=%zu\n", strlen(buffer));
  exit(0);
}

TEST(InputLineCalls, WideScreenStopsAtTheCallersBuffer) {
  setenv("ZERIK_ADAPTER", "svga", 1);
  EXPECT_EXIT(WideScreenStopsAtTheBuffer(), ExitedWithCode(0), "length=99\n");
  unsetenv("ZERIK_ADAPTER");
}

[[noreturn]] void ExtendedKeyIsStored() {
  StartHeadless("type ab\nkey Left\nkey Enter\n");
  Redraw(1000, 750);
  char buffer[100];
  InputLine(200, 200, "", buffer, sizeof buffer, 0);
  Image s = ScreenImage();
  fprintf(stderr, "text=%s after=%02X%02X K=%d\n", buffer, static_cast<unsigned char>(buffer[2]),
          static_cast<unsigned char>(buffer[3]), TextAt(s, 200, 200, "ab K"));
  exit(0);
}

TEST(InputLineCalls, LeftStoresZeroAndItsScanCode) {
  EXPECT_EXIT(ExtendedKeyIsStored(), ExitedWithCode(0), "text=ab after=004B K=1");
}

[[noreturn]] void NoRoomAtAll() {
  StartHeadless("type q\n");
  Redraw(1000, 750);
  char buffer[100] = "x";
  uint8_t first = InputLine(static_cast<int16_t>(ScreenMaxX - 10), 200, "", buffer, sizeof buffer, 0);
  fprintf(stderr, "first=%d next=%c\n", first, ConsoleRead());
  exit(0);
}

TEST(InputLineCalls, NoRoomEndsAtOnceWithAnEmptyText) {
  EXPECT_EXIT(NoRoomAtAll(), ExitedWithCode(0), "first=0 next=q");
}

[[noreturn]] void AskKeyLeavesTheScanCode() {
  StartHeadless("key Up\n");
  Redraw(1000, 750);
  Image before = ScreenImage();
  uint8_t key = AskKey(CP866("Сохранить чертеж? (Y/N/Esc): "));
  Image after = ScreenImage();
  fprintf(stderr, "key=%d scan=%02X same=%d\n", key, ConsoleRead(), before.grey == after.grey);
  exit(0);
}

TEST(AskKeyCalls, ArrowKeyGivesZeroAndLeavesItsScanCode) {
  EXPECT_EXIT(AskKeyLeavesTheScanCode(), ExitedWithCode(0), "key=0 scan=48 same=1");
}

[[noreturn]] void SegmentsAreOrdered() {
  StartHeadless("");
  AddSegment(5, 7, 5, 7);
  int afterZero = SegmentCount, modifiedAfterZero = Modified;
  AddSegment(10, 20, 3, 40);
  AddSegment(5, 9, 5, 2);
  const Segment& a = SegmentTable[0];
  const Segment& b = SegmentTable[1];
  fprintf(stderr, "%d %d | %d %d %d %d | %d %d %d %d | %d\n", afterZero, modifiedAfterZero, a.x1, a.y1, a.x2,
          a.y2, b.x1, b.y1, b.x2, b.y2, Modified);
  exit(0);
}

TEST(Tables, AddSegmentDropsZeroLengthAndOrdersTheEnds) {
  EXPECT_EXIT(SegmentsAreOrdered(), ExitedWithCode(0), "0 0 \\| 3 40 10 20 \\| 5 2 5 9 \\| 1\n");
}

[[noreturn]] void FullSegmentTable() {
  StartHeadless("");
  Redraw(1000, 750);
  for (int i = 0; i < 8000; ++i) AddSegment(static_cast<int16_t>(i % 1000), 0, 1500, static_cast<int16_t>(i));
  Image quiet = ScreenImage();
  int quietStatus = quiet.CountSet(1, 465, 638, 478);
  AddSegment(1, 1, 1, 1);
  int silentZero = ScreenImage().CountSet(1, 465, 638, 478);
  AddSegment(1, 1, 2, 2);
  Image full = ScreenImage();
  fprintf(stderr, "count=%d quiet=%d zero=%d message=%d\n", SegmentCount, quietStatus, silentZero,
          TextAt(full, 2, 474, CP866("Таблица отрезков заполнена.")));
  exit(0);
}

TEST(Tables, TheEightThousandAndFirstSegmentIsRefusedWithAMessage) {
  EXPECT_EXIT(FullSegmentTable(), ExitedWithCode(0), "count=8000 quiet=0 zero=0 message=1");
}

[[noreturn]] void FullStringTable() {
  StartHeadless("");
  Redraw(1000, 750);
  for (int i = 0; i < 1000; ++i) AddString(500, 500, "abc");
  int quiet = ScreenImage().CountSet(1, 465, 638, 478);
  char* last = StringTable[999].text;
  AddString(600, 600, "refused");
  Image full = ScreenImage();
  fprintf(stderr, "count=%d quiet=%d last=%s spare=%d message=%d\n", StringCount, quiet, last,
          static_cast<int>(strlen(StringTable[0].text)),
          TextAt(full, 2, 474, CP866("Таблица строк заполнена.")));
  exit(0);
}

TEST(Tables, TheThousandAndFirstTextIsRefusedWithAMessage) {
  EXPECT_EXIT(FullStringTable(), ExitedWithCode(0), "count=1000 quiet=0 last=abc spare=3 message=1");
}

[[noreturn]] void SegmentPixels() {
  StartHeadless("");
  clearviewport();
  setwritemode(XOR_PUT);
  // (157, 875)-(939, 1187) map to pixels (50, 200)-(300, 100) on the 640 x 480 screen.
  int16_t x1 = 157, y1 = 875, x2 = 939, y2 = 1187;
  fprintf(stderr, "ends %d,%d %d,%d\n", UnitToPixelX(x1), UnitToPixelY(y1), UnitToPixelX(x2), UnitToPixelY(y2));
  DrawSegment(x1, y1, x2, y2);
  Image drawn = ScreenImage();
  fprintf(stderr, "left=%d clamp=%d right=%d\n", drawn.CountSet(0, 0, 107, 479), drawn.At(108, 200),
          drawn.At(300, 100));
  DrawSegment(x2, y2, x1, y1);  // the same pixels whichever end comes first: XOR removes them
  fprintf(stderr, "after=%d\n", ScreenImage().CountSet(0, 0, 639, 479));
  DrawSegment(1000, 700, 1001, 700);  // both ends on one pixel
  fprintf(stderr, "dot=%d\n", ScreenImage().CountSet(0, 0, 639, 479));
  exit(0);
}

TEST(Tables, DrawSegmentStartsAtColumn108AndIgnoresTheEndOrder) {
  EXPECT_EXIT(SegmentPixels(), ExitedWithCode(0),
              "ends 50,200 300,100\nleft=0 clamp=1 right=1\nafter=0\ndot=0");
}

[[noreturn]] void FirstRedrawDoesNotClear() {
  StartHeadless("");
  line(300, 300, 400, 300);
  Redraw(1000, 750);
  int kept = getpixel(350, 300);
  Redraw(1000, 750);
  fprintf(stderr, "kept=%d cleared=%d\n", kept, getpixel(350, 300));
  exit(0);
}

TEST(Redraws, OnlyTheFirstRedrawLeavesTheScreenUncleared) {
  EXPECT_EXIT(FirstRedrawDoesNotClear(), ExitedWithCode(0), "kept=1 cleared=0");
}

}  // namespace
