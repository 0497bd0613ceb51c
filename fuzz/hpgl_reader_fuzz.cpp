// Arbitrary bytes as the drawing file: opened as a text-mode stream, read into the tables and
// drawn, then the tables and the reader's word on whether it took the whole file are checked
// against the reading rules. A file whose first byte is '#' or '$' is read into nearly full tables,
// so the full-table paths are taken too.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/reader_model.h"
#include "hpgl/reader.h"
#include "model/tables.h"
#include "platform/dos.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  StartFuzzing("zerik-fuzz-input");
  return 0;
}

static void Fail(const char* what, int index) {
  fprintf(stderr, "reader disagrees with the reading rules: %s at record %d\n", what, index);
  abort();
}

static void ResetTables(int keptStrings) {
  for (int i = keptStrings; i < StringCount; ++i) free(StringTable[i].text);
  SegmentCount = 0;
  StringCount = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int segmentsBefore, stringsBefore;
  TakeInput(data, size, &segmentsBefore, &stringsBefore);

  FILE* file = DosOpen(InputName, "r");
  if (!file) abort();
  int whole = ReadHpglStream(file);
  fclose(file);

  std::string raw(reinterpret_cast<const char*>(data), size);
  ModelRead want = ModelReadFile(raw, segmentsBefore, stringsBefore, SegmentLimit, StringLimit);
  if (whole != (want.whole ? 1 : 0))
    Fail(whole ? "reading taken as whole" : "reading taken as partial",
         static_cast<int>(want.segments.size() + want.texts.size()));
  if (SegmentCount != segmentsBefore + static_cast<int>(want.segments.size())) Fail("segment count", SegmentCount);
  for (size_t i = 0; i < want.segments.size(); ++i) {
    const Segment& s = SegmentTable[segmentsBefore + i];
    const ModelSegment& m = want.segments[i];
    if (s.x1 != m.x1 || s.y1 != m.y1 || s.x2 != m.x2 || s.y2 != m.y2) Fail("segment", static_cast<int>(i));
  }
  if (StringCount != stringsBefore + static_cast<int>(want.texts.size())) Fail("string count", StringCount);
  if (SegmentsRefused != want.refusedSegments) Fail("segments refused", static_cast<int>(SegmentsRefused));
  if (StringsRefused != want.refusedTexts) Fail("texts refused", static_cast<int>(StringsRefused));
  for (size_t i = 0; i < want.texts.size(); ++i) {
    const StringEntry& e = StringTable[stringsBefore + i];
    const ModelText& m = want.texts[i];
    if (e.x != m.x || e.y != m.y || !e.text || m.text != e.text) Fail("text", static_cast<int>(i));
  }
  ResetTables(stringsBefore);
  return 0;
}
