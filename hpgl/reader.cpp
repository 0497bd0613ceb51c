// Reading an HP-GL file of the writer's own format: segment lines, then text lines.
#include "hpgl/reader.h"

#include <cstring>
#include <string>

#include "hpgl/chunks.h"
#include "hpgl/drawer.h"
#include "hpgl/general.h"
#include "input/coords.h"
#include "model/history.h"
#include "model/name.h"
#include "model/tables.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "ui/filename.h"
#include "ui/screen.h"
#include "ui/status.h"

int WasEmpty = 0;
int64_t RecordsTaken = 0;

static const int TextSize = 101;
static char TextBuffer[TextSize];  // the file name while it is asked for, then each text read

static int OutOfRange = 0;  // a number beyond 16 bits was met: the reading ends
static int Taken = 0;       // literal characters of the record being matched that fitted: it had begun

// The stream's data a bounded chunk at a time, so that the matching below takes its bytes
// from memory; the byte last taken can be given back.
static ChunkedStream In;  // the file being read

static int TableFullUnshown = 0;  // the segment table refused a record whose message is not shown yet

// The segments queued so far on the screen, and the full table's message after them; the reading's
// next chunk may show the screen.
static void CatchUpDrawing() {
  WaitForQueuedSegments();
  if (TableFullUnshown) ShowSegmentTableFull();
  TableFullUnshown = 0;
}

static int NextByte() {
  if (In.pos == In.length) CatchUpDrawing();
  return NextChunkByte(&In);
}

static void GiveBack() { --In.pos; }

static void SkipLine() {
  for (;;) {
    const void* end = memchr(In.data + In.pos, '\n', In.length - In.pos);
    if (end) {
      In.pos = static_cast<size_t>(static_cast<const unsigned char*>(end) - In.data) + 1;
      return;
    }
    In.pos = In.length;
    int c = NextByte();
    if (c == EOF || c == '\n') return;
  }
}

// One literal character of a pattern; a mismatch stays unread.
static int MatchChar(char expected) {
  int c = NextByte();
  if (c == static_cast<unsigned char>(expected)) {
    ++Taken;
    return 1;
  }
  if (c != EOF) GiveBack();
  return 0;
}

static int MatchLiteral(const char* literal) {
  for (; *literal; ++literal)
    if (!MatchChar(*literal)) return 0;
  return 1;
}

static int IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number as "%d" reads it: white space, an optional sign, digits; 16 bits or no match.
static int MatchNumber(int16_t* value) {
  int c;
  do c = NextByte(); while (IsSpace(c));
  int negative = 0;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = NextByte();
  }
  if (c < '0' || c > '9') {
    if (c != EOF) GiveBack();
    return 0;
  }
  // The accumulator stops growing past the 16-bit range, so any run of digits is safe.
  int32_t magnitude = 0;
  for (; c >= '0' && c <= '9'; c = NextByte())
    if (magnitude <= 32768) magnitude = magnitude * 10 + (c - '0');
  if (c != EOF) GiveBack();
  if (magnitude > (negative ? 32768 : 32767)) {
    OutOfRange = 1;
    return 0;
  }
  *value = static_cast<int16_t>(negative ? -magnitude : magnitude);
  return 1;
}

// "LT;PU;PA%d,%d;PD;PA%d,%d;": the count of numbers read.
static int MatchSegment(int16_t* v) {
  if (!MatchLiteral("LT;PU;PA") || !MatchNumber(&v[0])) return 0;
  if (!MatchChar(',') || !MatchNumber(&v[1])) return 1;
  if (!MatchLiteral(";PD;PA") || !MatchNumber(&v[2])) return 2;
  if (!MatchChar(',') || !MatchNumber(&v[3])) return 3;
  MatchChar(';');
  return 4;
}

// A decimal number of one to five digits with an optional sign at p, in 16 bits; the byte after it,
// or null when there is no such number there.
static const unsigned char* PlainNumber(const unsigned char* p, int16_t* value) {
  int negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int32_t magnitude = 0;
  const unsigned char* first = p;
  for (; p - first < 6 && *p >= '0' && *p <= '9'; ++p) magnitude = magnitude * 10 + (*p - '0');
  if (p == first || p - first > 5 || magnitude > (negative ? 32768 : 32767)) return nullptr;
  *value = static_cast<int16_t>(negative ? -magnitude : magnitude);
  return p;
}

// The longest segment line as the program writes it, "LT;PU;PA-32768,-32768;PD;PA-32768,-32768;\n":
// no other line is looked at past as many bytes.
static const size_t LongestSegmentLine = 42;

// A whole segment line exactly as the program writes it, taken straight from the chunk: what
// MatchSegment and SkipLine make of it, for the usual line alone. 0, nothing taken, for any other
// line or one too near the chunk's end, which the matching above then reads.
static int TakeWrittenSegment(int16_t* v) {
  if (In.length - In.pos < LongestSegmentLine) return 0;
  const unsigned char* p = In.data + In.pos;
  if (memcmp(p, "LT;PU;PA", 8) != 0 || !(p = PlainNumber(p + 8, &v[0])) || *p != ',' ||
      !(p = PlainNumber(p + 1, &v[1])) || memcmp(p, ";PD;PA", 6) != 0 || !(p = PlainNumber(p + 6, &v[2])) ||
      *p != ',' || !(p = PlainNumber(p + 1, &v[3])) || p[0] != ';' || p[1] != '\n')
    return 0;
  In.pos = static_cast<size_t>(p + 2 - In.data);
  return 1;
}

// "PU;PA%d,%d;LB": 1 when it matched up to the label.
static int MatchTextStart(int16_t* x, int16_t* y) {
  return MatchLiteral("PU;PA") && MatchNumber(x) && MatchChar(',') &&
         MatchNumber(y) && MatchLiteral(";LB");
}

