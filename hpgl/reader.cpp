// Reading an HP-GL file of the writer's own format: segment lines, then text lines.
#include "hpgl/reader.h"

#include "input/coords.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/platform.h"
#include "ui/status.h"

int WasEmpty = 0;

static const int TextSize = 101;
static char TextBuffer[TextSize];  // the file name while it is asked for, then each text read

static int OutOfRange = 0;  // a number beyond 16 bits was met: the reading ends
static int Taken = 0;       // literal characters of the record being matched that fitted: it had begun

static void SkipLine(FILE* file) {
  int c;
  do c = getc(file); while (c != EOF && c != '\n');
}

// One literal character of a pattern; a mismatch stays unread.
static int MatchChar(FILE* file, char expected) {
  int c = getc(file);
  if (c == static_cast<unsigned char>(expected)) {
    ++Taken;
    return 1;
  }
  if (c != EOF) ungetc(c, file);
  return 0;
}

static int MatchLiteral(FILE* file, const char* literal) {
  for (; *literal; ++literal)
    if (!MatchChar(file, *literal)) return 0;
  return 1;
}

static int IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number as "%d" reads it: white space, an optional sign, digits; 16 bits or no match.
static int MatchNumber(FILE* file, int16_t* value) {
  int c;
  do c = getc(file); while (IsSpace(c));
  int negative = 0;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = getc(file);
  }
  if (c < '0' || c > '9') {
    if (c != EOF) ungetc(c, file);
    return 0;
  }
  // The accumulator stops growing past the 16-bit range, so any run of digits is safe.
  int32_t magnitude = 0;
  for (; c >= '0' && c <= '9'; c = getc(file))
    if (magnitude <= 32768) magnitude = magnitude * 10 + (c - '0');
  if (c != EOF) ungetc(c, file);
  if (magnitude > (negative ? 32768 : 32767)) {
    OutOfRange = 1;
    return 0;
  }
  *value = static_cast<int16_t>(negative ? -magnitude : magnitude);
  return 1;
}

// "LT;PU;PA%d,%d;PD;PA%d,%d;": the count of numbers read.
static int MatchSegment(FILE* file, int16_t* v) {
  if (!MatchLiteral(file, "LT;PU;PA") || !MatchNumber(file, &v[0])) return 0;
  if (!MatchChar(file, ',') || !MatchNumber(file, &v[1])) return 1;
  if (!MatchLiteral(file, ";PD;PA") || !MatchNumber(file, &v[2])) return 2;
  if (!MatchChar(file, ',') || !MatchNumber(file, &v[3])) return 3;
  MatchChar(file, ';');
  return 4;
}

// "PU;PA%d,%d;LB": 1 when it matched up to the label.
static int MatchTextStart(FILE* file, int16_t* x, int16_t* y) {
  return MatchLiteral(file, "PU;PA") && MatchNumber(file, x) && MatchChar(file, ',') &&
         MatchNumber(file, y) && MatchLiteral(file, ";LB");
}

// The label up to its 03h or the end of the data; bytes beyond the buffer are passed over.
// 1 when the table gets the whole label: ended by its 03h, at most 100 bytes, no zero byte.
static int ReadLabel(FILE* file) {
  int n = 0, c, whole = 1;
  while ((c = getc(file)) != EOF && c != 3) {
    if (n < TextSize - 1) TextBuffer[n++] = static_cast<char>(c);
    else whole = 0;
    if (c == 0) whole = 0;
  }
  TextBuffer[n] = 0;
  return whole && c == 3;
}

// Blanks, tabs and line ends, then the end of the data: nothing was left unread.
static int OnlyBlanksLeft(FILE* file) {
  int c;
  do c = getc(file); while (c == ' ' || c == '\t' || c == '\n');
  return c == EOF;
}

int ReadHpglStream(FILE* file) {
  OutOfRange = 0;
  int whole = 1;
  SkipLine(file);
  setwritemode(COPY_PUT);
  int16_t v[4];
  for (Taken = 0; MatchSegment(file, v) == 4; Taken = 0) {
    AddAndDrawSegment(v[0], v[1], v[2], v[3]);
    SkipLine(file);
  }
  // A line that began like a segment but could not be read is lost, even when texts follow.
  if (Taken > 0) whole = 0;
  setwritemode(XOR_PUT);
  int16_t x, y;
  for (Taken = 0; !OutOfRange && MatchTextStart(file, &x, &y); Taken = 0) {
    if (!ReadLabel(file)) whole = 0;
    SkipLine(file);
    AddString(x, y, TextBuffer);
    outtextxy(UnitToPixelX(x), UnitToPixelY(y), TextBuffer);
  }
  if (Taken > 0 || OutOfRange || !OnlyBlanksLeft(file) || ferror(file)) whole = 0;
  return whole;
}

// Reads an opened file into the drawing, with the messages of the menu command.
static void ReadOpenedFile(FILE* file) {
  if (!file) {
    WaitForEsc(CP866(" Нельзя открыть файл; нажмите Esc."));
    return;
  }
  WasEmpty = SegmentCount == 0 && StringCount == 0;
  int whole = ReadHpglStream(file);
  fclose(file);
  // A drawing that holds only part of the file must not pass for the file itself.
  if (!whole) ShowStatus(CP866(" Файл прочитан не полностью."));
  else if (WasEmpty) Modified = 0;
}

void ReadHpglFile() {
  if (InputLine(FileNameX, 18, CP866("Имя файла: "), TextBuffer, sizeof TextBuffer, 1) == 0) return;
  FILE* file = DosOpen(TextBuffer, "r");
  if (file) SetDrawingName(TextBuffer);
  ReadOpenedFile(file);
}

void ReadHpglPath(const char* path) {
  FILE* file = OpenNativeStream(path, "r");
  if (file) SetDrawingNativeName(path);
  ReadOpenedFile(file);
}
