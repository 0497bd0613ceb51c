// Page operators put in front of a one-page PDF or EPS as cairo lays them out; any other layout
// is refused and left as it was, so that the export draws the page another way.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/pagemerge.h"

namespace {

// A PDF laid out as cairo writes one: objects from 1, a classic cross-reference table, the page
// naming its content stream (object 3) in `contents`.
std::string SamplePdf(const std::string& contents = "/Contents 3 0 R", bool secondPage = false) {
  // Objects are numbered by position plus one: the page is object 2, its stream object 3, and the
  // trailer's /Root 5 0 R relies on that order. Object 4 holds the stream's length: 16 characters
  // of "1 0 0 -1 0 50 cm" and the newline make 17. With secondPage a second page takes the
  // catalog's slot, so the table's size stays the same.
  std::vector<std::string> objects = {
      "<< /Type /Pages\n   /Kids [ 2 0 R ]\n   /Count 1\n>>",
      "<< /Type /Page % 1\n   /Parent 1 0 R\n   /MediaBox [ 0 0 100 50 ]\n   " + contents + "\n>>",
      "<< /Length 4 0 R\n>>\nstream\n1 0 0 -1 0 50 cm\nendstream",
      "   17",
      secondPage ? "<< /Type /Page\n   /Parent 1 0 R\n>>" : "<< /Type /Catalog\n   /Pages 1 0 R\n>>"};
  std::string pdf = "%PDF-1.5\n%\xb5\xed\xae\xfb\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the first digit of "N 0
    // obj", which is what a cross-reference entry must name.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = pdf.size();
  // The count is one more than the objects, because entry 0 is the head of the free list: five
  // objects give "0 6".
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[40];
  for (size_t offset : offsets) {
    // Each entry is exactly 20 bytes with its trailing space and newline. The tests below step
    // through the table by that width.
    snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + "\n   /Root 5 0 R\n>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// Unpacks a zlib stream of up to 65536 bytes. A larger or damaged one gives "(not deflated)",
// which then fails the caller's comparison.
std::string Inflate(const std::string& packed) {
  std::string out(1 << 16, '\0');
  // Goes in as the room in the buffer and comes back as the number of bytes unpacked, to which the
  // string is then cut.
  uLongf size = out.size();
  if (uncompress(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 packed.size()) != Z_OK)
    return "(not deflated)";
  out.resize(size);
  return out;
}

TEST(PdfPage, OperatorsComeFirstInAStreamOfTheirOwnAndEveryOffsetIsRight) {
  std::string pdf = SamplePdf();
  const std::string ops = "q\n1 0 0 1 0 0 cm\n10 20 m 30 40 l\nS\nQ\n";
  ASSERT_EQ(AddOperatorsToPdfPage(&pdf, ops), 1);
  EXPECT_NE(pdf.find("/Contents [ 6 0 R 3 0 R ]"), std::string::npos) << pdf;
  EXPECT_NE(pdf.find("/Size 7"), std::string::npos);
  // Every entry of the new table points at its object; startxref points at the table.
  size_t start = pdf.rfind("startxref\n");
  ASSERT_NE(start, std::string::npos);
  long xref = atol(pdf.c_str() + start + 10);
  // Six objects and the free entry make "0 7"; this header is 9 bytes long, which the offsets
  // below count on.
  ASSERT_EQ(pdf.compare(static_cast<size_t>(xref), 9, "xref\n0 7\n"), 0) << pdf.substr(static_cast<size_t>(xref));
  for (int i = 1; i <= 6; ++i) {
    // Entry 0 lies right behind the header, so object 1's entry starts 9 + 20 = 29 bytes after
    // "xref".
    long offset = atol(pdf.c_str() + xref + 9 + 20 * i);
    std::string head = std::to_string(i) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(static_cast<size_t>(offset), head.size(), head), 0) << "object " << i;
  }
  // The new stream holds the operators, its length the bytes between stream and endstream.
  size_t object = pdf.find("6 0 obj\n");
  size_t length = pdf.find("/Length ", object);
  // The search starts at object 6, so it finds the new stream's keyword and not that of object 3;
  // the 7 skips "stream" and its newline.
  size_t data = pdf.find("stream\n", object) + 7;
  size_t bytes = static_cast<size_t>(atol(pdf.c_str() + length + 8));
  // The newline before "endstream" is not part of the counted length.
  EXPECT_EQ(pdf.compare(data + bytes, 10, "\nendstream"), 0);
  EXPECT_EQ(Inflate(pdf.substr(data, bytes)), ops);
  // cairo's own stream is kept byte for byte.
  EXPECT_NE(pdf.find("stream\n1 0 0 -1 0 50 cm\nendstream"), std::string::npos);
}

TEST(PdfPage, AnyOtherLayoutIsRefusedAndLeftAsItWas) {
  std::string good = SamplePdf();
  struct Case { const char* what; std::string pdf; };
  std::string shifted = good;
  // "65535 f " and its newline are 9 bytes, so this is the first digit of object 1's offset.
  size_t first = shifted.find("65535 f \n") + 9;  // object 1's entry, one byte later
  char later[24];
  snprintf(later, sizeof later, "%010ld", atol(shifted.c_str() + first) + 1);
  // Ten digits replace ten digits, so no other byte of the file moves and this one offset is the
  // only thing wrong.
  shifted.replace(first, 10, later);
  std::string noTable = good;
  noTable.replace(noTable.rfind("startxref"), 9, "startXref");
  std::string laterSection = good;
  laterSection.replace(laterSection.find("xref\n0 6"), 8, "xref\n1 5");
  // The 25 bytes cut before "trailer" are the last entry of 20 and the end of the one before it,
  // while the header still announces six.
  std::string truncated = good.substr(0, good.find("trailer") - 25) + good.substr(good.find("trailer"));
  const std::vector<Case> cases = {
      {"no startxref", noTable},
      {"an offset that misses its object", shifted},
      {"a section that does not start at object 0", laterSection},
      {"a table shorter than its count", truncated},
      {"contents already an array", SamplePdf("/Contents [ 3 0 R ]")},
      {"no contents", SamplePdf("/Resources << >>")},
      {"two pages", SamplePdf("/Contents 3 0 R", true)},
      {"not a PDF", "%!PS-Adobe-3.0\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    // The call edits its argument in place, so each case works on a copy and is compared with the
    // untouched original.
    std::string pdf = c.pdf;
    EXPECT_EQ(AddOperatorsToPdfPage(&pdf, "q Q\n"), 0) << c.what;
    EXPECT_EQ(pdf, c.pdf) << c.what;
  }
}

const char SampleEps[] =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n%%BeginProlog\n50 dict begin\n"
    "/q { gsave } bind def\n/Q { grestore } bind def\n/cm { 6 array astore concat } bind def\n"
    "/w { setlinewidth } bind def\n/J { setlinecap } bind def\n/j { setlinejoin } bind def\n"
    "/M { setmiterlimit } bind def\n/d { setdash } bind def\n/m { moveto } bind def\n"
    "/l { lineto } bind def\n/S { stroke } bind def\n/g { setgray } bind def\n%%EndProlog\n"
    "%%Page: 1 1\n%%BeginPageSetup\n%%PageBoundingBox: 0 0 10 10\n%%EndPageSetup\n"
    "q 0 0 10 10 rectclip\nQ\nshowpage\n%%EOF\n";

TEST(EpsPage, OperatorsFollowThePageSetUp) {
  std::string eps = SampleEps;
  ASSERT_EQ(AddOperatorsToEpsPage(&eps, "q 1 2 m 3 4 l S Q\n"), 1);
  // The operators stand directly between the set-up's closing comment and the page's first own
  // line.
  EXPECT_NE(eps.find("%%EndPageSetup\nq 1 2 m 3 4 l S Q\nq 0 0 10 10 rectclip\n"), std::string::npos) << eps;
}

TEST(EpsPage, APageWithoutTheShortOperatorsOrItsSetUpIsLeftAsItWas) {
  std::string noLine = SampleEps;
  // 23 is the length of the whole definition with its newline, so the line goes without leaving a
  // gap.
  noLine.erase(noLine.find("/l { lineto } bind def\n"), 23);
  std::string late = SampleEps;  // a definition after the prolog does not count
  late.erase(late.find("/S { stroke } bind def\n"), 23);
  // "%%Page:" with its colon does not match "%%PageBoundingBox:", so the definition lands between
  // %%EndProlog and the page.
  late.insert(late.find("%%Page:"), "/S { stroke } bind def\n");
  // With a second end of the set-up, the place for the operators is no longer unique.
  std::string twoSetUps = std::string(SampleEps) + "%%EndPageSetup\n";
  std::string noSetUp = SampleEps;
  noSetUp.erase(noSetUp.find("%%EndPageSetup\n"), 15);
  for (const std::string& original : {noLine, late, twoSetUps, noSetUp}) {
    std::string eps = original;
    EXPECT_EQ(AddOperatorsToEpsPage(&eps, "q Q\n"), 0) << original;
    EXPECT_EQ(eps, original);
  }
}

}  // namespace
