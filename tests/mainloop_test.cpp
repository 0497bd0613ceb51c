// The first screen, the main loop's dispatch, line drawing and the cursor, through the real program.
#include <gtest/gtest.h>

#include "platform/cp866.h"
#include "tests/drawing_file.h"
#include "tests/support.h"

namespace {

TEST(FirstScreen, FrameMenuStatusAndMarker) {
  RunResult r = RunZerik(Start + "shot first.png\n");
  Image s = ShotOf(r, "first.png");
  ASSERT_EQ(s.width, 640);
  // Frame and status separator.
  EXPECT_EQ(s.CountSet(0, 0, 639, 0), 640);
  EXPECT_EQ(s.CountSet(0, 479, 639, 479), 640);
  EXPECT_EQ(s.CountSet(0, 0, 0, 479), 480);
  EXPECT_EQ(s.CountSet(639, 0, 639, 479), 480);
  EXPECT_EQ(s.CountSet(0, 463, 639, 463), 640);
  // Menu rules every 16 rows down to row 176, the right rule down to the separator.
  for (int i = 0; i <= 11; ++i) EXPECT_EQ(s.CountSet(0, 16 * i, 99, 16 * i), 100) << "rule " << i;
  EXPECT_EQ(s.CountSet(99, 0, 99, 463), 464);
  EXPECT_EQ(s.CountSet(1, 177, 98, 462), 0) << "the column below the last row is empty";
  const char* labels[] = {CP866("Чтение"), CP866("Запись"), CP866("Стирание"), CP866("Выход"),
                          CP866("Выход в ДОС"), CP866("Текст"), CP866("Выбор"), CP866("Координаты"),
                          CP866("Дуга"), CP866("Возобновить"), CP866("Стрелка")};
  for (int row = 0; row < 11; ++row)
    EXPECT_TRUE(TextAt(s, 4, 12 + 16 * row, labels[row])) << "label " << row;
  // The status line is empty, the marker stands at the centred pointer (1000, 750).
  EXPECT_TRUE(StatusEmpty(s));
  EXPECT_TRUE(MarkerAt(s, 319, 240));
  // Nothing else is drawn in the drawing area.
  EXPECT_EQ(s.CountSet(100, 1, 638, 462), 9 * 2 + 3 * 2);
}

TEST(FirstScreen, KeysTypedAtTheHelpScreenNeverReachTheLoop) {
  // Twenty Up keys after the key that leaves the help screen would move the cursor by twenty units.
  std::string ups = "bytes 78";
  for (int i = 0; i < 20; ++i) ups += " 00 48";
  RunResult r = RunZerik(ups + "\n" + MenuClick(7) + ShotAt("s.png", 500, 500));
  Image s = ShotOf(r, "s.png");
  EXPECT_TRUE(ReadoutShows(s, "x= 500 y= 500"));
}

TEST(LineDrawing, DragStoresOneSegmentAndLeavesExactlyTheBand) {
  RunResult r = RunZerik(Start + "mouse 900 400\npress\nmouse 700 500\nmouse 600 600\nrelease\n" +
                         ShotAt("drawn.png", 1500, 1200) + MenuClick(9) + ShotAt("redrawn.png", 1500, 1200) +
                         WriteCommand("out.plt") + ExitCommand() + "key n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  Image drawn = ShotOf(r, "drawn.png"), redrawn = ShotOf(r, "redrawn.png");
  // The band left on the screen is exactly the stored segment's picture.
  EXPECT_EQ(DifferencesIn(drawn, redrawn, 100, 1, 638, 462), 0);
  EXPECT_GT(drawn.CountSet(100, 1, 638, 462), 100);
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"),
            VgaHeader + HpglSegment(600, 600, 900, 400));
}

TEST(LineDrawing, ReleaseOnTheStartPointStoresNothing) {
  RunResult r = RunZerik(Start + "mouse 900 400\npress\nmouse 1200 600\nmouse 900 400\nrelease\n" +
                         ShotAt("a.png", 1500, 1200) + MenuClick(3) + "shot b.png\n");
  EXPECT_EQ(r.status, 0) << "an empty drawing is not offered for saving";
  Image a = ShotOf(r, "a.png");
  EXPECT_EQ(a.CountSet(100, 1, 638, 462), 24) << "only the marker";
}

TEST(LineDrawing, DraggingLeftOfTheAreaAbandonsTheLine) {
  RunResult r = RunZerik(Start + "mouse 900 400\npress\nmouse 1200 600\nmouse 340 600\nrelease\n" +
                         ShotAt("a.png", 1500, 1200) + MenuClick(3));
  EXPECT_EQ(r.status, 0) << r.err;
  Image a = ShotOf(r, "a.png");
  EXPECT_EQ(a.CountSet(100, 1, 638, 462), 24);
}

TEST(MainLoop, ColumnNinetyNineIsTheMenuAndHundredStartsALine) {
  // A press and release at pixel (99, 120) runs Координаты; at (100, 120) it is a line of no length.
  RunResult menu = RunZerik(Start + "pixel 99 120\npress\nrelease\nmouse 500 500\nshot s.png\n");
  EXPECT_TRUE(ReadoutShows(ShotOf(menu, "s.png"), "x= 500 y= 500"));
  RunResult line = RunZerik(Start + "pixel 100 120\npress\nrelease\nmouse 500 500\nshot s.png\n");
  Image s = ShotOf(line, "s.png");
  EXPECT_TRUE(StatusEmpty(s));
}

TEST(MainLoop, MenuPressReleasedOverTheDrawingRunsTheRowUnderTheRelease) {
  RunResult r = RunZerik(Start + MenuPoint(2) + "press\npixel 400 120\nrelease\nmouse 500 500\nshot s.png\n");
  Image s = ShotOf(r, "s.png");
  EXPECT_TRUE(ReadoutShows(s, "x= 500 y= 500")) << "row 7 ran";
  EXPECT_TRUE(TextAt(s, 4, 44, CP866("Стирание"))) << "row 2 was not inverted and left";
}

TEST(MainLoop, PressBelowTheLastRowInvertsAndRestoresTheEmptyBand) {
  RunResult r = RunZerik(Start + "pixel 50 300\nshot before.png\npress\nrelease\nshot after.png\n");
  EXPECT_EQ(DifferencesIn(ShotOf(r, "before.png"), ShotOf(r, "after.png"), 0, 0, 639, 479), 0);
}

TEST(MainLoop, RowsRestoreThemselvesAfterTheirCommand) {
  // Координаты and Возобновить leave the menu as it was drawn.
  // Redraws after the first draw the frame and separator in XOR: compare later screens only.
  RunResult r = RunZerik(Start + MenuClick(9) + "pixel 400 300\nshot before.png\n" + MenuClick(9) + "pixel 400 300\nshot a.png\n" +
                         MenuClick(7) + MenuClick(7) + "pixel 400 300\nshot b.png\n");
  Image before = ShotOf(r, "before.png");
  EXPECT_EQ(DifferencesIn(before, ShotOf(r, "a.png"), 0, 0, 639, 479), 0);
  EXPECT_EQ(DifferencesIn(before, ShotOf(r, "b.png"), 0, 0, 639, 479), 0);
}

TEST(Cursor, CoordinatesTwiceLeavesTheReadoutEmpty) {
  RunResult r = RunZerik(Start + MenuClick(7) + ShotAt("on.png", 500, 500) + MenuClick(7) +
                         ShotAt("off.png", 700, 700));
  EXPECT_TRUE(ReadoutShows(ShotOf(r, "on.png"), "x= 500 y= 500"));
  EXPECT_EQ(ShotOf(r, "off.png").CountSet(512, 465, 634, 478), 0);
}

TEST(Cursor, ReadoutRightAlignsInFourPlaces) {
  RunResult r = RunZerik(Start + MenuClick(7) + "mouse 12 50\nshot s.png\nmouse 0 0\nshot clamped.png\n");
  EXPECT_TRUE(ReadoutShows(ShotOf(r, "s.png"), "x=  12 y=  50"));
  EXPECT_TRUE(ReadoutShows(ShotOf(r, "clamped.png"), "x=  12 y=  50")) << "held in the cursor box";
}

struct NudgeCase { const char* keys; const char* readout; };

TEST(Cursor, ArrowKeysNudgeByOneUnitAndHomeReturns) {
  for (NudgeCase c : {NudgeCase{"key Up\n", "x= 500 y= 501"}, {"key Down\nkey Down\n", "x= 500 y= 498"},
                      {"key Left\n", "x= 499 y= 500"}, {"key Right\nkey Up\nkey Home\n", "x= 500 y= 500"},
                      {"key Up\nmouse 600 600\n", "x= 600 y= 601"}, {"key Esc\nkey a\n", "x= 500 y= 500"}}) {
    RunResult r = RunZerik(Start + MenuClick(7) + "mouse 500 500\n" + c.keys + "shot s.png\n");
    EXPECT_TRUE(ReadoutShows(ShotOf(r, "s.png"), c.readout)) << c.keys;
  }
}

TEST(Cursor, OffsetsAtALimitKeepAccumulating) {
  // Three Rights at the right limit: it takes four Lefts before the cursor moves.
  std::string keys = "key Right\nkey Right\nkey Right\nkey Left\nkey Left\nkey Left\n";
  RunResult r = RunZerik(Start + MenuClick(7) + "mouse 1987 500\n" + keys + "shot three.png\nkey Left\nshot four.png\n");
  EXPECT_TRUE(ReadoutShows(ShotOf(r, "three.png"), "x=1987 y= 500"));
  EXPECT_TRUE(ReadoutShows(ShotOf(r, "four.png"), "x=1986 y= 500"));
}

}  // namespace
