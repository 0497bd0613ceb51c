// Reading HP-GL of other programs: a stream of two-letter instructions in either case, turned
// into vectors and label anchors in plotter units, then fitted into the drawing area as a whole.
#include "hpgl/general.h"

#include <cmath>
#include <cstring>

#include "hpgl/chunks.h"
#include "input/coords.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/platform.h"
#include "ui/screen.h"
#include "ui/status.h"

int64_t GeneralSegmentsTaken = 0;
int64_t GeneralStringsTaken = 0;
char GeneralScale[24] = "1:1";

// ---- The raw stream, a bounded chunk at a time ----

static ChunkedStream In;  // the file being read

static int NextByte() { return NextChunkByte(&In); }

// The byte last taken goes back; EOF was never taken.
static void GiveBack(int c) {
  if (c != EOF) --In.pos;
}

static int IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static int IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
static int IsDigit(int c) { return c >= '0' && c <= '9'; }
static int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// ---- The header line of this program's own files ----

static int HeaderNumber(FILE* f) {
  int c;
  do c = getc(f); while (IsBlank(c) || c == '\v' || c == '\f');
  if (c == '-' || c == '+') c = getc(f);
  if (!IsDigit(c)) return 0;
  while (IsDigit(c)) c = getc(f);
  ungetc(c, f);
  return 1;
}

static int HeaderLiteral(FILE* f, const char* text) {
  for (; *text; ++text)
    if (getc(f) != static_cast<unsigned char>(*text)) return 0;
  return 1;
}

int HoldsOnlyOwnHeader(FILE* f) {
  if (!HeaderLiteral(f, "IN;SC")) return 0;
  for (int i = 0; i < 4; ++i)
    if (!HeaderNumber(f) || (i < 3 && !HeaderLiteral(f, ","))) return 0;
  if (!HeaderLiteral(f, ";SR1.2,3.0;")) return 0;
  int c;
  do c = getc(f); while (IsBlank(c));
  // The data of a text file ends at its 1Ah, as the drawing's own reading takes it.
  return c == EOF || c == 0x1A;
}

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

// ---- Plotter state ----

static const double DefaultP1X = 603, DefaultP1Y = 521, DefaultP2X = 10603, DefaultP2Y = 7721;
// The label cell is 1.5 character widths across and 2 heights up; by default a character is
// 0.187 x 0.269 cm, as on A4 paper, at 400 plotter units a centimetre.
static const double DefaultCellWidth = 1.5 * 0.187 * 400, DefaultCellHeight = 2 * 0.269 * 400;
static double CellWidth = DefaultCellWidth, CellHeight = DefaultCellHeight;  // SI and SR set them

static double PenX, PenY;              // the pen in plotter units
static double ReturnX;                 // where a carriage return in a label takes the pen
static int PenDown = 0, Relative = 0;  // PD/PU, PR/PA
static double P1X, P1Y, P2X, P2Y;      // scaling points
static int ScaleOn = 0;                // SC set user units
static int ScaleType = 0;              // 0 anisotropic, 1 isotropic, 2 point factor
static double ScaleParams[6];          // SC's xmin, xmax (or factor), ymin, ymax (or factor), left, bottom
static double AX = 1, BX = 0, AY = 1, BY = 0;  // plotter = A * user + B while scaling is on
static int Terminator = 3;                     // the label terminator DT set
static int Rotation = 0;                       // RO: 0, 90, 180 or 270 degrees

// A point of the plotter's coordinate system as it stands on the paper, RO turning it.
static void OnPaper(double px, double py, double* x, double* y) {
  switch (Rotation) {
    case 90: *x = -py, *y = px; break;
    case 180: *x = -px, *y = -py; break;
    case 270: *x = py, *y = -px; break;
    default: *x = px, *y = py;
  }
}

