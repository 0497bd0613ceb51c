// The drawing in the formats of today's documents: SVG written here, PDF, EPS and PNG drawn
// with cairo. One drawing unit is 0.1 mm; texts stay texts, one screen cell a character.
#include "export/export.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string>
#include <functional>
#include <vector>

#include "export/pagemerge.h"
#include "export/raster.h"
#include "input/coords.h"
#include "model/tables.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "platform/startgraph.h"
#include "platform/workers.h"
#include "ui/status.h"

static const double MarginUnits = 20.0;            // 2 mm of white around the drawing
static const double LineWidthUnits = 2.5;          // 0.25 mm lines
static const double PointsPerUnit = 72.0 / 254.0;  // PDF and EPS measure in points of 1/72 inch
static const double PngDpi = 300.0;
static const double PixelsPerUnit = PngDpi / 254.0;
static const int MaxPngSide = 32767;               // cairo's largest image surface
static const double MaxPngPixels = 64.0 * 1024 * 1024;  // one byte each while it is drawn
static const char FontFamily[] = "DejaVu Sans Mono";
static const char FontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";  // Debian's

static double CellWidth, CellHeight;  // one screen character cell in drawing units
static double BoxLeft, BoxBottom, BoxRight, BoxTop;  // what is drawn, in drawing units
static double PageWidth, PageHeight;  // the page in drawing units, margins included
static int Stopped = 0;  // a signal stopped the export: nothing more is drawn or written

// Asked for each record and each chunk of output, so that a signal stops a long export.
static int ExportGoesOn() {
  if (!Stopped && !LongJobGoesOn()) Stopped = 1;
  return !Stopped;
}

static void Extend(double x, double y, int* any) {
  if (!*any || x < BoxLeft) BoxLeft = x;
  if (!*any || x > BoxRight) BoxRight = x;
  if (!*any || y < BoxBottom) BoxBottom = y;
  if (!*any || y > BoxTop) BoxTop = y;
  *any = 1;
}

// The cell and the page of the drawing as it stands; an empty drawing is a page of margins.
static void MeasurePage() {
  CellWidth = CharWidth * static_cast<double>(RangeX) / ScreenMaxX;
  CellHeight = CharHeight * static_cast<double>(RangeY) / ScreenMaxY;
  int any = 0;
  BoxLeft = BoxBottom = BoxRight = BoxTop = 0;
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (s.x1 == s.x2 && s.y1 == s.y2) continue;
    Extend(s.x1, s.y1, &any);
    Extend(s.x2, s.y2, &any);
  }
  for (int32_t i = 0; i < StringCount; ++i) {
    const StringEntry& e = StringTable[i];
    Extend(e.x, e.y, &any);
    Extend(e.x + strlen(e.text) * CellWidth, e.y + CellHeight, &any);
  }
  PageWidth = BoxRight - BoxLeft + 2 * MarginUnits;
  PageHeight = BoxTop - BoxBottom + 2 * MarginUnits;
}

// Page coordinates in drawing units from the top-left corner, y downward as the formats have it.
static double PageX(double x) { return x - BoxLeft + MarginUnits; }
static double PageY(double y) { return BoxTop + MarginUnits - y; }

// The glyphs stand on a baseline one eighth of the cell above its bottom, as on the screen.
static double BaselineY(int16_t y) { return PageY(y + CellHeight / 8); }

// Each byte as the character the screen shows for it, control bytes included.
static std::string ScreenCharacter(unsigned char c) {
  std::string out;
  AppendUtf8(&out, Cp866ToUnicode(c));
  return out;
}

static void Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
}

// The file fontconfig names for the cell font, where it is not where Debian puts it.
static std::string MatchedFontFile(int* index) {
  std::string path;
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(FontFamily));
  if (!wanted) return path;
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, wanted, &result);
  FcChar8* file = nullptr;
  if (found && FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(found, FC_INDEX, 0, index) != FcResultMatch) *index = 0;
  }
  if (found) FcPatternDestroy(found);
  FcPatternDestroy(wanted);
  return path;
}

