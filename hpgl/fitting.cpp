// The picture the general reading collects, its pages laid out, fitted into the drawing area.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "hpgl/general.h"
#include "hpgl/generalstate.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/graph.h"
#include "platform/startgraph.h"
#include "platform/workers.h"
#include "ui/screen.h"
#include "ui/status.h"

int64_t GeneralSegmentsTaken = 0;
int64_t GeneralStringsTaken = 0;
char GeneralScale[24] = "1:1";

// ---- What the reading collects ----

struct GeneralLabel {
  double u[2], p[2];  // the pen's place at the line's start in the file's own units and in plotter units
  int16_t page;       // the page it was drawn on, from 0
  int8_t origin;      // LO: 1..9, 11..19
  char text[101];     // at most 100 bytes of the label, no zero byte
};

// Pages (ended by PG and NR) are laid one below the other; pages past the last one counted
// here lie on it.
static const int MostPages = 1000;
struct PageExtent {
  double minX, minY, maxX, maxY;
};
static PageExtent Pages[MostPages];  // each page's extent in plotter units, as on the paper
static int Page = 0;                 // the page being drawn
static int PageHasPoint = 0;         // the page being drawn holds a point

// The ends of the vectors, four numbers a vector, in blocks that are never moved, so that a large
// picture grows without copies.
static const size_t BlockVectors = size_t{1} << 16;
struct VectorEnds {
  std::vector<double*> blocks;  // BlockVectors vectors each, the last one filled in part
  size_t count = 0;             // vectors held
};

static const size_t BlockBytes = BlockVectors * 4 * sizeof(double);

// Room for one more vector's four ends, or null when memory is short.
static double* NextEnds(VectorEnds* e) {
  size_t at = e->count % BlockVectors;
  if (at == 0 && e->count / BlockVectors == e->blocks.size()) {
    double* block = static_cast<double*>(malloc(BlockBytes));
    if (!block) return nullptr;
    try {
      e->blocks.push_back(block);
    } catch (const std::bad_alloc&) {
      free(block);
      return nullptr;
    }
  }
  return e->blocks[e->count++ / BlockVectors] + 4 * at;
}

static void FreeEnds(VectorEnds* e) {
  for (double* block : e->blocks) free(block);
  std::vector<double*>().swap(e->blocks);
  e->count = 0;
}

// Every record is held until the picture is fitted, for only then is it known which vanish into
// a point and how many the tables take; the memory they take is bounded. A vector counts as its
// ends in both unit systems and its page, though the ends in the file's own units are dropped as
// soon as they cannot be taken one to one.
static const size_t MostPictureBytes = size_t{256} << 20;
static const size_t VectorBytes = 72;
static VectorEnds PaperEnds;  // each vector's ends in plotter units, as on the paper
static VectorEnds UserEnds;   // each vector's ends in the file's own units, while AllInside holds
// Where the vectors of each page begin: the first vector drawn on a page after another one.
struct PageStart {
  size_t vector;
  int16_t page;
};
static std::vector<PageStart> PageStarts;
static int LastStartPage = 0;  // the page of the last page start, 0 before the first
static std::deque<GeneralLabel> Labels;
int PictureFull = 0;
static double MinPX, MinPY, MaxPX, MaxPY;          // the picture's extent in plotter units, once laid out
static int AllInside = 1;  // every point lies inside the drawing area in the file's own units
static int8_t PageExtentSet[MostPages];  // the page's extent holds a point

// fmin and fmax as the library has them, not-a-number and the zeros' signs alike, but inline and
// without a branch on the comparison: each point of a large picture takes four, in no pattern.
static inline double Least(double a, double b) {
  double least = b < a ? b : a;
  return a != a ? b : least;
}
static inline double Most(double a, double b) {
  double most = b > a ? b : a;
  return a != a ? b : most;
}

static void Widen(PageExtent* e, const PageExtent& part) {
  e->minX = Least(e->minX, part.minX);
  e->minY = Least(e->minY, part.minY);
  e->maxX = Most(e->maxX, part.maxX);
  e->maxY = Most(e->maxY, part.maxY);
}

static void WidenPage(int page, const PageExtent& part) {
  if (!PageExtentSet[page]) {
    Pages[page] = part;
    PageExtentSet[page] = 1;
  } else {
    Widen(&Pages[page], part);
  }
}

static int Inside(double ux, double uy) {
  return ux >= AreaMinX && ux <= CursorMaxX && uy >= CursorMinY && uy <= CursorMaxY;
}

