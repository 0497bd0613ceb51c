// The command-line export: the reader of Чтение into an empty drawing, then the export writer.
#include "app/export.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/options.h"
#include "app/zerik.h"
#include "export/export.h"
#include "hpgl/general.h"
#include "hpgl/reader.h"
#include "model/tables.h"
#include "platform/dos.h"
#include "platform/exitstatus.h"
#include "platform/graph.h"
#include "platform/platform.h"

// What a failed write left on the disk, told once: the user must know where it is.
static void TellWhatWasLeft(const char* name) {
  if (!SpoiledFile.empty())
    fprintf(stderr, "zerik: %s holds neither its old nor its new bytes; %s\n", SpoiledFile.c_str(),
            SpoiledFileCopy.empty() ? "its old bytes are lost"
                                    : ("its old bytes are kept in " + SpoiledFileCopy).c_str());
  if (!UnremovedTemporary.empty())
    fprintf(stderr, "zerik: %s: cannot remove the temporary file %s\n", name, UnremovedTemporary.c_str());
  SpoiledFile.clear();
  SpoiledFileCopy.clear();
  UnremovedTemporary.clear();
}

[[noreturn]] static void ExportFailed(const char* name, const std::string& why) {
  fprintf(stderr, "zerik: %s: %s\n", name, why.c_str());
  TellWhatWasLeft(name);
  EndProgram(ExitFailure);
}

void ExportMain(const char* source, const char* target) {
  int format = ExportFormatOf(target);
  if (format == ExportNone) {
    fprintf(stderr, "zerik: %s: the output must end in .svg, .pdf, .eps or .png\n", target);
    ExitWithUsage();
  }
  FILE* in = OpenNativeStream(source, "r");
  if (!in) ExportFailed(source, strerror(errno));
  StartDrawing();
  // The export is drawn from the tables: the hidden screen need not draw each record as it is read.
  closegraph();
  WasEmpty = 1;
  int whole = ReadHpglStream(in);
  fclose(in);
  // A file the own reader takes nothing from is another program's plot: it is converted.
  int other = RecordsTaken == 0 && LongJobGoesOn() ? ReadFileAsGeneralHpgl(source) : -1;
  if (other >= 0) whole = other;
  if (other >= 0 && GeneralSegmentsTaken + GeneralStringsTaken > 0) {
    fprintf(stderr, "zerik: %s: a drawing of another program: %lld %s and %lld %s at scale %s%s\n", source,
            static_cast<long long>(GeneralSegmentsTaken), GeneralSegmentsTaken == 1 ? "segment" : "segments",
            static_cast<long long>(GeneralStringsTaken), GeneralStringsTaken == 1 ? "text" : "texts",
            GeneralScale, GeneralUnknownSkipped > 0 ? "; unknown instructions were passed over" : "");
  }
  if (other >= 0 && GeneralOutOfRoom)
    fprintf(stderr, "zerik: %s: the file is too large to be read whole\n", source);
  // A signal that stopped the reading ends the program before anything is written.
  ActOnStopSignal();
  if (SegmentCount + StringCount <= 0) ExportFailed(source, "no segment and no text to export");
  if (SegmentsRefused > 0 || StringsRefused > 0)
    fprintf(stderr, "zerik: %s: %lld %s and %lld %s did not fit in the tables; exporting what was read\n",
            source, static_cast<long long>(SegmentsRefused), SegmentsRefused == 1 ? "segment" : "segments",
            static_cast<long long>(StringsRefused), StringsRefused == 1 ? "text" : "texts");
  if (!whole) fprintf(stderr, "zerik: %s: the file was not read to its end; exporting what was read\n", source);

  FILE* out = OpenNativeStream(target, "wb");
  if (!out) ExportFailed(target, strerror(errno));
  std::string error;
  // What a signal stopped leaves nothing under the name, and no temporary file beside it.
  if (!ExportDrawingStream(out, format, &error) || !LongJobGoesOn()) {
    DosDiscard(out);
    // A signal ends the program here: what it left is told first.
    if (!LongJobGoesOn()) TellWhatWasLeft(target);
    ActOnStopSignal();
    ExportFailed(target, error);
  }
  errno = 0;
  if (fclose(out) != 0) ExportFailed(target, errno ? strerror(errno) : "write error");
  EndProgram(ExitDone);
}