// The cell font opened from its file once a run; fontconfig, which takes some 5 ms to read its
// configuration, is asked only when the file is not there. Null when no face could be opened.
static cairo_font_face_t* CellFace() {
  static cairo_font_face_t* face = nullptr;
  static int tried = 0;
  if (tried) return face;
  tried = 1;
  static FT_Library library = nullptr;  // lives as long as the face, to the end of the run
  if (FT_Init_FreeType(&library) != 0) return nullptr;
  FT_Face ft = nullptr;
  if (FT_New_Face(library, FontFile, 0, &ft) != 0) {
    int index = 0;
    std::string path = MatchedFontFile(&index);
    if (path.empty() || FT_New_Face(library, path.c_str(), index, &ft) != 0) return nullptr;
  }
  face = cairo_ft_font_face_create_for_ft_face(ft, 0);
  if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS) face = nullptr;
  return face;
}

// Unhinted glyphs in every format: stretched to the cells, hinting would not keep them alike.
static void SelectCellFace(cairo_t* cr) {
  cairo_font_face_t* face = CellFace();
  if (face)
    cairo_set_font_face(cr, face);
  else
    cairo_select_font_face(cr, FontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

// The advance of one character of the monospace font, in units of its size.
static double FontAdvance() {
  static double advance = 0;  // measured once a run
  if (advance > 0) return advance;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(surface);
  SelectCellFace(cr);
  cairo_set_font_size(cr, 1.0);
  cairo_text_extents_t extents;
  cairo_text_extents(cr, "0", &extents);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // A font that cannot be measured is taken with the usual monospace advance.
  advance = extents.x_advance > 0 ? extents.x_advance : 0.6;
  return advance;
}

// How much wider than the font's own the glyphs are drawn so that each fills one screen cell.
static double CellStretch() { return CellWidth / (FontAdvance() * CellHeight); }

static void SetCellFont(cairo_t* cr) {
  SelectCellFace(cr);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, CellHeight * CellStretch(), CellHeight);
  cairo_set_font_matrix(cr, &m);
}

int ExportFormatOf(const char* name) {
  static const struct { const char* extension; int format; } Extensions[] = {
      {".svg", ExportSvg}, {".pdf", ExportPdf}, {".eps", ExportEps}, {".png", ExportPng}};
  size_t n = strlen(name);
  if (n < 4) return ExportNone;
  for (const auto& e : Extensions)
    if (strcasecmp(name + n - 4, e.extension) == 0) return e.format;
  return ExportNone;
}

static std::string SvgText(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (*p == '&') out += "&amp;";
    else if (*p == '<') out += "&lt;";
    else if (*p == '>') out += "&gt;";
    else out += ScreenCharacter(*p);
  }
  return out;
}

// v as printf's "%.4f" writes it, without printf's exact decimal expansion where the scaled
// value lies clear of a rounding tie (its error is then far too small to change the digit).
static void AppendFourDecimals(std::string* out, double v) {
  double scaled = std::fabs(v) * 10000.0;
  double whole = std::floor(scaled);
  if (scaled < 1e12 && std::fabs(scaled - whole - 0.5) > 1e-3) {
    long long n = static_cast<long long>(scaled - whole > 0.5 ? whole + 1 : whole);
    char digits[24];
    int at = static_cast<int>(sizeof digits);
    for (int i = 0; i < 4; ++i, n /= 10) digits[--at] = static_cast<char>('0' + n % 10);
    digits[--at] = '.';
    do digits[--at] = static_cast<char>('0' + n % 10); while ((n /= 10) != 0);
    if (std::signbit(v)) digits[--at] = '-';
    out->append(digits + at, sizeof digits - static_cast<size_t>(at));
    return;
  }
  char text[400];
  snprintf(text, sizeof text, "%.4f", v);
  *out += text;
}

// Segments a part of a large export puts as text on one thread.
static const int32_t SegmentsAPart = 65536;