static void ComputeScaling() {
  if (!ScaleOn) return;
  const double* s = ScaleParams;
  if (ScaleType == 2) {
    AX = s[1];
    AY = s[3];
    BX = P1X - s[0] * AX;
    BY = P1Y - s[2] * AY;
  } else {
    double ux = s[1] - s[0], uy = s[3] - s[2];
    double dx = P2X - P1X, dy = P2Y - P1Y;
    if (ux == 0 || uy == 0) {
      ScaleOn = 0;
      return;
    }
    AX = dx / ux;
    AY = dy / uy;
    double offX = 0, offY = 0;
    if (ScaleType == 1) {
      double m = fmin(fabs(AX), fabs(AY));
      AX = copysign(m, AX);
      AY = copysign(m, AY);
      offX = (dx - ux * AX) * s[4] / 100;
      offY = (dy - uy * AY) * s[5] / 100;
    }
    BX = P1X - s[0] * AX + offX;
    BY = P1Y - s[2] * AY + offY;
  }
  if (AX == 0 || AY == 0 || !std::isfinite(AX) || !std::isfinite(AY)) ScaleOn = 0;
}

static double ToPlotterX(double u) { return ScaleOn ? AX * u + BX : u; }
static double ToPlotterY(double u) { return ScaleOn ? AY * u + BY : u; }
static double ToUserX(double p) { return ScaleOn ? (p - BX) / AX : p; }
static double ToUserY(double p) { return ScaleOn ? (p - BY) / AY : p; }

static void ClearPolygon();

static void ResetDefaults() {
  // IN and DF also leave polygon mode and empty its buffer.
  ClearPolygon();
  Relative = 0;
  ScaleOn = 0;
  Terminator = 3;
  CellWidth = DefaultCellWidth;
  CellHeight = DefaultCellHeight;
}

static void ResetAll() {
  ResetDefaults();
  PenDown = 0;
  Rotation = 0;
  P1X = DefaultP1X;
  P1Y = DefaultP1Y;
  P2X = DefaultP2X;
  P2Y = DefaultP2Y;
}

