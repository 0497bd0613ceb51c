// The history at sizes past every 16-bit bound: a run of a million additions is one change of the
// size of its records, removals together take one pass and come back in one, and a step larger
// than the history's limit can still be undone.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/history.h"
#include "model/tables.h"
#include "tests/drawing_file.h"
#include "tests/support.h"

namespace {

std::vector<Segment> SegmentsNow() { return std::vector<Segment>(SegmentTable, SegmentTable + SegmentCount); }

bool Same(const Segment& a, const Segment& b) { return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2; }

bool SameSegments(const std::vector<Segment>& a, const std::vector<Segment>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

std::vector<std::string> TextsNow() {
  std::vector<std::string> texts;
  for (int32_t j = 0; j < StringCount; ++j)
    texts.push_back(std::to_string(StringTable[j].x) + "," + std::to_string(StringTable[j].y) + ":" + StringTable[j].text);
  return texts;
}

// Segment i of a table: different ends, all over the drawing area, no two alike nearby.
void AddNthSegment(int32_t i) {
  AddSegment(static_cast<int16_t>(360 + i % 1600), static_cast<int16_t>(60 + (i / 1600) % 1400),
             static_cast<int16_t>(361 + (i * 7) % 1600), static_cast<int16_t>(60 + (i * 13) % 1400));
}

void MillionAdditionsAreOneChangeOfTheirSize() {
  StartHeadless("");
  ClearHistory();
  const int32_t n = 1000000;
  BeginStep(StepRead);
  for (int32_t i = 0; i < n; ++i) AddNthSegment(i);
  EndStep();
  ASSERT_EQ(SegmentCount, n);
  // The records once, and a few bytes of the step's own: what an undo must keep of them.
  EXPECT_LT(HistoryBytes(), sizeof(Segment) * n + 4096);
  EXPECT_GE(HistoryBytes(), sizeof(Segment) * n);
  std::vector<Segment> read = SegmentsNow();
  BeginStep(StepSegment);
  AddSegment(400, 400, 500, 500);
  EndStep();
  EXPECT_EQ(UndoStep(), StepSegment);
  EXPECT_EQ(UndoStep(), StepRead);
  EXPECT_EQ(SegmentCount, 0);
  EXPECT_EQ(RedoStep(), StepRead);
  EXPECT_TRUE(SameSegments(SegmentsNow(), read));
  EXPECT_EQ(RedoStep(), StepSegment);
  EXPECT_EQ(SegmentCount, n + 1);
  EXPECT_TRUE(Same(SegmentTable[n], Segment{400, 400, 500, 500}));
}

TEST(LargeHistory, AMillionAdditionsAreOneChangeOfTheirRecordsSize) {
  ExpectInFreshProcess(MillionAdditionsAreOneChangeOfTheirSize);
}

// Removed together in one pass, the rest in order, as removed one by one from the last down; an
// undo puts them back where they were, a redo takes them out again.
void RemovalsTogetherAreOnePassBothWays() {
  StartHeadless("");
  std::mt19937 rnd(7);
  for (int32_t n : {1, 5, 32767, 32768, 65537, 300000}) {
    SCOPED_TRACE(n);
    ClearHistory();
    SegmentCount = 0;
    ClearTables();
    for (int32_t i = 0; i < n; ++i) AddNthSegment(i);
    for (int32_t t = 0; t < 3; ++t) AddString(static_cast<int16_t>(400 + t), 700, ("t" + std::to_string(t)).c_str());
    std::vector<Segment> before = SegmentsNow();
    std::vector<std::string> textsBefore = TextsNow();
    std::vector<int32_t> places;
    for (int32_t i = 0; i < n; ++i)
      if (rnd() % 3 == 0 || i == n - 1) places.push_back(i);
    std::vector<Segment> expected;
    for (int32_t i = 0, k = 0; i < n; ++i) {
      if (k < static_cast<int32_t>(places.size()) && places[k] == i) {
        ++k;
        continue;
      }
      expected.push_back(before[i]);
    }
    const int32_t textPlaces[] = {0, 2};
    BeginStep(StepDelete);
    RemoveSegmentsAt(places.data(), static_cast<int32_t>(places.size()));
    RemoveStringsAt(textPlaces, 2);
    EndStep();
    EXPECT_TRUE(SameSegments(SegmentsNow(), expected));
    ASSERT_EQ(StringCount, 1);
    EXPECT_STREQ(StringTable[0].text, "t1");
    EXPECT_EQ(UndoStep(), StepDelete);
    EXPECT_TRUE(SameSegments(SegmentsNow(), before));
    EXPECT_EQ(TextsNow(), textsBefore);
    EXPECT_EQ(RedoStep(), StepDelete);
    EXPECT_TRUE(SameSegments(SegmentsNow(), expected));
    EXPECT_EQ(StringCount, 1);
  }
}

TEST(LargeHistory, RemovalsTogetherComeBackWhereTheyWere) { ExpectInFreshProcess(RemovalsTogetherAreOnePassBothWays); }

// One step alone larger than the history's limit is kept whole and can be undone; the older steps
// go to make room, as they always did.
void AStepLargerThanTheLimitStaysUndoable() {
  StartHeadless("");
  ClearHistory();
  HistoryLimit = 1 << 20;
  BeginStep(StepSegment);
  AddSegment(400, 400, 500, 500);
  EndStep();
  BeginStep(StepRead);
  for (int32_t i = 0; i < 400000; ++i) AddNthSegment(i);
  EndStep();
  EXPECT_GT(HistoryBytes(), HistoryLimit);
  EXPECT_EQ(StepsToUndo(), 1) << "the older step made room";
  EXPECT_EQ(UndoStep(), StepRead);
  EXPECT_EQ(SegmentCount, 1);
  EXPECT_EQ(RedoStep(), StepRead);
  EXPECT_EQ(SegmentCount, 400001);
}

TEST(LargeHistory, AStepLargerThanTheLimitStaysUndoable) { ExpectInFreshProcess(AStepLargerThanTheLimitStaysUndoable); }

// Through the program: a drawing past 65 536 records, a frame deleting most of them, undo and redo.
TEST(LargeHistory, FrameDeleteOfManyIsUndoneAndRedoneExactly) {
  std::string file = VgaHeader, kept = VgaHeader;
  for (int32_t i = 0; i < 70000; ++i) {
    int x1 = 360 + i % 1600, y1 = 60 + (i / 1600) % 1400;
    std::string line = HpglSegment(x1, y1, x1 + 1, y1);
    file += line;
    // The frame (300..1000 across) takes the segments with both ends inside it.
    if (!(x1 <= 999)) kept += line;
  }
  RunResult r = RunWithDrawing(file, Start + ReadDrawing() + MenuClick(6) + MoveTo(300, 1499) + "press\n" +
                                         MoveTo(650, 800) + MoveTo(1000, 0) + "release\n" + PixelClick(50, 13) +
                                         WriteCommand("deleted.plt") + MoveTo(1500, 1300) + "key Ctrl-Z\n" +
                                         WriteCommand("undone.plt") + MoveTo(1500, 1300) + "key Ctrl-Y\n" +
                                         WriteCommand("redone.plt") + ExitCommand());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(ReadFileBytes(r.dir + "/deleted.plt") == kept);
  EXPECT_TRUE(ReadFileBytes(r.dir + "/undone.plt") == file);
  EXPECT_TRUE(ReadFileBytes(r.dir + "/redone.plt") == kept);
}

}  // namespace
