// The drawing as an HP-GL file: a header line, one line per segment, one per text.
#include "hpgl/writer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "input/cursor.h"
#include "model/tables.h"

// Records are put together in memory and handed over in large pieces: a printf call per record
// took most of the time of saving a large drawing.
static const size_t PieceSize = 1 << 16;
// The longest segment line, "LT;PU;PA-32768,-32768;PD;PA-32768,-32768;\n", with room to spare.
static const size_t LongestSegment = 64;

// A whole number as "%d" writes it; the byte after it.
static char* PutNumber(char* at, int32_t value) {
  char digits[12];
  int n = 0;
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do digits[n++] = static_cast<char>('0' + magnitude % 10); while ((magnitude /= 10) != 0);
  if (value < 0) *at++ = '-';
  while (n > 0) *at++ = digits[--n];
  return at;
}

static char* PutLiteral(char* at, const char* text, size_t length) {
  memcpy(at, text, length);
  return at + length;
}

// The bytes put together so far to the stream; 0 when the write failed.
static int Hand(FILE* file, const char* piece, char** at) {
  size_t length = static_cast<size_t>(*at - piece);
  *at = const_cast<char*>(piece);
  return fwrite(piece, 1, length, file) == length;
}

int WriteHpglStream(FILE* file) {
  if (fprintf(file, "IN;SC%d,%d,%d,%d;SR1.2,3.0;\n", AreaMinX, CursorMaxX, CursorMinY,
              CursorMaxY) < 0)
    return 0;
  char piece[PieceSize];
  char* at = piece;
  for (int32_t i = 0; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (at + LongestSegment > piece + PieceSize && !Hand(file, piece, &at)) return 0;
    at = PutLiteral(at, "LT;PU;PA", 8);
    at = PutNumber(at, s.x1);
    *at++ = ',';
    at = PutNumber(at, s.y1);
    at = PutLiteral(at, ";PD;PA", 6);
    at = PutNumber(at, s.x2);
    *at++ = ',';
    at = PutNumber(at, s.y2);
    at = PutLiteral(at, ";\n", 2);
  }
  for (int32_t i = 0; i < StringCount; ++i) {
    const StringEntry& e = StringTable[i];
    size_t length = strlen(e.text);
    // "PU;PA%d,%d;LB", the text, its 03h terminator, ";\n": the text alone may be longer than a piece.
    if (at + LongestSegment > piece + PieceSize && !Hand(file, piece, &at)) return 0;
    at = PutLiteral(at, "PU;PA", 5);
    at = PutNumber(at, e.x);
    *at++ = ',';
    at = PutNumber(at, e.y);
    at = PutLiteral(at, ";LB", 3);
    if (length > static_cast<size_t>(piece + PieceSize - at) - 3) {
      if (!Hand(file, piece, &at) || fwrite(e.text, 1, length, file) != length) return 0;
    } else {
      at = PutLiteral(at, e.text, length);
    }
    at = PutLiteral(at, "\x03;\n", 3);
  }
  if (!Hand(file, piece, &at)) return 0;
  return ferror(file) ? 0 : 1;
}
