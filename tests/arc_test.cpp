// The arc command through the real program, and the direction of a vector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "commands/arc.h"
#include "tests/drawing_file.h"
#include "tests/support.h"

namespace {

// Checks VectorAngle directly, then drives the arc command with scripts of menu clicks, typed
// answers and mouse clicks. A script answers the angle, then the count, then clicks the centre and
// the start point. Results are read back from the saved drawing, as segments, or from screenshots
// taken at chosen moments of the script. Tests of early endings add a drag afterwards, whose
// stored line shows that the main loop has control again.
TEST(VectorAngle, QuadrantsAxesAndTheZeroVector) {
  const double pi = 3.141592653589793;
  // The last row of cases separates zero from nearly zero: dx of -0.0 counts as zero and gives
  // 3pi/2 for a downward vector, while dx of 1e-30 is a positive number and gives -pi/2 for nearly
  // the same direction.
  const struct { float dx, dy; double want; } cases[] = {
      {100, 0, 0.0},          {1, 1, pi / 4},           {3, -3, -pi / 4},
      {-1, 0, pi},            {-2, 2, 3 * pi / 4},      {-5, -5, 5 * pi / 4},
      {0, 7, pi / 2},         {0, -7, 3 * pi / 2},      {0, 0, pi / 2},
      {-0.0f, 0, pi / 2},     {-0.0f, -1, 3 * pi / 2},  {1e-30f, -1, -pi / 2},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(VectorAngle(c.dx, c.dy), c.want, 1e-12) << "(" << c.dx << ", " << c.dy << ")";
  // The range is -pi/2 to 3pi/2; the zero-vector and axis values are the exact constants.
  EXPECT_EQ(VectorAngle(0, 0), 1.5707963267948966);
  EXPECT_EQ(VectorAngle(0, -1), 4.71238898038469);
  EXPECT_EQ(VectorAngle(-1, 0), 3.141592653589793);
}

// The angle and count are text because they are typed into the program, so a case can hold blanks
// or trailing letters; (cx, cy) is the centre and (sx, sy) the start point.
struct ArcCase {
  const char* name;
  std::string angle, count;
  int cx, cy, sx, sy;
  std::vector<std::vector<int>> chords;  // as handed over, start to end
};

// Coordinates lose their fraction instead of being rounded. With radius 100 and -90 degrees in 2
// chords, the middle point lies at -45 degrees: x = 500 + 70.71 gives 570, and y = 500 - 70.71 =
// 429.29 gives 429. At +45 degrees both are 570.71 and become 570, where rounding would give 571.
TEST(Arc, ChordsAreTruncatedPointsOfTheSweep) {
  const ArcCase cases[] = {
      {"360 in 4", "360", "4", 500, 500, 600, 500,
       {{600, 500, 500, 600}, {500, 600, 400, 500}, {400, 500, 500, 400}, {500, 400, 600, 500}}},
      {"-90 in 2", "-90", "2", 500, 500, 600, 500, {{600, 500, 570, 429}, {570, 429, 500, 400}}},
      {"count 1, truncated", "45", "1", 500, 500, 600, 500, {{600, 500, 570, 570}}},
      {"letters after the numbers", "30abc", "1xyz", 500, 500, 600, 500, {{600, 500, 586, 550}}},
      {"leading blanks", "   -90", "  2", 500, 500, 600, 500, {{600, 500, 570, 429}, {570, 429, 500, 400}}},
  };
  for (const ArcCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectSegments(DrawingAfter(ArcCommand(c.angle, c.count, c.cx, c.cy, c.sx, c.sy)), c.chords);
  }
}

// Each shot is taken while one question is still open, before its answer is sent. The two clicks
// at the end supply the centre and the start point, so the command finishes before the drawing is
// saved.
TEST(Arc, QuestionsAreAskedInTheBoxAndTheBoxIsRemoved) {
  RunResult r = RunZerik(Start + MenuClick(8) + "shot angle.png\n" + Typed("90") +
                         "shot count.png\n" + Typed("4") + "shot centre.png\n" + ClickAt(1500, 1200) +
                         ClickAt(1500, 1000) + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  Image angle = ShotOf(r, "angle.png"), count = ShotOf(r, "count.png"), centre = ShotOf(r, "centre.png");
  // The prompt's last cell, a blank, holds the text cursor while the answer is awaited.
  std::string anglePrompt = Cp866("Угол в градусах (минус, если по часовой стрелке): ");
  std::string countPrompt = Cp866("Сколько аппроксимирующих отрезков? (например, 20): ");
  EXPECT_TRUE(TextAt(angle, 124, 100, anglePrompt.substr(0, anglePrompt.size() - 1)));
  EXPECT_TRUE(TextAt(count, 124, 100, countPrompt.substr(0, countPrompt.size() - 1)));
  EXPECT_EQ(centre.CountSet(120, 86, 629, 102), 0) << "the box is gone";
  EXPECT_TRUE(StatusHas(centre, Cp866(" Нажмите на кнопку 'мыши' в позиции центра.")));
}

TEST(Arc, AngleZeroStoresAtMostTheOneUnitChordToTheRecomputedStart) {
  // From this start point the recomputed point truncates one unit short in x.
  SavedDrawing d = DrawingAfter(ArcCommand("0", "5", 500, 500, 400, 684));
  ASSERT_TRUE(d.ok);
  // All five chords have a sweep of zero, yet one segment is stored: the first chord runs from the
  // clicked start to the recomputed point, and the other four begin and end on that point. The
  // size must hold before segments[0] is read.
  ASSERT_EQ(d.segments.size(), 1u);
  SavedSegment s = d.segments[0];
  // The clicked start may be either end of the saved segment, so it is found first and the other
  // end is then held to within one unit of it.
  bool startFirst = s.x1 == 400 && s.y1 == 684, startSecond = s.x2 == 400 && s.y2 == 684;
  ASSERT_TRUE(startFirst || startSecond) << s;
  int ox = startFirst ? s.x2 : s.x1, oy = startFirst ? s.y2 : s.y1;
  EXPECT_LE(std::abs(ox - 400), 1);
  EXPECT_LE(std::abs(oy - 684), 1);
}

// Centre and start point are the same click position, which makes the radius zero. Both shots have
// the cursor at (1500, 1200), so its marker cannot count as a difference between them.
TEST(Arc, RadiusZeroDrawsAndStoresNothing) {
  RunResult r = RunZerik(Start + ShotAt("before.png", 1500, 1200) + ArcCommand("270", "6", 500, 500, 500, 500) +
                         ShotAt("after.png", 1500, 1200) + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.segments.empty());
  Image before = ShotOf(r, "before.png"), after = ShotOf(r, "after.png");
  EXPECT_EQ(DifferencesIn(before, after, 100, 1, 638, 462), 0);
}

TEST(Arc, AnglesBeyond360WindTheChainAgain) {
  // 720 degrees in 8 chords runs round the square twice; a reduced angle would give short chords.
  SavedDrawing d = DrawingAfter(ArcCommand("720", "8", 500, 500, 600, 500));
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.segments.size(), 8u);
  EXPECT_EQ(d.segments[0], Ordered(600, 500, 500, 600));
  // Chord i + 4 repeats chord i one full turn later. The four coordinate differences may add up to
  // 2, since a tiny difference in the computed angle can move a truncated coordinate by one unit.
  for (int i = 0; i < 4; ++i) {
    const SavedSegment &a = d.segments[i], &b = d.segments[i + 4];
    EXPECT_LE(std::abs(a.x1 - b.x1) + std::abs(a.y1 - b.y1) + std::abs(a.x2 - b.x2) + std::abs(a.y2 - b.y2), 2)
        << a << " and " << b;
  }
  // Each chord starts where the last one ended.
  int endX = 500, endY = 600;
  // A saved segment may have its ends in either order, so the chain is followed by matching
  // whichever end equals the last point and moving on to the opposite one. It begins at (500,
  // 600), where the first chord ends.
  for (int i = 1; i < 8; ++i) {
    const SavedSegment& s = d.segments[i];
    if (s.x1 == endX && s.y1 == endY) {
      endX = s.x2;
      endY = s.y2;
    } else {
      ASSERT_TRUE(s.x2 == endX && s.y2 == endY) << "chord " << i << " " << s;
      endX = s.x1;
      endY = s.y1;
    }
  }
}

// The scripts for a refused angle still type a 4. Were the angle accepted by mistake, that 4 would
// answer the count, the two clicks would give centre and start, and chords would join the one
// expected segment. The wrapping counts work alike: 65537 is 65536 + 1, so cutting it to 16 bits
// would leave a valid count of 1.
TEST(Arc, AnswersThatEndTheCommandBeforeAnyClick) {
  const struct { const char* name; std::string script; } cases[] = {
      {"Esc at the angle", "type 90\nkey Esc\n" + Typed("4")},
      {"empty angle", "key Enter\n" + Typed("4")},
      {"letters only", Typed("abc") + Typed("4")},
      {"blanks only", Typed("   ") + Typed("4")},
      {"nan", Typed("nan") + Typed("4")},
      {"inf", Typed("inf") + Typed("4")},
      {"-inf", Typed("-inf") + Typed("4")},
      {"beyond single precision", Typed("1e39") + Typed("4")},
      {"Esc at the count", Typed("90") + "type 4\nkey Esc\n"},
      {"empty count", Typed("90") + "key Enter\n"},
      {"count of letters", Typed("90") + Typed("abc")},
      {"count of blanks", Typed("90") + Typed("   ")},
      {"count 0", Typed("90") + Typed("0")},
      {"negative count", Typed("90") + Typed("-3")},
      {"count beyond 16 bits", Typed("90") + Typed("32768")},
      {"count that wraps to 1 in 16 bits", Typed("90") + Typed("65537")},
      {"count that wraps to 1 in 32 bits", Typed("90") + Typed("4294967297")},
      {"count beyond 64 bits", Typed("90") + Typed("99999999999999999999999")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clicks that follow reach the main loop as lines of no length; the drag is stored.
    SavedDrawing d = DrawingAfter(MenuClick(8) + c.script + ClickAt(500, 500) + ClickAt(600, 500) +
                                    Drag(800, 300, 900, 350));
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.segments.size(), 1u);
    EXPECT_EQ(d.segments[0], Ordered(800, 300, 900, 350));
  }
}

TEST(Arc, LargestCountIsAccepted) {
  // 32767 chords of a full circle of radius 1000: most truncate onto their neighbours.
  SavedDrawing d = DrawingAfter(ArcCommand("360", "32767", 1000, 700, 1900, 700));
  ASSERT_TRUE(d.ok);
  EXPECT_GT(d.segments.size(), 1000u);
  // The start lies 900 units from the centre, so x and y each travel about 3600 units in a full
  // turn. Roughly 7200 unit steps are therefore the most that can change a truncated point, well
  // below the 32767 chords asked for.
  EXPECT_LT(d.segments.size(), 8000u);
}

TEST(Arc, ChordsAreDrawnOverWhatTheyCrossAndTheCentreMarkIsGone) {
  // A vertical line at x = 550 crosses the first chord of the square at pixel (175, 304).
  RunResult r = RunZerik(Start + Drag(550, 400, 550, 700) + ArcCommand("360", "4", 500, 500, 600, 500) +
                         ShotAt("drawn.png", 1500, 1200) + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  Image s = ShotOf(r, "drawn.png");
  EXPECT_EQ(s.At(175, 304), 1) << "chords are copied, not inverted";
  // This pixel, one row above the crossing, belongs to the vertical line and shows that the line
  // itself is still there.
  EXPECT_EQ(s.At(175, 303), 1);
  // No mark is left at the centre (159, 320).
  EXPECT_EQ(s.CountSet(PixelX(500) - 4, PixelY(500) - 2, PixelX(500) + 4, PixelY(500) + 2), 0);
  EXPECT_TRUE(StatusEmpty(s)) << "the status line is cleared";
}

// The cursor waits at (800, 600) for the shot, away from the centre, so the marker found at (500,
// 500) is the command's own and not the cursor's.
TEST(Arc, CentreStaysMarkedWhileTheStartPointIsSought) {
  RunResult r = RunZerik(Start + MenuClick(8) + Typed("90") + Typed("4") + ClickAt(500, 500) +
                         ShotAt("seeking.png", 800, 600) + ClickAt(800, 600) + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  Image s = ShotOf(r, "seeking.png");
  EXPECT_TRUE(MarkerAt(s, PixelX(500), PixelY(500)));
  EXPECT_TRUE(StatusHas(s, Cp866(" Нажмите на кнопку 'мыши' в позиции начальной точки.")));
}

TEST(Arc, ReadoutFollowsTheCursorPastTheCentreMark) {
  // The centre mark is a lone toggle; without the phase correction the readout would lag one move.
  RunResult r = RunZerik(Start + MenuClick(7) + MenuClick(8) + Typed("90") + Typed("4") + ClickAt(500, 500) +
                         "mouse 800 600\nshot first.png\nmouse 820 610\nshot second.png\n" + ClickAt(820, 610) +
                         SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  // Two moves are needed to tell a current readout from a late one: if it lagged by a move, the
  // second shot would still show 800 and 600.
  Image first = ShotOf(r, "first.png"), second = ShotOf(r, "second.png");
  EXPECT_TRUE(ReadoutShows(first, "x= 800 y= 600"));
  EXPECT_TRUE(ReadoutShows(second, "x= 820 y= 610"));
}

// The file read first fills the segment table with lines far from the arc. The four chords then
// appear on the screen without being stored, so the redraw from menu item 9 removes them and the
// saved count stays at FullSegments.
TEST(Arc, FullTableShowsTheMessageAndTheLoopDrawsEveryChord) {
  std::string big = VgaHeader;
  for (int i = 0; i < FullSegments; ++i) big += HpglSegment(1800, 100, 1900, 100);
  RunResult r = RunWithFiles({{"big.plt", big}}, Start + ReadCommand("big.plt") + ArcCommand("360", "4", 500, 500, 600, 500) +
                                                     ShotAt("full.png", 1500, 1200) + MenuClick(9) +
                                                     ShotAt("redrawn.png", 1500, 1200) + SaveAndExit(),
                             60, SmallTables);
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.segments.size(), static_cast<size_t>(FullSegments));
  Image full = ShotOf(r, "full.png"), redrawn = ShotOf(r, "redrawn.png");
  EXPECT_TRUE(StatusHas(full, Cp866("Таблица отрезков заполнена.")));
  // A pixel inside each of the four chords is drawn, and gone after the redraw.
  const int inside[4][2] = {{550, 550}, {450, 550}, {450, 450}, {550, 450}};
  for (const auto& p : inside) {
    int px = PixelX(p[0]), py = PixelY(p[1]);
    // A 3 by 3 block is searched because the drawn chord may pass a pixel beside the converted
    // midpoint.
    EXPECT_GT(full.CountSet(px - 1, py - 1, px + 1, py + 1), 0) << p[0] << "," << p[1];
    EXPECT_EQ(redrawn.CountSet(px - 1, py - 1, px + 1, py + 1), 0) << p[0] << "," << p[1];
  }
}

}  // namespace
