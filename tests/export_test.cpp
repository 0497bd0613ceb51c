// Export for documents: `zerik --export` and Запись of an .svg/.pdf/.eps/.png name. The files
// are read back by real readers: an XML parser, pdftotext and pdftoppm, libpng, LibreOffice.
#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp866.h"
#include "tests/external_tools.h"
#include "tests/question_box.h"
#include "tests/support.h"

namespace {

// A drawing unit is 0.1 mm; a screen cell of the VGA screen in drawing units.
const double CellW = 8.0 * 2000 / 639;
// About 25.04 units, 8 pixel rows of a 480-row screen whose rows 0 to 479 span 1499 units. A cell
// is thus nearly square, 25.04 by 25.04.
const double CellH = 8.0 * 1499 / 479;
// Blank paper on every side of the drawing's box, in drawing units: 20 is 2 mm.
const double Margin = 20;

// End points in drawing units with y growing upward, as in the drawing file; PageX and PageY turn
// them into page positions.
struct Seg { int x1, y1, x2, y2; };
// One text in two spellings: `cp866` is the bytes put into the drawing, `utf8` what a reader of
// the export must give back. The anchor (x, y) is the lower left corner of the first cell. CP866
// has one byte a character, so cp866.size() is also the number of cells.
struct Txt { int x, y; std::string cp866, utf8; };

// Russian texts with ё, Ё, №, blanks, the XML specials, pseudo-graphics and control bytes.
const std::vector<Seg> Segs = {{400, 100, 800, 600}, {300, 900, 1200, 900}, {1500, 200, 1500, 1300}};
// A hex escape runs on for as long as hex digits follow, so a byte may only be followed by another
// escape or by a character outside 0-9 and a-f. The third text sets the top of the page: it stands
// at 1300 and its cell reaches 1325.04. The bytes 01 and 7f must arrive as the glyphs the VGA font
// has for them, not as control characters.
const std::vector<Txt> Txts = {
    {500, 1000, "\x97\xa5\xe0\xe2\xf1\xa6 \xfc 1", "Чертёж № 1"},
    {350, 300, "\xf0\x8b\x8a\x80 & <\xa5\xab\xec>", "ЁЛКА & <ель>"},
    {600, 1300, "\xc9\xcd\xbb \xb0\x01\x7f", "╔═╗ ░☺⌂"},
};
// The box of what is drawn: the zero-length segment at (1900, 1450) does not count.
const double Left = 300, Right = 1500, Bottom = 100, Top = 1300 + CellH;

// Builds a drawing file: the header, one LT record a segment, then the texts. Tests that compare
// page sizes rely on these coordinates unchanged.
std::string DrawingFile(const std::vector<Seg>& segs, const std::vector<Txt>& txts, bool zeroLength = true) {
  std::string f = VgaHeader;
  char line[80];
  for (const Seg& s : segs) {
    snprintf(line, sizeof line, "LT;PU;PA%d,%d;PD;PA%d,%d;\r\n", s.x1, s.y1, s.x2, s.y2);
    f += line;
  }
  // This point lies outside the box of everything else. An exporter that counted it would make the
  // page 1900 - 300 + 40 = 1640 units wide instead of 1240, and the size checks would fail.
  if (zeroLength) f += "LT;PU;PA1900,1450;PD;PA1900,1450;\r\n";
  for (const Txt& t : txts) {
    snprintf(line, sizeof line, "PU;PA%d,%d;LB", t.x, t.y);
    // The text bytes are appended outside snprintf, so their length is not bound by the 80 bytes
    // of `line`. Byte 03 ends the label.
    f += line + t.cp866 + "\x03;\r\n";
  }
  return f;
}

// What one run of the exporter gave. With both streams in one string, an empty `log` proves that
// the run was silent on each.
struct Export {
  int status;
  std::string log;  // standard output and standard error together
};

// The program runs with `dir` as its folder, so tests pass bare file names, and the messages they
// compare hold those bare names as well.
Export RunExport(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> cmd = {ZERIK_BINARY, "--export"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  Export e;
  e.status = RunTool(cmd, dir, &e.log);
  return e;
}

// The drawing of Segs and Txts exported to dir/name; the test fails when the export did.
std::string ExportSample(const std::string& name, std::string* dir) {
  *dir = MakeTempDir();
  // The drawing has its zero-length record here, so each test built on ExportSample also checks
  // that it leaves no trace.
  WriteFileBytes(*dir + "/d.plt", DrawingFile(Segs, Txts));
  Export e = RunExport(*dir, {"d.plt", name});
  // EXPECT and not ASSERT: the ASSERT macros return without a value and cannot be used in a
  // function that returns a string. A caller therefore goes on after a failed export and fails
  // again on reading the file.
  EXPECT_EQ(e.status, 0) << e.log;
  EXPECT_EQ(e.log, "");
  return *dir + "/" + name;
}

// Empty parts in the middle are kept, so field numbers stay right, but an empty last part is
// dropped: "a\t\tb" gives three parts, "a\t" only one. Callers check the number of parts before
// they use the later ones.
std::vector<std::string> Split(const std::string& s, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(s);
  while (std::getline(in, part, by)) parts.push_back(part);
  return parts;
}

// The names include "." and "..", so an empty folder gives a set of two. A folder that cannot be
// opened gives a marker no real listing equals, which keeps it from passing as empty.
std::set<std::string> NamesIn(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return {"(unreadable)"};
  while (dirent* e = readdir(d)) names.insert(e->d_name);
  closedir(d);
  return names;
}

// Page position in drawing units from the top-left corner of the page, y downward.
double PageX(double x) { return x - Left + Margin; }
// The y axis is turned over here: the top of the drawing, 1325.04, lands at 20, just below the
// margin, and y = 900 lands at 445.04.
double PageY(double y) { return Top + Margin - y; }

// Projects the point on the line and clamps the position `t` to 0..1, so beyond an end the
// distance is taken to that end point. The segment must have some length, as the squared length is
// the divisor; every entry of Segs has.
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A grey picture of the page at `perUnit` pixels a drawing unit: ink on every segment's midpoint,
// some ink in every text's cells, and none farther than `slack` units from every segment and text.
void ExpectInkWhereDrawn(const Image& page, double perUnit, const std::vector<Txt>& txts) {
  // Half a millimetre, room for the line's own width, anti-aliased edges and glyphs that reach
  // slightly past their cells.
  const double slack = 5;
  ASSERT_GT(page.width, 0);
  for (const Seg& s : Segs) {
    // For (400,100)-(800,600) the midpoint is (600,350), on the page (320, 995.04): pixel 320,995
    // at one pixel a unit, 377,1175 at 300 dpi.
    int mx = static_cast<int>(PageX((s.x1 + s.x2) / 2.0) * perUnit);
    int my = static_cast<int>(PageY((s.y1 + s.y2) / 2.0) * perUnit);
    int darkest = 255;
    // The darkest of a 3 by 3 block is taken, since rounding can put the computed pixel beside the
    // line or on its grey edge.
    for (int y = my - 1; y <= my + 1; ++y)
      for (int x = mx - 1; x <= mx + 1; ++x) darkest = std::min<int>(darkest, page.grey[y * page.width + x]);
    EXPECT_LT(darkest, 100) << "segment " << s.x1 << "," << s.y1 << " at pixel " << mx << "," << my;
  }
  std::vector<int> textInk(txts.size(), 0);
  int stray = 0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      // Anything lighter than 160 counts as paper, so the faint outer pixels of anti-aliased edges
      // are neither stray nor text ink.
      if (page.grey[y * page.width + x] > 160) continue;
      // The pixel's centre, turned back into drawing units, so the tests below do not depend on
      // the resolution.
      double ux = (x + 0.5) / perUnit, uy = (y + 0.5) / perUnit;
      bool near = false;
      for (const Seg& s : Segs)
        near = near || DistanceToSegment(ux, uy, PageX(s.x1), PageY(s.y1), PageX(s.x2), PageY(s.y2)) <= slack;
      for (size_t i = 0; i < txts.size(); ++i) {
        // The text's box is its row of cells widened by the slack. On the page the cell's top, t.y
        // + CellH, has the smaller y, so it is the lower bound.
        const Txt& t = txts[i];
        if (ux >= PageX(t.x) - slack && ux <= PageX(t.x + t.cp866.size() * CellW) + slack &&
            uy >= PageY(t.y + CellH) - slack && uy <= PageY(t.y) + slack) {
          near = true;
          ++textInk[i];
        }
      }
      if (!near) ++stray;
    }
  }
  // A single dark pixel away from the drawing fails the test; this catches the zero-length record,
  // a frame or a text set too wide.
  EXPECT_EQ(stray, 0) << "dark pixels far from every segment and text";
  for (size_t i = 0; i < txts.size(); ++i) EXPECT_GT(textInk[i], 20) << txts[i].utf8;
}

