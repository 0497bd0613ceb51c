// The general reading's instruction stream: its parameters, what is skipped, and PE's numbers.
#include <cmath>

#include "hpgl/generalstate.h"

ChunkedStream In;

// ---- Parameters ----

static const int MostIntegerDigits = 31;  // numbers below 10^31 are taken, larger ones are not

// The next parameter: 1 with its value, 0 at the end of the list (a ';' is taken, a letter,
// an escape or anything else stays unread), -1 for a number it cannot take.
int NextParam(double* value) {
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
int ReadParams(double* p, int max) {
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
void SkipParams() {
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

// Printable ASCII and tabs: the bytes an instruction's parameters are made of, between line ends.
static int IsParamByte(int c) { return (c >= 0x20 && c <= 0x7E) || c == '\t'; }

int SkipUnknownInstruction() {
  for (;;) {
    int c = NextByte();
    if (c == EOF || c == ';') return 1;
    if (c == 27) {
      GiveBack(c);
      return 1;
    }
    if (!IsParamByte(c)) return 0;
    if (c == '"') {
      do c = NextByte(); while (c != '"' && IsParamByte(c));
      if (c != '"') return 0;
    }
  }
}

// PCL and the plotter's device control sequences, the ESC already taken.
void SkipEscape() {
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

// ---- Encoded polylines: their numbers ----

static const int MostEncodedDigits = 8;  // 48 bits at base 64: more is not a coordinate

// One number of PE, its first byte c taken: base 64 in eight-bit mode (digits 63..126 go on,
// 191..254 end it), base 32 in seven-bit mode (63..94 go on, 95..126 end it), the least
// significant digit first, the sign in the lowest bit. 0 when the data ends or the number is too long.
int EncodedNumber(int c, int sevenBit, double* value) {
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
