// F1 in the main loop: the screen of keys and gestures over the drawing, and the drawing back
// exactly as it was after any key; elsewhere F1 does what it did before.
#include <gtest/gtest.h>

#include "tests/drawing_file.h"
#include "tests/support.h"

namespace {

const std::string Title = "Клавиши и приемы ZERIK";
// The title's bottom-left corner on the 640 x 480 screen: two cells in, one row of 16 below the top.
const int TitleX = 16, TitleY = 20;

TEST(KeysScreen, F1ShowsTheKeysAndAnyKeyBringsBackTheSameScreen) {
  const struct { const char* name; std::string dismiss; } cases[] = {
      {"Esc", "key Esc\n"}, {"a letter", "type q\n"}, {"an extended key", "key F2\n"}, {"F1 again", "key F1\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A message and the readout on the status line, and the snap mark, must come back as well.
    RunResult r = RunZerik(Start + Drag(400, 300, 1500, 1200) + MenuClick(7) + "key F3\n" + MoveTo(900, 700) +
                           "shot before.png\nkey F1\nshot keys.png\n" + c.dismiss + "shot after.png\n" +
                           Drag(500, 900, 1300, 400) + SaveAndExit());
    EXPECT_EQ(r.status, 0) << r.err;
    Image before = ShotOf(r, "before.png"), keys = ShotOf(r, "keys.png"), after = ShotOf(r, "after.png");
    EXPECT_TRUE(TextAt(keys, TitleX, TitleY, Cp866(Title)));
    EXPECT_GT(DifferencesIn(before, keys, 0, 0, 639, 479), 0);
    EXPECT_EQ(DifferencesIn(before, after, 0, 0, 639, 479), 0);
    SavedDrawing d = SavedIn(r);
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.segments.size(), 2u) << "the drawing goes on after the keys screen";
  }
}

TEST(KeysScreen, EveryLineOfTheKeysScreenFitsTheSmallestScreen) {
  for (const char* adapter : {"cga", "ega", "herc", "vga"}) {
    SCOPED_TRACE(adapter);
    RunResult r = RunZerik(Start + "key F1\nshot keys.png\nkey Esc\n" + ExitCommand(),
                           {std::string("ZERIK_ADAPTER=") + adapter});
    EXPECT_EQ(r.status, 0) << r.err;
    Image keys = ShotOf(r, "keys.png");
    // The frame stands whole and the last line ends above the bottom edge.
    int bottomRow = keys.height - 2;
    EXPECT_EQ(keys.CountSet(1, bottomRow - 1, keys.width - 2, bottomRow), 0) << "nothing runs into the frame";
    EXPECT_EQ(keys.CountSet(0, keys.height - 1, keys.width - 1, keys.height - 1), keys.width);
    EXPECT_GT(keys.CountSet(1, 1, keys.width - 2, keys.height - 3), 0);
  }
}

TEST(KeysScreen, F1WhileACommandWaitsOrInANamePromptShowsNothing) {
  RunResult r = RunZerik(Start + MenuClick(5) + "key F1\nshot waiting.png\n" + ClickAt(800, 900) + "type abc\nkey Enter\n" + MenuClick(1) + "type out\nkey F1\ntype .plt\nkey Enter\n" +
                         ExitCommand());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(TextAt(ShotOf(r, "waiting.png"), TitleX, TitleY, Cp866(Title)));
  SavedDrawing d = SavedIn(r);
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].text, "abc");
}

}  // namespace
