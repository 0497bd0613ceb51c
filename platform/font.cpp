// Console fonts: the 8 x 8 and 8 x 16 PSF1 fonts, mapped to code page 866 through Unicode.
#include "platform/font.h"

#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#ifndef ZERIK_FONT_DIR
// Used only when the environment variable ZERIK_FONT_DIR is unset or empty. The #ifndef lets a
// build set its own directory; LoadFonts appends a slash and the file names.
#define ZERIK_FONT_DIR "/usr/share/consolefonts"
#endif

// Code page 866 as Unicode; 01h..1Fh and 7Fh are the IBM graphic characters the glyphs show.
static const uint16_t Cp866Table[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};

// Shapes a font may hold under another code point.
static const uint16_t GlyphFallbacks[][2] = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};

// Glyph of byte 0 at either height; the 8-row font copies just the first 8 bytes.
static const uint8_t Blank[16] = {0};
// Hollow box that stands in for a character the font lacks, and for every nonzero byte while no
// font is loaded.
static const uint8_t Box8[8] = {0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00};
static const uint8_t Box16[16] = {0x00, 0x00, 0x7E, 0x42, 0x42, 0x42, 0x42, 0x42,
                                  0x42, 0x42, 0x42, 0x42, 0x42, 0x7E, 0x00, 0x00};

// Written only by LoadFonts, after both files have parsed. Each row is one byte, so the glyph of
// byte c starts c * 8 bytes into the table.
static uint8_t Font8[256][8];    // glyph of each CP866 byte in the graphics font
static uint8_t Font16[256][16];  // glyph of each CP866 byte in the text-screen font
// Turns true on the first successful LoadFonts and is not reset, so the glyph pointers handed out
// later point into the tables above.
static bool Loaded = false;

// Far above any console font; keeps a damaged or hostile file from filling memory.
static const size_t MaxFontBytes = 1 << 20;

// Unpacks the whole file into *data. gzread hands on a file that is not compressed as it is, so a
// plain PSF under the expected name also loads. On failure *why holds the reason and *data may
// hold part of the file.
static bool ReadCompressed(const std::string& path, std::vector<uint8_t>* data, std::string* why) {
  // gzopen can fail without setting errno, for example when zlib runs out of memory; clearing it
  // first keeps an older error out of the message.
  errno = 0;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) {
    *why = errno ? strerror(errno) : "cannot be opened";
    return false;
  }
  data->clear();
  uint8_t chunk[8192];
  for (;;) {
    int n = gzread(file, chunk, sizeof chunk);
    // Zero means the end and a negative count an error; both leave the loop, and gzerror below
    // tells them apart.
    if (n <= 0) break;
    data->insert(data->end(), chunk, chunk + n);
    // Tested after each chunk, so the buffer passes the limit by no more than one chunk of 8192
    // bytes.
    if (data->size() > MaxFontBytes) {
      gzclose(file);
      *why = "too large for a console font";
      return false;
    }
  }
  // This also catches a compressed file that breaks off early: gzread still returns the bytes it
  // could unpack, and only the error code shows that the end is missing.
  int code = Z_OK;
  const char* message = gzerror(file, &code);
  if (code != Z_OK) {
    std::string text = message ? message : "";
    // zlib puts the path and a colon before its message. LoadFontFile names the path itself, so
    // the prefix is cut to avoid printing it twice.
    if (text.compare(0, path.size() + 2, path + ": ") == 0) text.erase(0, path.size() + 2);
    *why = code == Z_ERRNO ? std::string(strerror(errno)) : "damaged (" + text + ")";
    gzclose(file);
    return false;
  }
  gzclose(file);
  return true;
}

// Linear search in which the first entry wins: if two glyphs claim the same character, the one
// with the lower number is used. Returns -1 when there is none.
static int FindGlyph(const std::vector<std::pair<uint32_t, int>>& map, uint32_t cp) {
  for (const auto& entry : map)
    if (entry.first == cp) return entry.second;
  return -1;
}