// A binary PGM (P5) as pdftoppm -gray and Ghostscript's pgmraw write it, comment lines skipped.
bool ReadPgm(const std::string& path, Image* image) {
  // Returns false for a file that is cut short, has a damaged header or holds anything but one
  // byte a pixel; `image` is then left untouched.
  std::string data = ReadFileBytes(path);
  std::string header;
  size_t at = 0;
  int fields = 0;
  // The header is done when four fields are in: P5, width, height and maximum. Writers split them
  // over lines differently, so whole lines are gathered, for example "P5", "1240 1266", "255", and
  // the fields are counted afresh after each.
  while (fields < 4 && at < data.size()) {
    size_t end = data.find('\n', at);
    if (end == std::string::npos) return false;
    std::string line = data.substr(at, end - at);
    // When the loop ends, `at` stands just after the newline of the last header line, which is the
    // first pixel byte. No line may be looked at beyond that, as pixel bytes can look like
    // newlines or '#'.
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    header += line + " ";
    std::istringstream count(header);
    std::string field;
    for (fields = 0; count >> field;) ++fields;
  }
  int w = 0, h = 0, max = 0;
  if (sscanf(header.c_str(), "P5 %d %d %d", &w, &h, &max) != 3 || max != 255) return false;
  // The widening to size_t comes before the multiplication, so the product is not formed in int.
  // Bytes after the last pixel are ignored.
  if (data.size() < at + static_cast<size_t>(w) * h) return false;
  image->width = w;
  image->height = h;
  image->grey.assign(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at) + w * h);
  return true;
}

