// End-point snap (F3): every kind of point, the reach in pixels on two adapters, the status-line
// indicator, the readout and the marker, through the real program.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp866.h"
#include "tests/selection_support.h"

namespace {

const std::string F3 = "key F3\n";
const std::string Indicator = CP866("Привязка");

// A segment with its right end at E = (1200, 700), a short one further down and a text at T.
const std::string Stored = VgaHeader + HpglSegment(800, 700, 1200, 700) + HpglSegment(400, 300, 600, 300) +
                           HpglText(1500, 400, "AB");

std::string Saved(const RunResult& r) { return ReadFileBytes(r.dir + "/out.plt"); }

std::string PixelDrag(int px1, int py1, int px2, int py2) {
  return "pixel " + std::to_string(px1) + " " + std::to_string(py1) + "\npress\npixel " + std::to_string(px2) + " " +
         std::to_string(py2) + "\nrelease\n";
}

// Each way a point is given, as steps after the stored drawing is read; (dx, dy) is added to the
// point that should land on a stored end or anchor.
struct PointCase {
  const char* what;
  std::string (*steps)(int dx, int dy);
};

const PointCase PointCases[] = {
    {"segment start", [](int dx, int dy) { return Drag(1200 + dx, 700 + dy, 1400, 1000); }},
    {"segment end", [](int dx, int dy) { return Drag(1400, 1000, 1200 + dx, 700 + dy); }},
    {"segment start on a text anchor", [](int dx, int dy) { return Drag(1500 + dx, 400 + dy, 1700, 200); }},
    {"arc centre", [](int dx, int dy) { return ArcCommand("90", "3", 1200 + dx, 700 + dy, 1400, 900); }},
    {"arc start", [](int dx, int dy) { return ArcCommand("-90", "3", 1000, 1000, 1500 + dx, 400 + dy); }},
    {"arrow tail", [](int dx, int dy) { return ArrowCommand(800 + dx, 700 + dy, 840, 730, Typed("40")); }},
    {"arrow tip", [](int dx, int dy) { return ArrowCommand(1000, 1100, 1200 + dx, 700 + dy, Typed("40")); }},
    {"text anchor on a segment end", [](int dx, int dy) { return TextCommand(1200 + dx, 700 + dy, Typed("Xy")); }},
    {"text anchor on a text anchor", [](int dx, int dy) { return TextCommand(1500 + dx, 400 + dy, Typed("Xy")); }},
    {"segment moved by its end", [](int dx, int dy) {
       return MenuClick(6) + ClickAt(500, 300) + PanelClick(1) + ClickAt(600, 300) + ClickAt(1200 + dx, 700 + dy);
     }},
    {"segment copied by its end", [](int dx, int dy) {
       return MenuClick(6) + ClickAt(500, 300) + PanelClick(2) + ClickAt(400, 300) + ClickAt(800 + dx, 700 + dy);
     }},
    {"text moved", [](int dx, int dy) {
       return MenuClick(6) + ClickAt(1510, 405) + "pixel 50 29\npress\n" + MoveTo(1200 + dx, 700 + dy) + "release\n";
     }},
};

RunResult RunSteps(const std::string& steps) {
  return RunWithDrawing(Stored, Start + ReadDrawing() + steps + SaveAndExit());
}

TEST(Snap, EveryKindOfPointLandsOnTheStoredEnd) {
  for (const PointCase& c : PointCases) {
    RunResult snapped = RunSteps(F3 + c.steps(6, 5));
    RunResult exact = RunSteps(c.steps(0, 0));
    RunResult missed = RunSteps(c.steps(6, 5));
    ASSERT_EQ(snapped.status, 0) << c.what << "\n" << snapped.err;
    ASSERT_EQ(exact.status, 0) << c.what << "\n" << exact.err;
    ASSERT_EQ(missed.status, 0) << c.what << "\n" << missed.err;
    EXPECT_NE(Saved(exact), Stored) << c.what << ": the steps change the drawing";
    EXPECT_EQ(Saved(snapped), Saved(exact)) << c.what;
    EXPECT_NE(Saved(missed), Saved(exact)) << c.what << ": without snap the point stays where it was given";
  }
}

TEST(Snap, TwoF3sGiveExactlyTodaysPoints) {
  const std::string steps = Drag(1203, 702, 1400, 1000) + ArcCommand("90", "3", 1196, 697, 1400, 900) +
                            TextCommand(1503, 402, Typed("Xy"));
  RunResult plain = RunSteps(steps);
  RunResult twice = RunSteps(F3 + MoveTo(1203, 702) + F3 + steps);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(Saved(twice), Saved(plain));
  SavedDrawing d = SavedIn(plain);
  ASSERT_TRUE(d.ok);
  ASSERT_GE(d.segments.size(), 3u);
  EXPECT_EQ(d.segments[2], Ordered(1203, 702, 1400, 1000));
}

// The screen of an adapter as the program maps it: a drawing unit to a pixel.
struct Adapter {
  const char* name;
  int maxX, maxY;
};

// Each probe starts a segment dx, dy pixels from the right end of a segment of its own row.
struct Probe {
  int dx, dy;
  bool snaps;
};

const Probe Probes[] = {
    {5, 0, true},  {-5, 0, true}, {0, 5, true},   {0, -5, true},  {3, 4, true},   {4, 4, true},
    {6, 0, true},  {0, -6, true}, {7, 0, false},  {0, -7, false}, {-7, 0, false}, {5, 4, false},
};

// Draws the row segments, then (after F3 when snapping) the probes, and saves.
std::string ProbeScript(bool snapping) {
  std::string script = Start;
  const int count = static_cast<int>(sizeof Probes / sizeof Probes[0]);
  for (int k = 0; k < count; ++k) script += PixelDrag(300, 20 + 24 * k, 400, 20 + 24 * k);
  if (snapping) script += F3;
  for (int k = 0; k < count; ++k)
    script += PixelDrag(400 + Probes[k].dx, 20 + 24 * k + Probes[k].dy, 450, 32 + 24 * k);
  return script + SaveAndExit();
}

// Segments as drawn, in table order: record k + count is the probe of row k.
void ExpectReach(const std::string& adapter) {
  std::vector<std::string> env = {"ZERIK_ADAPTER=" + adapter};
  RunResult snapped = RunZerik(ProbeScript(true), env);
  RunResult plain = RunZerik(ProbeScript(false), env);
  ASSERT_EQ(snapped.status, 0) << snapped.err;
  ASSERT_EQ(plain.status, 0) << plain.err;
  SavedDrawing s = SavedIn(snapped), p = SavedIn(plain);
  const size_t count = sizeof Probes / sizeof Probes[0];
  ASSERT_TRUE(s.ok && p.ok);
  ASSERT_EQ(s.segments.size(), 2 * count);
  ASSERT_EQ(p.segments.size(), 2 * count);
  for (size_t k = 0; k < count; ++k) {
    const Probe& probe = Probes[k];
    std::string what = adapter + ": " + std::to_string(probe.dx) + ", " + std::to_string(probe.dy) + " pixels";
    const SavedSegment& row = s.segments[k];
    const SavedSegment& probed = s.segments[count + k];
    const SavedSegment& today = p.segments[count + k];
    // The probe's far end lies right of its start, so the start is the first end stored.
    if (probe.snaps) {
      EXPECT_EQ(probed.x1, row.x2) << what;
      EXPECT_EQ(probed.y1, row.y2) << what;
      EXPECT_FALSE(today.x1 == row.x2 && today.y1 == row.y2) << what << ": the plain run misses the end";
    } else {
      EXPECT_EQ(probed, today) << what;
    }
    EXPECT_EQ(probed.x2, today.x2) << what;
    EXPECT_EQ(probed.y2, today.y2) << what;
  }
}

TEST(Snap, ReachesSixPixelsOnVga) { ExpectReach("vga"); }
TEST(Snap, ReachesSixPixelsOnHercules) { ExpectReach("herc"); }

TEST(Snap, AClosedSquareDrawnRoughlyHasEqualEnds) {
  const std::string square = Drag(600, 400, 1000, 403) + Drag(1002, 398, 998, 800) + Drag(1003, 802, 601, 797) +
                             Drag(598, 803, 603, 398);
  for (bool snapping : {true, false}) {
    RunResult r = RunZerik(Start + (snapping ? F3 : "") + square + SaveAndExit());
    ASSERT_EQ(r.status, 0) << r.err;
    SavedDrawing d = SavedIn(r);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.segments.size(), 4u);
    std::map<std::pair<int, int>, int> ends;
    for (const SavedSegment& s : d.segments) {
      ++ends[{s.x1, s.y1}];
      ++ends[{s.x2, s.y2}];
    }
    if (snapping) {
      EXPECT_EQ(ends.size(), 4u) << "four corners";
      for (const auto& e : ends) EXPECT_EQ(e.second, 2) << e.first.first << "," << e.first.second;
      // Each corner is where it was first given; the later ends went onto it.
      EXPECT_EQ(d.segments[0], Ordered(600, 400, 1000, 403));
      EXPECT_EQ(d.segments[1], Ordered(1000, 403, 998, 800));
      EXPECT_EQ(d.segments[2], Ordered(998, 800, 601, 797));
      EXPECT_EQ(d.segments[3], Ordered(601, 797, 600, 400));
    } else {
      EXPECT_EQ(ends.size(), 8u) << "without snap no two ends meet";
    }
  }
}

