// Console fonts read from the PSF files, and the code page 866 conversions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/font.h"

// Checks font loading and code page 866 conversion. The font tests write small PSF1 fonts with
// computed glyph shapes into temporary directories, point ZERIK_FONT_DIR at them, call LoadFonts
// and compare the rows that Glyph8 and Glyph16 then give. The variable and the loaded fonts are
// state of the whole process, so the fixture saves the variable, starts each font test from the
// default fonts and reloads at the end. The Codepage tests call the conversions directly and need
// no fonts.
static const char* const Font8Name = "FullCyrSlav-VGA8.psf.gz";
static const char* const Font16Name = "FullCyrSlav-VGA16.psf.gz";


// Stores the bytes with no compression added, which lets a case put a damaged gzip stream on disk
// exactly as cut.
static void WriteRaw(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

static std::string ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ASSERT needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on.
static void WriteGz(const std::string& path, const std::string& bytes) {
  gzFile file = gzopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  if (!bytes.empty()) gzwrite(file, bytes.data(), static_cast<unsigned>(bytes.size()));
  gzclose(file);
}

// Since 13 is odd, row 0 alone differs for all 256 glyphs modulo 256, and neighbouring rows differ
// by 29, so no glyph is blank. Glyph 1 starts 14, 43, 72. The height plays no part, so the first
// eight rows of a 16-row glyph equal the 8-row one.
static uint8_t PatternRow(int glyph, int row) { return static_cast<uint8_t>(glyph * 13 + row * 29 + 1); }

// A PSF1 font of 256 glyphs with made-up shapes; table[g] lists glyph g's Unicode entries.
static std::string Psf1(int height, const std::vector<std::vector<uint16_t>>& table, bool withTable = true) {
  std::string out;
  out += '\x36';
  out += '\x04';
  // Mode bit 0x02 announces the Unicode table after the glyphs; without it the data ends at 4 +
  // 256 * height bytes, 2052 for height 8.
  out += static_cast<char>(withTable ? 0x02 : 0x00);
  out += static_cast<char>(height);
  for (int g = 0; g < 256; ++g)
    for (int r = 0; r < height; ++r) out += static_cast<char>(PatternRow(g, r));
  if (!withTable) return out;
  for (int g = 0; g < 256; ++g) {
    if (g < static_cast<int>(table.size()))
      for (uint16_t v : table[g]) {
        // Table entries are 16-bit with the low byte first: 0x0416 goes out as 16 04.
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
      }
    // 0xFFFF closes a glyph's list. Glyphs past the end of table still get one, because the reader
    // finds a glyph's entries by counting these marks.
    out += '\xFF';
    out += '\xFF';
  }
  return out;
}

class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* dir = getenv("ZERIK_FONT_DIR");
    // Kept apart from savedDir_ so that TearDown can tell an unset variable from one set to an
    // empty string.
    hadDir_ = dir != nullptr;
    if (dir) savedDir_ = dir;
    unsetenv("ZERIK_FONT_DIR");
    std::string error;
    ASSERT_TRUE(LoadFonts(&error)) << error;
  }
  void TearDown() override {
    // The variable must be back before LoadFonts below, so that the fonts left for later tests
    // come from the directory the run was started with.
    if (hadDir_) setenv("ZERIK_FONT_DIR", savedDir_.c_str(), 1);
    else unsetenv("ZERIK_FONT_DIR");
    std::string error;
    LoadFonts(&error);
    for (const std::string& dir : dirs_) std::filesystem::remove_all(dir);
  }
  // A fresh directory, removed after the test.
  std::string NewDir() {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/zerik-font-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return "/nonexistent";
    dirs_.push_back(made);
    return made;
  }
  // Loads the fonts from dir; error text on failure.
  bool LoadFrom(const std::string& dir, std::string* error) {
    setenv("ZERIK_FONT_DIR", dir.c_str(), 1);
    bool ok = LoadFonts(error);
    // Back to the unset state that SetUp made, so a plain LoadFonts later in the same test reads
    // the default fonts again.
    unsetenv("ZERIK_FONT_DIR");
    return ok;
  }
  bool hadDir_ = false;
  std::string savedDir_;
  std::vector<std::string> dirs_;
};

// Copies the rows, so a shape taken before a load can be compared with the one in use after it.
static std::vector<uint8_t> G8(uint8_t c) { return std::vector<uint8_t>(Glyph8(c), Glyph8(c) + 8); }
static std::vector<uint8_t> G16(uint8_t c) { return std::vector<uint8_t>(Glyph16(c), Glyph16(c) + 16); }
static bool Blank(const std::vector<uint8_t>& glyph) {
  for (uint8_t row : glyph)
    if (row) return false;
  return true;
}

