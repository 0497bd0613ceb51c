// Arbitrary bytes as another program's HP-GL: read from a raw stream into the tables, fitted and
// drawn; every record must then lie inside the drawing area, the tables within their limits and
// each text within its 100 bytes, without 03h or 1Ah. A file whose first byte is '#' is read
// into nearly full tables.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/zerik.h"
#include "hpgl/general.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/platform.h"

static const int PrefillSegments = MaxSegments - 5;
static const int PrefillStrings = MaxStrings - 5;
static char PrefillText[] = "";  // shared by the prefilled entries, never released

static int InputFd = -1;    // memory file that holds the current input
static char InputName[64];  // its name under /proc, as the reader opens it

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string error;
  if (!PlatformStartHeadless("", &error)) {
    fprintf(stderr, "fuzz set-up: %s\n", error.c_str());
    exit(1);
  }
  StartEditor();
  InputFd = memfd_create("zerik-general-fuzz-input", 0);
  if (InputFd < 0) {
    perror("memfd_create");
    exit(1);
  }
  snprintf(InputName, sizeof InputName, "/proc/self/fd/%d", InputFd);
  return 0;
}

static void Fail(const char* what, int index) {
  fprintf(stderr, "general reader broke a rule: %s at record %d\n", what, index);
  abort();
}

static int Inside(int16_t x, int16_t y) {
  return x >= AreaMinX && x <= CursorMaxX && y >= CursorMinY && y <= CursorMaxY;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(InputFd, 0) != 0) abort();
  if (size > 0 && pwrite(InputFd, data, size, 0) != static_cast<ssize_t>(size)) abort();

  int segmentsBefore = 0, stringsBefore = 0;
  if (size > 0 && data[0] == '#') {
    for (int i = 0; i < PrefillSegments; ++i) SegmentTable[i] = {0, 0, 1, 1};
    for (int i = 0; i < PrefillStrings; ++i) StringTable[i] = {0, 0, PrefillText};
    segmentsBefore = SegmentCount = PrefillSegments;
    stringsBefore = StringCount = PrefillStrings;
  }

  FILE* file = OpenRawStream(InputName);
  if (!file) abort();
  int whole = ReadGeneralHpglStream(file);
  fclose(file);

  if (whole != 0 && whole != 1) Fail("result", whole);
  if (SegmentCount < segmentsBefore || SegmentCount > MaxSegments) Fail("segment count", SegmentCount);
  if (StringCount < stringsBefore || StringCount > MaxStrings) Fail("string count", StringCount);
  if (GeneralSegmentsTaken != SegmentCount - segmentsBefore) Fail("segments taken", SegmentCount);
  if (GeneralStringsTaken != StringCount - stringsBefore) Fail("strings taken", StringCount);
  for (int i = segmentsBefore; i < SegmentCount; ++i) {
    const Segment& s = SegmentTable[i];
    if (!Inside(s.x1, s.y1) || !Inside(s.x2, s.y2)) Fail("segment outside the area", i);
    if (s.x1 == s.x2 && s.y1 == s.y2) Fail("zero-length segment", i);
  }
  for (int i = stringsBefore; i < StringCount; ++i) {
    const StringEntry& e = StringTable[i];
    if (!Inside(e.x, e.y)) Fail("text outside the area", i);
    if (strlen(e.text) > 100) Fail("text longer than 100 bytes", i);
    if (strchr(e.text, 3) || strchr(e.text, 0x1A)) Fail("text with a byte that ends a saved label", i);
  }

  for (int i = stringsBefore; i < StringCount; ++i) free(StringTable[i].text);
  SegmentCount = 0;
  StringCount = 0;
  return 0;
}