// The page being drawn holds a point from now on.
static void PageTakesPoint() {
  if (PageHasPoint) return;
  PageHasPoint = 1;
  // A second page is never the file's own units one to one.
  if (Page > 0) AllInside = 0;
}

// Room for one more record of size bytes; when there is none the picture is full.
static int RoomFor(size_t size) {
  if (PictureFull) return 0;
  if (PaperEnds.count * VectorBytes + Labels.size() * sizeof(GeneralLabel) + size > MostPictureBytes)
    PictureFull = 1;
  return !PictureFull;
}

// The vectors the picture may hold with the labels it holds: RoomFor(VectorBytes) while fewer.
static size_t MostVectors = 0;
static void CountRoomForVectors() {
  size_t labels = Labels.size() * sizeof(GeneralLabel);
  MostVectors = labels < MostPictureBytes ? (MostPictureBytes - labels) / VectorBytes : 0;
}

// A new reading: nothing collected yet, on the first page, every point inside so far.
void StartPicture() {
  // Freed, so that the memory of a large picture goes back at once.
  FreeEnds(&PaperEnds);
  FreeEnds(&UserEnds);
  std::vector<PageStart>().swap(PageStarts);
  std::deque<GeneralLabel>().swap(Labels);
  memset(PageExtentSet, 0, sizeof PageExtentSet);
  CountRoomForVectors();
  LastStartPage = 0;
  PictureFull = 0;
  AllInside = 1;
  Page = 0;
  PageHasPoint = 0;
}

static void StoreEnds(double* to, double x1, double y1, double x2, double y2) {
  to[0] = x1;
  to[1] = y1;
  to[2] = x2;
  to[3] = y2;
}

// A vector between two points in plotter units; zero-length ones (plotter dots) are dropped,
// as the segment table drops them.
void KeepVector(double fromX, double fromY, double px, double py) {
  if (px == fromX && py == fromY) return;
  if (PaperEnds.count >= MostVectors) PictureFull = 1;
  if (PictureFull) return;
  // A turned picture, or a second page, is never the file's own units one to one.
  int inside = AllInside && !Rotation && !(Page > 0 && !PageHasPoint);
  double ux1 = 0, uy1 = 0, ux2 = 0, uy2 = 0;
  if (inside) {
    ux1 = ToUserX(fromX), uy1 = ToUserY(fromY), ux2 = ToUserX(px), uy2 = ToUserY(py);
    inside = Inside(ux1, uy1) && Inside(ux2, uy2);
  }
  int startsPage = Page != LastStartPage;
  size_t index = PaperEnds.count;
  double* paper = NextEnds(&PaperEnds);
  double* user = paper && inside ? NextEnds(&UserEnds) : nullptr;
  int started = 0;
  if (paper && (user || !inside) && startsPage) {
    try {
      PageStarts.push_back(PageStart{index, static_cast<int16_t>(Page)});
      LastStartPage = Page;
      started = 1;
    } catch (const std::bad_alloc&) {
    }
  }
  if (!paper || (inside && !user) || started != startsPage) {
    if (paper) --PaperEnds.count;
    if (user) --UserEnds.count;
    PictureFull = 1;
    return;
  }
  double x1 = fromX, y1 = fromY, x2 = px, y2 = py;
  if (Rotation) {
    OnPaper(fromX, fromY, &x1, &y1);
    OnPaper(px, py, &x2, &y2);
  }
  StoreEnds(paper, x1, y1, x2, y2);
  if (user) StoreEnds(user, ux1, uy1, ux2, uy2);
  PageTakesPoint();
  WidenPage(Page, PageExtent{x1, y1, x1, y1});
  WidenPage(Page, PageExtent{x2, y2, x2, y2});
  // The ends in the file's own units are of no more use once one point lies outside.
  if (!inside) {
    AllInside = 0;
    if (!UserEnds.blocks.empty()) FreeEnds(&UserEnds);
  }
}

void KeepLabel(double px, double py, const char* text, int length, int origin) {
  if (length == 0) return;
  if (!RoomFor(sizeof(GeneralLabel))) return;
  double ux = ToUserX(px), uy = ToUserY(py), x, y;
  if (Rotation) AllInside = 0;
  OnPaper(px, py, &x, &y);
  GeneralLabel l;
  l.u[0] = ux;
  l.u[1] = uy;
  l.p[0] = x;
  l.p[1] = y;
  l.page = static_cast<int16_t>(Page);
  l.origin = static_cast<int8_t>(origin);
  memcpy(l.text, text, static_cast<size_t>(length));
  l.text[length] = 0;
  try {
    Labels.push_back(l);
  } catch (const std::bad_alloc&) {
    PictureFull = 1;
    return;
  }
  CountRoomForVectors();
  PageTakesPoint();
  WidenPage(Page, PageExtent{x, y, x, y});
  if (!Inside(ux, uy)) AllInside = 0;
  if (!AllInside && !UserEnds.blocks.empty()) FreeEnds(&UserEnds);
}