TEST(Snap, ASegmentWhoseEndsSnapTogetherIsNotStored) {
  RunResult r = RunSteps(F3 + Drag(1203, 702, 1196, 697));
  ASSERT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.segments.size(), 2u);
}

TEST(Snap, TheMarkerAndTheReadoutShowTheSnappedPoint) {
  RunResult r = RunWithDrawing(Stored, Start + ReadDrawing() + MenuClick(7) + MoveTo(1200, 700) + "shot exact.png\n" +
                                           MoveTo(1206, 712) + "shot plain.png\n" + F3 + "shot snapped.png\n" +
                                           MoveTo(1230, 705) + "shot away.png\n" + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  Image plain = ShotOf(r, "plain.png"), snapped = ShotOf(r, "snapped.png"), away = ShotOf(r, "away.png");
  Image exact = ShotOf(r, "exact.png");
  EXPECT_TRUE(ReadoutShows(plain, "x=1206 y= 712"));
  EXPECT_TRUE(MarkerAt(plain, PixelX(1206), PixelY(712)));
  // F3 alone moves the cursor onto the end in reach: marker and readout as with the mouse on it,
  // the indicator aside.
  EXPECT_TRUE(ReadoutShows(snapped, "x=1200 y= 700"));
  EXPECT_FALSE(MarkerAt(snapped, PixelX(1206), PixelY(712)));
  EXPECT_EQ(DifferencesIn(snapped, exact, 0, 0, 439, 479), 0);
  EXPECT_EQ(DifferencesIn(snapped, exact, 512, 0, 639, 479), 0);
  EXPECT_TRUE(ReadoutShows(away, "x=1230 y= 705")) << "out of reach the cursor is where the mouse is";
  EXPECT_TRUE(MarkerAt(away, PixelX(1230), PixelY(705)));
}

// "Привязка" on the status line, per adapter: its column and the baseline of the status line.
struct IndicatorPlace {
  const char* adapter;
  int column, bottom, right;  // right: the status line's last pixel column
};

TEST(Snap, TheIndicatorShowsWhileOnAndGoesWithTheSecondF3) {
  const IndicatorPlace places[] = {{"vga", 440, 474, 638}, {"herc", 650, 342, 718}, {"svga", 954, 762, 1022}};
  for (const IndicatorPlace& p : places) {
    RunResult r = RunZerik(Start + "shot before.png\n" + F3 + "shot on.png\n" + MenuClick(9) + "shot redrawn.png\n" +
                               MenuClick(7) + "pixel 300 100\nshot readout.png\n" + F3 + "shot off.png\n" +
                               MenuClick(7) + "shot gone.png\n" + ExitCommand(),
                           {std::string("ZERIK_ADAPTER=") + p.adapter});
    ASSERT_EQ(r.status, 0) << p.adapter << "\n" << r.err;
    int top = p.bottom - 9, bottom = p.bottom + 3;
    Image before = ShotOf(r, "before.png");
    EXPECT_EQ(before.CountSet(1, top, p.right, bottom), 0) << p.adapter;
    for (const char* name : {"on.png", "redrawn.png", "readout.png"}) {
      Image s = ShotOf(r, name);
      EXPECT_TRUE(TextAt(s, p.column, p.bottom, Indicator)) << p.adapter << " " << name;
      EXPECT_EQ(s.CountSet(p.column - 8, top, p.column - 1, bottom), 0) << p.adapter << " " << name;
    }
    Image readout = ShotOf(r, "readout.png");
    EXPECT_TRUE(TextAt(readout, 512, p.bottom, "x=")) << p.adapter << ": the readout stands beside it";
    Image off = ShotOf(r, "off.png");
    EXPECT_FALSE(TextAt(off, p.column, p.bottom, Indicator)) << p.adapter;
    EXPECT_TRUE(TextAt(off, 512, p.bottom, "x=")) << p.adapter << ": the readout stays";
    EXPECT_EQ(ShotOf(r, "gone.png").CountSet(1, top, p.right, bottom), 0) << p.adapter;
  }
}

// Whichever of the two stands left, one blank cell stays between it and the other.
TEST(Snap, ABlankCellStandsBetweenTheIndicatorAndTheReadout) {
  const IndicatorPlace places[] = {{"vga", 440, 474, 638}, {"herc", 650, 342, 718}, {"svga", 954, 762, 1022}};
  const int readout = 512, readoutEnd = 512 + 13 * 8;  // "x=1500 y=1300" from column 512
  for (const IndicatorPlace& p : places) {
    SCOPED_TRACE(p.adapter);
    RunResult r = RunZerik(Start + MenuClick(7) + F3 + "pixel 300 100\nshot both.png\n" + ExitCommand(),
                           {std::string("ZERIK_ADAPTER=") + p.adapter});
    ASSERT_EQ(r.status, 0) << r.err;
    Image both = ShotOf(r, "both.png");
    ASSERT_TRUE(TextAt(both, p.column, p.bottom, Indicator));
    ASSERT_TRUE(TextAt(both, readout, p.bottom, "x="));
    int gap = p.column < readout ? readout - (p.column + 64) : p.column - readoutEnd;
    EXPECT_GE(gap, 8) << "the indicator at " << p.column << " and the readout at " << readout;
    int blank = p.column < readout ? readout - 8 : p.column - 8;
    EXPECT_EQ(both.CountSet(blank, p.bottom - 9, blank + 7, p.bottom + 3), 0);
  }
}

TEST(Snap, MessagesKeepTheIndicatorAndTheLongestHideItOn640) {
  const std::string pick = CP866(" Совместите курсор с выбираемым объектом и нажмите кнопку.");
  RunResult r = RunZerik(Start + F3 + MenuClick(6) + "shot prompt.png\n" + ClickAt(1500, 1000) +
                         "shot notfound.png\nkey Esc\n" + "shot after.png\n" + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(ShotOf(r, "prompt.png"), pick)) << "the message is shown whole";
  Image notFound = ShotOf(r, "notfound.png");
  EXPECT_TRUE(StatusHas(notFound, CP866(" Объект не найден. Нажмите Esc.")));
  EXPECT_TRUE(TextAt(notFound, 440, 474, Indicator));
  EXPECT_TRUE(TextAt(ShotOf(r, "after.png"), 440, 474, Indicator));
}

TEST(Snap, ASegmentBeingMovedIsNotHeldByItsOwnEnds) {
  // The end follows the cursor in steps of two pixels; the ends it leaves behind do not attract it.
  std::string steps = MenuClick(6) + ClickAt(500, 300) + PanelClick(1) + ClickAt(600, 300);
  for (int x = 606; x < 660; x += 6) steps += MoveTo(x, 300);
  RunResult r = RunSteps(F3 + steps + ClickAt(660, 300));
  ASSERT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.segments.size(), 2u);
  EXPECT_EQ(d.segments[1], Ordered(400, 300, 660, 300));
}