// The segments that have a length, in the table's order, each put as text by put and handed to
// take a part at a time; a round of parts is put on several threads at once. 0 when a signal
// stopped it, memory was short or take failed.
static int SegmentsAsText(void (*put)(std::string*, const Segment&), const std::function<int(const std::string&)>& take) {
  int32_t threads = Processors();
  int32_t parts = (SegmentCount + SegmentsAPart - 1) / SegmentsAPart;
  std::vector<std::string> round;
  try {
    round.resize(static_cast<size_t>(std::min(threads, std::max(parts, 1))));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (int32_t first = 0; first < parts; first += static_cast<int32_t>(round.size())) {
    int32_t count = std::min(static_cast<int32_t>(round.size()), parts - first);
    std::atomic<int> short_(0);
    RunInParts(count, threads, [&](int32_t k) {
      std::string& text = round[static_cast<size_t>(k)];
      text.clear();
      int32_t from = (first + k) * SegmentsAPart, to = std::min(SegmentCount, from + SegmentsAPart);
      try {
        for (int32_t i = from; i < to; ++i) {
          const Segment& seg = SegmentTable[i];
          if (seg.x1 != seg.x2 || seg.y1 != seg.y2) put(&text, seg);
        }
      } catch (const std::bad_alloc&) {
        short_ = 1;
      }
    });
    if (short_) return 0;
    for (int32_t k = 0; k < count; ++k)
      if (!ExportGoesOn() || !take(round[static_cast<size_t>(k)])) return 0;
  }
  return 1;
}

static void PutSvgLine(std::string* line, const Segment& s) {
  *line += "<line x1=\"";
  AppendFourDecimals(line, PageX(s.x1));
  *line += "\" y1=\"";
  AppendFourDecimals(line, PageY(s.y1));
  *line += "\" x2=\"";
  AppendFourDecimals(line, PageX(s.x2));
  *line += "\" y2=\"";
  AppendFourDecimals(line, PageY(s.y2));
  *line += "\"/>\n";
}

static int WriteSvg(FILE* file) {
  fprintf(file,
          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
          "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
          "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
          "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"%.4fmm\" "
          "height=\"%.4fmm\" viewBox=\"0 0 %.4f %.4f\">\n",
          PageWidth / 10, PageHeight / 10, PageWidth, PageHeight);
  fprintf(file, "<g stroke=\"#000000\" stroke-width=\"%.2f\" stroke-linecap=\"round\" "
                "stroke-linejoin=\"round\" fill=\"none\">\n", LineWidthUnits);
  if (!SegmentsAsText(PutSvgLine, [file](const std::string& lines) {
        return fwrite(lines.data(), 1, lines.size(), file) == lines.size();
      }))
    return 0;
  fprintf(file, "</g>\n<g font-family=\"%s, monospace\" font-size=\"%.4f\" fill=\"#000000\">\n",
          FontFamily, CellHeight);
  double stretch = CellStretch();
  for (int32_t i = 0; i < StringCount; ++i) {
    const StringEntry& e = StringTable[i];
    if (!ExportGoesOn()) return 0;
    // Stretched to the screen's cells, the text has the font's own width, so viewers need not
    // space its letters apart; textLength keeps that width whatever font a viewer substitutes.
    fprintf(file,
            "<text transform=\"matrix(%.6f 0 0 1 %.4f %.4f)\" x=\"0\" y=\"0\" textLength=\"%.4f\" "
            "lengthAdjust=\"spacingAndGlyphs\" xml:space=\"preserve\">%s</text>\n",
            stretch, PageX(e.x), BaselineY(e.y), strlen(e.text) * CellWidth / stretch,
            SvgText(e.text).c_str());
  }
  fprintf(file, "</g>\n</svg>\n");
  return ferror(file) ? 0 : 1;
}

static cairo_status_t AppendToBuffer(void* closure, const unsigned char* data, unsigned int length) {
  if (!ExportGoesOn()) return CAIRO_STATUS_WRITE_ERROR;
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// One text as real text: one glyph a character, each at the left edge of its cell.
static void ShowCellText(cairo_t* cr, const StringEntry& e) {
  // The glyph of each byte, looked up once a run: the cell font's face is the same for every text.
  static unsigned long GlyphOfByte[256];
  static int8_t GlyphKnown[256];  // 0 not looked up yet, 1 found, -1 the font has none
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
  std::string utf8;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  double x = PageX(e.x), y = BaselineY(e.y);
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text); *p; ++p) {
    std::string c = ScreenCharacter(*p);
    if (GlyphKnown[*p] == 0) {
      cairo_glyph_t* found = nullptr;
      int count = 0;
      GlyphKnown[*p] = -1;
      if (cairo_scaled_font_text_to_glyphs(font, 0, 0, c.data(), static_cast<int>(c.size()), &found, &count,
                                           nullptr, nullptr, nullptr) == CAIRO_STATUS_SUCCESS &&
          count > 0) {
        GlyphOfByte[*p] = found[0].index;
        GlyphKnown[*p] = 1;
      }
      cairo_glyph_free(found);
    }
    if (GlyphKnown[*p] < 0) continue;
    double gx = x + (p - reinterpret_cast<const unsigned char*>(e.text)) * CellWidth;
    glyphs.push_back(cairo_glyph_t{GlyphOfByte[*p], gx, y});
    clusters.push_back(cairo_text_cluster_t{static_cast<int>(c.size()), 1});
    utf8 += c;
  }
  if (glyphs.empty()) return;
  cairo_move_to(cr, x, y);
  cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(),
                         static_cast<int>(clusters.size()), static_cast<cairo_text_cluster_flags_t>(0));
}

