// The picture the general reading collects, its pages laid out, fitted into the drawing area.
#include <cmath>
#include <cstring>
#include <deque>
#include <new>

#include "hpgl/general.h"
#include "hpgl/generalstate.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/graph.h"
#include "platform/startgraph.h"
#include "ui/screen.h"
#include "ui/status.h"

int64_t GeneralSegmentsTaken = 0;
int64_t GeneralStringsTaken = 0;
char GeneralScale[24] = "1:1";

// ---- What the reading collects ----

struct GeneralVector {
  double u[4];  // the ends in the file's own units (user units while scaling is on)
  double p[4];  // the ends in plotter units
  int16_t page;  // the page it was drawn on, from 0
};

struct GeneralLabel {
  double u[2], p[2];  // the pen's place at the line's start, as for a vector's end
  int16_t page;       // as for a vector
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

// Every record is held until the picture is fitted, for only then is it known which vanish into
// a point and how many the tables take; the memory they take is bounded.
static const size_t MostPictureBytes = size_t{256} << 20;
static std::deque<GeneralVector> Vectors;
static std::deque<GeneralLabel> Labels;
int PictureFull = 0;
static double MinPX, MinPY, MaxPX, MaxPY;          // the picture's extent in plotter units
static int AnyPoint = 0;                           // the extent holds a point
static int AllInside = 1;  // every point lies inside the drawing area in the file's own units

static void NotePoint(double ux, double uy, double px, double py) {
  if (!AnyPoint) {
    MinPX = MaxPX = px;
    MinPY = MaxPY = py;
    AnyPoint = 1;
  }
  MinPX = fmin(MinPX, px);
  MaxPX = fmax(MaxPX, px);
  MinPY = fmin(MinPY, py);
  MaxPY = fmax(MaxPY, py);
  PageExtent& e = Pages[Page];
  if (!PageHasPoint) {
    e = PageExtent{px, py, px, py};
    PageHasPoint = 1;
    // A second page is never the file's own units one to one.
    if (Page > 0) AllInside = 0;
  }
  e.minX = fmin(e.minX, px);
  e.maxX = fmax(e.maxX, px);
  e.minY = fmin(e.minY, py);
  e.maxY = fmax(e.maxY, py);
  if (!(ux >= AreaMinX && ux <= CursorMaxX && uy >= CursorMinY && uy <= CursorMaxY)) AllInside = 0;
}

// Room for one more record of size bytes; when there is none the picture is full.
static int RoomFor(size_t size) {
  if (PictureFull) return 0;
  if (Vectors.size() * sizeof(GeneralVector) + Labels.size() * sizeof(GeneralLabel) + size > MostPictureBytes)
    PictureFull = 1;
  return !PictureFull;
}

// A new reading: nothing collected yet, on the first page, every point inside so far.
void StartPicture() {
  // Swapped out, so that the memory of a large picture goes back at once.
  std::deque<GeneralVector>().swap(Vectors);
  std::deque<GeneralLabel>().swap(Labels);
  PictureFull = 0;
  AnyPoint = 0;
  AllInside = 1;
  Page = 0;
  PageHasPoint = 0;
}

// A vector between two points in plotter units; zero-length ones (plotter dots) are dropped,
// as the segment table drops them.
void KeepVector(double fromX, double fromY, double px, double py) {
  if (px == fromX && py == fromY) return;
  if (!RoomFor(sizeof(GeneralVector))) return;
  double ux1 = ToUserX(fromX), uy1 = ToUserY(fromY), ux2 = ToUserX(px), uy2 = ToUserY(py);
  double x1, y1, x2, y2;
  // A turned picture is never the file's own units one to one.
  if (Rotation) AllInside = 0;
  OnPaper(fromX, fromY, &x1, &y1);
  OnPaper(px, py, &x2, &y2);
  try {
    Vectors.push_back(GeneralVector{{ux1, uy1, ux2, uy2}, {x1, y1, x2, y2}, static_cast<int16_t>(Page)});
  } catch (const std::bad_alloc&) {
    PictureFull = 1;
    return;
  }
  NotePoint(ux1, uy1, x1, y1);
  NotePoint(ux2, uy2, x2, y2);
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
  NotePoint(ux, uy, x, y);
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
  return static_cast<int16_t>(lround(v));
}

// The collected picture into the tables, fitted and drawn.
static double PageShift[MostPages];  // how far down each page is laid, in plotter units

// Each page below the one before it, a twentieth of the taller of the two between them; the
// picture's extent becomes that of the pages so laid.
static void LayPages() {
  PageShift[0] = 0;
  int last = PageHasPoint ? Page : Page - 1;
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
  for (const GeneralVector& g : Vectors) {
    const double* c = one ? g.u : g.p;
    double shift = one ? 0 : PageShift[g.page];
    int16_t v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = k % 2 == 0 ? Clamp16(c[k] * scale + offX, AreaMinX, CursorMaxX)
                        : Clamp16((c[k] + shift) * scale + offY, CursorMinY, CursorMaxY);
    if (v[0] == v[2] && v[1] == v[3]) continue;
    if (AddSegment(v[0], v[1], v[2], v[3])) DrawSegment(v[0], v[1], v[2], v[3]);
    else full = 1;
  }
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
