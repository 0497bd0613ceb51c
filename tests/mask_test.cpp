// A key read while no button is held never counts as a held button: no command takes a
// key that follows a press for the press itself, so no line appears that nobody drew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drawing_file.h"
#include "tests/selection_support.h"

namespace {

// After the steps, the pointer moves twice with every button up; a stale mask would
// take the first move for a drag from where the cursor stood.
std::string KeyThenMoves(const std::string& key) {
  return key + "\nmouse 1000 600\nmouse 1100 600\n";
}

struct MaskCase {
  const char* what;
  std::string drawing;                 // in.plt, read first when not empty
  std::string steps;                   // up to the key under test
  std::vector<SavedSegment> segments;  // what the saved drawing must hold
  std::vector<int> textAt;             // x, y of the one text, when there is one
};

TEST(ButtonMask, KeysAfterAPressNeverDrawALine) {
  const std::string text = VgaHeader + HpglText(1200, 900, "abc");
  const std::vector<MaskCase> cases = {
      {"Esc after a line", "", Drag(600, 800, 900, 800) + KeyThenMoves("key Esc"), {{600, 800, 900, 800}}, {}},
      {"an arrow key after a line", "", Drag(600, 800, 900, 800) + KeyThenMoves("key Left"),
       {{600, 800, 900, 800}}, {}},
      {"Home after a line", "", Drag(600, 800, 900, 800) + KeyThenMoves("key Home"), {{600, 800, 900, 800}}, {}},
      {"a letter after a line", "", Drag(600, 800, 900, 800) + KeyThenMoves("key q"), {{600, 800, 900, 800}}, {}},
      {"Enter after a line", "", Drag(600, 800, 900, 800) + KeyThenMoves("key Enter"), {{600, 800, 900, 800}}, {}},
      {"several keys after a click in the drawing area", "", "click 700 700\n" + KeyThenMoves("type xyz"), {}, {}},
      {"Esc after a segment is moved by its midpoint", VgaHeader + HpglSegment(400, 500, 800, 500),
       ReadDrawing() + MenuClick(6) + "click 600 500\n" + PanelClick(1) + "click 600 500\nclick 616 492\n" +
           KeyThenMoves("key Esc"),
       {{416, 492, 816, 492}}, {}},
      {"an arrow key after a text is moved", text,
       ReadDrawing() + MenuClick(6) + "click 1200 900\npixel 50 29\npress\nmouse 1400 700\nrelease\n" +
           KeyThenMoves("key Right"),
       {}, {1400, 700}},
  };
  for (const MaskCase& c : cases) {
    RunResult r = c.drawing.empty() ? RunZerik(Start + c.steps + SaveAndExit())
                                    : RunWithDrawing(c.drawing, Start + c.steps + SaveAndExit());
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    SavedDrawing d = SavedIn(r);
    EXPECT_TRUE(d.ok) << c.what;
    EXPECT_EQ(d.segments, c.segments) << c.what;
    if (c.textAt.empty()) continue;
    ASSERT_EQ(d.texts.size(), 1u) << c.what;
    EXPECT_EQ(d.texts[0].x, c.textAt[0]) << c.what;
    EXPECT_EQ(d.texts[0].y, c.textAt[1]) << c.what;
  }
}

// Clicks and keys that wait while the command interpreter runs come after it as from a person.
TEST(ButtonMask, ClicksAndKeysAfterTheShellDrawNothing) {
  RunResult r = RunZerik(Start + Drag(600, 800, 900, 800) + MenuClick(4) + "click 1200 700\n" +
                             KeyThenMoves("key Esc") + "click 1300 300\n" + KeyThenMoves("key Up") + SaveAndExit(),
                         {"COMSPEC=/bin/true"});
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.segments, (std::vector<SavedSegment>{{600, 800, 900, 800}}));
}

// A key that comes while the button is still held leaves the press as it is: the drag goes on.
TEST(ButtonMask, AKeyDuringADragKeepsTheDrag) {
  RunResult r = RunZerik(Start + "mouse 600 800\npress\nmouse 700 800\nkey Up\nmouse 900 800\nrelease\n" +
                         SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  EXPECT_TRUE(d.ok);
  EXPECT_EQ(d.segments, (std::vector<SavedSegment>{{600, 800, 900, 801}}));
}

}  // namespace
