// The arrow command through the real program: the stored sides of the head and its answers.
#include <gtest/gtest.h>

#include "tests/drawing_file.h"
#include "tests/support.h"

namespace {

struct HeadCase {
  const char* name;
  int ax, ay, tx, ty;
  std::string answer;
  // The three sides as drawn: tip to corner 1, corner 1 to corner 2, corner 2 to the tip.
  std::vector<std::vector<int>> sides;
};

TEST(Arrow, HeadsAreStoredSideBySideWithRoundedCorners) {
  const HeadCase cases[] = {
      {"toward +x", 500, 500, 600, 500, Typed("40"),
       {{600, 500, 560, 512}, {560, 512, 560, 488}, {560, 488, 600, 500}}},
      {"diagonal", 500, 500, 600, 600, Typed("40"),
       {{600, 600, 563, 580}, {563, 580, 580, 563}, {580, 563, 600, 600}}},
      {"toward -x", 600, 500, 500, 500, Typed("40"),
       {{500, 500, 540, 488}, {540, 488, 540, 512}, {540, 512, 500, 500}}},
      {"zero vector points up", 700, 700, 700, 700, Typed("40"),
       {{700, 700, 688, 660}, {688, 660, 712, 660}, {712, 660, 700, 700}}},
      {"letters after the number", 500, 500, 600, 500, Typed("40abc"),
       {{600, 500, 560, 512}, {560, 512, 560, 488}, {560, 488, 600, 500}}},
      {"leading blanks", 500, 500, 600, 500, Typed("   40"),
       {{600, 500, 560, 512}, {560, 512, 560, 488}, {560, 488, 600, 500}}},
      // The farthest corner that still fits in 16 bits.
      {"corner at -32768", 500, 700, 1000, 700, Typed("33768"),
       {{1000, 700, -32768, 10830}, {-32768, 10830, -32768, -9430}, {-32768, -9430, 1000, 700}}},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSegments(DrawingAfter(ArrowCommand(c.ax, c.ay, c.tx, c.ty, c.answer)), c.sides);
  }
}

TEST(Arrow, OneUnitHeadDropsItsBaseAndStoresTheSideTwice) {
  SavedDrawing d = DrawingAfter(ArrowCommand(500, 500, 501, 500, Typed("1")));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.segments.size(), 2u);
  EXPECT_EQ(d.segments[0], Ordered(501, 500, 500, 500));
  EXPECT_EQ(d.segments[1], Ordered(500, 500, 501, 500));
}

TEST(Arrow, AnswersWithoutAPositiveFiniteLengthDrawNothing) {
  const struct { const char* name; std::string answer; } cases[] = {
      {"Esc", "type 40\nkey Esc\n"},
      {"empty", "key Enter\n"},
      {"letters only", Typed("abc")},
      {"blanks only", Typed("    ")},
      {"zero", Typed("0")},
      {"negative", Typed("-5")},
      {"nan", Typed("nan")},
      {"inf", Typed("inf")},
      {"-inf", Typed("-inf")},
      {"beyond single precision", Typed("1e39")},
      {"largest single", Typed("3.4e38")},
      {"corner one past -32768", Typed("33769")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Tail and tip as in the -32768 case; a drag afterwards shows the main loop is back.
    RunResult r = RunZerik(Start + "shot before.png\n" + ArrowCommand(500, 700, 1000, 700, c.answer) +
                           ShotAt("after.png", 1000, 700) + Drag(800, 300, 900, 350) + SaveAndExit());
    EXPECT_EQ(r.status, 0) << r.err;
    SavedDrawing d = SavedIn(r);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.segments.size(), 1u);
    EXPECT_EQ(d.segments[0], Ordered(800, 300, 900, 350));
    Image before = ShotOf(r, "before.png"), after = ShotOf(r, "after.png");
    // Only the marker moved from the centre to the tip: nothing else was drawn.
    EXPECT_EQ(after.CountSet(100, 1, 638, 462), before.CountSet(100, 1, 638, 462));
  }
}

TEST(Arrow, KeysWhileAClickIsAwaitedOnlyMoveTheCursor) {
  // Esc and Enter do not end the wait; two Ups and a Left move the tip to (599, 502).
  SavedDrawing d = DrawingAfter(MenuClick(10) + ClickAt(500, 500) + "mouse 600 500\nkey Esc\nkey Enter\n"
                                  "key Up\nkey Up\nkey Left\npress\nrelease\n" + Typed("40"));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.segments.size(), 3u);
  // The tip is where the three sides meet: the first side starts there, the last ends there.
  const SavedSegment& first = d.segments[0];
  EXPECT_TRUE((first.x1 == 599 && first.y1 == 502) || (first.x2 == 599 && first.y2 == 502)) << first;
  const SavedSegment& last = d.segments[2];
  EXPECT_TRUE((last.x1 == 599 && last.y1 == 502) || (last.x2 == 599 && last.y2 == 502)) << last;
}

TEST(Arrow, HeadIsDrawnInvertingWhatItCrosses) {
  // A line along y = 500 crosses the base of the head at pixel (178, 320).
  RunResult r = RunZerik(Start + Drag(400, 500, 700, 500) + ArrowCommand(500, 500, 600, 500, Typed("40")) +
                         ShotAt("drawn.png", 1500, 1200) + MenuClick(9) + ShotAt("redrawn.png", 1500, 1200) +
                         SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  Image drawn = ShotOf(r, "drawn.png"), redrawn = ShotOf(r, "redrawn.png");
  EXPECT_EQ(drawn.At(178, 319), 1) << "the base itself";
  EXPECT_EQ(drawn.At(178, 320), 0) << "line and base share the pixel";
  EXPECT_EQ(redrawn.At(178, 320), 1);
  EXPECT_EQ(redrawn.At(178, 319), 1);
}

TEST(Arrow, ClicksAreAskedForThenTheLengthInTheBox) {
  RunResult r = RunZerik(Start + MenuClick(10) + "shot tail.png\n" + ClickAt(500, 500) + "shot tip.png\n" +
                         ClickAt(600, 500) + "shot length.png\n" + Typed("40") + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  Image tail = ShotOf(r, "tail.png"), tip = ShotOf(r, "tip.png"), length = ShotOf(r, "length.png");
  EXPECT_TRUE(StatusHas(tail, Cp866(" Поместите курсор в начало стрелки и нажмите кнопку.")));
  EXPECT_TRUE(StatusHas(tip, Cp866(" Поместите курсор в конец стрелки и нажмите кнопку.")));
  // The prompt's last cell, a blank, holds the text cursor while the answer is awaited.
  std::string prompt = Cp866("Длина головки стрелки (например, 40): ");
  EXPECT_TRUE(TextAt(length, 124, 100, prompt.substr(0, prompt.size() - 1)));
}

TEST(Arrow, StatusLineKeepsTheTipMessage) {
  RunResult r = RunZerik(Start + ArrowCommand(500, 500, 600, 500, Typed("40")) + ShotAt("s.png", 1500, 1200) +
                         SaveAndExit());
  Image s = ShotOf(r, "s.png");
  EXPECT_TRUE(StatusHas(s, Cp866(" Поместите курсор в конец стрелки и нажмите кнопку.")));
}

}  // namespace