TEST_F(FontTest, CraftedFontMapsThroughTheUnicodeTable) {
  std::string dir = NewDir();
  // Glyph 1 is 'A', 2 is the right-pointing triangle under U+25B6, 3 is 'Ж' among other names,
  // 4 is 'И' only inside a combining sequence, 5 is 'Й'.
  std::vector<std::vector<uint16_t>> table = {
      {}, {0x0041}, {0x25B6}, {0x2000, 0x0416, 0x2001}, {0xFFFE, 0x0418, 0x0306}, {0x0419}};
  WriteGz(dir + "/" + Font8Name, Psf1(8, table));
  WriteGz(dir + "/" + Font16Name, Psf1(16, table));
  std::string error;
  ASSERT_TRUE(LoadFrom(dir, &error)) << error;
  ASSERT_TRUE(FontsLoaded());

  struct Case {
    uint8_t cp866;
    int glyph;
  };
  // 0x10 stands for U+25BA, yet the table has only U+25B6, so a lookalike must be accepted. 0x86
  // is found although its code is the second of three in glyph 3's list.
  const Case mapped[] = {{'A', 1}, {0x10, 2}, {0x86, 3}, {0x89, 5}};
  for (const Case& c : mapped)
    for (int r = 0; r < 16; ++r) {
      if (r < 8) {
        EXPECT_EQ(Glyph8(c.cp866)[r], PatternRow(c.glyph, r)) << int(c.cp866) << " row " << r;
      }
      EXPECT_EQ(Glyph16(c.cp866)[r], PatternRow(c.glyph, r)) << int(c.cp866) << " row " << r;
    }

  // Without a glyph: the same visible box for every such character, unlike any real shape.
  std::vector<uint8_t> box8 = G8('B'), box16 = G16('B');
  EXPECT_FALSE(Blank(box8));
  EXPECT_FALSE(Blank(box16));
  // 0x88 is 'И', which the table holds only after 0xFFFE, the start of a sequence; taking it from
  // there would show glyph 4 instead of the box. Even the space gets the box when the font lacks
  // it.
  for (uint8_t c : {uint8_t{0x88}, uint8_t{0x11}, uint8_t{0xFC}, uint8_t{' '}}) {
    EXPECT_EQ(G8(c), box8) << int(c);
    EXPECT_EQ(G16(c), box16) << int(c);
  }
  for (int g = 0; g < 256; ++g) {
    std::vector<uint8_t> shape;
    for (int r = 0; r < 8; ++r) shape.push_back(PatternRow(g, r));
    EXPECT_NE(shape, box8);
  }
  EXPECT_TRUE(Blank(G8(0)));
  EXPECT_TRUE(Blank(G16(0)));
}

TEST_F(FontTest, RealFontsHaveAGlyphForEveryByte) {
  std::string dir = NewDir();
  WriteGz(dir + "/" + Font8Name, Psf1(8, {}));
  WriteGz(dir + "/" + Font16Name, Psf1(16, {}));
  std::string error;
  ASSERT_TRUE(LoadFrom(dir, &error)) << error;
  // No glyph has a Unicode entry in these fonts, so 'A' yields the box for missing characters, the
  // shape that no byte of the default fonts may have.
  std::vector<uint8_t> box8 = G8('A'), box16 = G16('A');

  ASSERT_TRUE(LoadFonts(&error)) << error;
  for (int c = 0x01; c <= 0xFF; ++c) {
    EXPECT_NE(G8(static_cast<uint8_t>(c)), box8) << std::hex << c;
    EXPECT_NE(G16(static_cast<uint8_t>(c)), box16) << std::hex << c;
    // The space and 0xFF, the no-break space, are the two bytes that must be empty; any other
    // blank glyph is an error.
    bool blank = c == 0x20 || c == 0xFF;
    EXPECT_EQ(Blank(G8(static_cast<uint8_t>(c))), blank) << std::hex << c;
    EXPECT_EQ(Blank(G16(static_cast<uint8_t>(c))), blank) << std::hex << c;
  }
}