TEST(Snap, UndoAndEraseKeepTheEndsInStep) {
  // A move of the short segment onto (1000, 500), undone: its old ends attract again, the moved ones not.
  const std::string moved = MenuClick(6) + ClickAt(500, 300) + PanelClick(1) + ClickAt(600, 300) + ClickAt(1000, 500);
  RunResult r = RunSteps(F3 + moved + "key Ctrl-Z\n" + Drag(603, 302, 700, 200) + Drag(1003, 502, 1100, 600));
  ASSERT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.segments.size(), 4u);
  EXPECT_EQ(d.segments[1], Ordered(400, 300, 600, 300)) << "the move was undone";
  EXPECT_EQ(d.segments[2], Ordered(600, 300, 700, 200));
  EXPECT_EQ(d.segments[3], Ordered(1003, 502, 1100, 600));

  // After Стирание nothing attracts.
  RunResult erased = RunSteps(F3 + MenuClick(2) + Drag(1203, 702, 1400, 1000));
  ASSERT_EQ(erased.status, 0) << erased.err;
  SavedDrawing e = SavedIn(erased);
  ASSERT_TRUE(e.ok);
  ASSERT_EQ(e.segments.size(), 1u);
  EXPECT_EQ(e.segments[0], Ordered(1203, 702, 1400, 1000));
}

}  // namespace
