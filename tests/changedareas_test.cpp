// The changed rectangles a window present hands the display: every changed byte inside one,
// few of them, and none around the unchanged stretch between two far changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/backends/changedareas.h"

namespace {

struct Screen {
  int width, height, rowBytes;
  std::vector<uint8_t> bits;
  Screen(int w, int h) : width(w), height(h), rowBytes((w + 7) / 8), bits(static_cast<size_t>(rowBytes) * h) {}
  uint8_t& Byte(int x, int y) { return bits[static_cast<size_t>(rowBytes) * y + x / 8]; }
  void Flip(int x, int y) { Byte(x, y) ^= static_cast<uint8_t>(0x80 >> (x % 8)); }
  // The 9 x 5 outline the cursor marker draws around (x, y).
  void Marker(int x, int y) {
    for (int dx = -4; dx <= 4; ++dx) Flip(x + dx, y - 2), Flip(x + dx, y + 2);
    for (int dy = -1; dy <= 1; ++dy) Flip(x - 4, y + dy), Flip(x + 4, y + dy);
  }
  void Line(int x0, int y0, int x1, int y1) {
    int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i <= steps; ++i)
      Flip(x0 + (x1 - x0) * i / (steps ? steps : 1), y0 + (y1 - y0) * i / (steps ? steps : 1));
  }
};

std::string Describe(const ChangedArea& a) {
  return "bytes " + std::to_string(a.firstByte) + ".." + std::to_string(a.lastByte) + " rows " +
         std::to_string(a.firstRow) + ".." + std::to_string(a.lastRow);
}

// The areas found between the two screens, checked to lie on the screen, to be no more than
// allowed, and to hold every byte that differs.
std::vector<ChangedArea> Find(const Screen& shown, const Screen& now, int maxAreas = MaxChangedAreas) {
  ChangedArea areas[MaxChangedAreas];
  // The present reads the screen where it stands, rows a stride apart: the bytes past a row differ.
  size_t stride = static_cast<size_t>(now.rowBytes) + 5;
  std::vector<uint8_t> framed(stride * now.height, 0xA5);
  for (int y = 0; y < now.height; ++y)
    std::copy_n(&now.bits[static_cast<size_t>(now.rowBytes) * y], now.rowBytes, &framed[stride * y]);
  int count = FindChangedAreas(shown.bits.data(), static_cast<size_t>(shown.rowBytes), framed.data(), stride,
                               now.rowBytes, now.height, areas, maxAreas);
  EXPECT_GE(count, 0);
  EXPECT_LE(count, maxAreas);
  std::vector<ChangedArea> found(areas, areas + (count > 0 ? count : 0));
  for (const ChangedArea& a : found) {
    EXPECT_TRUE(a.firstByte >= 0 && a.firstByte <= a.lastByte && a.lastByte < now.rowBytes) << Describe(a);
    EXPECT_TRUE(a.firstRow >= 0 && a.firstRow <= a.lastRow && a.lastRow < now.height) << Describe(a);
  }
  int uncovered = 0;
  for (int y = 0; y < now.height; ++y)
    for (int b = 0; b < now.rowBytes; ++b) {
      size_t at = static_cast<size_t>(now.rowBytes) * y + b;
      if (shown.bits[at] == now.bits[at]) continue;
      bool inside = false;
      for (const ChangedArea& a : found)
        inside = inside || (b >= a.firstByte && b <= a.lastByte && y >= a.firstRow && y <= a.lastRow);
      if (!inside && ++uncovered <= 3) ADD_FAILURE() << "changed byte " << b << " of row " << y << " lies in no area";
    }
  EXPECT_EQ(uncovered, 0);
  return found;
}

long Bytes(const std::vector<ChangedArea>& areas) {
  long sum = 0;
  for (const ChangedArea& a : areas)
    sum += static_cast<long>(a.lastByte - a.firstByte + 1) * (a.lastRow - a.firstRow + 1);
  return sum;
}

bool Same(const ChangedArea& a, const ChangedArea& b) {
  return a.firstByte == b.firstByte && a.lastByte == b.lastByte && a.firstRow == b.firstRow && a.lastRow == b.lastRow;
}

struct ExactCase {
  const char* name;
  int width, height;
  std::function<void(Screen*)> change;
  std::vector<ChangedArea> expected;  // in any order
  int maxAreas;
};