// Everything in black on a context whose user space is page drawing units, the segments left
// out where they are drawn another way: by DrawInkLines in a picture, as the program's own
// page operators in a PDF or EPS that cairo lays out as expected.
static void DrawPage(cairo_t* cr, int segments) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, LineWidthUnits);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (int32_t i = 0; i < SegmentCount && segments; ++i) {
    const Segment& s = SegmentTable[i];
    if (!ExportGoesOn()) return;
    if (s.x1 == s.x2 && s.y1 == s.y2) continue;
    cairo_move_to(cr, PageX(s.x1), PageY(s.y1));
    cairo_line_to(cr, PageX(s.x2), PageY(s.y2));
  }
  cairo_stroke(cr);
  SetCellFont(cr);
  for (int32_t i = 0; i < StringCount && ExportGoesOn(); ++i) ShowCellText(cr, StringTable[i]);
}

static void AppendWhole(std::string* out, int value) {
  char digits[8];
  int n = 0;
  unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do digits[n++] = static_cast<char>('0' + magnitude % 10); while ((magnitude /= 10) != 0);
  if (value < 0) *out += '-';
  while (n > 0) *out += digits[--n];
}

static void PutPathLine(std::string* path, const Segment& s) {
  AppendWhole(path, s.x1);
  *path += ' ';
  AppendWhole(path, s.y1);
  *path += " m ";
  AppendWhole(path, s.x2);
  *path += ' ';
  AppendWhole(path, s.y2);
  *path += " l\n";
}

static int AnySegmentHasLength() {
  for (int32_t i = 0; i < SegmentCount; ++i)
    if (SegmentTable[i].x1 != SegmentTable[i].x2 || SegmentTable[i].y1 != SegmentTable[i].y2) return 1;
  return 0;
}

