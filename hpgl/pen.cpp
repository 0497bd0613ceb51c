// What the general reading's instructions do to the plotter's pen: state, polygons, arcs, labels, PE.
#include <cmath>
#include <cstdint>

#include "hpgl/generalstate.h"
#include "model/tables.h"
#include "platform/font.h"

// ---- Plotter state ----

static const double DefaultP1X = 603, DefaultP1Y = 521, DefaultP2X = 10603, DefaultP2Y = 7721;
// The label cell is 1.5 character widths across and 2 heights up; by default a character is
// 0.187 x 0.269 cm, as on A4 paper, at 400 plotter units a centimetre.
static const double DefaultCellWidth = 1.5 * 0.187 * 400, DefaultCellHeight = 2 * 0.269 * 400;
static double CellWidth = DefaultCellWidth, CellHeight = DefaultCellHeight;  // SI and SR set them

static double PenX, PenY;              // the pen in plotter units
static double ReturnX;                 // where a carriage return in a label takes the pen
int PenDown = 0;
static int Relative = 0;               // PR/PA
static double P1X, P1Y, P2X, P2Y;      // scaling points
static int ScaleOn = 0;                // SC set user units
static int ScaleType = 0;              // 0 anisotropic, 1 isotropic, 2 point factor
static double ScaleParams[6];          // SC's xmin, xmax (or factor), ymin, ymax (or factor), left, bottom
static double AX = 1, BX = 0, AY = 1, BY = 0;  // plotter = A * user + B while scaling is on
static int Terminator = 3;                     // the label terminator DT set
static int LabelOrigin = 1;                    // LO: 1..9 or 11..19, where a label stands against the pen
int Rotation = 0;

