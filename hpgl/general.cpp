// Reading HP-GL of other programs: a stream of two-letter instructions in either case, turned
// into vectors and label anchors in plotter units, then fitted into the drawing area as a whole.
#include "hpgl/general.h"

#include "hpgl/generalstate.h"
#include "model/tables.h"
#include "platform/dos.h"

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

int64_t GeneralUnknownSkipped = 0;
int GeneralOutOfRoom = 0;

// Unknown instructions one after another, with no known one between them, that still pass for
// HP-GL: more are text or other data that happens to look like it.
static const int MostUnknownInARow = 16;

int ReadGeneralHpglStream(FILE* file) {
  StartChunks(&In, file);
  SegmentsRefused = StringsRefused = 0;
  GeneralUnknownSkipped = 0;
  GeneralOutOfRoom = 0;
  StartPicture();
  StartPen();
  int seen = 0, bad = 0, unknownInARow = 0;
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
    // An instruction begins with a letter, and a known one is two letters; any other byte here
    // is not HP-GL.
    int c2 = IsLetter(c) ? NextByte() : EOF;
    if (c2 == EOF) {
      bad = 1;
      break;
    }
    int done = -1;
    if (IsLetter(c2)) done = Execute(Code(static_cast<char>(Upper(c)), static_cast<char>(Upper(c2))));
    else GiveBack(c2);
    if (done == 0) {
      bad = 1;
      break;
    }
    if (done == 1) {
      seen = 1;
      unknownInARow = 0;
    } else {
      // As a plotter does, an instruction it does not know ("ZZ1;", "X0=0;", "MaxY=1729;") is
      // passed over; before any known one, or in a long run of them, the data is something else.
      if (!seen || ++unknownInARow > MostUnknownInARow || !SkipUnknownInstruction()) {
        bad = 1;
        break;
      }
      ++GeneralUnknownSkipped;
    }
    if (PictureFull) break;
  }
  // The data ended inside a polygon: what it drew so far is kept.
  if (InPolygon) {
    OutlinePolygon();
    bad = 1;
  }
  if (PolygonOverflowed) bad = 1;
  if (PictureFull) GeneralOutOfRoom = bad = 1;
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