TEST_F(FontTest, LettersAndLinesHaveDistinctShapes) {
  // Upper case, lower case, and the box-drawing block: no two bytes of a group look alike.
  const int groups[][2] = {{0x80, 0x9F}, {0xA0, 0xAF}, {0xE0, 0xEF}, {0xB0, 0xDF}, {0x41, 0x5A}, {0x61, 0x7A}};
  // Pairs are compared within a group only, since letters of different alphabets, such as Latin
  // and Cyrillic 'A', may rightly share a shape. The two checks after the loops cross groups: 'Ч'
  // with 'ч' and 'Ё' with 'Е'.
  for (const auto& group : groups)
    for (int a = group[0]; a <= group[1]; ++a)
      for (int b = a + 1; b <= group[1]; ++b) {
        EXPECT_NE(G8(static_cast<uint8_t>(a)), G8(static_cast<uint8_t>(b))) << std::hex << a << " " << b;
        EXPECT_NE(G16(static_cast<uint8_t>(a)), G16(static_cast<uint8_t>(b))) << std::hex << a << " " << b;
      }
  EXPECT_NE(G8(0x97), G8(0xE7));
  EXPECT_NE(G8(0xF0), G8(0x85));
}

TEST_F(FontTest, BadFontFilesAreReportedByName) {
  std::vector<uint8_t> before8 = G8(0x97);
  std::string good = Psf1(8, {{0x41}});
  std::string scratch = NewDir() + "/packed.gz";
  WriteGz(scratch, good);
  std::string packed = ReadRaw(scratch);
  // Guards the cuts below: a gzip header and trailer take 18 bytes, so half the stream and the
  // stream less 6 bytes both end inside real content.
  ASSERT_GT(packed.size(), 20u);
  struct Case {
    const char* what;
    int kind;  // 0 raw bytes, 1 gzip of bytes, 2 a directory, 3 no file
    std::string bytes;
  };
  // The trailer is 8 bytes of checksum and length, so cutting 6 leaves the compressed data whole
  // but unverifiable. Cutting 3 bytes from the table removes glyph 255's end mark and half of
  // glyph 254's. With 100 bytes of glyph data, 12 glyphs are whole and the 13th stops after 4
  // rows. The PSF2 bytes need an explicit length because they hold zeros.
  const Case cases[] = {
      {"missing", 3, ""},
      {"empty", 0, ""},
      {"garbage", 0, "\x1f\x8b" "not really compressed at all \x01\x02\x03"},
      {"text", 1, "hello world"},
      {"half the compressed stream", 0, packed.substr(0, packed.size() / 2)},
      {"compressed stream without its trailer", 0, packed.substr(0, packed.size() - 6)},
      {"glyphs of the wrong height", 1, Psf1(16, {{0x41}})},
      {"no Unicode table", 1, Psf1(8, {}, false)},
      {"Unicode table cut short", 1, good.substr(0, good.size() - 3)},
      {"glyph data cut short", 1, good.substr(0, 4 + 100)},
      {"PSF2 header", 1, std::string("\x72\xb5\x4a\x86\0\0\0\0", 8) + good},
      {"a directory", 2, ""},
  };
  for (const Case& c : cases) {
    std::string dir = NewDir();
    std::string path = dir + "/" + Font8Name;
    // The 16-row font is good in every case, so the failure can only come from the 8-row file.
    WriteGz(dir + "/" + Font16Name, Psf1(16, {{0x41}}));
    if (c.kind == 0) WriteRaw(path, c.bytes);
    if (c.kind == 1) WriteGz(path, c.bytes);
    if (c.kind == 2) mkdir(path.c_str(), 0755);
    std::string error;
    EXPECT_FALSE(LoadFrom(dir, &error)) << c.what;
    EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
    // The message must say more than the path itself.
    EXPECT_GT(error.size(), path.size() + 5) << c.what << ": " << error;
    EXPECT_EQ(G8(0x97), before8) << "a failed load keeps the fonts in use: " << c.what;
  }

  // The other way round: a good 8-row font does not make up for a missing 16-row one, and the
  // error names the latter.
  std::string dir = NewDir();
  WriteGz(dir + "/" + Font8Name, good);
  std::string error;
  EXPECT_FALSE(LoadFrom(dir, &error));
  EXPECT_NE(error.find(dir + "/" + Font16Name), std::string::npos) << error;
}

TEST_F(FontTest, MissingFontDirectoryNamesTheFile) {
  std::string error;
  EXPECT_FALSE(LoadFrom("/nonexistent/zerik-fonts", &error));
  EXPECT_NE(error.find("/nonexistent/zerik-fonts/FullCyrSlav-VGA8.psf.gz"), std::string::npos) << error;
  // The fonts loaded by SetUp are still in use after the failed load.
  EXPECT_TRUE(FontsLoaded());
}