// The segments as one path of page operators in drawing units, whole numbers as in the file,
// stroked as cairo strokes it, drawing units mapped onto the page's points. `flip` is the height
// at which the format's page turns its y axis down: the page itself for PDF, its height rounded up
// for EPS. 0 when a signal stopped it or memory was short.
static int StrokedSegments(const char* blackStroke, double flip, std::string* operators) {
  char head[240];
  const double k = PointsPerUnit;
  snprintf(head, sizeof head, "q\n%.9g 0 0 %.9g %.9g %.9g cm\n%s\n%.9g w\n1 J\n1 j\n[] 0 d\n10 M\n", k, k,
           (MarginUnits - BoxLeft) * k, flip - (BoxTop + MarginUnits) * k, blackStroke, LineWidthUnits);
  try {
    operators->reserve(static_cast<size_t>(SegmentCount) * 24 + sizeof head);
    *operators = head;
    if (!SegmentsAsText(PutPathLine, [operators](const std::string& lines) {
          *operators += lines;
          return 1;
        }))
      return 0;
    *operators += "S\nQ\n";
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Where cairo's EPS page turns its y axis down: the height in its first "1 0 0 -1 0 h cm", or
// the page's height rounded up, which it uses, when the page shows nothing.
static double EpsFlipHeight(const std::string& eps) {
  size_t setup = eps.find("\n%%EndPageSetup\n");
  size_t at = setup == std::string::npos ? setup : eps.find("\n1 0 0 -1 0 ", setup);
  double h = 0;
  if (at != std::string::npos && sscanf(eps.c_str() + at, "\n1 0 0 -1 0 %lf cm", &h) == 1 && h > 0) return h;
  return std::ceil(PageHeight * PointsPerUnit);
}

static int CairoFailed(cairo_status_t status, std::string* error) {
  if (status == CAIRO_STATUS_SUCCESS) return 0;
  Fail(error, std::string("cairo: ") + cairo_status_to_string(status));
  return 1;
}

static int WriteAll(FILE* file, const std::string& bytes, std::string* error) {
  if (fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fflush(file) != 0) {
    Fail(error, strerror(errno));
    return 0;
  }
  return 1;
}

// The box of the whole page, not only of the ink, in every bounding-box comment.
static void SetEpsBoundingBox(std::string* eps, double width, double height) {
  static const char* const Comments[] = {"%%BoundingBox:", "%%HiResBoundingBox:", "%%PageBoundingBox:"};
  char box[128];
  std::string out;
  size_t at = 0;
  while (at < eps->size()) {
    size_t end = eps->find('\n', at);
    end = end == std::string::npos ? eps->size() : end + 1;
    std::string line = eps->substr(at, end - at);
    for (const char* comment : Comments) {
      if (line.compare(0, strlen(comment), comment) != 0) continue;
      if (strcmp(comment, "%%HiResBoundingBox:") == 0)
        snprintf(box, sizeof box, "%s 0 0 %.4f %.4f\n", comment, width, height);
      else
        snprintf(box, sizeof box, "%s 0 0 %d %d\n", comment, static_cast<int>(std::ceil(width)),
                 static_cast<int>(std::ceil(height)));
      line = box;
    }
    out += line;
    at = end;
  }
  *eps = out;
}

// The page by cairo: with the segments, or with the texts alone and the segments left to the caller.
static int CairoVectorPage(int format, int segments, std::string* bytes, std::string* error) {
  double width = PageWidth * PointsPerUnit, height = PageHeight * PointsPerUnit;
  cairo_surface_t* surface =
      format == ExportPdf ? cairo_pdf_surface_create_for_stream(AppendToBuffer, bytes, width, height)
                          : cairo_ps_surface_create_for_stream(AppendToBuffer, bytes, width, height);
  if (format == ExportEps) {
    cairo_ps_surface_set_eps(surface, 1);
    cairo_ps_surface_restrict_to_level(surface, CAIRO_PS_LEVEL_3);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, PointsPerUnit, PointsPerUnit);
  DrawPage(cr, segments);
  cairo_show_page(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  return !Stopped && !CairoFailed(status, error);
}

// 0, with the reason when no signal stopped the export: memory was short.
static int StoppedOrShort(std::string* error) {
  if (!Stopped) Fail(error, "out of memory");
  return 0;
}

// cairo writes the texts and their fonts; the segments' path, which cairo took far longer to
// analyse and print, is added to its page. A page laid out otherwise is drawn by cairo whole.
static int WriteVector(FILE* file, int format, std::string* error) {
  std::string bytes;
  int path = AnySegmentHasLength();
  if (!CairoVectorPage(format, !path, &bytes, error)) return 0;
  int boxed = 0;  // the EPS has the page's box
  if (path) {
    std::string operators;
    int added = 0;
    if (format == ExportPdf) {
      if (!StrokedSegments("0 G", PageHeight * PointsPerUnit, &operators)) return StoppedOrShort(error);
      added = AddOperatorsToPdfPage(&bytes, operators);
    } else {
      if (!StrokedSegments("0 g", EpsFlipHeight(bytes), &operators)) return StoppedOrShort(error);
      // The box comes first, over cairo's few lines: no line of the path is a comment.
      SetEpsBoundingBox(&bytes, PageWidth * PointsPerUnit, PageHeight * PointsPerUnit);
      boxed = added = AddOperatorsToEpsPage(&bytes, operators);
    }
    if (!added) {
      bytes.clear();
      if (!CairoVectorPage(format, 1, &bytes, error)) return 0;
    }
  }
  if (format == ExportEps && !boxed) SetEpsBoundingBox(&bytes, PageWidth * PointsPerUnit, PageHeight * PointsPerUnit);
  return WriteAll(file, bytes, error);
}

static void PngToStream(png_structp png, png_bytep data, png_size_t length) {
  if (fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png))) != length)
    png_error(png, "write failed");
}