// The ink-weighted centre of a line across `from`..`to` along one row or column of the page, in
// pixels from the page's edge.
double InkCentre(const Image& page, bool alongColumn, int at, int from, int to) {
  // Each pixel weighs by its darkness and counts at its centre, i + 0.5. Full ink in rows 443 to
  // 445 gives 444.5; a grey row on one side shifts the result by a fraction of a pixel, which is
  // what lets callers check to 0.35.
  double sum = 0, weight = 0;
  for (int i = from; i <= to; ++i) {
    int x = alongColumn ? at : i, y = alongColumn ? i : at;
    double ink = 255 - page.grey[static_cast<size_t>(y) * page.width + x];
    sum += ink * (i + 0.5);
    weight += ink;
  }
  // No ink at all gives -1, which is far from any expected place, so the caller's comparison fails
  // rather than dividing by zero.
  return weight > 0 ? sum / weight : -1;
}

TEST(Export, SvgHoldsEverySegmentAndTextAtItsPlace) {
  // `dir` is declared first and so is already constructed when ExportSample fills it in the second
  // declarator. The order must stay.
  std::string dir, svg = ExportSample("out.svg", &dir);
  std::string listing;
  // The script parses the SVG as XML and prints a line of tab-separated fields for the root and
  // for each element checked below. A nonzero exit stops the test with the script's output.
  ASSERT_EQ(RunTool({"python3", ZERIK_SOURCE_DIR "/tests/svg_check.py", svg}, dir, &listing), 0) << listing;
  std::vector<std::string> lines = Split(listing, '\n');
  ASSERT_FALSE(lines.empty());
  std::vector<std::string> head = Split(lines[0], '\t');
  ASSERT_EQ(head.size(), 5u) << lines[0];
  EXPECT_EQ(head[1], "1.1");
  // The page in mm: the box of the drawing and 2 mm on every side, 0.1 mm a unit.
  double widthMm = 0, heightMm = 0, vx = 1, vy = 1, vw = 0, vh = 0;
  ASSERT_EQ(sscanf(head[2].c_str(), "%lfmm", &widthMm), 1) << head[2];
  ASSERT_EQ(sscanf(head[3].c_str(), "%lfmm", &heightMm), 1) << head[3];
  // sscanf returns 1 as soon as the number is read, whether or not "mm" follows, so the unit is
  // checked on its own.
  EXPECT_EQ(head[2].substr(head[2].size() - 2), "mm");
  // (1500 - 300 + 40) / 10 = 124 mm across; the height is (1325.04 - 100 + 40) / 10 = 126.5 mm.
  EXPECT_NEAR(widthMm, (Right - Left + 2 * Margin) / 10, 0.001);
  EXPECT_NEAR(heightMm, (Top - Bottom + 2 * Margin) / 10, 0.001);
  ASSERT_EQ(sscanf(head[4].c_str(), "%lf %lf %lf %lf", &vx, &vy, &vw, &vh), 4) << head[4];
  EXPECT_EQ(vx, 0);
  EXPECT_EQ(vy, 0);
  // Square units: the same mm per user unit across and down.
  double mmPerUser = widthMm / vw;
  EXPECT_NEAR(heightMm / vh, mmPerUser, 1e-6);
  // One factor serves x, y, lengths and font size alike, which holds only because the units were
  // just found to be square.
  auto mm = [&](const std::string& v) { return atof(v.c_str()) * mmPerUser; };

  // Each element found is struck off these copies, so two equal elements cannot stand for two
  // different entries. Whatever remains at the end was not exported at its place.
  std::vector<Seg> unseen = Segs;
  std::vector<Txt> textsLeft = Txts;
  int lineCount = 0, textCount = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> f = Split(lines[i], '\t');
    if (f[0] == "line") {
      ++lineCount;
      ASSERT_EQ(f.size(), 5u);
      double x1 = mm(f[1]), y1 = mm(f[2]), x2 = mm(f[3]), y2 = mm(f[4]);
      for (size_t k = 0; k < unseen.size(); ++k) {
        const Seg& s = unseen[k];
        double ax = PageX(s.x1) / 10, ay = PageY(s.y1) / 10, bx = PageX(s.x2) / 10, by = PageY(s.y2) / 10;
        // 0.01 mm is a tenth of a drawing unit. Either direction is accepted, since a line looks
        // the same drawn from both ends.
        bool forward = std::fabs(x1 - ax) <= 0.01 && std::fabs(y1 - ay) <= 0.01 && std::fabs(x2 - bx) <= 0.01 &&
                       std::fabs(y2 - by) <= 0.01;
        bool backward = std::fabs(x1 - bx) <= 0.01 && std::fabs(y1 - by) <= 0.01 && std::fabs(x2 - ax) <= 0.01 &&
                        std::fabs(y2 - ay) <= 0.01;
        if (forward || backward) {
          // The erase ends the life of the reference `s` and shifts the later indices, so the loop
          // must be left at once.
          unseen.erase(unseen.begin() + static_cast<long>(k));
          break;
        }
      }
    } else if (f[0] == "text") {
      ++textCount;
      ASSERT_EQ(f.size(), 7u) << lines[i];
      // With these two attributes a viewer fits the glyphs to the given length whatever font it
      // has, and keeps runs of blanks.
      EXPECT_EQ(f[4], "spacingAndGlyphs");
      EXPECT_EQ(f[5], "preserve");
      for (size_t k = 0; k < textsLeft.size(); ++k) {
        const Txt& t = textsLeft[k];
        // Texts are paired by content alone, and the place is checked afterwards. A text in the
        // wrong place is reported as such, while one with wrong characters stays in textsLeft.
        if (f[6] != t.utf8) continue;
        EXPECT_NEAR(mm(f[1]), PageX(t.x) / 10, 0.01) << t.utf8;
        // The baseline stands an eighth of the cell above the anchor.
        EXPECT_NEAR(mm(f[2]), PageY(t.y + CellH / 8) / 10, 0.01) << t.utf8;
        // The length covers whole cells: the first text has 10 characters, so 10 * 25.04 / 10 =
        // 25.04 mm.
        EXPECT_NEAR(mm(f[3]), t.cp866.size() * CellW / 10, 0.01) << t.utf8;
        textsLeft.erase(textsLeft.begin() + static_cast<long>(k));
        break;
      }
    } else if (f[0] == "g" && f.size() > 2 && !f[2].empty()) {
      EXPECT_NEAR(mm(f[2]), CellH / 10, 0.001) << "font size";
      EXPECT_NE(f[3].find("DejaVu Sans Mono"), std::string::npos);
    } else if (f[0] == "g" && f.size() > 1 && !f[1].empty()) {
      EXPECT_NEAR(mm(f[1]), 0.25, 0.001) << "line width";
    }
  }
  // The exact count also catches an extra line that matches no segment, which the list of unseen
  // segments would not show.
  EXPECT_EQ(lineCount, 3) << "the zero-length record is not drawn";
  EXPECT_TRUE(unseen.empty()) << unseen.size() << " segments not at their places";
  EXPECT_EQ(textCount, 3);
  for (const Txt& t : textsLeft) ADD_FAILURE() << "no text element holds " << t.utf8;
  // The XML specials are escaped, so the file says them as references.
  EXPECT_NE(ReadFileBytes(svg).find("&amp; &lt;"), std::string::npos);
}

