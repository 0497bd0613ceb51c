// The text command through the real program: the anchor, the typed bytes and the screen.
#include <gtest/gtest.h>

#include "tests/drawing_file.h"
#include "tests/support.h"

namespace {

// Clicks the anchor, types the keys, then moves the cursor out of the way and takes a shot.
std::string PlaceText(int x, int y, const std::string& keys, const std::string& shot) {
  return TextCommand(x, y, keys) + ShotAt(shot, 1500, 1200);
}

TEST(Text, TypedTextIsStoredAtTheAnchorAndRedrawnInPlace) {
  const struct { const char* name; int x, y; std::string typed; } cases[] = {
      {"three letters", 800, 900, "abc"},
      {"Russian and digits", 1201, 333, "Дом 12"},
      {"leading blanks", 640, 1000, "  x"},
      {"blanks only", 900, 600, "   "},
      {"over the menu panel", 30, 800, "menu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = RunZerik(Start + PlaceText(c.x, c.y, Typed(c.typed), "typed.png") +
                           MenuClick(9) + ShotAt("redrawn.png", 1500, 1200) + SaveAndExit());
    EXPECT_EQ(r.status, 0) << r.err;
    SavedDrawing d = SavedIn(r);
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(d.segments.empty());
    ASSERT_EQ(d.texts.size(), 1u);
    EXPECT_EQ(d.texts[0].x, c.x);
    EXPECT_EQ(d.texts[0].y, c.y);
    std::string bytes = Cp866(c.typed);
    EXPECT_EQ(d.texts[0].text, bytes);
    Image typed = ShotOf(r, "typed.png"), redrawn = ShotOf(r, "redrawn.png");
    int px = PixelX(c.x), py = PixelY(c.y);
    EXPECT_TRUE(TextAt(typed, px, py, bytes)) << "echoed at the anchor";
    EXPECT_TRUE(TextAt(redrawn, px, py, bytes)) << "redrawn at the anchor";
    EXPECT_TRUE(StatusEmpty(typed)) << "the status line is cleared";
  }
}

// 03h would end the label and 1Ah the file's data: a text that held them would lose every
// later text on the next reading. The keys do nothing while a text is typed.
TEST(Text, LabelAndDataEndBytesAreNotTaken) {
  RunResult r = RunZerik(Start + PlaceText(800, 900, "bytes 61 1A 62 03 63\nkey Enter\n", "typed.png") +
                         PlaceText(800, 600, Typed("zz"), "second.png") + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.texts.size(), 2u);
  EXPECT_EQ(d.texts[0].text, "abc");
  EXPECT_EQ(d.texts[1].text, "zz");
  EXPECT_TRUE(TextAt(ShotOf(r, "typed.png"), PixelX(800), PixelY(900), "abc")) << "no cell for the refused keys";
  // Read back, the file gives both texts again.
  RunResult again = RunWithDrawing(ReadFileBytes(r.dir + "/out.plt"), Start + ReadDrawing() + SaveAndExit());
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(SavedIn(again).texts.size(), 2u);
}

TEST(Text, StatusLineAsksForTheAnchorThenForTheText) {
  RunResult r = RunZerik(Start + MenuClick(5) + "shot waiting.png\n" + ClickAt(800, 900) + "type ab\nshot typing.png\n" +
                         "key Enter\n" + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(StatusHas(ShotOf(r, "waiting.png"),
                     Cp866(" Поместите курсор в точку начала текста и нажмите кнопку")));
  Image typing = ShotOf(r, "typing.png");
  EXPECT_TRUE(StatusHas(typing, Cp866(" Вводите текст, заканчивая нажатием на клавишу 'Enter'")));
  // The marker is lifted: the first cell holds exactly its glyph, nothing of the outline is left.
  EXPECT_TRUE(TextAt(typing, PixelX(800), PixelY(900), "a"));
  int px = PixelX(800), py = PixelY(900);
  EXPECT_EQ(typing.CountSet(px - 4, py + 1, px - 1, py + 2), 0);
}

TEST(Text, EscStoresNothingAndLeavesTheCharactersUntilTheRedraw) {
  RunResult r = RunZerik(Start + PlaceText(800, 900, "type xyz\nkey Esc\n", "escaped.png") + MenuClick(9) +
                         ShotAt("redrawn.png", 1500, 1200) + MenuClick(3));
  EXPECT_EQ(r.status, 0) << "nothing was stored, so nothing is offered for saving\n" << r.err;
  int px = PixelX(800), py = PixelY(900);
  EXPECT_TRUE(TextAt(ShotOf(r, "escaped.png"), px, py, "xyz"));
  EXPECT_EQ(ShotOf(r, "redrawn.png").CountSet(px, py - 8, px + 24, py), 0);
}

TEST(Text, EnterOnAnEmptyTextStoresNothing) {
  RunResult r = RunZerik(Start + TextCommand(800, 900, "key Enter\n") + Drag(800, 300, 900, 350) +
                         SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.texts.empty());
  EXPECT_EQ(d.segments.size(), 1u);
}

TEST(Text, InputNearTheRightEdgeEndsByItselfWhenTheRowIsFull) {
  // Pixel column 608 leaves 21 pixels before column 629: room for three characters.
  ASSERT_EQ(PixelX(1903), 608);
  RunResult r = RunZerik(Start + PlaceText(1903, 900, "type abcdef\n", "full.png") + SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].text, "abc");
  Image s = ShotOf(r, "full.png");
  EXPECT_TRUE(TextAt(s, 608, PixelY(900), "abc"));
  EXPECT_EQ(s.CountSet(632, PixelY(900) - 8, 638, PixelY(900)), 0) << "no fourth character";
}

TEST(Text, ClickAtTheLastColumnsEndsTheInputAtOnce) {
  // The cursor's right limit maps to pixel 634, beyond 639 - 10: nothing can be typed.
  SavedDrawing d = DrawingAfter(TextCommand(1987, 900, Typed("abc")) +
                                  Drag(800, 300, 900, 350));
  ASSERT_TRUE(d.ok);
  EXPECT_TRUE(d.texts.empty());
  EXPECT_EQ(d.segments.size(), 1u) << "the command had ended: the drag was a line";
}

TEST(Text, KeysWhileTheClickIsAwaitedOnlyMoveTheCursor) {
  // Esc and letters do nothing; two Ups and a Right move the anchor to (801, 902).
  SavedDrawing d = DrawingAfter(MenuClick(5) + "mouse 800 900\nkey Esc\nkey q\nkey Up\nkey Up\nkey Right\n"
                                  "press\nrelease\ntype ok\nkey Enter\n");
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0], (SavedText{801, 902, "ok"}));
}

TEST(Text, BackspaceClearsTheCellAndTheStoredTextIsWhatRemains) {
  RunResult r = RunZerik(Start + PlaceText(800, 900, "type ab\nkey Backspace\ntype c\nkey Enter\n", "s.png") +
                         SaveAndExit());
  EXPECT_EQ(r.status, 0) << r.err;
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].text, "ac");
  EXPECT_TRUE(TextAt(ShotOf(r, "s.png"), PixelX(800), PixelY(900), "ac"));
}

}  // namespace