// A point of the plotter's coordinate system as it stands on the paper, RO turning it.
void OnPaper(double px, double py, double* x, double* y) {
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
double ToUserX(double p) { return ScaleOn ? (p - BX) / AX : p; }
double ToUserY(double p) { return ScaleOn ? (p - BY) / AY : p; }

static void ClearPolygon();

static void ResetDefaults() {
  // IN and DF also leave polygon mode and empty its buffer.
  ClearPolygon();
  Relative = 0;
  ScaleOn = 0;
  Terminator = 3;
  LabelOrigin = 1;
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

// A new reading: the plotter as IN leaves it, the pen at the origin, no polygon overflowed.
void StartPen() {
  PolygonOverflowed = 0;
  ResetAll();
  PenX = PenY = ReturnX = 0;
}

// ---- Polygon mode: PM0 to PM2 collects the points, EP and FP draw the outline ----

struct PolygonPoint {
  double x, y;  // plotter units
  int drawn;    // the edge that ends here is drawn (it was defined with the pen down)
  int first;    // the point starts a subpolygon
};

static const int MostPolygonPoints = 8001;  // the polygon buffer: more than 8000 edges cannot be kept
static PolygonPoint Polygon[MostPolygonPoints];
static int PolygonPoints = 0;       // points held in the buffer
int InPolygon = 0;
static int SubpolygonStarts = 0;    // the next point starts a subpolygon (after PM1)
static int PolygonOutlined = 0;     // EP or FP drew the buffer already
int PolygonOverflowed = 0;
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
void OutlinePolygon() {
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

// ---- Arcs as chords ----

static const double DefaultChordAngle = 5;  // degrees
static const double SmallestChordAngle = 0.36;  // at most 1000 chords to a circle
static const int MostChords = 1001;             // 360 / 0.36 and what rounding may add

// Chords around the centre (user units) from start angle a0 over sweep degrees; the pen ends
// on the arc's last point. The chord count is bounded whatever the parameters.
static void ArcChords(double cx, double cy, double r, double a0, double sweep, double chord, int draw) {
  chord = fabs(chord);
  if (!(chord >= SmallestChordAngle)) chord = chord == 0 ? DefaultChordAngle : SmallestChordAngle;
  if (chord > 180) chord = 180;
  sweep = fmax(-360.0, fmin(360.0, sweep));
  int n = static_cast<int>(ceil(fabs(sweep) / chord));
  if (n < 1) n = 1;
  // The angles' cosines and sines stay for the next arc of the same start, sweep and count: a
  // board's pads are one circle again and again.
  static double ChordCos[MostChords + 1], ChordSin[MostChords + 1];
  static double ChordStart = NAN, ChordSweep = NAN;
  static int ChordCount = 0;
  if (n > MostChords) n = MostChords;
  if (a0 != ChordStart || sweep != ChordSweep || n != ChordCount) {
    const double rad = M_PI / 180;
    for (int i = 1; i <= n; ++i) {
      double a = (a0 + sweep * i / n) * rad;
      ChordCos[i] = cos(a);
      ChordSin[i] = sin(a);
    }
    ChordStart = a0;
    ChordSweep = sweep;
    ChordCount = n;
  }
  for (int i = 1; i <= n; ++i) PenTo(ToPlotterX(cx + r * ChordCos[i]), ToPlotterY(cy + r * ChordSin[i]), draw);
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

static const int MostLabelCharacters = 100;          // a text holds at most 100 bytes
static const int MostLabelBytes = 4 * MostLabelCharacters;  // enough for 100 characters of UTF-8

// Latin letters U+00C0..U+00FF as their plain letter, '?' where none is close.
static const char PlainLatin[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo?ouuuuypy";
static_assert(sizeof PlainLatin == 65, "one letter for each of U+00C0..U+00FF");

// A code page 866 byte for a character the code page lacks: a plain letter, a dash, a quote, or '?'.
static char CloseCharacter(uint32_t cp) {
  if (cp >= 0xC0 && cp <= 0xFF) return PlainLatin[cp - 0xC0];
  if ((cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212) return '-';
  if (cp >= 0x2018 && cp <= 0x201B) return '\'';
  if ((cp >= 0x201C && cp <= 0x201F) || cp == 0xAB || cp == 0xBB) return '"';
  return '?';
}

// A label line held as UTF-8 in code page 866: its length, or -1 when the bytes are not UTF-8, are
// plain ASCII, or name no character the code page has or comes close to (CP866 bytes that happen
// to form UTF-8, as "ток" does, then stay as they are). cut: the line went on past raw's bytes.
static int DecodedLabel(const char* raw, int length, int cut, char* text) {
  int n = 0, wide = 0, named = 0;
  size_t size = static_cast<size_t>(length);
  for (size_t at = 0; at < size;) {
    size_t from = at;
    unsigned char lead = static_cast<unsigned char>(raw[at]);
    int c = NextCp866(raw, size, &at);
    if (lead >= 0x80 && at - from == 1) {
      // A character the line's cut split is where the kept bytes end.
      if (cut && size - from < 4) break;
      return -1;
    }
    if (lead >= 0x80) {
      ++wide;
      // These bytes would end the saved label, its line or the file's data.
      if (c == 3 || c == 0x1A || c == '\n' || c == '\r') c = -1;
      if (c < 0) {
        uint32_t cp = lead & (0xFFu >> (at - from + 1));
        for (size_t k = from + 1; k < at; ++k) cp = cp << 6 | (static_cast<unsigned char>(raw[k]) & 0x3Fu);
        c = static_cast<unsigned char>(CloseCharacter(cp));
      }
      if (c != '?') ++named;
    }
    if (n < MostLabelCharacters) text[n++] = static_cast<char>(c);
  }
  return wide && named ? n : -1;
}

// A line of a label into the picture: decoded when it is UTF-8, else its first 100 bytes as they
// are. 1 when it was decoded.
static int KeepLabelLine(double x, double y, const char* raw, int length, int cut) {
  char text[MostLabelCharacters];
  int n = DecodedLabel(raw, length, cut, text);
  if (n >= 0) {
    KeepLabel(x, y, text, n, LabelOrigin);
    return 1;
  }
  KeepLabel(x, y, raw, length < MostLabelCharacters ? length : MostLabelCharacters, LabelOrigin);
  return 0;
}

// LB: bytes up to the terminator, each line of the label a text at its first character's
// origin; the pen moves on by label cells, a cell a character. 0 when the data ended inside the label.
static int ReadLabel() {
  char raw[MostLabelBytes];
  int length = 0;                     // bytes of the line held in raw
  int64_t bytes = 0, characters = 0;  // of the whole line: bytes, and those that begin a UTF-8 character
  double startX = PenX, startY = PenY;
  for (;;) {
    int c = NextByte();
    if (c == EOF || c == Terminator || c == '\r' || c == '\n') {
      int decoded = KeepLabelLine(startX, startY, raw, length, bytes > length);
      // The pen ends behind the line's last character, wherever LO put the line.
      int across = ((LabelOrigin > 10 ? LabelOrigin - 10 : LabelOrigin) - 1) / 3;
      PenX = startX + (1 - 0.5 * across) * static_cast<double>(decoded ? characters : bytes) * CellWidth;
      if (c == EOF || c == Terminator) return c != EOF;
      if (c == '\r') PenX = ReturnX;
      else PenY -= CellHeight;
      startX = PenX;
      startY = PenY;
      length = 0;
      bytes = characters = 0;
      continue;
    }
    // A zero byte cannot stand in a text, 03h and 1Ah would end its label or the file's data
    // when it is saved; bytes past the held ones are dropped.
    if (c == 0 || c == 3 || c == 0x1A) continue;
    if (length < MostLabelBytes) raw[length++] = static_cast<char>(c);
    ++bytes;
    if ((c & 0xC0) != 0x80) ++characters;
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

// Instructions of HP-GL and HP-GL/2 the reading knows and does not act on: pens, lines, fonts,
// fills, the plotter's own settings and its answers to the computer.
static const char PassedOver[] =
    "AC AD AF AH AP AS BR BZ CA CC CF CM CR CS CT CV DC DI DL DP DR DS DV EC ES FI FN FR FS FT GC GM "
    "GP IM IR IV IW KY LA LM LT MC MG MT NP OA OC OD OE OF OG OH OI OK OL OO OP OS OT OW PB PC PP PS "
    "PT PW QL RF RP SA SB SD SG SL SP SS ST SV TD TL TR UC UF UL VA VN VS WU XT YT";

static int IsPassedOver(int mnemonic) {
  for (const char* m = PassedOver; *m; m += m[2] ? 3 : 2)
    if (Code(m[0], m[1]) == mnemonic) return 1;
  return 0;
}

int Execute(int mnemonic) {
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
    case Code('L', 'O'):
      // 1..9 and 11..19 are the label's corners, edges and middle; 21 is 1; others are refused.
      if ((n = ReadParams(p, 1)) < 0) return 0;
      // The carriage return point is where the pen stands at LO.
      ReturnX = PenX;
      if (n == 0) {
        LabelOrigin = 1;
      } else if (p[0] >= 1 && p[0] < 22) {
        int origin = static_cast<int>(p[0]);
        if (origin == 21) LabelOrigin = 1;
        else if (origin != 10 && origin != 20) LabelOrigin = origin;
      }
      return 1;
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
      if (!IsPassedOver(mnemonic)) return -1;
      SkipParams();
      return 1;
  }
}