// PG and NR: the page ends, the next one lies below it; a page with nothing on it is no page.
void EndPage() {
  PenDown = 0;
  if (PageHasPoint && Page < MostPages - 1) {
    ++Page;
    PageHasPoint = 0;
  }
}

// The scale in words: "1:6,2" or "40:1", one decimal, a ",0" left off.
static void DescribeScale(double s) {
  double v = s >= 1 ? s : 1 / s;
  char number[20];
  if (v < 1e9) snprintf(number, sizeof number, "%.1f", v);
  else snprintf(number, sizeof number, "%.1e", v);
  size_t len = strlen(number);
  if (len >= 2 && strcmp(number + len - 2, ".0") == 0) number[len - 2] = 0;
  for (char* c = number; *c; ++c)
    if (*c == '.') *c = ',';
  if (s >= 1) snprintf(GeneralScale, sizeof GeneralScale, "%s:1", number);
  else snprintf(GeneralScale, sizeof GeneralScale, "1:%s", number);
}

static int16_t Clamp16(double v, int16_t low, int16_t high) {
  // Not-a-number goes to the low end too.
  if (!(v >= low)) return low;
  if (v > high) return high;
  // Halves away from zero, as lround rounds; within 16 bits the fraction is exact.
  int32_t whole = static_cast<int32_t>(v);
  double fraction = v - whole;
  return static_cast<int16_t>(whole + (fraction >= 0.5) - (fraction <= -0.5));
}

// The collected picture into the tables, fitted and drawn.
static double PageShift[MostPages];  // how far down each page is laid, in plotter units

// Each page below the one before it, a twentieth of the taller of the two between them; the
// picture's extent becomes that of the pages so laid.
static void LayPages() {
  PageShift[0] = 0;
  int last = PageHasPoint ? Page : Page - 1;
  if (last >= 0) {
    MinPX = Pages[0].minX, MaxPX = Pages[0].maxX, MinPY = Pages[0].minY, MaxPY = Pages[0].maxY;
  }
  for (int k = 1; k <= last; ++k) {
    MinPX = Least(MinPX, Pages[k].minX);
    MaxPX = Most(MaxPX, Pages[k].maxX);
    MinPY = Least(MinPY, Pages[k].minY);
    MaxPY = Most(MaxPY, Pages[k].maxY);
  }
  for (int k = 1; k <= last; ++k) {
    const PageExtent &above = Pages[k - 1], &e = Pages[k];
    double gap = fmax(above.maxY - above.minY, e.maxY - e.minY);
    if (!(gap > 0)) gap = fmax(above.maxX - above.minX, e.maxX - e.minX);
    PageShift[k] = above.minY + PageShift[k - 1] - gap / 20 - e.maxY;
  }
  if (last < 1) return;
  MinPY = Pages[0].minY;
  MaxPY = Pages[0].maxY;
  for (int k = 1; k <= last; ++k) {
    MinPY = fmin(MinPY, Pages[k].minY + PageShift[k]);
    MaxPY = fmax(MaxPY, Pages[k].maxY + PageShift[k]);
  }
}

// The first page start after vector i; the one before it, if any, holds the page of vector i.
static size_t PageStartAfter(size_t i) {
  return static_cast<size_t>(std::upper_bound(PageStarts.begin(), PageStarts.end(), i,
                                              [](size_t v, const PageStart& start) { return v < start.vector; }) -
                             PageStarts.begin());
}

// Each vector of a block fitted into the drawing area, its four numbers packed at the block's
// start in the vectors' order, over ends already taken; shifts are the pages' shifts, null for
// none. The count of vectors that stay segments.
static size_t FitBlock(const VectorEnds& ends, size_t b, const double* shifts, double scale, double offX,
                       double offY) {
  size_t from = b * BlockVectors, to = std::min(ends.count, from + BlockVectors);
  size_t next = PageStartAfter(from), segments = 0;
  double shift = shifts && next > 0 ? shifts[PageStarts[next - 1].page] : 0;
  const double* c = ends.blocks[b];
  char* fitted = reinterpret_cast<char*>(ends.blocks[b]);
  for (size_t i = from; i < to; ++i, c += 4, fitted += sizeof(Segment)) {
    if (next < PageStarts.size() && PageStarts[next].vector == i) {
      if (shifts) shift = shifts[PageStarts[next].page];
      ++next;
    }
    int16_t v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = k % 2 == 0 ? Clamp16(c[k] * scale + offX, AreaMinX, CursorMaxX)
                        : Clamp16((c[k] + shift) * scale + offY, CursorMinY, CursorMaxY);
    segments += v[0] != v[2] || v[1] != v[3];
    memcpy(fitted, v, sizeof v);
  }
  return segments;
}


