// Frame selection in Выбор through the real program: a drag from a press that finds nothing
// frames segments with both ends inside and texts with their anchor inside; the panel then
// deletes, moves or copies them all as one step; a press that finds an object works as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/drawing_file.h"
#include "tests/selection_support.h"
#include "tests/support.h"

namespace {

// Inside the frame (300..900 x 400..1000): the first segment and the first text; the second
// segment crosses the frame's edge, the third and the second text lie outside.
const std::string Inside = HpglSegment(400, 500, 800, 500);
const std::string Crossing = HpglSegment(500, 700, 1000, 700);
const std::string Outside = HpglSegment(1200, 300, 1500, 300);
const std::string Drawing = VgaHeader + Inside + Crossing + Outside + HpglSegment(350, 900, 450, 950) +
                            HpglText(600, 800, "IN") + HpglText(1300, 1200, "OUT");

std::string Frame(int x1, int y1, int x2, int y2) {
  return MenuClick(6) + MoveTo(x1, y1) + "press\n" + MoveTo((x1 + x2) / 2, (y1 + y2) / 2) + MoveTo(x2, y2) +
         "release\n";
}

std::string PressAt(int x, int y) { return MoveTo(x, y) + "press\nrelease\n"; }

struct Corner {
  const char* name;
  int x1, y1, x2, y2;
};

// The same frame dragged from each of its corners deletes the same objects.
TEST(FrameSelection, FramedObjectsAreDeletedWhicheverWayTheFrameIsDragged) {
  const Corner corners[] = {{"DownRight", 300, 1000, 900, 400},
                            {"UpLeft", 900, 400, 300, 1000},
                            {"UpRight", 300, 400, 900, 1000},
                            {"DownLeft", 900, 1000, 300, 400}};
  for (const Corner& c : corners) {
    SCOPED_TRACE(c.name);
    RunResult r = RunWithDrawing(Drawing, Start + ReadDrawing() + MoveTo(c.x2, c.y2) + "shot before.png\n" +
                                              Frame(c.x1, c.y1, c.x2, c.y2) + "shot marked.png\n" + PanelClick(0) +
                                              WriteCommand("out.plt") + ExitCommand());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crossing + Outside + HpglText(1300, 1200, "OUT"));
    // Each framed segment carries its end and middle markers, the framed text its anchor marker;
    // the segments left out carry none, and the frame is gone.
    Image before = ShotOf(r, "before.png"), marked = ShotOf(r, "marked.png");
    auto markedAt = [&](int x, int y) {
      return DifferencesIn(before, marked, PixelX(x) - 4, PixelY(y) - 2, PixelX(x) + 4, PixelY(y) + 2) > 0;
    };
    for (auto p : std::vector<std::pair<int, int>>{{400, 500}, {600, 500}, {800, 500}, {350, 900}, {400, 925},
                                                   {450, 950}, {600, 800}})
      EXPECT_TRUE(markedAt(p.first, p.second)) << p.first << "," << p.second;
    EXPECT_FALSE(markedAt(750, 700));
    EXPECT_FALSE(markedAt(1350, 300));
    EXPECT_EQ(DifferencesIn(before, marked, PixelX(600), PixelY(1000), PixelX(600), PixelY(1000)), 0);
    EXPECT_TRUE(StatusShows(marked, CP866(" Укажите нужную операцию.")));
  }
}

// A release within 2 pixels of the press, or a frame that holds nothing: not found, as a click.
TEST(FrameSelection, NoDragOrAnEmptyFrameIsNotFound) {
  const std::string notFound = CP866(" Объект не найден. Нажмите Esc.");
  struct Case {
    const char* name;
    std::string frame;
  };
  const Case cases[] = {
      {"Click", MenuClick(6) + "click 1700 1300\n"},
      {"TwoPixels", MenuClick(6) + "pixel 500 100\npress\npixel 502 102\nrelease\n"},
      {"EmptyFrame", Frame(1600, 1400, 1900, 1100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunWithDrawing(Drawing, Start + ReadDrawing() + c.frame + "shot m.png\nkey Esc\n" +
                                              WriteCommand("out.plt") + ExitCommand());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(StatusShows(ShotOf(r, "m.png"), notFound));
    EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), Drawing);
  }
}

struct GroupCase {
  const char* name;
  std::string steps;     // after the frame: the panel row and what follows
  std::string expected;  // the saved drawing
};

// The group follows the cursor by the offset from the frame's first corner (300, 1000).
const GroupCase GroupCases[] = {
    {"Move", PanelClick(1) + MoveTo(500, 1100) + PressAt(400, 1100),
     VgaHeader + HpglSegment(500, 600, 900, 600) + Crossing + Outside + HpglSegment(450, 1000, 550, 1050) +
         HpglText(700, 900, "IN") + HpglText(1300, 1200, "OUT")},
    {"Copy", PanelClick(2) + MoveTo(1000, 1100) + PressAt(1100, 1000),
     Drawing.substr(0, Drawing.find("PU;PA600")) + HpglSegment(1200, 500, 1600, 500) +
         HpglSegment(1150, 900, 1250, 950) + HpglText(600, 800, "IN") + HpglText(1300, 1200, "OUT") +
         HpglText(1400, 800, "IN")},
    {"EscDuringAMove", PanelClick(1) + MoveTo(500, 1100) + "key Esc\n" + PressAt(600, 1100), Drawing},
    {"ClickOnTheMenuColumnDuringACopy", PanelClick(2) + MoveTo(500, 1100) + PixelClick(50, 300), Drawing},
    {"Leave", PanelClick(3), Drawing},
};

class GroupTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupTest, ActsOnTheWholeGroupAsOneStep) {
  const GroupCase& c = GetParam();
  RunResult r = RunWithDrawing(Drawing, Start + ReadDrawing() + Frame(300, 1000, 900, 400) + c.steps +
                                            WriteCommand("out.plt") + MoveTo(1700, 1300) + "key Ctrl-Z\n" +
                                            WriteCommand("undone.plt") + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), c.expected);
  // One undo takes the whole group back; after a change that did nothing it undoes the reading.
  EXPECT_EQ(ReadFileBytes(r.dir + "/undone.plt"), c.expected == Drawing ? VgaHeader : Drawing);
}

INSTANTIATE_TEST_SUITE_P(Panel, GroupTest, ::testing::ValuesIn(GroupCases),
                         [](const ::testing::TestParamInfo<GroupCase>& p) { return std::string(p.param.name); });

// A copy that would not fit in the tables copies nothing and says the table is full.
TEST(FrameSelection, ACopyBeyondTheTablesCopiesNothing) {
  std::string file = VgaHeader;
  for (int i = 0; i < FullSegments - 1; ++i) file += HpglSegment(1500 + i % 400, 100 + i % 50, 1900, 200 + i % 50);
  file += HpglSegment(400, 500, 800, 500) + HpglSegment(400, 600, 800, 600);
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + Frame(300, 1000, 900, 400) + PanelClick(2) +
                                         MoveTo(400, 1100) + PressAt(500, 1100) + "shot full.png\n" +
                                         WriteCommand("out.plt") + ExitCommand() + "key n\n",
                               SmallTables);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusShows(ShotOf(r, "full.png"), CP866("Таблица отрезков заполнена.")));
  // Read whole the file held 8001 records, so the last was refused; the copy added none.
  std::string saved = ReadFileBytes(r.dir + "/out.plt");
  EXPECT_EQ(saved, file.substr(0, file.rfind("LT;PU;PA400,600")));
}

// More than 200 markers: the frame itself stays drawn as the group's mark while the panel waits.
TEST(FrameSelection, ALargeGroupKeepsItsFrameInsteadOfMarkers) {
  std::string file = VgaHeader;
  for (int i = 0; i < 67; ++i) file += HpglSegment(400 + 5 * i, 500, 420 + 5 * i, 900);
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + Frame(300, 1000, 900, 400) + "shot frame.png\n" +
                                         PanelClick(0) + WriteCommand("out.plt") + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  Image shot = ShotOf(r, "frame.png");
  // The frame's top edge runs along pixel row PixelY(1000) from PixelX(300) to PixelX(900).
  int lit = 0;
  for (int x = PixelX(300) + 10; x <= PixelX(900) - 10; ++x) lit += shot.At(x, PixelY(1000));
  EXPECT_EQ(lit, PixelX(900) - PixelX(300) - 19);
  EXPECT_FALSE(MarkerAt(shot, PixelX(400), PixelY(500)));
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader);
}

// A press on an object still picks that one object, drag or not.
TEST(FrameSelection, APressOnAnObjectStillPicksIt) {
  RunResult r = RunWithDrawing(Drawing, Start + ReadDrawing() + MenuClick(6) + MoveTo(600, 500) + "press\n" +
                                            MoveTo(900, 300) + "release\n" + PanelClick(0) + WriteCommand("out.plt") +
                                            ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(r.dir + "/out.plt"), VgaHeader + Crossing + Outside + HpglSegment(350, 900, 450, 950) +
                                                   HpglText(600, 800, "IN") + HpglText(1300, 1200, "OUT"));
}

// While a group follows the cursor the screen's drawing is what a redraw shows once the group is
// placed there: its texts travel with it, and segments that meet leave nothing at the old place.
TEST(FrameSelection, AGroupFollowingTheCursorLooksAsItWillWhenPlaced) {
  const std::string meeting = VgaHeader + HpglSegment(400, 500, 800, 500) + HpglSegment(800, 500, 800, 900) +
                              HpglSegment(400, 500, 800, 900) + HpglSegment(1200, 300, 1500, 300) +
                              HpglText(500, 800, "IN") + HpglText(1300, 1200, "OUT");
  for (int row : {1, 2}) {
    SCOPED_TRACE(row == 1 ? "move" : "copy");
    RunResult r = RunWithDrawing(meeting, Start + ReadDrawing() + Frame(300, 1000, 900, 400) + PanelClick(row) +
                                              MoveTo(1000, 700) + MoveTo(1300, 650) + "shot moving.png\n" +
                                              "press\nrelease\nshot placed.png\n" + WriteCommand("out.plt") +
                                              ExitCommand());
    ASSERT_EQ(r.status, 0) << r.err;
    Image moving = ShotOf(r, "moving.png"), placed = ShotOf(r, "placed.png");
    // The drawing area right of the menu column and above the status line, the cursor marker in both.
    EXPECT_EQ(DifferencesIn(moving, placed, 108, 1, 638, 462), 0);
    SavedDrawing d = SavedIn(r);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.segments.size(), row == 1 ? 4u : 7u);
  }
}

// The frame of a large group reaching under the panel leaves nothing there once the panel goes.
TEST(FrameSelection, AFrameUnderThePanelLeavesNothingAfterTheGroupIsDeleted) {
  std::string file = VgaHeader;
  for (int i = 0; i < 67; ++i) file += HpglSegment(400 + 5 * i, 500, 420 + 5 * i, 900);
  // Unit x 326 is pixel column 104, under the panel's right part.
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + Frame(326, 1000, 900, 400) + PanelClick(0) +
                                         MoveTo(1500, 1300) + "shot deleted.png\n" + MenuClick(9) +
                                         MoveTo(1500, 1300) + "shot redrawn.png\n" + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(DifferencesIn(ShotOf(r, "deleted.png"), ShotOf(r, "redrawn.png"), 0, 0, 639, 479), 0);
}

}  // namespace