// The label up to its 03h or the end of the data; bytes beyond the buffer are passed over.
// 1 when the table gets the whole label: ended by its 03h, at most 100 bytes, no zero byte.
static int ReadLabel() {
  int n = 0, c, whole = 1;
  while ((c = NextByte()) != EOF && c != 3) {
    if (n < TextSize - 1) TextBuffer[n++] = static_cast<char>(c);
    else whole = 0;
    if (c == 0) whole = 0;
  }
  TextBuffer[n] = 0;
  return whole && c == 3;
}

// Blanks, tabs and line ends, then the end of the data: nothing was left unread.
static int OnlyBlanksLeft() {
  int c;
  do c = NextByte(); while (c == ' ' || c == '\t' || c == '\n');
  return c == EOF;
}

int ReadHpglStream(FILE* file) {
  OutOfRange = 0;
  SegmentsRefused = StringsRefused = 0;
  StartChunks(&In, file);
  int whole = 1;
  SkipLine();
  setwritemode(COPY_PUT);
  RecordsTaken = 0;
  StartQueuedDrawing();
  TableFullUnshown = 0;
  int16_t v[4];
  for (Taken = 0;; Taken = 0) {
    if (!TakeWrittenSegment(v)) {
      if (MatchSegment(v) != 4) break;
      SkipLine();
    }
    ++RecordsTaken;
    // The full table's message stands before anything that may be drawn over the status line.
    if (TableFullUnshown && (UnitToPixelY(v[1]) >= StatusTop + 2 || UnitToPixelY(v[3]) >= StatusTop + 2))
      CatchUpDrawing();
    QueueSegment(v[0], v[1], v[2], v[3]);
    if (!AddSegment(v[0], v[1], v[2], v[3])) TableFullUnshown = 1;
  }
  CatchUpDrawing();
  EndQueuedDrawing();
  // A line that began like a segment but could not be read is lost, even when texts follow.
  if (Taken > 0) whole = 0;
  setwritemode(XOR_PUT);
  int16_t x, y;
  for (Taken = 0; !OutOfRange && MatchTextStart(&x, &y); Taken = 0) {
    ++RecordsTaken;
    if (!ReadLabel()) whole = 0;
    SkipLine();
    if (!AddString(x, y, TextBuffer)) ShowStringTableFull();
    outtextxy(UnitToPixelX(x), UnitToPixelY(y), TextBuffer);
  }
  if (Taken > 0 || OutOfRange || !OnlyBlanksLeft() || ferror(file) || In.stopped) whole = 0;
  return whole;
}

// The file read again as another program's HP-GL, with its messages: 0 when it was not (the
// program's own empty drawing), 1 when it was.
static int ReadAsOtherProgramsFile(const char* nativePath) {
  int whole = ReadFileAsGeneralHpgl(nativePath);
  if (whole < 0) return 0;
  // A conversion is never the file itself: the exit offers to save it.
  MarkDrawingChanged();
  if (GeneralOutOfRoom) {
    ShowStatus(CP866(" Файл прочитан не полностью: он слишком велик."));
  } else if (!whole) {
    ShowStatus(CP866(" Файл прочитан не полностью."));
  } else if (SegmentsRefused == 0 && StringsRefused == 0) {
    // Passed over instructions take the opening's place: with both, the widest counts and scale
    // would not fit in the line's 80 characters.
    const char* opening = GeneralUnknownSkipped > 0 ? CP866(" Пропущены неизв. команды:")
                                                    : CP866(" Файл другой программы:");
    char message[120];
    snprintf(message, sizeof message, CP866("%s отрезков %lld, строк %lld, масштаб %s."), opening,
             static_cast<long long>(GeneralSegmentsTaken), static_cast<long long>(GeneralStringsTaken),
             GeneralScale);
    ShowStatus(message);
  }
  return 1;
}

// Reads an opened file into the drawing, with the messages of the menu command; a file the
// own reader takes nothing from is read again from its start as general HP-GL.
static void ReadOpenedFile(FILE* file, const char* nativePath) {
  if (!file) {
    WaitForEsc(CP866(" Нельзя открыть файл; нажмите Esc."));
    return;
  }
  WasEmpty = SegmentCount == 0 && StringCount == 0;
  int whole = ReadHpglStream(file);
  fclose(file);
  if (RecordsTaken == 0 && !In.stopped && ReadAsOtherProgramsFile(nativePath)) return;
  // A drawing that holds only part of the file must not pass for the file itself. Records the
  // full tables turned away leave the tables' own message on the status line, which says why.
  if (!whole) {
    ShowStatus(CP866(" Файл прочитан не полностью."));
    MarkDrawingChanged();
  } else if (SegmentsRefused > 0 || StringsRefused > 0) {
    MarkDrawingChanged();
  } else if (WasEmpty) {
    Modified = 0;
    MarkDrawingClean();
  }
}

void ReadHpglFile() {
  if (InputLine(FileNameX, 18, CP866("Имя файла: "), TextBuffer, sizeof TextBuffer, 1, InputFileName) == 0)
    return;
  FILE* file = DosOpen(TextBuffer, "r");
  // The name is kept before the reading puts texts in the buffer.
  std::string nativePath = Cp866ToUtf8(TextBuffer);
  if (file) NameDrawing(nativePath);
  ReadOpenedFile(file, nativePath.c_str());
}

void ReadHpglPath(const char* path) {
  RememberNativeFileName(path);
  FILE* file = OpenNativeStream(path, "r");
  if (file) NameDrawing(path);
  ReadOpenedFile(file, path);
}
