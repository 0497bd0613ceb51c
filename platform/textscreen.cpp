// The 80 x 25 text screen, mirrored to standard output in UTF-8, and the
// rendering of whichever screen is showing.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "platform/graph.h"

// Keeps a grid of CP866 characters with a zero-based cursor, and turns the visible screen into
// packed one-bit rows. TextWrite changes the grid and then sends the same text to standard output,
// where TextGotoXY can only imitate cursor moves. RenderScreenBits takes the graphics frame when
// there is one and otherwise draws the grid through the font.
uint8_t TextCells[25][80];
int TextColumn = 0, TextRow = 0;

static void EmitStdout(const std::string& utf8) {
  fwrite(utf8.data(), 1, utf8.size(), stdout);
  fflush(stdout);
}

void TextClear() {
  memset(TextCells, ' ', sizeof TextCells);
  TextColumn = 0;
  TextRow = 0;
}

void TextGotoXY(int column, int row) {
  if (column < 1) column = 1;
  if (column > 80) column = 80;
  if (row < 1) row = 1;
  if (row > 25) row = 25;
  // Standard output follows the cursor with line breaks and blanks.
  std::string moves;
  // Output cannot go back up or left, so such moves start a new line. From zero-based row 3,
  // column 10, TextGotoXY(5, 6) sends two line breaks and four blanks; a move up sends one break.
  bool newLine = row - 1 != TextRow || column - 1 < TextColumn;
  if (newLine) moves.append(static_cast<size_t>(row - 1 > TextRow ? row - 1 - TextRow : 1), '\n');
  int from = newLine ? 0 : TextColumn;
  if (column - 1 > from) moves.append(static_cast<size_t>(column - 1 - from), ' ');
  EmitStdout(moves);
  TextColumn = column - 1;
  TextRow = row - 1;
}

static void Scroll() {
  memmove(TextCells[0], TextCells[1], sizeof TextCells - sizeof TextCells[0]);
  memset(TextCells[24], ' ', sizeof TextCells[24]);
  TextRow = 24;
}

static void PutOnScreen(const char* cp866) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(cp866); *p; ++p) {
    if (*p == '\n') { TextColumn = 0; if (++TextRow > 24) Scroll(); continue; }
    if (*p == '\r') { TextColumn = 0; continue; }
    TextCells[TextRow][TextColumn] = *p;
    // Wrapping as soon as column 79 is filled keeps the cursor inside the grid for the next
    // character.
    if (++TextColumn >= 80) { TextColumn = 0; if (++TextRow > 24) Scroll(); }
  }
}

void TextWrite(const char* cp866) {
  PutOnScreen(cp866);
  EmitStdout(Cp866ToUtf8(cp866));
}

void StdoutWrite(const char* cp866) { TextWrite(cp866); }

void RenderScreenBits(std::string* bits, int* width, int* height) {
  if (FrameBits && FrameWidth > 0) {
    *width = FrameWidth;
    *height = FrameHeight;
    size_t rowBytes = static_cast<size_t>(FrameWidth + 7) / 8;
    bits->resize(rowBytes * static_cast<size_t>(FrameHeight));
    // Width 636 leaves 4 pixels in the last byte, so the mask is 0xF0; the outer % 8 makes width
    // 640 shift by 0 and keep the whole byte.
    uint8_t edge = static_cast<uint8_t>(0xFF << ((8 - FrameWidth % 8) % 8));  // pixels of the last byte
    for (int y = 0; y < FrameHeight; ++y) {
      char* out = &(*bits)[rowBytes * static_cast<size_t>(y)];
      // Source rows lie FrameStride bytes apart; the copy packs them without gaps.
      memcpy(out, FrameBits + static_cast<size_t>(y) * FrameStride, rowBytes);
      out[rowBytes - 1] = static_cast<char>(static_cast<uint8_t>(out[rowBytes - 1]) & edge);
    }
    return;
  }
  *width = 640;
  *height = 400;
  bits->assign(80u * 400u, 0);
  if (!FontsLoaded()) return;
  // A glyph row is the byte of its cell's screen row.
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const uint8_t* g = Glyph16(TextCells[r][c]);
      for (int gy = 0; gy < 16; ++gy) (*bits)[static_cast<size_t>(r * 16 + gy) * 80 + c] = static_cast<char>(g[gy]);
    }
}