// Fills glyphs[256][height] from a PSF1 image with a Unicode table.
static bool ParsePsf1(const std::vector<uint8_t>& data, int height, uint8_t* glyphs, std::string* why) {
  if (data.empty()) {
    *why = "the file is empty";
    return false;
  }
  // Tested before the PSF1 signature only to give a more helpful message; the file is refused
  // either way.
  if (data.size() >= 4 && data[0] == 0x72 && data[1] == 0xB5 && data[2] == 0x4A && data[3] == 0x86) {
    *why = "a PSF2 font; a PSF1 font is needed";
    return false;
  }
  if (data.size() < 4 || data[0] != 0x36 || data[1] != 0x04) {
    *why = "not a PSF1 font";
    return false;
  }
  int mode = data[2];
  if (data[3] != height) {
    *why = "glyphs are " + std::to_string(data[3]) + " rows high, " + std::to_string(height) + " expected";
    return false;
  }
  // Without the table nothing ties a glyph number to a character, so code page 866 could not be
  // mapped.
  if (!(mode & 0x02)) {
    *why = "the font has no Unicode table";
    return false;
  }
  size_t count = (mode & 0x01) ? 512 : 256;
  // The Unicode table starts after the 4 header bytes and the glyphs: 256 glyphs of 16 rows put it
  // at 4 + 4096 = 4100. The size check that follows also makes the glyph copies at the end of this
  // function stay within data.
  size_t pos = 4 + count * static_cast<size_t>(height);
  if (data.size() < pos) {
    *why = "truncated glyph data";
    return false;
  }
  std::vector<std::pair<uint32_t, int>> map;
  for (size_t g = 0; g < count; ++g) {
    // Each glyph has a list of 16-bit little-endian values ended by FFFFh. FFFEh opens a sequence
    // of combining characters; from there to the end of the list values are skipped, since they do
    // not stand for the glyph alone.
    bool sequences = false;
    for (;;) {
      if (pos + 2 > data.size()) {
        *why = "truncated Unicode table";
        return false;
      }
      uint32_t value = data[pos] | (data[pos + 1] << 8);
      pos += 2;
      if (value == 0xFFFF) break;
      if (value == 0xFFFE) sequences = true;
      else if (!sequences) map.emplace_back(value, static_cast<int>(g));
    }
  }
  const uint8_t* box = height == 8 ? Box8 : Box16;
  for (int c = 0; c < 256; ++c) {
    uint8_t* out = glyphs + c * height;
    if (c == 0) {
      memcpy(out, Blank, static_cast<size_t>(height));
      continue;
    }
    int g = FindGlyph(map, Cp866Table[c]);
    // Runs only while the glyph is still missing: byte 10h wants 25BAh, and if the font lacks it,
    // 25B6h is looked up instead.
    for (const auto& fallback : GlyphFallbacks)
      if (g < 0 && fallback[0] == Cp866Table[c]) g = FindGlyph(map, fallback[1]);
    if (g < 0) memcpy(out, box, static_cast<size_t>(height));
    else memcpy(out, &data[4 + static_cast<size_t>(g) * height], static_cast<size_t>(height));
  }
  return true;
}

// Reads and parses one font, putting the path before the reason in *error. The caller may pass a
// null error to go without the text.
static bool LoadFontFile(const std::string& path, int height, uint8_t* glyphs, std::string* error) {
  std::vector<uint8_t> data;
  std::string why;
  if (!ReadCompressed(path, &data, &why) || !ParsePsf1(data, height, glyphs, &why)) {
    if (error) *error = "font file " + path + ": " + why;
    return false;
  }
  return true;
}

bool LoadFonts(std::string* error) {
  const char* dir = getenv("ZERIK_FONT_DIR");
  std::string base = dir && *dir ? dir : ZERIK_FONT_DIR;
  // Both fonts are parsed into these buffers and copied over together, so a failure in the second
  // file leaves the glyphs in use untouched. They are static to keep 6 KB off the stack.
  static uint8_t next8[256][8], next16[256][16];
  if (!LoadFontFile(base + "/FullCyrSlav-VGA8.psf.gz", 8, &next8[0][0], error)) return false;
  if (!LoadFontFile(base + "/FullCyrSlav-VGA16.psf.gz", 16, &next16[0][0], error)) return false;
  memcpy(Font8, next8, sizeof Font8);
  memcpy(Font16, next16, sizeof Font16);
  Loaded = true;
  return true;
}

