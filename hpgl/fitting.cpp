// The picture the general reading collects, its pages laid out, fitted into the drawing area.
#include <cmath>
#include <cstring>

#include "hpgl/general.h"
#include "hpgl/generalstate.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/graph.h"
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
  double u[2], p[2];  // the anchor, as for a vector's end
  int16_t page;       // as for a vector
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

static GeneralVector Vectors[MaxSegments];
static GeneralLabel Labels[MaxStrings];
static int KeptVectors = 0, KeptLabels = 0;      // records held in the arrays
static int64_t TotalVectors = 0, TotalLabels = 0;  // records met, held or not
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

// A new reading: nothing collected yet, on the first page, every point inside so far.
void StartPicture() {
  KeptVectors = KeptLabels = 0;
  TotalVectors = TotalLabels = 0;
  AnyPoint = 0;
  AllInside = 1;
  Page = 0;
  PageHasPoint = 0;
}

// A vector between two points in plotter units; zero-length ones (plotter dots) are dropped,
// as the segment table drops them.
void KeepVector(double fromX, double fromY, double px, double py) {
  if (px == fromX && py == fromY) return;
  double ux1 = ToUserX(fromX), uy1 = ToUserY(fromY), ux2 = ToUserX(px), uy2 = ToUserY(py);
  double x1, y1, x2, y2;
  // A turned picture is never the file's own units one to one.
  if (Rotation) AllInside = 0;
  OnPaper(fromX, fromY, &x1, &y1);
  OnPaper(px, py, &x2, &y2);
  NotePoint(ux1, uy1, x1, y1);
  NotePoint(ux2, uy2, x2, y2);
  if (KeptVectors < MaxSegments)
    Vectors[KeptVectors++] = GeneralVector{{ux1, uy1, ux2, uy2}, {x1, y1, x2, y2}, static_cast<int16_t>(Page)};
  ++TotalVectors;
}

void KeepLabel(double px, double py, const char* text, int length) {
  if (length == 0) return;
  double ux = ToUserX(px), uy = ToUserY(py), x, y;
  if (Rotation) AllInside = 0;
  OnPaper(px, py, &x, &y);
  NotePoint(ux, uy, x, y);
  if (KeptLabels < MaxStrings) {
    GeneralLabel& l = Labels[KeptLabels++];
    l.u[0] = ux;
    l.u[1] = uy;
    l.p[0] = x;
    l.p[1] = y;
    l.page = static_cast<int16_t>(Page);
    memcpy(l.text, text, static_cast<size_t>(length));
    l.text[length] = 0;
  }
  ++TotalLabels;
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
  int16_t before = SegmentCount, beforeStrings = StringCount;
  setwritemode(COPY_PUT);
  for (int i = 0; i < KeptVectors; ++i) {
    const double* c = one ? Vectors[i].u : Vectors[i].p;
    int16_t v[4];
    for (int k = 0; k < 4; ++k)
      v[k] = k % 2 == 0 ? Clamp16(c[k] * scale + offX, AreaMinX, CursorMaxX)
                        : Clamp16((c[k] + (one ? 0 : PageShift[Vectors[i].page])) * scale + offY, CursorMinY,
                                  CursorMaxY);
    AddAndDrawSegment(v[0], v[1], v[2], v[3]);
  }
  setwritemode(XOR_PUT);
  for (int i = 0; i < KeptLabels; ++i) {
    const double* c = one ? Labels[i].u : Labels[i].p;
    int16_t x = Clamp16(c[0] * scale + offX, AreaMinX, CursorMaxX);
    int16_t y = Clamp16((c[1] + (one ? 0 : PageShift[Labels[i].page])) * scale + offY, CursorMinY, CursorMaxY);
    int16_t count = StringCount;
    if (!AddString(x, y, Labels[i].text)) ShowStringTableFull();
    if (StringCount > count) outtextxy(UnitToPixelX(x), UnitToPixelY(y), Labels[i].text);
  }
  // What the arrays could not hold the tables could not have taken either.
  if (TotalVectors > KeptVectors) {
    SegmentsRefused += TotalVectors - KeptVectors;
    ShowSegmentTableFull();
  }
  if (TotalLabels > KeptLabels) {
    StringsRefused += TotalLabels - KeptLabels;
    ShowStringTableFull();
  }
  GeneralSegmentsTaken = SegmentCount - before;
  GeneralStringsTaken = StringCount - beforeStrings;
}
