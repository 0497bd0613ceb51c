// Deleting, moving and copying picked segments and texts, through the real program and on the tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/zerik.h"
#include "commands/edit.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "tests/selection_support.h"
#include "ui/screen.h"

namespace {

// The drawing area right of the band the selection panel covers, inside the frame.
int DrawingDifferences(const Image& a, const Image& b) { return DifferencesIn(a, b, 109, 1, 638, 462); }

// The records lie at y = 200 + 100 * k, so the click at (600, 500) picks k = 3: 200 + 300 = 500.
// Deleting from the middle tells closing the gap apart from filling it with the last record, which
// would put y = 1100 fourth.
TEST(EditSegment, DeletingRecordThreeOfTenKeepsTheOrderOfTheRest) {
  std::string script = Start;
  for (int k = 0; k < 10; ++k) script += Drag(400, 200 + 100 * k, 800, 200 + 100 * k);
  // The shot after.png has to come before menu entry 9 redraws the drawing. Taken later, it could
  // no longer show leftovers of the deleted segment, and the comparison with redrawn.png would
  // prove nothing.
  script += ShotAt("before.png") + MenuClick(6) + "click 600 500\n" + PanelClick(0) + ShotAt("after.png") +
            MenuClick(9) + ShotAt("redrawn.png") + SaveAndExit();
  RunResult r = RunZerik(script);
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  std::vector<SavedSegment> want;
  for (int k = 0; k < 10; ++k)
    if (k != 3) want.push_back({400, 200 + 100 * k, 800, 200 + 100 * k});
  // The comparison covers order as well as content: nine records, with k = 4 now directly after k
  // = 2.
  EXPECT_EQ(d.segments, want);
  Image before = ShotOf(r, "before.png"), after = ShotOf(r, "after.png");
  EXPECT_EQ(MenuColumnDifferences(before, after), 0);
  // Only the deleted segment lay on this pixel row, so a single set pixel right of the panel means
  // that it was not fully erased.
  EXPECT_EQ(after.CountSet(109, PixelY(500), 638, PixelY(500)), 0) << "the picture is gone";
  EXPECT_EQ(DrawingDifferences(after, ShotOf(r, "redrawn.png")), 0) << "the screen matches the table";
  EXPECT_TRUE(StatusShows(after, ""));
}

// One move of a single segment: drawn, picked, dragged, then compared with the record in the saved
// file. The pick point must lie on the segment as drawn, because the click there is what opens the
// panel.
struct DragCase {
  const char* what;
  std::vector<int> drawn;  // x1, y1, x2, y2 as drawn
  int pickX, pickY;
  std::string steps;       // choosing the handle and dragging, up to the press that ends the drag
  SavedSegment moved;
};

// Moves first and then clicks. Two of these in a row make a whole drag: the first takes the
// handle, the second sets it down, and the button is not held in between.
std::string PressAt(int x, int y) { return MoveTo(x, y) + "press\nrelease\n"; }

// A midpoint drag shifts both ends, an end drag only that end. The shift is counted from where the
// press took hold, not from the handle: pressed at (625, 500) and ended at (661, 480) it is (+36,
// -20), so (400, 500) becomes (436, 480). Merely passing over a handle already chooses it: after
// (400, 500) is passed, presses at (450, 600) and (466, 592) move the first end by (+16, -8).
TEST(EditSegment, MovingByAHandle) {
  const std::vector<int> flat = {400, 500, 800, 500};
  const std::vector<DragCase> cases = {
      {"midpoint by (+16, -8)", flat, 600, 500, PressAt(600, 500) + PressAt(616, 492), {416, 492, 816, 492}},
      {"first end", flat, 600, 500, PressAt(400, 500) + PressAt(424, 520), {424, 520, 800, 500}},
      {"second end", flat, 600, 500, PressAt(800, 500) + PressAt(780, 540), {400, 500, 780, 540}},
      {"midpoint 8 pixels off keeps its offset through several events", flat, 600, 500,
       PressAt(625, 500) + MoveTo(660, 530) + PressAt(661, 480), {436, 480, 836, 480}},
      {"midpoint 9 pixels off is not reached", flat, 600, 500, PressAt(629, 500) + PressAt(600, 500) + PressAt(616, 492),
       {416, 492, 816, 492}},
      {"passed over the first end, pressed elsewhere", flat, 600, 500,
       MoveTo(400, 500) + PressAt(450, 600) + PressAt(466, 592), {416, 492, 800, 500}},
      {"the first end is tried before the midpoint", {400, 500, 420, 500}, 410, 500, PressAt(404, 500) + PressAt(420, 492),
       {416, 492, 420, 500}},
      {"first end dragged past the second", flat, 600, 500, PressAt(400, 500) + PressAt(900, 500), {900, 500, 800, 500}},
      {"first end dragged onto the second", flat, 600, 500, PressAt(400, 500) + PressAt(800, 500), {800, 500, 800, 500}},
  };
  // Each case runs the program anew, so a record left by one case cannot be picked in the next.
  // The checks do not stop the loop, and c.what in their messages names the failing case.
  for (const DragCase& c : cases) {
    std::string pick = "click " + std::to_string(c.pickX) + " " + std::to_string(c.pickY) + "\n";
    RunResult r = RunZerik(Start + Drag(c.drawn[0], c.drawn[1], c.drawn[2], c.drawn[3]) + ShotAt("before.png") +
                           MenuClick(6) + pick + PanelClick(1) + c.steps + ShotAt("after.png") + MenuClick(9) +
                           ShotAt("redrawn.png") + SaveAndExit());
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    SavedDrawing d = SavedIn(r);
    EXPECT_TRUE(d.ok) << c.what;
    // Comparing whole vectors also checks that the move left exactly one record, with its ends in
    // the expected order and not sorted by x.
    EXPECT_EQ(d.segments, (std::vector<SavedSegment>{c.moved})) << c.what;
    Image after = ShotOf(r, "after.png");
    // The shot before.png shows the segment at its old place, so only the menu column can be
    // compared with it; the drawing area is checked against the redrawn picture instead.
    EXPECT_EQ(MenuColumnDifferences(ShotOf(r, "before.png"), after), 0) << c.what;
    EXPECT_EQ(DrawingDifferences(after, ShotOf(r, "redrawn.png")), 0) << c.what << ": the picture follows the record";
  }
}

TEST(EditSegment, AMovedSegmentCanBePickedAgainAtItsNewPlace) {
  // Dragged past its other end, the record holds x1 > x2; a second pick still finds it.
  RunResult r = RunZerik(Start + Drag(400, 500, 800, 500) + MenuClick(6) + "click 600 500\n" + PanelClick(1) +
                         PressAt(400, 500) + PressAt(1000, 500) + MenuClick(6) + "click 950 500\n" + PanelClick(0) +
                         SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  // The second click at x = 950 lies outside the old span of 400 to 800 and inside the new one of
  // 800 to 1000. The table is empty only if the pick went by the changed record.
  EXPECT_TRUE(d.segments.empty());
}

TEST(EditSegment, ACopyLeavesTheOldPlaceAsTheNewLastRecordAndMovesThePickedOne) {
  RunResult r = RunZerik(Start + Drag(400, 500, 800, 500) + Drag(400, 900, 800, 900) + ShotAt("before.png") +
                         MenuClick(6) + "click 600 500\n" + PanelClick(2) + PressAt(600, 500) + MoveTo(610, 495) +
                         PressAt(616, 492) + ShotAt("after.png") + MenuClick(9) + ShotAt("redrawn.png") +
                         SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  // The picked record keeps index 0 and carries the new coordinates, while the old ones are
  // appended behind the untouched second record. A copy that appended the moved segment instead
  // would look the same on screen and fail here.
  EXPECT_EQ(d.segments, (std::vector<SavedSegment>{{416, 492, 816, 492}, {400, 900, 800, 900}, {400, 500, 800, 500}}));
  Image after = ShotOf(r, "after.png");
  EXPECT_EQ(MenuColumnDifferences(ShotOf(r, "before.png"), after), 0);
  EXPECT_EQ(DrawingDifferences(after, ShotOf(r, "redrawn.png")), 0);
  // The original must still be drawn without gaps. Both limits are included, so starting one pixel
  // after the first end leaves PixelX(800) - PixelX(400) pixels to be set.
  EXPECT_EQ(after.CountSet(PixelX(400) + 1, PixelY(500), PixelX(800), PixelY(500)), PixelX(800) - PixelX(400));
}

// The second press follows the first release with no movement or key between them, so the drag
// ends before the copy is stored. One key press at that point is enough to store it, as the next
// test shows.
TEST(EditSegment, ACopyWhoseDragEndsBeforeAnyEventAddsNothing) {
  RunResult r = RunZerik(Start + Drag(400, 500, 800, 500) + ShotAt("before.png") + MenuClick(6) + "click 600 500\n" +
                         PanelClick(2) + "mouse 604 500\npress\nrelease\npress\nrelease\n" + ShotAt("after.png") +
                         SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.segments, (std::vector<SavedSegment>{{400, 500, 800, 500}}));
  // The whole 640 by 480 screen is compared, so the menu column and the status line must be back
  // as well, not only the drawing.
  EXPECT_EQ(DifferencesIn(ShotOf(r, "before.png"), ShotOf(r, "after.png"), 0, 0, 639, 479), 0);
}

TEST(EditSegment, ACopyIsStoredAtTheFirstEventEvenWithoutMovement) {
  // The handle is 4 units right of the cursor: the key is an event at which they differ.
  SavedDrawing d = DrawingAfter(Drag(400, 500, 800, 500) + MenuClick(6) + "click 600 500\n" + PanelClick(2) +
                                  "mouse 604 500\npress\nrelease\nkey x\npress\nrelease\n");
  ASSERT_TRUE(d.ok);
  // Both records are equal because nothing moved: the press took hold 4 units off the handle, and
  // that offset must not shift the segment.
  EXPECT_EQ(d.segments, (std::vector<SavedSegment>{{400, 500, 800, 500}, {400, 500, 800, 500}}));
}

// One click at raw screen pixels while the panel is open, used for the segment panel and the text
// panel alike, whose right limits differ.
struct PanelCase {
  int px, py;
  bool taken;  // the click chooses a row (here: delete at rows up to 20, leave further down)
};

// The steps pick an object; then the click on the panel. An ignored click is followed by
// Выход on the panel; a taken one deletes, and the save follows at once. in.plt holds plt.
SavedDrawing AfterPanelClick(const std::string& pick, const PanelCase& c, const std::string& plt = VgaHeader) {
  // An ignored click leaves the panel open, and the save commands would then go to the panel
  // instead of the menu. After a taken click the panel is gone, and a further click would land on
  // something else.
  std::string then = c.taken ? "" : PanelClick(3);
  RunResult r = RunWithDrawing(plt, Start + pick + PixelClick(c.px, c.py) + then + SaveAndExit());
  // Has to be an EXPECT: the ASSERT macros return without a value, which does not compile in a
  // function that returns a drawing.
  EXPECT_EQ(r.status, 0) << r.err;
  return SavedIn(r);
}

// Pairs of neighbouring pixels pin the limit: column 99 is taken, column 100 is not. Going up to
// row 3 and down to row 20 still chooses the first row, whereas rows 69 and 120 lie below the
// choices.
TEST(EditSegment, PanelClicksLeftOfColumnHundredAboveRowSixtyNine) {
  const std::vector<PanelCase> cases = {{99, 13, true},  {100, 13, false}, {106, 13, false}, {50, 3, true},
                                        {50, 4, true},   {50, 20, true},   {50, 69, false},  {50, 120, false},
                                        {8, 13, true}};
  for (const PanelCase& c : cases) {
    SCOPED_TRACE("click at pixel (" + std::to_string(c.px) + ", " + std::to_string(c.py) + ")");
    SavedDrawing d = AfterPanelClick(Drag(400, 500, 800, 500) + Drag(400, 900, 800, 900) + MenuClick(6) +
                                     "click 600 500\n", c);
    EXPECT_TRUE(d.ok);
    // Two segments are drawn: a taken click deletes the picked one and leaves 1, an ignored click
    // followed by leaving keeps 2.
    EXPECT_EQ(d.segments.size(), c.taken ? 1u : 2u);
  }
}

// The drawing is as it was read, so it is not modified: Выход leaves at once, before and after.
TEST(EditSegment, LeavingChangesNothingAndTheDrawingStaysUnmodified) {
  std::string plt = VgaHeader + HpglSegment(400, 500, 800, 500);
  // The run without any editing is the baseline: it shows that reading a drawing does not by
  // itself count as a change. Otherwise the second run could not tell what the panel did.
  RunResult plain = RunWithDrawing(plt, Start + ReadDrawing() + MenuClick(3) + "shot asked.png\nkey n\n");
  EXPECT_EQ(plain.status, 0) << plain.err;
  // The shot comes after the menu click that leaves. If the program ends at once, the script never
  // gets that far and the file does not exist; had it stopped to ask, the file would be there.
  EXPECT_FALSE(FileExists(plain.dir + "/asked.png"));

  RunResult r = RunWithDrawing(plt, Start + ReadDrawing() + ShotAt("before.png") + MenuClick(6) + "click 600 500\n" +
                                        PanelClick(3) + ShotAt("after.png") + MenuClick(3) +
                                        "shot asked.png\nkey n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(FileExists(r.dir + "/asked.png"));
  EXPECT_EQ(DifferencesIn(ShotOf(r, "before.png"), ShotOf(r, "after.png"), 0, 0, 639, 479), 0);
}

// The four shots follow the command through its stages: panel open, handle to be chosen, segment
// being dragged, finished. The prompt changes with the first press and is cleared by the second.
TEST(EditSegment, AMoveInvertsItsRowAndPromptsOnTheStatusLine) {
  RunResult r = RunZerik(Start + Drag(400, 500, 800, 500) + MenuClick(6) + "click 600 500\n" + ShotAt("panel.png") +
                         PanelClick(1) + ShotAt("choose.png") + PressAt(600, 500) + "shot drag.png\n" +
                         PressAt(616, 492) + ShotAt("after.png") + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  Image panel = ShotOf(r, "panel.png"), choose = ShotOf(r, "choose.png");
  EXPECT_TRUE(StatusShows(choose, CP866("Совместите со средней или конечной точкой и нажмите кнопку")));
  // Row 1 of the panel, columns 8 to 105 of pixel rows 22 to 36, is inverted; the other rows are not.
  EXPECT_EQ(DifferencesIn(panel, choose, 8, 22, 105, 36), 98 * 15);
  // Together with the next check this covers the panel above and below the inverted row, which
  // shows that no other row was inverted too.
  EXPECT_EQ(DifferencesIn(panel, choose, 0, 0, 108, 21), 0);
  EXPECT_EQ(DifferencesIn(panel, choose, 0, 37, 108, 462), 0);
  EXPECT_TRUE(StatusShows(ShotOf(r, "drag.png"), CP866(" Переносите перемещением курсора, затем нажмите кнопку")));
  EXPECT_TRUE(StatusShows(ShotOf(r, "after.png"), ""));
}

// Texts: read from a prepared file, so the drawing starts unmodified.
const std::string TwoTexts = VgaHeader + HpglText(400, 700, "AB") + HpglText(400, 1000, "CD");

// Unlike a segment, a text is moved with the button held: pressed on the panel row, carried to the
// target and put down by the release. The point of release becomes the new position.
TEST(EditString, MovingKeepsTheIndexAndRedraws) {
  // The press on Перенос is the press of the move: drag from the panel to the target and release.
  RunResult r = RunWithDrawing(TwoTexts, Start + ReadDrawing() + ShotAt("before.png") + MenuClick(6) +
                                             "click 400 700\npixel 50 29\npress\nmouse 1200 600\nshot prompt.png\n"
                                             "release\n" + ShotAt("after.png") + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  // Stops the test here if the count is wrong, since the next lines index the vector.
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0], (SavedText{1200, 600, "AB"}));
  EXPECT_EQ(d.texts[1].text, "CD");
  EXPECT_TRUE(StatusShows(ShotOf(r, "prompt.png"), CP866(" Перенесите курсор в нужную точку и нажмите кнопку")));
  Image before = ShotOf(r, "before.png"), after = ShotOf(r, "after.png");
  EXPECT_EQ(MenuColumnDifferences(before, after), 0);
  EXPECT_TRUE(TextAt(after, PixelX(1200), PixelY(600), "AB"));
  EXPECT_TRUE(TextAt(after, PixelX(400), PixelY(1000), "CD"));
  // The box is 16 by 8 pixels: two characters of 8 pixels each, standing on the row of the text's
  // own y and reaching 7 rows up.
  EXPECT_EQ(after.CountSet(PixelX(400), PixelY(700) - 7, PixelX(400) + 15, PixelY(700)), 0) << "gone from the old place";
  EXPECT_TRUE(StatusShows(after, ""));
}

// The text is picked at (410, 690), off its origin (400, 700), yet the copy must land at exactly
// (1200, 600): the offset of the pick is not carried over. The original keeps index 0 and its
// place, and the copy follows "CD".
TEST(EditString, ACopyIsANewLastEntryAtTheReleasePoint) {
  RunResult r = RunWithDrawing(TwoTexts, Start + ReadDrawing() + ShotAt("before.png") + MenuClick(6) +
                                             "click 410 690\npixel 50 45\npress\nmouse 1200 600\nrelease\n" +
                                             ShotAt("after.png") + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.texts.size(), 3u);
  EXPECT_EQ(d.texts[0].x, 400);
  EXPECT_EQ(d.texts[0].y, 700);
  EXPECT_EQ(d.texts[1].text, "CD");
  EXPECT_EQ(d.texts[2], (SavedText{1200, 600, "AB"}));
  Image after = ShotOf(r, "after.png");
  EXPECT_EQ(MenuColumnDifferences(ShotOf(r, "before.png"), after), 0);
  EXPECT_TRUE(TextAt(after, PixelX(400), PixelY(700), "AB"));
  EXPECT_TRUE(TextAt(after, PixelX(1200), PixelY(600), "AB"));
}

// The middle one of three texts is deleted, so "EF" has to go from index 2 to index 1 while "AB"
// stays at 0.
TEST(EditString, DeletingMovesTheLaterEntriesDown) {
  std::string plt = VgaHeader + HpglText(400, 700, "AB") + HpglText(400, 1000, "CD") + HpglText(900, 300, "EF");
  RunResult r = RunWithDrawing(plt, Start + ReadDrawing() + ShotAt("before.png") + MenuClick(6) + "click 400 1000\n" +
                                        PanelClick(0) + ShotAt("after.png") + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0].text, "AB");
  EXPECT_EQ(d.texts[1].text, "EF");
  Image after = ShotOf(r, "after.png");
  EXPECT_EQ(MenuColumnDifferences(ShotOf(r, "before.png"), after), 0);
  EXPECT_EQ(after.CountSet(PixelX(400), PixelY(1000) - 7, PixelX(400) + 15, PixelY(1000)), 0);
}

// This panel takes clicks up to and including column 108, where the segment panel stops at 99. The
// two limits are checked apart, so making them equal breaks one of the tests.
TEST(EditString, PanelClicksUpToColumnHundredAndEight) {
  const std::vector<PanelCase> cases = {{100, 13, true}, {106, 13, true}, {108, 13, true}, {109, 13, false},
                                        {50, 3, true},   {50, 69, false}};
  for (const PanelCase& c : cases) {
    SCOPED_TRACE("click at pixel (" + std::to_string(c.px) + ", " + std::to_string(c.py) + ")");
    SavedDrawing d = AfterPanelClick(ReadDrawing() + MenuClick(6) + "click 400 700\n", c, TwoTexts);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.texts.size(), c.taken ? 1u : 2u);
  }
}

// Works like the segment test of the same name: asked.png exists only if the program stopped to
// ask before leaving.
TEST(EditString, LeavingChangesNothingAndTheDrawingStaysUnmodified) {
  RunResult r = RunWithDrawing(TwoTexts, Start + ReadDrawing() + ShotAt("before.png") + MenuClick(6) +
                                             "click 400 700\n" + PanelClick(3) + ShotAt("after.png") +
                                             MenuClick(3) + "shot asked.png\nkey n\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(FileExists(r.dir + "/asked.png"));
  EXPECT_EQ(DifferencesIn(ShotOf(r, "before.png"), ShotOf(r, "after.png"), 0, 0, 639, 479), 0);
}

// In a fresh process: a copied text gets its own heap copy, not the picked entry's pointer.
void CopyText() {
  // The input has to be queued before EditString runs, because the command reads its press,
  // movement and release from this script.
  StartHeadless("pixel 50 45\npress\nmouse 1200 600\nrelease\n");
  Redraw(CursorX, CursorY);
  AddString(400, 700, "AB");
  int16_t x = 400, y = 700;
  EditString(0, &x, &y);
  ASSERT_EQ(StringCount, 2);
  // Different pointers with equal contents prove a real copy. With a shared pointer, deleting or
  // changing one entry would affect the other.
  EXPECT_NE(StringTable[1].text, StringTable[0].text);
  EXPECT_STREQ(StringTable[1].text, "AB");
  EXPECT_EQ(StringTable[1].x, 1200);
  EXPECT_EQ(StringTable[1].y, 600);
  // A copy changes the drawing, so it must be marked as modified.
  EXPECT_EQ(Modified, 1);
}

TEST(EditString, ACopyHasItsOwnText) { ExpectInFreshProcess(CopyText); }

// Копия at a full table: the picked segment or text stays where it was, on screen too, and the
// full table's message stays on the status line after the command.
TEST(Edit, ACopyAtAFullTableLeavesTheOriginalAndSaysWhy) {
  // The picked record comes first; the others lie right of x = 1000, away from it and from the copy's way.
  std::string segments = VgaHeader + HpglSegment(400, 500, 800, 500);
  // Starts at 1 because the picked segment is already in the file, which brings the total to
  // exactly FullSegments. For i = 1 this gives (1001, 107) to (1015, 103). The second x is always
  // at least 1 larger than the first, so no segment shrinks to a point.
  for (int i = 1; i < FullSegments; ++i) {
    int x1 = 1000 + i % 700;
    segments += HpglSegment(x1, 100 + (i * 7) % 1300, x1 + 1 + (i * 13) % 250, 100 + (i * 3) % 1300);
  }
  std::string texts = VgaHeader + HpglText(400, 700, "AB");
  // Fills up to FullStrings in the same way; i = 1 gives "t1" at (1037, 111).
  for (int i = 1; i < FullStrings; ++i)
    texts += HpglText(1000 + (i * 37) % 800, 100 + (i * 11) % 1300, "t" + std::to_string(i));
  struct Case {
    const char* what;
    // Serves both as the input and as the expected output, so it must be written exactly as the
    // program saves it.
    std::string file;
    std::string copy;  // picking the record and copying it elsewhere
    std::string message;
  };
  const Case cases[] = {
      {"segment", segments,
       "click 600 500\n" + PanelClick(2) + PressAt(600, 500) + MoveTo(610, 495) + PressAt(616, 492),
       CP866("Таблица отрезков заполнена.")},
      {"text", texts, "click 400 700\npixel 50 45\npress\nmouse 700 1300\nrelease\n",
       CP866("Таблица строк заполнена.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r =
        RunWithFiles({{"full.plt", c.file}},
                     Start + ReadCommand("full.plt") + ShotAt("before.png") + MenuClick(6) + c.copy +
                         ShotAt("after.png") + MenuClick(9) + ShotAt("redrawn.png") + SaveAndExit(),
                     120, SmallTables);
    // A failed run ends the whole test here, so its directory is not removed and stays for
    // inspection.
    ASSERT_EQ(r.status, 0) << r.err;
    // Compares byte for byte. With EXPECT_TRUE around the comparison, a mismatch does not print
    // both full files.
    EXPECT_TRUE(ReadFileBytes(r.dir + "/out.plt") == c.file) << "the drawing changed";
    Image before = ShotOf(r, "before.png"), after = ShotOf(r, "after.png");
    EXPECT_TRUE(StatusShows(after, c.message));
    // The original must be back where it was and the dragged picture gone; the next check adds
    // that the screen also agrees with the table.
    EXPECT_EQ(DrawingDifferences(before, after), 0);
    EXPECT_EQ(DrawingDifferences(after, ShotOf(r, "redrawn.png")), 0);
    EXPECT_EQ(MenuColumnDifferences(before, after), 0);
    RemoveTree(r.dir);
  }
}

}  // namespace