TEST(Export, PdfGivesBackTheTextsAndInksOnlyTheDrawing) {
  std::string dir, pdf = ExportSample("out.pdf", &dir);
  EXPECT_EQ(ReadFileBytes(pdf).compare(0, 5, "%PDF-"), 0);
  std::string text;
  ASSERT_EQ(RunTool({"pdftotext", "-raw", "out.pdf", "-"}, dir, &text), 0) << text;
  std::vector<std::string> lines = Split(text, '\n');
  // Whole output lines are compared, so a text must come back in one piece with its blanks and
  // nothing added.
  std::set<std::string> got(lines.begin(), lines.end());
  for (const Txt& t : Txts) EXPECT_EQ(got.count(t.utf8), 1u) << t.utf8 << " not in:\n" << text;
  std::string fonts;
  ASSERT_EQ(RunTool({"pdffonts", "out.pdf"}, dir, &fonts), 0) << fonts;
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  // pdffonts answers yes or no for embedding, subsetting and the Unicode map, so this refuses a
  // "no" in any of those columns. The Unicode map is what gives Cyrillic back to pdftotext.
  EXPECT_EQ(fonts.find(" no "), std::string::npos) << "every font embedded:\n" << fonts;
  // At 254 dpi one pixel is one drawing unit.
  std::string log;
  ASSERT_EQ(RunTool({"pdftoppm", "-r", "254", "-gray", "out.pdf", "page"}, dir, &log), 0) << log;
  Image page;
  ASSERT_TRUE(ReadPgm(dir + "/page-1.pgm", &page));
  // The tolerance of one pixel is for the renderer's rounding to whole pixels: the height is
  // 1265.04.
  EXPECT_NEAR(page.width, Right - Left + 2 * Margin, 1.0);
  EXPECT_NEAR(page.height, Top - Bottom + 2 * Margin, 1.0);
  ExpectInkWhereDrawn(page, 1.0, Txts);
}

