/*
 * Parses the options, starts the platform, then enters the export or the editor; neither returns.
 */
#include "app/export.h"
#include "app/options.h"
#include "app/zerik.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  ParseOptions(argc, argv);
  PlatformStart(PlatformChoice{ScriptFile, RecordFile, DrawingAtStart, ExportSource != nullptr});
  if (ExportSource) ExportMain(ExportSource, ExportTarget);
  ZerikMain();
}