// Takes ints so that codes above 0x7F and character literals can share one list without casts or
// narrowing errors.
static std::string Bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

TEST(Codepage, RussianAlphabetRoundTrips) {
  const std::string utf8 =
      "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюяЁё";
  std::string cp866;
  // The alphabet is split in this code page: 0x80 to 0xAF hold 'А' to 'п', 0xE0 to 0xF1 hold 'р'
  // to 'я' and then 'Ё' and 'ё'. The 48 codes between are box drawing.
  for (int c = 0x80; c <= 0xAF; ++c) cp866 += static_cast<char>(c);
  for (int c = 0xE0; c <= 0xF1; ++c) cp866 += static_cast<char>(c);
  EXPECT_EQ(Utf8ToCp866(utf8), cp866);
  EXPECT_EQ(Cp866ToUtf8(cp866.c_str()), utf8);
  EXPECT_EQ(Utf8ToCp866("Ч"), "\x97");
  EXPECT_EQ(Utf8ToCp866("Выход 1.2"), Bytes({0x82, 0xEB, 0xE5, 0xAE, 0xA4, ' ', '1', '.', '2'}));
}

TEST(Codepage, EveryByteRoundTrips) {
  std::string all;
  // Starts at 1 because Cp866ToUtf8 takes a C string, which a zero byte would end.
  for (int c = 1; c <= 0xFF; ++c) {
    EXPECT_EQ(UnicodeToCp866(Cp866ToUnicode(static_cast<uint8_t>(c))), c) << std::hex << c;
    all += static_cast<char>(c);
  }
  EXPECT_EQ(Utf8ToCp866(Cp866ToUtf8(all.c_str())), all);
}

TEST(Codepage, KnownCharacters) {
  const int pairs[][2] = {{0x01, 0x263A}, {0x10, 0x25BA}, {0x11, 0x25C4}, {0x1F, 0x25BC}, {0x7F, 0x2302},
                          {0x41, 0x0041}, {0x97, 0x0427}, {0xB0, 0x2591}, {0xC5, 0x253C}, {0xDB, 0x2588},
                          {0xF0, 0x0401}, {0xF2, 0x0404}, {0xF7, 0x045E}, {0xF9, 0x2219}, {0xFA, 0x00B7},
                          {0xFC, 0x2116}, {0xFD, 0x00A4}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const auto& p : pairs) EXPECT_EQ(Cp866ToUnicode(static_cast<uint8_t>(p[0])), p[1]) << std::hex << p[0];
  // The result is wider than a byte so that -1 can mean "no such character".
  EXPECT_EQ(UnicodeToCp866(0x20AC), -1);
  EXPECT_EQ(UnicodeToCp866(0x00E4), -1);
  EXPECT_EQ(UnicodeToCp866(0x1F600), -1);
}

TEST(Codepage, ControlBytesStayControlsInText) {
  EXPECT_EQ(Cp866ToUtf8("\nA\r\t\x1b"), "\nA\r\t\x1b");
  EXPECT_EQ(Utf8ToCp866("\nA\r\t"), "\nA\r\t");
  EXPECT_EQ(Cp866ToUtf8(nullptr), "");
}

TEST(Codepage, InvalidAndForeignCharactersAreDropped) {
  struct Case {
    std::string utf8, cp866;
  };
  // Covers overlong forms (C0 80), a surrogate (ED A0 80), a value above U+10FFFF (F4 90 80 80),
  // stray continuation bytes and cut sequences. In "\xD0" "A" the lead byte is dropped but the 'A'
  // after it must survive. Literals are split where a following letter would be read as part of
  // the hex escape.
  const Case cases[] = {
      {"A\xFF" "B", "AB"},                 {"\xC0\x80" "A", "A"},
      {"A\xD0", "A"},                      {"\xD0" "A", "A"},
      {"\xED\xA0\x80Я", "\x9F"},           {"\xE0\x80\xAF" "x", "x"},
      {"\xF4\x90\x80\x80" "x", "x"},       {"€ä😀Ж", "\x86"},
      {"\x80\x80\x80", ""},                {"\xF0\x9F\x98", ""},
      {"√№■", Bytes({0xFB, 0xFC, 0xFE})}, {"\xE2\x96\xBA\xE2\x97\x84", "\x10\x11"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp866(c.utf8), c.cp866) << c.utf8;
}