TEST(Export, PngIsThreeHundredDpiBlackOnWhite) {
  // The mixed case of the name also checks that the format is chosen without regard to case.
  std::string dir, png = ExportSample("out.Png", &dir);
  std::string bytes = ReadFileBytes(png);
  // After the four letters of the chunk's type come the pixels a metre across, the same down, each
  // four bytes with the highest first, and one byte for the unit. Hence the offsets 4, 8 and 12
  // below.
  size_t phys = bytes.find("pHYs");
  ASSERT_NE(phys, std::string::npos) << "no resolution recorded";
  auto be32 = [&](size_t at) {
    // Each byte goes through uint8_t first; a plain char may be signed, and a value above 7f would
    // spread its sign over the higher bytes.
    return (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8) | static_cast<uint8_t>(bytes[at + 3]);
  };
  // 300 dpi is 300 / 0.0254 = 11811.02 pixels a metre, stored as a whole number.
  EXPECT_EQ(be32(phys + 4), 11811u) << "pixels a metre across";
  EXPECT_EQ(be32(phys + 8), 11811u) << "pixels a metre down";
  EXPECT_EQ(bytes[phys + 12], 1) << "the unit is the metre";
  Image page;
  ASSERT_TRUE(ReadPng(png, &page));
  const double perUnit = 300.0 / 254;
  // Rounded up so that the margin is not cut: 1240 * 300 / 254 = 1464.6 gives 1465 pixels, and the
  // height 1494.1 gives 1495.
  EXPECT_EQ(page.width, static_cast<int>(std::ceil((Right - Left + 2 * Margin) * perUnit)));
  EXPECT_EQ(page.height, static_cast<int>(std::ceil((Top - Bottom + 2 * Margin) * perUnit)));
  // No alpha channel: the colour type byte of IHDR is grey (0) or RGB (2).
  EXPECT_TRUE(bytes[25] == 0 || bytes[25] == 2) << static_cast<int>(bytes[25]);
  int white = 0, black = 0, between = 0;
  for (uint8_t g : page.grey) g == 255 ? ++white : g == 0 ? ++black : ++between;
  EXPECT_GT(white, page.width * page.height * 9 / 10);
  EXPECT_GT(black, 1000);
  EXPECT_GT(between, 500) << "edges are anti-aliased";
  ExpectInkWhereDrawn(page, perUnit, Txts);
}