static void PngFlush(png_structp png) { fflush(static_cast<FILE*>(png_get_io_ptr(png))); }

// Grey rows, 8 bits a pixel, with the resolution recorded; 0 when libpng or the stream failed.
static int WriteGreyPng(FILE* file, const std::vector<png_bytep>& rows, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return 0;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return 0;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, file, PngToStream, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Rows as they are, compressed as runs of equal bytes: a fifth of the time of libpng's own
  // choice of filter for each row, for a file of about the same size (a drawing is mostly white).
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_strategy(png, Z_RLE);
  png_uint_32 perMetre = static_cast<png_uint_32>(std::lround(PngDpi / 0.0254));
  png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (png_bytep row : rows) {
    if (!ExportGoesOn()) {
      png_destroy_write_struct(&png, &info);
      return 0;
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return 1;
}

static int WritePngPage(FILE* file, std::string* error) {
  double w = std::ceil(PageWidth * PixelsPerUnit), h = std::ceil(PageHeight * PixelsPerUnit);
  if (w > MaxPngSide || h > MaxPngSide || w * h > MaxPngPixels) {
    Fail(error, "the drawing is too large for a picture of 300 dpi");
    return 0;
  }
  int width = static_cast<int>(w), height = static_cast<int>(h);
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
  // Ink coverage alone is drawn, the segments by DrawInkLines and the texts by cairo on the
  // same bytes; the picture is its negative on white.
  std::vector<unsigned char> ink;
  try {
    ink.assign(static_cast<size_t>(stride) * height, 0);
  } catch (const std::bad_alloc&) {
    Fail(error, "out of memory");
    return 0;
  }
  std::vector<InkLine> lines;
  lines.reserve(static_cast<size_t>(SegmentCount));
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (s.x1 == s.x2 && s.y1 == s.y2) continue;
    lines.push_back(InkLine{PageX(s.x1) * PixelsPerUnit, PageY(s.y1) * PixelsPerUnit,
                            PageX(s.x2) * PixelsPerUnit, PageY(s.y2) * PixelsPerUnit});
  }
  InkPicture picture = {ink.data(), width, height, stride};
  // As many bands at once as there are processors: the picture is the same whatever their number.
  int threads = Processors();
  if (!DrawInkLines(picture, lines.data(), static_cast<int32_t>(lines.size()), LineWidthUnits / 2 * PixelsPerUnit,
                    threads, ExportGoesOn))
    return 0;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(ink.data(), CAIRO_FORMAT_A8, width, height, stride);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, PixelsPerUnit, PixelsPerUnit);
  DrawPage(cr, 0);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (Stopped || CairoFailed(status, error)) return 0;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    unsigned char* row = ink.data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) row[x] = static_cast<unsigned char>(255 - row[x]);
    rows[static_cast<size_t>(y)] = row;
  }
  int written = WriteGreyPng(file, rows, width, height) && fflush(file) == 0;
  if (!written) Fail(error, errno ? strerror(errno) : "the picture could not be written");
  return written;
}

int ExportDrawingStream(FILE* file, int format, std::string* error) {
  MeasurePage();
  Stopped = 0;
  errno = 0;
  int written = 0;
  switch (format) {
    case ExportSvg: written = WriteSvg(file); break;
    case ExportPdf:
    case ExportEps: written = WriteVector(file, format, error); break;
    case ExportPng: written = WritePngPage(file, error); break;
    default: Fail(error, "unknown format"); return 0;
  }
  if (Stopped) Fail(error, "stopped by a signal");
  else if (!written && format == ExportSvg) Fail(error, errno ? strerror(errno) : "write error");
  return written && !Stopped;
}
