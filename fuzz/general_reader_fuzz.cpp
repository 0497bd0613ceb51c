// Arbitrary bytes as another program's HP-GL: read from a raw stream into the tables, fitted and
// drawn; every record must then lie inside the drawing area, the tables within their limits and
// each text within its 100 bytes, without 03h or 1Ah. A file whose first byte is '#' is read
// into nearly full tables.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "hpgl/general.h"
#include "input/cursor.h"
#include "model/tables.h"
#include "platform/dos.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzing("zerik-general-fuzz-input");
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
  int segmentsBefore, stringsBefore;
  TakeInput(data, size, &segmentsBefore, &stringsBefore);

  FILE* file = OpenNativeStream(InputName, "rb");
  if (!file) abort();
  int whole = ReadGeneralHpglStream(file);
  fclose(file);

  if (whole != 0 && whole != 1) Fail("result", whole);
  if (SegmentCount < segmentsBefore || SegmentCount > SegmentLimit) Fail("segment count", SegmentCount);
  if (StringCount < stringsBefore || StringCount > StringLimit) Fail("string count", StringCount);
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