// Segments lie where they belong on the page, as the texts do: the horizontal one's centre row
// and the vertical one's centre column, with one pixel a drawing unit (254 dpi).
TEST(Export, SegmentsOfPdfAndEpsLieAtTheirPlaceOnThePage) {
  // `render` turns the export into a PGM named `page`; pdftoppm adds "-1" to the name it is given,
  // Ghostscript uses the name as it is. `wholePoints` marks the format whose page size is rounded
  // up to points.
  struct Case { const char* name; std::vector<std::string> render; std::string page; bool wholePoints; };
  // Ghostscript takes the EPS page by its bounding box in whole points, from the bottom up.
  const std::vector<Case> cases = {
      {"out.pdf", {"pdftoppm", "-r", "254", "-gray", "out.pdf", "page"}, "page-1.pgm", false},
      {"out.eps", {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pgmraw", "-r254", "-dEPSCrop",
                   "-dGraphicsAlphaBits=4", "-sOutputFile=page.pgm", "out.eps"}, "page.pgm", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir;
    ExportSample(c.name, &dir);
    std::string log;
    ASSERT_EQ(RunTool(c.render, dir, &log), 0) << log;
    Image page;
    ASSERT_TRUE(ReadPgm(dir + "/" + c.page, &page));
    // Segment (300,900)-(1200,900) at its middle column, (1500,200)-(1500,1300) at its middle row.
    double row = InkCentre(page, true, static_cast<int>(PageX(750)), static_cast<int>(PageY(900)) - 8,
                           static_cast<int>(PageY(900)) + 8);
    // The height of 358.59 points becomes 359, which is 1266.47 pixels at 254 dpi, while the
    // rendered page has a whole number of rows. The difference moves every row by the same
    // fraction of a pixel, and `top` takes it into account. The PDF needs no such shift.
    double top = c.wholePoints ? page.height - std::ceil((Top - Bottom + 2 * Margin) * 72 / 254) * 254 / 72 : 0;
    EXPECT_NEAR(row, top + PageY(900), 0.35);
    // The window runs 8 pixels to either side of column 1220, at the row of y = 750, where no
    // other segment and no text comes near enough to pull the centre.
    double column = InkCentre(page, false, static_cast<int>(PageY(750)), static_cast<int>(PageX(1500)) - 8,
                              static_cast<int>(PageX(1500)) + 8);
    EXPECT_NEAR(column, PageX(1500), 0.35);
    ExpectInkWhereDrawn(page, 1.0, Txts);
  }
}

TEST(Export, EpsBoundingBoxIsThePageAndTextsAreText) {
  std::string dir, eps = ExportSample("out.EPS", &dir);
  std::string ps = ReadFileBytes(eps);
  EXPECT_EQ(ps.compare(0, 23, "%!PS-Adobe-3.0 EPSF-3.0"), 0) << ps.substr(0, 40);
  int llx = -1, lly = -1, urx = -1, ury = -1;
  // The newline in front makes sure that the comment begins a line, as readers of document
  // comments expect. In the sscanf format each %% stands for one percent sign.
  size_t at = ps.find("\n%%BoundingBox:");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(sscanf(ps.c_str() + at, "\n%%%%BoundingBox: %d %d %d %d", &llx, &lly, &urx, &ury), 4);
  EXPECT_EQ(llx, 0);
  EXPECT_EQ(lly, 0);
  // 1240 units are 351.5 points and give 352; the height of 358.6 gives 359. Rounding down would
  // cut off part of the page.
  EXPECT_EQ(urx, static_cast<int>(std::ceil((Right - Left + 2 * Margin) * 72 / 254)));
  EXPECT_EQ(ury, static_cast<int>(std::ceil((Top - Bottom + 2 * Margin) * 72 / 254)));
  EXPECT_TRUE(ps.find("\n%%LanguageLevel: 2\n") != std::string::npos ||
              ps.find("\n%%LanguageLevel: 3\n") != std::string::npos);
  // The font travels in the file, and the texts are shown with it rather than drawn as outlines.
  EXPECT_NE(ps.find("%%BeginResource: font"), std::string::npos);
  EXPECT_NE(ps.find("DejaVuSansMono"), std::string::npos);
  int shown = 0;
  // Only a Tj right after a closing ) or > counts, that is, one with a literal or hex string
  // before it, so the definition of the operator is not taken for a shown text. More than three
  // are allowed, since one text may be shown in several strings.
  for (size_t tj = ps.find("Tj\n"); tj != std::string::npos; tj = ps.find("Tj\n", tj + 1))
    if (tj > 0 && (ps[tj - 1] == ')' || ps[tj - 1] == '>')) ++shown;
  EXPECT_GE(shown, 3) << "strings shown with the font";
}

// The test that proves the purpose: a word processor places the exported drawings in a document.
TEST(Export, LibreOfficeDocumentHoldsTheTextsOfBothPictures) {
  // Failing instead of skipping means that a passing run did place the drawings.
  if (FindOnPath("soffice").empty())
    FAIL() << "LibreOffice is not installed: it is the word processor this test places the drawings with "
              "(Debian packages libreoffice-writer and libreoffice-draw; `make check` installs them)";
  std::string dir = MakeTempDir();
  // Different texts in each picture, so each one is seen to arrive.
  std::vector<Txt> svgTexts = {{400, 700, "\x91\xe5\xa5\xac\xa0 \xfc 2", "Схема № 2"},
                               {400, 400, "\x84\xa5\xe2\xa0\xab\xec \xf0", "Деталь Ё"}};
  std::vector<Txt> pdfTexts = {{400, 700, "\x8f\xab\xa0\xad \xed\xe2\xa0\xa6\xa0", "План этажа"},
                               {400, 400, "\x92\xa5\xaa\xe1\xe2 \xf1\xa6", "Текст ёж"}};
  // Without the zero-length record and with both texts below y = 1300, the box is that of the
  // segments alone, 300 to 1500 by 100 to 1300.
  WriteFileBytes(dir + "/svg.plt", DrawingFile(Segs, svgTexts, false));
  WriteFileBytes(dir + "/pdf.plt", DrawingFile(Segs, pdfTexts, false));
  ASSERT_EQ(RunExport(dir, {"svg.plt", "picture.svg"}).status, 0);
  ASSERT_EQ(RunExport(dir, {"pdf.plt", "picture.pdf"}).status, 0);
  std::string log;
  // 124 by 124 is the size of each picture in mm, (1200 + 2 * 20) / 10 both ways. It follows from
  // Segs and must change with them.
  ASSERT_EQ(RunTool({"python3", ZERIK_SOURCE_DIR "/tests/make_odt.py", "report.odt", "picture.svg", "124", "124",
                     "picture.pdf", "124", "124"},
                    dir, &log),
            0)
      << log;
  // LibreOffice keeps its profile under HOME. A fresh one keeps the user's settings out of the
  // result and the test out of the user's profile.
  ASSERT_EQ(mkdir((dir + "/home").c_str(), 0700), 0);
  int status = RunTool({"soffice", "--headless", "--norestore", "--convert-to", "pdf", "--outdir", "out", "report.odt"},
                       dir, &log, {"HOME=" + dir + "/home"});
  ASSERT_EQ(status, 0) << log;
  std::string text;
  ASSERT_EQ(RunTool({"pdftotext", "-raw", "out/report.pdf", "-"}, dir, &text), 0) << text;
  // Substrings suffice here, unlike in the PDF test: both pictures are in one document, and other
  // text may share the line.
  for (const Txt& t : svgTexts) EXPECT_NE(text.find(t.utf8), std::string::npos) << "SVG: " << t.utf8 << "\n" << text;
  for (const Txt& t : pdfTexts) EXPECT_NE(text.find(t.utf8), std::string::npos) << "PDF: " << t.utf8 << "\n" << text;
}

struct BadCase {
  const char* what;
  const char* prepare;  // shell commands run in the folder first
  std::vector<std::string> args;
  int status;
  std::string message;  // what standard error begins with
};

TEST(Export, BadInputGivesItsStatusAndMessageAndNoFile) {
  // The usage is the one --help prints.
  std::string usage;
  // `prepare` and the export itself go through RunTool, but the usage is read from standard output
  // only, as it is later joined to expected messages byte for byte.
  FILE* help = popen((std::string(ZERIK_BINARY) + " --help").c_str(), "r");
  ASSERT_NE(help, nullptr);
  // `c` must be an int, so that EOF differs from a byte ff.
  for (int c; (c = fgetc(help)) != EOF;) usage += static_cast<char>(c);
  ASSERT_EQ(pclose(help), 0);
  ASSERT_EQ(usage.compare(0, 6, "usage:"), 0) << usage;
  // Status 1 is for a drawing that cannot be read or written, 2 for a wrong command line, where
  // the usage follows. The garbage has no L or P, so it cannot spell LT, LB, PU or PA by chance.
  // The huge drawing is 64040 units a side with margins, about 75638 pixels at 300 dpi.
  const std::vector<BadCase> cases = {
      {"missing drawing", "", {"missing.plt", "out.svg"}, 1, "zerik: missing.plt: No such file or directory\n"},
      {"directory", "mkdir sub", {"sub", "out.pdf"}, 1, "zerik: sub: Is a directory\n"},
      {"empty file", ": > empty.plt", {"empty.plt", "out.png"}, 1, "zerik: empty.plt: no segment and no text to export\n"},
      {"header only", "printf 'IN;SC356,1987,50,1492;SR1.2,3.0;\\r\\n' > h.plt", {"h.plt", "out.eps"}, 1,
       "zerik: h.plt: no segment and no text to export\n"},
      {"garbage over an existing file", "head -c 3000 /dev/urandom | tr -d 'LP' > g.plt; echo old > old.svg",
       {"g.plt", "old.svg"}, 1, "zerik: g.plt: no segment and no text to export\n"},
      {"no such folder", "", {"good.plt", "nodir/out.svg"}, 1, "zerik: nodir/out.svg: No such file or directory\n"},
      {"output is a folder", "mkdir out.pdf", {"good.plt", "out.pdf"}, 1, "zerik: out.pdf: Is a directory\n"},
      {"too large for a picture",
       "printf 'IN;\\r\\nLT;PU;PA-32000,-32000;PD;PA32000,32000;\\r\\n' > huge.plt", {"huge.plt", "out.png"}, 1,
       "zerik: out.png: the drawing is too large for a picture of 300 dpi\n"},
      {"unknown extension", "", {"good.plt", "out.txt"}, 2,
       "zerik: out.txt: the output must end in .svg, .pdf, .eps or .png\n" + usage},
      {"no extension", "", {"good.plt", "svg"}, 2, "zerik: svg: the output must end in .svg, .pdf, .eps or .png\n" + usage},
      {"missing output", "", {"good.plt"}, 2, usage},
      {"nothing named", "", {}, 2, usage},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string dir = MakeTempDir();
    WriteFileBytes(dir + "/good.plt", DrawingFile(Segs, Txts));
    std::string log;
    if (*c.prepare) {
      ASSERT_EQ(RunTool({"sh", "-c", c.prepare}, dir, &log), 0) << log;
    }
    // Taken after `prepare`, so what the shell commands made belongs to the expected state. A
    // temporary file left by the exporter would show up in the later comparison.
    std::set<std::string> before = NamesIn(dir);
    std::string old = ReadFileBytes(dir + "/old.svg");
    Export e = RunExport(dir, c.args);
    EXPECT_EQ(e.status, c.status);
    // The whole output is compared, so nothing may come after the message either.
    EXPECT_EQ(e.log, c.message);
    EXPECT_EQ(NamesIn(dir), before) << "no file left behind";
    EXPECT_EQ(ReadFileBytes(dir + "/old.svg"), old);
  }
}

// A folder nobody may write to: a read-only file system even for root.
TEST(Export, UnwritableFolderLeavesNothing) {
  std::string dir = MakeTempDir(), folder = dir + "/ro";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  bool mounted = false;
  // Root may write whatever the mode bits say, so only a read-only mount stops it. For other users
  // taking the write permission away is enough, and needs no mount.
  if (geteuid() == 0) {
    mounted = mount("tmpfs", folder.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    if (!mounted) GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << strerror(errno);
  } else {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  }
  WriteFileBytes(dir + "/good.plt", DrawingFile(Segs, Txts));
  for (const char* name : {"ro/out.svg", "ro/out.pdf", "ro/out.eps", "ro/out.png"}) {
    Export e = RunExport(dir, {"good.plt", name});
    EXPECT_EQ(e.status, 1) << name;
    // The two ways of closing the folder give different system errors, so the expected text
    // follows the way that was used.
    std::string expected = std::string("zerik: ") + name + ": " + strerror(mounted ? EROFS : EACCES) + "\n";
    EXPECT_EQ(e.log, expected);
  }
  EXPECT_EQ(NamesIn(folder), (std::set<std::string>{".", ".."}));
  // Between the mount and this line there are only EXPECT checks, which do not return. An ASSERT
  // there would leave the file system mounted after the test.
  if (mounted) umount2(folder.c_str(), MNT_DETACH);
}

TEST(Export, ReadingThatStopsEarlySaysSoAndStillExports) {
  std::string dir = MakeTempDir();
  // Reading stops at SP1, so the text behind it must not reach the export, while the segments
  // before it must.
  std::string file = DrawingFile(Segs, {}, false) + "SP1;\r\n" + "PU;PA500,500;LBlost\x03;\r\n";
  WriteFileBytes(dir + "/part.plt", file);
  Export e = RunExport(dir, {"part.plt", "part.svg"});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.log, "zerik: part.plt: the file was not read to its end; exporting what was read\n");
  std::string svg = ReadFileBytes(dir + "/part.svg");
  EXPECT_NE(svg.find("<line"), std::string::npos);
  EXPECT_EQ(svg.find("lost"), std::string::npos);
}

// In the editor Запись of such a name exports: no save, so the drawing stays modified.
TEST(Export, WriteCommandExportsWithoutSaving) {
  std::string dir = MakeTempDir();
  // The first segment is saved as a.plt, the second only exported, so the drawing must still count
  // as modified at the exit. Answering with d.eps exports and calls the exit off; e.plt then saves
  // both segments, and the last exit has nothing left to ask.
  std::string script = "key Enter\n" + Drag(400, 100, 800, 600) + WriteCommand("a.plt") + Drag(400, 900, 1200, 900) +
                       WriteCommand("b.svg") + WriteCommand("c.PDF") + "shot before.png\n" +
                       // Выход asks; its save offer answered with an export name exports and goes on.
                       ExitCommand() + "shot asked.png\nkey y\ntype d.eps\nkey Enter\n" +
                       WriteCommand("e.plt") + ExitCommand();
  RunResult r = RunZerik(script, {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string first = std::string(VgaHeader) + "LT;PU;PA400,100;PD;PA800,600;\r\n";
  EXPECT_EQ(ReadFileBytes(dir + "/a.plt"), first) << "the file written before the exports is unchanged";
  // The question appears only if neither b.svg nor c.PDF was taken for a save.
  EXPECT_TRUE(QuestionShown(ShotOf(r, "asked.png"), CP866("Сохранить чертеж? (Y/N/Esc): ")));
  std::string svg = ReadFileBytes(dir + "/b.svg");
  EXPECT_EQ(svg.compare(0, 5, "<?xml"), 0);
  size_t lines = 0;
  for (size_t at = svg.find("<line"); at != std::string::npos; at = svg.find("<line", at + 1)) ++lines;
  EXPECT_EQ(lines, 2u);
  EXPECT_EQ(svg.find('\r'), std::string::npos) << "an export is written as it is, not as a DOS text";
  EXPECT_EQ(ReadFileBytes(dir + "/c.PDF").compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(ReadFileBytes(dir + "/d.eps").compare(0, 4, "%!PS"), 0);
  // The exit was cancelled after the export: the editor went on and saved the whole drawing.
  EXPECT_EQ(ReadFileBytes(dir + "/e.plt"), first + "LT;PU;PA400,900;PD;PA1200,900;\r\n");
}

TEST(Export, WriteCommandAsksBeforeReplacingAnExport) {
  std::string dir = MakeTempDir();
  WriteFileBytes(dir + "/keep.svg", "kept");
  WriteFileBytes(dir + "/over.png", "old");
  // The first name is refused with n, the second replaced with y, the third cannot be opened and
  // is left with Esc. No export counts as a save, so the exit asks once more and gets n.
  RunResult r = RunZerik("key Enter\n" + Drag(400, 100, 800, 600) + WriteCommand("keep.svg") + "shot q.png\nkey n\n" +
                             WriteCommand("over.png") + "key y\n" + WriteCommand("nodir/x.pdf") +
                             "shot m.png\nkey Esc\n" + ExitCommand() + "key n\n",
                         {}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(QuestionShown(ShotOf(r, "q.png"), CP866(" Стереть сущществующий файл? (Y/N): ")));
  EXPECT_EQ(ReadFileBytes(dir + "/keep.svg"), "kept");
  // Compared from the second byte, since a PNG begins with the byte 89 before its letters.
  EXPECT_EQ(ReadFileBytes(dir + "/over.png").compare(1, 3, "PNG"), 0);
  EXPECT_TRUE(QuestionShown(ShotOf(r, "m.png"), CP866(" Нельзя открыть файл; нажмите Esc.")));
}

}  // namespace