bool FontsLoaded() { return Loaded; }

// Usable before loading: byte 0 is blank and any other byte shows the box, so callers need no null
// check.
const uint8_t* Glyph8(uint8_t cp866) {
  if (Loaded) return Font8[cp866];
  return cp866 ? Box8 : Blank;
}

const uint8_t* Glyph8Table() { return Loaded ? Font8[0] : nullptr; }

const uint8_t* Glyph16(uint8_t cp866) {
  if (Loaded) return Font16[cp866];
  return cp866 ? Box16 : Blank;
}

uint16_t Cp866ToUnicode(uint8_t c) { return Cp866Table[c]; }

int UnicodeToCp866(uint32_t cp) {
  // ASCII maps to itself, control characters included, so code point 7Fh gives byte 7Fh, as does
  // its graphic character 2302h in the search below.
  if (cp < 0x80) return static_cast<int>(cp);
  for (int c = 0x7F; c < 256; ++c)
    if (Cp866Table[c] == cp) return c;
  // Reached by the graphic characters of the low bytes: 263Ah gives 01h.
  for (int c = 0x01; c < 0x20; ++c)
    if (Cp866Table[c] == cp) return c;
  return -1;
}

// For example 0410h becomes D0h 90h, and 2502h becomes E2h 94h 82h. Three bytes hold 16 bits, so
// cp must not exceed FFFFh.
void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Stops at the zero byte; a null text gives an empty string. Byte 7Fh comes out as the character
// 2302h, unlike the lower control bytes.
std::string Cp866ToUtf8(const char* text) {
  std::string out;
  if (!text) return out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    AppendUtf8(&out, *p < 0x20 ? *p : Cp866Table[*p]);
  return out;
}

// The caller must ensure *at < length, since the lead byte is read unchecked. The bytes D0h 90h
// give 10h << 6 | 10h = 0410h, which is byte 80h. The lead bytes C0h, C1h and F5h up are refused
// because no valid UTF-8 starts with them.
int NextCp866(const char* text, size_t length, size_t* at) {
  size_t i = *at;
  unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t size;
  uint32_t cp;
  if (lead < 0x80) { size = 1; cp = lead; }
  else if (lead >= 0xC2 && lead <= 0xDF) { size = 2; cp = lead & 0x1Fu; }
  else if (lead >= 0xE0 && lead <= 0xEF) { size = 3; cp = lead & 0x0Fu; }
  else if (lead >= 0xF0 && lead <= 0xF4) { size = 4; cp = lead & 0x07u; }
  else { *at = i + 1; return -1; }
  // Checked before the continuation bytes are read, so a character cut off by the end of the text
  // is not read past it.
  bool valid = i + size <= length;
  for (size_t k = 1; valid && k < size; ++k) {
    unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) valid = false;
    else cp = (cp << 6) | (next & 0x3Fu);
  }
  // Refuses values written in more bytes than they need, those above 10FFFFh and the surrogates.
  // Two-byte forms need no such test, as their lead bytes start at C2h.
  if (valid && ((size == 3 && cp < 0x800) || (size == 4 && cp < 0x10000) || cp > 0x10FFFF ||
                (cp >= 0xD800 && cp <= 0xDFFF)))
    valid = false;
  // A broken sequence drops its first byte only: the next may start a character.
  if (!valid) { *at = i + 1; return -1; }
  *at = i + size;
  return UnicodeToCp866(cp);
}

// The loop ends because NextCp866 moves i forward by at least one byte on each call, even for
// broken input.
std::string Utf8ToCp866(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    int c = NextCp866(text.data(), text.size(), &i);
    if (c >= 0) out.push_back(static_cast<char>(c));
  }
  return out;
}
