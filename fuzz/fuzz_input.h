// What both readers' fuzzers share: the editor started headless once, each input put into a
// memory file that the reader opens by name, and an input starting with '#' or '$' read into
// nearly full tables: lowered to the old limits of 8000 segments and 1000 texts ('#'), or to
// 32768 and 65536 (the 16-bit bounds, '$'); other inputs read into empty tables at the real limits.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/zerik.h"
#include "model/tables.h"
#include "platform/platform.h"

static char PrefillText[] = "";  // shared by the prefilled entries, never released

static int InputFd = -1;    // memory file that holds the current input
static char InputName[64];  // its name under /proc, as the reader opens it

static void StartFuzzing(const char* memoryFileName) {
  std::string error;
  if (!PlatformStartHeadless("", &error)) {
    fprintf(stderr, "fuzz set-up: %s\n", error.c_str());
    exit(1);
  }
  StartEditor();
  InputFd = memfd_create(memoryFileName, 0);
  if (InputFd < 0) {
    perror("memfd_create");
    exit(1);
  }
  snprintf(InputName, sizeof InputName, "/proc/self/fd/%d", InputFd);
}

// The input in the memory file, and the tables prefilled where it asks for that; the counts of
// the records the tables held before the reading.
static void TakeInput(const uint8_t* data, size_t size, int* segmentsBefore, int* stringsBefore) {
  if (ftruncate(InputFd, 0) != 0) abort();
  if (size > 0 && pwrite(InputFd, data, size, 0) != static_cast<ssize_t>(size)) abort();
  *segmentsBefore = *stringsBefore = 0;
  SegmentLimit = MaxSegments;
  StringLimit = MaxStrings;
  if (size > 0 && (data[0] == '#' || data[0] == '$')) {
    SegmentLimit = data[0] == '#' ? 8000 : 32768;
    StringLimit = data[0] == '#' ? 1000 : 65536;
    if (!ReserveSegments(SegmentLimit) || !ReserveStrings(StringLimit)) abort();
    for (int i = 0; i < SegmentLimit - 5; ++i) SegmentTable[i] = {0, 0, 1, 1};
    for (int i = 0; i < StringLimit - 5; ++i) StringTable[i] = {0, 0, PrefillText};
    *segmentsBefore = SegmentCount = SegmentLimit - 5;
    *stringsBefore = StringCount = StringLimit - 5;
  }
}
