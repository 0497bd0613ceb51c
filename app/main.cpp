#include "app/export.h"
#include "app/zerik.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart(argc, argv);
  if (ExportSource) ExportMain(ExportSource, ExportTarget);
  ZerikMain();
}