void AddPicture() {
  double scale = 1, offX = 0, offY = 0;
  int one = AllInside;
  LayPages();
  if (!one) {
    double width = CursorMaxX - AreaMinX, height = CursorMaxY - CursorMinY;
    double w = MaxPX - MinPX, h = MaxPY - MinPY;
    scale = 1;
    if (w > 0 && h > 0) scale = fmin(width / w, height / h);
    else if (w > 0) scale = width / w;
    else if (h > 0) scale = height / h;
    // The picture's middle on the area's middle.
    offX = (AreaMinX + CursorMaxX) / 2.0 - (MinPX + MaxPX) / 2 * scale;
    offY = (CursorMinY + CursorMaxY) / 2.0 - (MinPY + MaxPY) / 2 * scale;
  }
  DescribeScale(scale);
  int32_t before = SegmentCount, beforeStrings = StringCount;
  // Only what a record becomes once fitted decides: one that shrinks to a point is no segment and
  // takes no place; the full table's message is shown once, each record it refused counted.
  int full = 0;
  setwritemode(COPY_PUT);
  const VectorEnds& ends = one ? UserEnds : PaperEnds;
  size_t blocks = (ends.count + BlockVectors - 1) / BlockVectors;
  std::atomic<size_t> segments(0);
  RunInParts(static_cast<int32_t>(blocks), Processors(), [&](int32_t b) {
    segments += FitBlock(ends, static_cast<size_t>(b), one ? nullptr : PageShift, scale, offX, offY);
  });
  // Room for them all at once where the table takes them all; else it grows as far as it can.
  if (static_cast<int64_t>(SegmentCount) + static_cast<int64_t>(segments) <= SegmentLimit)
    ReserveSegments(SegmentCount + static_cast<int32_t>(segments));
  for (size_t i = 0; i < ends.count; ++i) {
    int16_t v[4];
    memcpy(v, reinterpret_cast<const char*>(ends.blocks[i / BlockVectors]) + sizeof v * (i % BlockVectors), sizeof v);
    if (v[0] == v[2] && v[1] == v[3]) continue;
    if (!AddSegment(v[0], v[1], v[2], v[3])) full = 1;
  }
  // The stored segments at once, as each is drawn whatever the others: a large picture in bands.
  DrawSegmentRange(before, SegmentCount - before);
  if (full) ShowSegmentTableFull();
  setwritemode(XOR_PUT);
  full = 0;
  // A label stands against its anchor as LO says, measured in the screen's own text cells.
  double cellWidth = CharWidth * static_cast<double>(RangeX) / ScreenMaxX;
  double cellHeight = CharHeight * static_cast<double>(RangeY) / ScreenMaxY;
  for (const GeneralLabel& l : Labels) {
    const double* c = one ? l.u : l.p;
    int position = l.origin > 10 ? l.origin - 10 : l.origin;
    int across = (position - 1) / 3, up = (position - 1) % 3;  // 0 left or bottom, 1 middle, 2 right or top
    double dx = -across * 0.5 * static_cast<double>(strlen(l.text)) * cellWidth;
    double dy = -up * 0.5 * cellHeight;
    // 11..19 stand half a cell off the pen, away from the side that faces it.
    if (l.origin > 10) {
      dx += (1 - across) * 0.5 * cellWidth;
      dy += (1 - up) * 0.5 * cellHeight;
    }
    int16_t x = Clamp16(c[0] * scale + offX + dx, AreaMinX, CursorMaxX);
    int16_t y = Clamp16((c[1] + (one ? 0 : PageShift[l.page])) * scale + offY + dy, CursorMinY, CursorMaxY);
    if (AddString(x, y, l.text)) outtextxy(UnitToPixelX(x), UnitToPixelY(y), l.text);
    else full = 1;
  }
  if (full) ShowStringTableFull();
  GeneralSegmentsTaken = SegmentCount - before;
  GeneralStringsTaken = StringCount - beforeStrings;
  // The collected records are not needed any more.
  StartPicture();
}