// A vector between two points in plotter units; zero-length ones (plotter dots) are dropped,
// as the segment table drops them.
static void KeepVector(double fromX, double fromY, double px, double py) {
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

// ---- Polygon mode: PM0 to PM2 collects the points, EP and FP draw the outline ----

struct PolygonPoint {
  double x, y;  // plotter units
  int drawn;    // the edge that ends here is drawn (it was defined with the pen down)
  int first;    // the point starts a subpolygon
};

static const int MostPolygonPoints = MaxSegments + 1;  // more edges than that cannot be kept
static PolygonPoint Polygon[MostPolygonPoints];
static int PolygonPoints = 0;       // points held in the buffer
static int InPolygon = 0;           // between PM0 and PM2
static int SubpolygonStarts = 0;    // the next point starts a subpolygon (after PM1)
static int PolygonOutlined = 0;     // EP or FP drew the buffer already
static int PolygonOverflowed = 0;   // points were dropped from a full buffer
static int SubpolygonFirst = -1;    // where the subpolygon being collected starts in the buffer

static void AddPolygonPoint(double x, double y, int drawn, int first) {
  if (PolygonPoints >= MostPolygonPoints) {
    PolygonOverflowed = 1;
    return;
  }
  if (first) SubpolygonFirst = PolygonPoints;
  Polygon[PolygonPoints++] = PolygonPoint{x, y, drawn, first};
}

static void StartPolygon() {
  PolygonPoints = 0;
  PolygonOutlined = 0;
  SubpolygonStarts = 0;
  SubpolygonFirst = -1;
  InPolygon = 1;
  // The pen's place before PM0 is the polygon's first point.
  AddPolygonPoint(PenX, PenY, 0, 1);
}

// PM1, PM2: an open subpolygon gets a point back at its first one, drawn when the pen is down
// (a program leaves a polyline open by lifting the pen first); the pen stands there.
static void CloseSubpolygon() {
  int start = SubpolygonFirst;
  if (start < 0 || PolygonPoints - start < 2) return;
  const PolygonPoint& f = Polygon[start];
  const PolygonPoint& last = Polygon[PolygonPoints - 1];
  if (last.x == f.x && last.y == f.y) return;
  // A subpolygon of one edge would have it twice.
  int retraces = PolygonPoints - start == 2;
  double fx = f.x, fy = f.y;
  AddPolygonPoint(fx, fy, PenDown && !retraces, 0);
  PenX = fx;
  PenY = fy;
}

static void EndPolygon() {
  CloseSubpolygon();
  InPolygon = 0;
  SubpolygonStarts = 0;
}

// EP and FP: the edges defined with the pen down, once however often the buffer is drawn (the
// fill is dropped: drawings have none).
static void OutlinePolygon() {
  if (PolygonOutlined) return;
  PolygonOutlined = 1;
  for (int i = 1; i < PolygonPoints; ++i)
    if (Polygon[i].drawn && !Polygon[i].first)
      KeepVector(Polygon[i - 1].x, Polygon[i - 1].y, Polygon[i].x, Polygon[i].y);
}

static void ClearPolygon() {
  InPolygon = 0;
  SubpolygonStarts = 0;
  SubpolygonFirst = -1;
  PolygonPoints = 0;
  PolygonOutlined = 0;
}

// The pen to a point in plotter units, drawing a vector when draw is 1; in polygon mode the
// point goes into the polygon instead.
static void PenTo(double px, double py, int draw) {
  if (InPolygon) {
    if (px != PenX || py != PenY || SubpolygonStarts) AddPolygonPoint(px, py, draw && !SubpolygonStarts, SubpolygonStarts);
    SubpolygonStarts = 0;
  } else if (draw) {
    KeepVector(PenX, PenY, px, py);
  }
  PenX = px;
  PenY = py;
}

// PG and NR: the page ends, the next one lies below it; a page with nothing on it is no page.
static void EndPage() {
  PenDown = 0;
  if (PageHasPoint && Page < MostPages - 1) {
    ++Page;
    PageHasPoint = 0;
  }
}

// ---- Parameters ----

static const int MostIntegerDigits = 31;  // numbers below 10^31 are taken, larger ones are not

// The next parameter: 1 with its value, 0 at the end of the list (a ';' is taken, a letter,
// an escape or anything else stays unread), -1 for a number it cannot take.
static int NextParam(double* value) {
  int c;
  do c = NextByte(); while (IsBlank(c) || c == ',');
  if (c == ';') return 0;
  if (!IsDigit(c) && c != '-' && c != '+' && c != '.') {
    GiveBack(c);
    return 0;
  }
  int negative = c == '-';
  if (c == '-' || c == '+') c = NextByte();
  double v = 0;
  int digits = 0, significant = 0;
  for (; IsDigit(c); c = NextByte(), ++digits) {
    v = v * 10 + (c - '0');
    if ((significant > 0 || c != '0') && ++significant > MostIntegerDigits) return -1;
  }
  if (c == '.') {
    double place = 0.1;
    for (c = NextByte(); IsDigit(c); c = NextByte(), ++digits, place /= 10) v += (c - '0') * place;
  }
  GiveBack(c);
  if (digits == 0) return -1;
  *value = negative ? -v : v;
  return 1;
}

// Up to max parameters into p, the rest read and dropped: their count, or -1.
static int ReadParams(double* p, int max) {
  int n = 0, r;
  double v;
  while ((r = NextParam(&v)) == 1) {
    if (n < max) p[n] = v;
    ++n;
  }
  if (r < 0) return -1;
  return n < max ? n : max;
}

// The parameters of an instruction the reading does not act on: up to its ';', the next
// letter or escape; a quoted string is passed over whole.
static void SkipParams() {
  for (;;) {
    int c = NextByte();
    if (c == EOF || c == ';') return;
    if (IsLetter(c) || c == 27) {
      GiveBack(c);
      return;
    }
    if (c == '"') {
      do c = NextByte(); while (c != EOF && c != '"');
    }
  }
}

// PCL and the plotter's device control sequences, the ESC already taken.
static void SkipEscape() {
  int c = NextByte();
  if (c == '%') {
    // ESC % [-]n A / B / X: the switch between PCL and HP-GL/2, the universal exit.
    do c = NextByte(); while (IsDigit(c) || c == '-' || c == '+');
    if (!IsLetter(c)) GiveBack(c);
  } else if (c == '.') {
    // ESC . letter, its numbers separated by ';', up to the ':' that ends them.
    NextByte();
    do c = NextByte(); while (IsDigit(c) || c == ';' || c == '-' || c == '+' || c == '.' || c == ' ');
    if (c != ':') GiveBack(c);
  } else if (c >= 0x21 && c <= 0x2F) {
    // ESC & l 1 o 2 A: a group, then values each closed by a letter, the last one capital;
    // a W takes that many bytes of data behind it.
    c = NextByte();
    if (c < 0x60 || c > 0x7E) {
      GiveBack(c);
      return;
    }
    for (;;) {
      double value = 0;
      c = NextByte();
      if (c == '-' || c == '+') c = NextByte();
      for (; IsDigit(c) || c == '.'; c = NextByte())
        if (c != '.' && value < 1e12) value = value * 10 + (c - '0');
      if (c >= 0x60 && c <= 0x7E) continue;
      if (c < 0x40 || c > 0x5E) {
        GiveBack(c);
        return;
      }
      if (c == 'W')
        for (double i = 0; i < value && NextByte() != EOF; ++i) {}
      return;
    }
  }
  // Any other escape is two bytes long.
}

// ---- Arcs as chords ----

static const double DefaultChordAngle = 5;  // degrees
static const double SmallestChordAngle = 0.36;  // at most 1000 chords to a circle

// Chords around the centre (user units) from start angle a0 over sweep degrees; the pen ends
// on the arc's last point. The chord count is bounded whatever the parameters.
static void ArcChords(double cx, double cy, double r, double a0, double sweep, double chord, int draw) {
  chord = fabs(chord);
  if (!(chord >= SmallestChordAngle)) chord = chord == 0 ? DefaultChordAngle : SmallestChordAngle;
  if (chord > 180) chord = 180;
  sweep = fmax(-360.0, fmin(360.0, sweep));
  int n = static_cast<int>(ceil(fabs(sweep) / chord));
  if (n < 1) n = 1;
  const double rad = M_PI / 180;
  for (int i = 1; i <= n; ++i) {
    double a = (a0 + sweep * i / n) * rad;
    PenTo(ToPlotterX(cx + r * cos(a)), ToPlotterY(cy + r * sin(a)), draw);
  }
}

// AA and AR: the centre, the sweep, the chord angle; the arc starts at the pen.
static void Arc(double cx, double cy, double sweep, double chord) {
  double ux = ToUserX(PenX), uy = ToUserY(PenY);
  double r = hypot(ux - cx, uy - cy);
  double a0 = atan2(uy - cy, ux - cx) * 180 / M_PI;
  if (r == 0) return;
  ArcChords(cx, cy, r, a0, sweep, chord, PenDown);
}

// AT and RT: the arc from the pen through an intermediate point to the end (user units); three
// points on one line make a line.
static void ArcThrough(double ix, double iy, double ex, double ey, double chord) {
  double sx = ToUserX(PenX), sy = ToUserY(PenY);
  double d = 2 * (sx * (iy - ey) + ix * (ey - sy) + ex * (sy - iy));
  double scale = fmax(fmax(fabs(ex - sx), fabs(ey - sy)), fmax(fabs(ix - sx), fabs(iy - sy)));
  if (fabs(d) <= 1e-12 * scale * scale) {
    PenTo(ToPlotterX(ex), ToPlotterY(ey), PenDown);
    return;
  }
  double s2 = sx * sx + sy * sy, i2 = ix * ix + iy * iy, e2 = ex * ex + ey * ey;
  double cx = (s2 * (iy - ey) + i2 * (ey - sy) + e2 * (sy - iy)) / d;
  double cy = (s2 * (ex - ix) + i2 * (sx - ex) + e2 * (ix - sx)) / d;
  const double deg = 180 / M_PI;
  double a0 = atan2(sy - cy, sx - cx) * deg;
  double ai = fmod(atan2(iy - cy, ix - cx) * deg - a0 + 720, 360);
  double ae = fmod(atan2(ey - cy, ex - cx) * deg - a0 + 720, 360);
  // Counterclockwise when the intermediate point comes before the end going that way.
  double sweep = ai <= ae ? ae : ae - 360;
  ArcChords(cx, cy, hypot(sx - cx, sy - cy), a0, sweep, chord, PenDown);
  PenTo(ToPlotterX(ex), ToPlotterY(ey), 0);
}

// CI: a circle around the pen, drawn whatever the pen's state; the pen comes back to the centre.
static void Circle(double r, double chord) {
  double cxp = PenX, cyp = PenY;
  double cx = ToUserX(PenX), cy = ToUserY(PenY);
  double a0 = r < 0 ? 180 : 0;
  r = fabs(r);
  if (r == 0) return;
  PenTo(ToPlotterX(cx + r * cos(a0 * M_PI / 180)), ToPlotterY(cy), 0);
  ArcChords(cx, cy, r, a0, 360, chord, 1);
  PenTo(cxp, cyp, 0);
}

// EA, ER, RA, RR: the rectangle from the pen to the opposite corner (plotter units), its outline
// drawn whatever the pen's state; the pen stays where it was.
static void Rectangle(double px, double py) {
  double x0 = PenX, y0 = PenY;
  PenTo(px, y0, 1);
  PenTo(px, py, 1);
  PenTo(x0, py, 1);
  PenTo(x0, y0, 1);
}

// EW, WG: the wedge around the pen, radius, start angle and sweep in degrees: its outline.
static void Wedge(double r, double start, double sweep, double chord) {
  double cxp = PenX, cyp = PenY;
  double cx = ToUserX(PenX), cy = ToUserY(PenY);
  const double rad = M_PI / 180;
  PenTo(ToPlotterX(cx + r * cos(start * rad)), ToPlotterY(cy + r * sin(start * rad)), 1);
  ArcChords(cx, cy, r, start, sweep, chord, 1);
  PenTo(cxp, cyp, 1);
}

// ---- Labels ----

static void KeepLabel(double px, double py, const char* text, int length) {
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

// LB: bytes up to the terminator, each line of the label a text at its first character's
// bottom-left corner; the pen moves on by label cells. 0 when the data ended inside the label.
static int ReadLabel() {
  char text[101];
  int length = 0;
  double startX = PenX, startY = PenY;
  for (;;) {
    int c = NextByte();
    if (c == EOF || c == Terminator) {
      KeepLabel(startX, startY, text, length);
      return c != EOF;
    }
    if (c == '\r' || c == '\n') {
      KeepLabel(startX, startY, text, length);
      length = 0;
      if (c == '\r') PenX = ReturnX;
      else PenY -= CellHeight;
      startX = PenX;
      startY = PenY;
      continue;
    }
    // A zero byte cannot stand in a text, 03h and 1Ah would end its label or the file's data
    // when it is saved; bytes past the hundredth are dropped.
    if (c == 0 || c == 3 || c == 0x1A) continue;
    if (length < 100) text[length++] = static_cast<char>(c);
    PenX += CellWidth;
  }
}

// DT: the byte behind it ends labels; "DT;" sets the 03h back.
static void ReadTerminator() {
  int c = NextByte();
  if (c == EOF || c == ';') {
    Terminator = 3;
    return;
  }
  Terminator = c;
  // A mode parameter may follow.
  double mode;
  while (NextParam(&mode) == 1) {}
}

// ---- Encoded polylines ----

static const int MostEncodedDigits = 8;  // 48 bits at base 64: more is not a coordinate

// One number of PE, its first byte c taken: base 64 in eight-bit mode (digits 63..126 go on,
// 191..254 end it), base 32 in seven-bit mode (63..94 go on, 95..126 end it), the least
// significant digit first, the sign in the lowest bit. 0 when the data ends or the number is too long.
static int EncodedNumber(int c, int sevenBit, double* value) {
  double acc = 0, place = 1;
  for (int digits = 0;; c = NextByte()) {
    if (c == EOF || c == ';') {
      GiveBack(c);
      return 0;
    }
    int digit = -1, last = 0;
    if (sevenBit) {
      if (c >= 63 && c <= 94) digit = c - 63;
      else if (c >= 95 && c <= 126) digit = c - 95, last = 1;
    } else {
      if (c >= 63 && c <= 126) digit = c - 63;
      else if (c >= 191 && c <= 254) digit = c - 191, last = 1;
    }
    // Bytes outside the digits (line ends) are passed over.
    if (digit < 0) continue;
    if (++digits > MostEncodedDigits) return 0;
    acc += digit * place;
    place *= sevenBit ? 32 : 64;
    if (last) break;
  }
  double half = floor(acc / 2);
  *value = acc - 2 * half == 1 ? -half : half;
  return 1;
}

// PE: flags and coordinate pairs up to the ';'. Pairs are relative unless '=' comes first and
// drawn unless '<' does; '>' sets the fractional bits, '7' seven-bit mode, ':' a pen. 0 when
// the data ends inside it or a number cannot be read.
static int ReadEncodedPolyline() {
  int sevenBit = 0, up = 0, absolute = 0;
  double fraction = 1;  // 2 to the power of the fractional bits
  for (;;) {
    int c = NextByte();
    if (c == EOF) return 0;
    if (c == ';') return 1;
    double v;
    if (c == ':' || c == '>') {
      int flag = c;
      if (!EncodedNumber(NextByte(), sevenBit, &v)) return 0;
      if (flag == '>') {
        if (v < 0 || v > 26) return 0;
        fraction = ldexp(1.0, static_cast<int>(v));
      }
    } else if (c == '<') {
      up = 1;
    } else if (c == '=') {
      absolute = 1;
    } else if (c == '7') {
      sevenBit = 1;
    } else if (c >= 63 && (c <= 126 || (c >= 191 && c <= 254))) {
      double x, y;
      if (!EncodedNumber(c, sevenBit, &x) || !EncodedNumber(NextByte(), sevenBit, &y)) return 0;
      x /= fraction;
      y /= fraction;
      double px, py;
      if (absolute) {
        px = ToPlotterX(x);
        py = ToPlotterY(y);
      } else {
        px = PenX + (ScaleOn ? AX * x : x);
        py = PenY + (ScaleOn ? AY * y : y);
      }
      PenTo(px, py, !up);
      ReturnX = PenX;
      up = absolute = 0;
    }
  }
}

// ---- Instructions ----

static constexpr int Code(char a, char b) { return (a << 8) | b; }

// Pairs of coordinates, absolute or relative as the mode says; 0 for a number it cannot take.
static int PlotPairs() {
  double x, y;
  int r;
  while ((r = NextParam(&x)) == 1) {
    if ((r = NextParam(&y)) != 1) break;
    double px, py;
    if (Relative) {
      px = PenX + (ScaleOn ? AX * x : x);
      py = PenY + (ScaleOn ? AY * y : y);
    } else {
      px = ToPlotterX(x);
      py = ToPlotterY(y);
    }
    PenTo(px, py, PenDown);
    ReturnX = PenX;
  }
  return r >= 0;
}

// One instruction, its mnemonic taken: 0 when its parameters cannot be read.
static int Execute(int mnemonic) {
  double p[8];
  int n;
  switch (mnemonic) {
    case Code('P', 'U'): PenDown = 0; return PlotPairs();
    case Code('P', 'D'): PenDown = 1; return PlotPairs();
    case Code('P', 'A'): Relative = 0; return PlotPairs();
    case Code('P', 'R'): Relative = 1; return PlotPairs();
    case Code('C', 'I'):
      if ((n = ReadParams(p, 2)) < 0) return 0;
      if (n >= 1) Circle(p[0], n >= 2 ? p[1] : DefaultChordAngle);
      return 1;
    case Code('A', 'A'):
    case Code('A', 'R'):
      if ((n = ReadParams(p, 4)) < 0) return 0;
      if (n >= 3) {
        double cx = p[0], cy = p[1];
        if (mnemonic == Code('A', 'R')) {
          cx += ToUserX(PenX);
          cy += ToUserY(PenY);
        }
        Arc(cx, cy, p[2], n >= 4 ? p[3] : DefaultChordAngle);
      }
      return 1;
    case Code('A', 'T'):
    case Code('R', 'T'):
      if ((n = ReadParams(p, 5)) < 0) return 0;
      if (n >= 4) {
        double ox = mnemonic == Code('R', 'T') ? ToUserX(PenX) : 0;
        double oy = mnemonic == Code('R', 'T') ? ToUserY(PenY) : 0;
        ArcThrough(p[0] + ox, p[1] + oy, p[2] + ox, p[3] + oy, n >= 5 ? p[4] : DefaultChordAngle);
      }
      return 1;
    case Code('R', 'O'):
      if ((n = ReadParams(p, 1)) < 0) return 0;
      if (n == 0) {
        Rotation = 0;
      } else {
        double turn = fmod(p[0], 360);
        if (turn < 0) turn += 360;
        Rotation = static_cast<int>(turn / 90) * 90;
      }
      return 1;
    case Code('E', 'A'):
    case Code('R', 'A'):
      // Rectangles and wedges are not taken in polygon mode.
      if ((n = ReadParams(p, 2)) < 0) return 0;
      if (n == 2 && !InPolygon) Rectangle(ToPlotterX(p[0]), ToPlotterY(p[1]));
      return 1;
    case Code('E', 'R'):
    case Code('R', 'R'):
      if ((n = ReadParams(p, 2)) < 0) return 0;
      if (n == 2 && !InPolygon) Rectangle(PenX + (ScaleOn ? AX * p[0] : p[0]), PenY + (ScaleOn ? AY * p[1] : p[1]));
      return 1;
    case Code('E', 'W'):
    case Code('W', 'G'):
      if ((n = ReadParams(p, 4)) < 0) return 0;
      if (n >= 3 && p[0] != 0 && !InPolygon) Wedge(p[0], p[1], p[2], n >= 4 ? p[3] : DefaultChordAngle);
      return 1;
    case Code('I', 'N'):
    case Code('B', 'P'):
      ResetAll();
      SkipParams();
      return 1;
    case Code('D', 'F'):
      ResetDefaults();
      SkipParams();
      return 1;
    case Code('P', 'M'):
      if ((n = ReadParams(p, 1)) < 0) return 0;
      if (n == 0 || p[0] == 0) {
        StartPolygon();
      } else if (InPolygon && p[0] == 1) {
        CloseSubpolygon();
        SubpolygonStarts = 1;
      } else if (InPolygon && p[0] == 2) {
        EndPolygon();
      }
      return 1;
    case Code('E', 'P'):
    case Code('F', 'P'):
      SkipParams();
      // Taken only outside polygon mode, as the plotter takes them.
      if (!InPolygon) OutlinePolygon();
      return 1;
    case Code('P', 'G'):
    case Code('N', 'R'):
      SkipParams();
      if (!InPolygon) EndPage();
      return 1;
    case Code('I', 'P'):
      if ((n = ReadParams(p, 4)) < 0) return 0;
      if (n == 0) {
        P1X = DefaultP1X, P1Y = DefaultP1Y, P2X = DefaultP2X, P2Y = DefaultP2Y;
      } else if (n >= 2) {
        // Two numbers move P1; P2 keeps its distance from it.
        double dx = P2X - P1X, dy = P2Y - P1Y;
        P1X = p[0], P1Y = p[1];
        if (n >= 4) P2X = p[2], P2Y = p[3];
        else P2X = P1X + dx, P2Y = P1Y + dy;
      }
      ComputeScaling();
      return 1;
    case Code('S', 'C'):
      if ((n = ReadParams(p, 7)) < 0) return 0;
      if (n < 4) {
        ScaleOn = 0;
        return 1;
      }
      for (int i = 0; i < 4; ++i) ScaleParams[i] = p[i];
      ScaleType = n >= 5 && (p[4] == 1 || p[4] == 2) ? static_cast<int>(p[4]) : 0;
      ScaleParams[4] = n >= 7 ? p[5] : 50;
      ScaleParams[5] = n >= 7 ? p[6] : 50;
      ScaleOn = 1;
      ComputeScaling();
      return 1;
    case Code('L', 'B'): return ReadLabel();
    case Code('D', 'T'): ReadTerminator(); return 1;
    case Code('S', 'I'):
    case Code('S', 'R'):
      // The character size: absolute in centimetres, or relative in per cent of P1..P2.
      if ((n = ReadParams(p, 2)) < 0) return 0;
      if (n < 2) {
        CellWidth = DefaultCellWidth;
        CellHeight = DefaultCellHeight;
      } else if (mnemonic == Code('S', 'I')) {
        CellWidth = 1.5 * p[0] * 400;
        CellHeight = 2 * p[1] * 400;
      } else {
        CellWidth = 1.5 * p[0] / 100 * (P2X - P1X);
        CellHeight = 2 * p[1] / 100 * (P2Y - P1Y);
      }
      return 1;
    case Code('C', 'P'):
      if ((n = ReadParams(p, 2)) < 0) return 0;
      if (n == 0) {
        PenX = ReturnX;
        PenY -= CellHeight;
      } else {
        PenX += p[0] * CellWidth;
        if (n >= 2) PenY += p[1] * CellHeight;
      }
      return 1;
    case Code('C', 'O'): {
      int c;
      do c = NextByte(); while (IsBlank(c));
      if (c == '"') {
        do c = NextByte(); while (c != EOF && c != '"');
      } else {
        GiveBack(c);
      }
      SkipParams();
      return 1;
    }
    case Code('P', 'E'): return ReadEncodedPolyline();
    case Code('B', 'L'):
    case Code('W', 'D'): {
      // Texts that are not drawn: a buffered label, a message for the front panel.
      int c;
      do c = NextByte(); while (c != EOF && c != Terminator);
      return 1;
    }
    case Code('S', 'M'): {
      // The symbol mode's character, or none.
      int c = NextByte();
      if (c != ';' && !IsBlank(c) && c != EOF) c = NextByte();
      if (c != ';') GiveBack(c);
      return 1;
    }
    default:
      SkipParams();
      return 1;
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

static void AddPicture() {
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

int ReadGeneralHpglStream(FILE* file) {
  StartChunks(&In, file);
  SegmentsRefused = StringsRefused = 0;
  KeptVectors = KeptLabels = 0;
  TotalVectors = TotalLabels = 0;
  AnyPoint = 0;
  AllInside = 1;
  Page = 0;
  PageHasPoint = 0;
  PolygonOverflowed = 0;
  ResetAll();
  PenX = PenY = ReturnX = 0;
  int seen = 0, bad = 0;
  for (;;) {
    int c = NextByte();
    if (c == EOF) break;
    if (IsBlank(c) || c == ';' || c == ',') continue;
    if (c == 27) {
      SkipEscape();
      continue;
    }
    if (!seen && (c == 3 || c == 0x1A)) continue;
    // The data of a DOS file ends at its 1Ah.
    if (c == 0x1A) break;
    int c2 = IsLetter(c) ? NextByte() : EOF;
    if (!IsLetter(c2)) {
      bad = 1;
      break;
    }
    seen = 1;
    if (!Execute(Code(static_cast<char>(Upper(c)), static_cast<char>(Upper(c2))))) {
      bad = 1;
      break;
    }
  }
  // The data ended inside a polygon: what it drew so far is kept.
  if (InPolygon) {
    OutlinePolygon();
    bad = 1;
  }
  if (PolygonOverflowed) bad = 1;
  AddPicture();
  return seen && !bad && !In.stopped && !ferror(file);
}

int ReadFileAsGeneralHpgl(const char* nativePath) {
  FILE* f = OpenNativeStream(nativePath, "rb");
  if (!f) return -1;
  int own = HoldsOnlyOwnHeader(f);
  fclose(f);
  if (own) return -1;
  f = OpenNativeStream(nativePath, "rb");
  if (!f) return -1;
  int whole = ReadGeneralHpglStream(f);
  fclose(f);
  return whole;
}
