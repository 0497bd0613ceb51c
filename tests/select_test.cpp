// Picking: the search over the tables, and the command Выбор with its panel through the real program.
#include <gtest/gtest.h>

#include <vector>

#include "commands/select.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "tests/selection_support.h"

namespace {

// The searches over tables of the test's own.
class TableSearch : public LocalTables {};

// One pick against a table of segments. The cursor is in drawing units with y upward, so "4 above"
// y 500 means cy 504.
struct SegmentCase {
  const char* what;
  std::vector<Segment> segments;
  int16_t cx, cy;
  // Index of the segment that must be picked, counted from 0, or -1 when none is in reach.
  int16_t found;
};

// Two limits are tested. The box around the two ends, widened by 4 units on each side, decides for
// flat and vertical segments: 504 hits and 505 misses. Inside that box the distance from the line
// decides. For the rising diagonal, y 619 at x 600 is 19 above the line, about 13.4 measured
// squarely to it, and hits; 620 is 20 above, about 14.1, and misses. The point (805, 805) lies on
// the line itself and still misses, because the box ends at 804.
TEST_F(TableSearch, SegmentsByBoxAndDistanceFromTheLine) {
  const Segment flat{400, 500, 800, 500}, rising{400, 400, 800, 800};
  // Cases with the first end at the larger x check that the order of the ends does not matter. The
  // extreme ends differ by 65535 in each coordinate, which does not fit int16_t, so the search
  // must calculate in a wider type. A segment with two equal ends has no direction and is not
  // found even with the cursor exactly on it.
  const std::vector<SegmentCase> cases = {
      {"4 above a horizontal segment", {flat}, 600, 504, 0},
      {"5 above it", {flat}, 600, 505, -1},
      {"4 below it", {flat}, 600, 496, 0},
      {"5 below it", {flat}, 600, 495, -1},
      {"4 before its first end", {flat}, 396, 500, 0},
      {"5 before its first end", {flat}, 395, 500, -1},
      {"4 beyond its second end", {flat}, 804, 500, 0},
      {"5 beyond its second end", {flat}, 805, 500, -1},
      {"diagonal, just inside the tolerance", {rising}, 600, 619, 0},
      {"diagonal, at the tolerance", {rising}, 600, 620, -1},
      {"diagonal, inside the box of its ends only by the margin", {rising}, 804, 804, 0},
      {"diagonal, on its line beyond the margin", {rising}, 805, 805, -1},
      {"falling segment below its lower end", {{400, 400, 800, 100}}, 800, 97, 0},
      {"falling segment past the margin", {{400, 400, 800, 100}}, 800, 95, -1},
      {"vertical, 4 aside", {{600, 400, 600, 800}}, 604, 600, 0},
      {"vertical, 5 aside", {{600, 400, 600, 800}}, 605, 600, -1},
      {"vertical, 4 past its top", {{600, 400, 600, 800}}, 600, 804, 0},
      {"across the whole cursor range", {{12, 50, 1987, 1492}}, 1000, 771, 0},
      {"far off that line inside its box", {{12, 50, 1987, 1492}}, 1000, 1400, -1},
      {"two equal ends", {{500, 500, 500, 500}}, 500, 500, -1},
      {"first end dragged past the second", {{820, 500, 400, 500}}, 600, 500, 0},
      {"dragged past, 4 beyond the larger x", {{820, 500, 400, 500}}, 824, 500, 0},
      {"dragged past, 5 beyond the larger x", {{820, 500, 400, 500}}, 825, 500, -1},
      {"dragged past, 4 before the smaller x", {{820, 500, 400, 500}}, 396, 500, 0},
      {"diagonal dragged past", {{800, 800, 400, 400}}, 600, 619, 0},
      {"diagonal dragged past, at the tolerance", {{800, 800, 400, 400}}, 600, 620, -1},
      {"lower index of two in reach", {flat, {400, 502, 800, 502}}, 600, 501, 0},
      {"out of reach, then two in reach", {{1000, 1000, 1200, 1000}, {400, 502, 800, 502}, flat}, 600, 501, 1},
      {"extreme ends through the origin", {{-32768, -32768, 32767, 32767}}, 0, 0, 0},
      {"empty table", {}, 600, 500, -1},
  };
  for (const SegmentCase& c : cases) {
    // A copy for each case, declared inside the loop so that the table is still alive when
    // FindSegmentAt runs.
    std::vector<Segment> segments = c.segments;
    UseSegments(&segments);
    EXPECT_EQ(FindSegmentAt(c.cx, c.cy), c.found) << c.what << " at (" << c.cx << ", " << c.cy << ")";
  }
}

// One pick against a table of texts; found is an index or -1, as for segments.
struct StringCase {
  const char* what;
  std::vector<int16_t> anchors;  // x, y pairs
  int16_t cx, cy;
  int16_t found;
};

// The distance is the sum of the horizontal and vertical offsets, and it must stay below 50. From
// the anchor (300, 300) the cursor (330, 319) is 30 + 19 = 49 away and hits, while (330, 320) is
// 50 away and misses. The length of the text plays no part. With two anchors in reach the lower
// index wins, even when the cursor stands exactly on the other one.
TEST_F(TableSearch, TextsByDistanceFromTheAnchor) {
  char text[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::vector<StringCase> cases = {
      {"49 away up and right", {300, 300}, 330, 319, 0},
      {"50 away up and right", {300, 300}, 330, 320, -1},
      {"49 away down and left", {300, 300}, 270, 281, 0},
      {"50 away down and left", {300, 300}, 270, 280, -1},
      {"49 straight up", {300, 300}, 300, 349, 0},
      {"50 straight up", {300, 300}, 300, 350, -1},
      {"over the far end of a long text", {300, 300}, 500, 300, -1},
      {"lower index of two in reach", {310, 300, 300, 300}, 300, 300, 0},
      {"out of reach, then in reach", {900, 900, 310, 300}, 300, 300, 1},
      {"empty table", {}, 300, 300, -1},
  };
  for (const StringCase& c : cases) {
    std::vector<StringEntry> strings;
    // Comparing k + 1 with the size keeps an empty list out of the loop; size() - 1 would wrap
    // round to a huge unsigned value.
    for (size_t k = 0; k + 1 < c.anchors.size(); k += 2) strings.push_back({c.anchors[k], c.anchors[k + 1], text});
    UseStrings(&strings);
    EXPECT_EQ(FindStringAt(c.cx, c.cy), c.found) << c.what << " at (" << c.cx << ", " << c.cy << ")";
  }
}

// The click at (1500, 1300) is far from the only segment, on y 500. The message must then outlast
// a letter, Enter, a two-byte key and Space, and give way only to Esc. The last "key n" declines
// the offer to save the drawing, which is still unsaved.
TEST(SelectCommand, NothingInReachWaitsForEscAndChangesNothing) {
  RunResult r = RunZerik(Start + Drag(400, 500, 800, 500) + ShotAt("before.png") + MenuClick(6) +
                         "shot asked.png\nclick 1500 1300\nshot missed.png\n"
                         "key x\nkey Enter\nbytes 00 4B\nkey Space\nshot waiting.png\n"
                         "key Esc\n" + ShotAt("after.png") + MenuClick(3) + "key n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  Image before = ShotOf(r, "before.png"), missed = ShotOf(r, "missed.png");
  EXPECT_TRUE(StatusShows(ShotOf(r, "asked.png"),
                          CP866(" Совместите курсор с выбираемым объектом и нажмите кнопку.")));
  EXPECT_TRUE(StatusShows(missed, CP866(" Объект не найден. Нажмите Esc.")));
  // Only the row Выбор is inverted: columns 1 to 98 of pixel rows 97 to 111.
  for (int y = 97; y <= 111; ++y)
    for (int x = 1; x <= 98; ++x) ASSERT_NE(before.At(x, y), missed.At(x, y)) << x << "," << y;
  // Together with the next check this shows that the menu column is untouched above and below the
  // inverted row. The whole screen can be compared only after Esc, when the message is gone.
  EXPECT_EQ(DifferencesIn(before, missed, 0, 0, 108, 96), 0);
  EXPECT_EQ(DifferencesIn(before, missed, 0, 112, 108, 462), 0);
  EXPECT_TRUE(StatusShows(ShotOf(r, "waiting.png"), CP866(" Объект не найден. Нажмите Esc.")))
      << "keys other than Esc are read and ignored";
  EXPECT_EQ(DifferencesIn(before, ShotOf(r, "after.png"), 0, 0, 639, 479), 0);
}

// The click at (500, 500) lies on the segment. PanelClick(3) then presses at pixel row 5 + 48 + 8
// = 61, between the rules at 53 and 69, which is the row Выход.
TEST(SelectCommand, APickedSegmentCoversTheMenuWithTheSelectionPanel) {
  RunResult r = RunZerik(Start + Drag(400, 500, 800, 500) + ShotAt("before.png") + MenuClick(6) +
                         "click 500 500\nshot panel.png\n" + PanelClick(3) + ShotAt("after.png") + MenuClick(3) +
                         "key n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  Image panel = ShotOf(r, "panel.png"), before = ShotOf(r, "before.png");
  EXPECT_TRUE(StatusShows(panel, CP866(" Укажите нужную операцию.")));
  // Rules at rows 5, 21, 37, 53, 69 from column 7 to 106, and the two vertical rules.
  for (int i = 0; i <= 4; ++i) EXPECT_EQ(panel.CountSet(7, 5 + 16 * i, 106, 5 + 16 * i), 100) << "rule " << i;
  // Pixel rows 5 to 69 inclusive are 65 pixels, so each vertical rule must be unbroken from the
  // top rule to the bottom one.
  EXPECT_EQ(panel.CountSet(7, 5, 7, 69), 65);
  EXPECT_EQ(panel.CountSet(106, 5, 106, 69), 65);
  // Listed from top to bottom, so an index here is also the row number that PanelClick takes.
  const char* labels[] = {CP866("Удаление"), CP866("Перенос"), CP866("Копия  "), CP866("Выход  ")};
  for (int row = 0; row < 4; ++row) {
    EXPECT_TRUE(TextAt(panel, 12, 17 + 16 * row, labels[row])) << "label " << row;
    // Nothing else inside the row: the label's cells hold all its pixels.
    int inLabel = panel.CountSet(12, 10 + 16 * row, 12 + 8 * 8 - 1, 17 + 16 * row);
    // This area is the row's whole interior between the rules. Its count can equal that of the
    // label's 64 by 8 pixels only if no pixel is set outside them, so remains of the menu
    // underneath would show up here.
    EXPECT_EQ(panel.CountSet(8, 6 + 16 * row, 105, 20 + 16 * row), inLabel) << "row " << row;
  }
  // Left of the panel and below it the menu column is as it was, with Выбор inverted.
  EXPECT_EQ(DifferencesIn(before, panel, 0, 70, 108, 96), 0);
  EXPECT_EQ(DifferencesIn(before, panel, 0, 0, 6, 96), 0);
  // Inversion changes every pixel of the row Выбор: 98 columns by 15 rows, 1470 in all.
  EXPECT_EQ(DifferencesIn(before, panel, 1, 97, 98, 111), 98 * 15);
  // Выход: the whole screen is as before the command, markers and panel gone.
  EXPECT_EQ(DifferencesIn(before, ShotOf(r, "after.png"), 0, 0, 639, 479), 0);
}

// The markers belong at both ends and at the midpoint, (400 + 1000) / 2 = 700. The click at x 1003
// is 3 units beside the line, within the margin of 4, and at y 800 it is away from all three
// marker positions.
TEST(SelectCommand, TheThreeMarkersStandOnTheSegmentWhileItIsPicked) {
  // A vertical segment: each marker's outline is crossed by the line only in its top and bottom rule.
  const int x = 1000, y1 = 400, y2 = 1000, ym = 700;
  RunResult r = RunZerik(Start + Drag(x, y1, x, y2) + ShotAt("before.png") + MenuClick(6) +
                         "click 1003 800\nshot panel.png\n" + PanelClick(3) + MenuClick(3) + "key n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  Image before = ShotOf(r, "before.png"), panel = ShotOf(r, "panel.png");
  int px = PixelX(x);
  for (int y : {y1, y2, ym}) {
    int py = PixelY(y);
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        // A marker is a frame of 9 by 5 pixels drawn by inversion. Its outline flips whatever was
        // there, so a pixel of the line under it goes dark, and the inside stays as it was.
        // Comparing with the earlier shot covers the ends too, where the line runs to one side
        // only.
        bool outline = dy == -2 || dy == 2 || dx == -4 || dx == 4;
        EXPECT_EQ(panel.At(px + dx, py + dy), before.At(px + dx, py + dy) ^ (outline ? 1 : 0))
            << "marker at unit y " << y << ", offset " << dx << "," << dy;
      }
  }
}

// The cursor (600, 504) is 4 above the segment and 16 from the text's anchor, so both are in
// reach. Deleting the picked object and saving shows which one was taken: the segment is gone and
// the text remains.
TEST(SelectCommand, ASegmentInReachIsTakenBeforeAText) {
  std::string plt = VgaHeader + HpglSegment(400, 500, 800, 500) + HpglText(600, 520, "AB");
  RunResult r = RunWithDrawing(plt, Start + ReadDrawing() + MenuClick(6) + "click 600 504\n" + PanelClick(0) +
                                        SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.segments.empty());
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].text, "AB");
}

// The click is 30 + 19 = 49 from the anchor of "CD" and 330 + 399 = 729 from that of "AB". Only
// the second text is in reach, so the deletion must leave "AB" in the file.
TEST(SelectCommand, ATextIsPickedByItsAnchor) {
  std::string plt = VgaHeader + HpglText(600, 520, "AB") + HpglText(900, 900, "CD");
  RunResult r = RunWithDrawing(plt, Start + ReadDrawing() + ShotAt("before.png") + MenuClick(6) +
                                        "click 930 919\nshot panel.png\n" + PanelClick(0) + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  // A picked text opens the same panel as a picked segment, with the deletion in its first row.
  EXPECT_TRUE(TextAt(ShotOf(r, "panel.png"), 12, 17, CP866("Удаление")));
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].text, "AB");
}

}  // namespace