class ChangedAreasExact : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ChangedAreasExact, FindsTheseAreas) {
  const ExactCase& c = GetParam();
  Screen shown(c.width, c.height);
  // Something already on both screens changes nothing.
  shown.Line(0, 0, c.width - 1, c.height - 1);
  Screen now = shown;
  c.change(&now);
  std::vector<ChangedArea> found = Find(shown, now, c.maxAreas);
  ASSERT_EQ(found.size(), c.expected.size());
  for (const ChangedArea& e : c.expected) {
    bool there = false;
    for (const ChangedArea& f : found) there = there || Same(e, f);
    EXPECT_TRUE(there) << "no area " << Describe(e) << "; the first found: " << Describe(found[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedAreasExact,
    ::testing::Values(
        ExactCase{"NothingChanged", 640, 480, [](Screen*) {}, {}, MaxChangedAreas},
        ExactCase{"OneByte", 640, 480, [](Screen* s) { s->Flip(100, 50); }, {{12, 12, 50, 50}}, MaxChangedAreas},
        // The old marker erased and the new one drawn far from it: two small areas, nothing between.
        ExactCase{"TwoFarMarkers", 640, 480,
                  [](Screen* s) { s->Marker(250, 150), s->Marker(450, 330); },
                  {{30, 31, 148, 152}, {55, 56, 328, 332}}, MaxChangedAreas},
        ExactCase{"TwoFarOnOneRow", 640, 480,
                  [](Screen* s) { s->Flip(10, 100), s->Flip(600, 100); },
                  {{1, 1, 100, 100}, {75, 75, 100, 100}}, MaxChangedAreas},
        // A marker moved a few pixels: one area around both.
        ExactCase{"MarkerMovedNear", 640, 480,
                  [](Screen* s) { s->Marker(300, 200), s->Marker(316, 204); },
                  {{37, 40, 198, 206}}, MaxChangedAreas},
        ExactCase{"WholeScreen", 640, 480,
                  [](Screen* s) { for (uint8_t& b : s->bits) b = static_cast<uint8_t>(~b); },
                  {{0, 79, 0, 479}}, MaxChangedAreas},
        // 636 pixels: the last byte of a row holds four.
        ExactCase{"LastPixelOfANarrowRow", 636, 477, [](Screen* s) { s->Flip(635, 10); }, {{79, 79, 10, 10}}, MaxChangedAreas},
        ExactCase{"TouchingTheLastRow", 640, 350,
                  [](Screen* s) { s->Flip(3, 349), s->Flip(3, 348); }, {{0, 0, 348, 349}}, MaxChangedAreas},
        ExactCase{"FirstAndLastRow", 720, 348,
                  [](Screen* s) { s->Flip(0, 0), s->Flip(719, 347); }, {{0, 0, 0, 0}, {89, 89, 347, 347}}, MaxChangedAreas},
        // Allowed one: the box around both.
        ExactCase{"TwoFarMarkersInOne", 640, 480,
                  [](Screen* s) { s->Marker(250, 150), s->Marker(450, 330); },
                  {{30, 56, 148, 332}}, 1}),
    [](const ::testing::TestParamInfo<ExactCase>& param) { return std::string(param.param.name); });

// A rubber band across the drawing, erased and drawn one step on: the areas follow the two lines
// instead of the box around them.
TEST(ChangedAreas, RubberBandAcrossTheDrawingTakesLittleOfItsBox) {
  Screen shown(640, 480);
  shown.Line(250, 150, 450, 330);
  Screen now(640, 480);
  now.Line(250, 150, 458, 330);
  std::vector<ChangedArea> found = Find(shown, now);
  long box = static_cast<long>(458 / 8 - 250 / 8 + 1) * (330 - 150 + 1);
  EXPECT_LT(Bytes(found), box / 3) << found.size() << " areas";
}

// A whole redraw of a busy drawing, or changes scattered over the screen, still give at most the
// allowed number of areas, and every change lies in one.
TEST(ChangedAreas, ScatteredChangesStayFewAndCovered) {
  Screen shown(640, 480);
  Screen now(640, 480);
  for (int y = 5; y < 480; y += 23)
    for (int x = 3; x < 640; x += 41) now.Flip(x, y);
  std::vector<ChangedArea> found = Find(shown, now);
  EXPECT_GE(found.size(), 1u);
  for (int i = 0; i < 8000; ++i) now.Line((i * 37) % 640, 0, (i * 91) % 640, 479);
  Find(shown, now);
  Find(shown, now, 3);
}

TEST(ChangedAreas, RandomChangesOnScreensOfEverySizeAreCovered) {
  std::mt19937 random(24);
  const int sizes[][2] = {{640, 480}, {640, 350}, {640, 200}, {720, 348}, {1024, 768}, {9, 3}, {1, 1}, {17, 40}};
  for (int round = 0; round < 400; ++round) {
    const int* size = sizes[round % 8];
    Screen shown(size[0], size[1]);
    for (uint8_t& b : shown.bits) b = static_cast<uint8_t>(random() & 0x11);
    Screen now = shown;
    int changes = static_cast<int>(random() % 60);
    for (int i = 0; i < changes; ++i) {
      int x = static_cast<int>(random() % size[0]), y = static_cast<int>(random() % size[1]);
      int w = static_cast<int>(random() % 40), h = static_cast<int>(random() % 20);
      for (int dy = 0; dy < h && y + dy < size[1]; ++dy)
        for (int dx = 0; dx < w && x + dx < size[0]; ++dx)
          if (random() % 3 == 0) now.Flip(x + dx, y + dy);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    int maxAreas = 1 + static_cast<int>(random() % MaxChangedAreas);
    std::vector<ChangedArea> found = Find(shown, now, maxAreas);
    if (shown.bits == now.bits) {
      EXPECT_TRUE(found.empty());
    }
    if (HasFailure()) break;
  }
}

}  // namespace
