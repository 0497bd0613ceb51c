// Writing an unsaved drawing to a file of its own when the program is ended from outside.
#include "hpgl/rescue.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hpgl/writer.h"
#include "model/tables.h"
#include "platform/dos.h"

// The folder's path without a trailing slash, or empty when it is not known.
static std::string WorkingFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

static std::string HomeFolder() {
  const char* home = getenv("HOME");
  return home ? std::string(home) : std::string();
}

// 1 when the whole drawing is in the file at path.
static int WriteRescueFile(const std::string& path) {
  FILE* file = OpenNativeStream(path.c_str(), "w");
  if (!file) return 0;
  int complete = WriteHpglStream(file);
  if (fclose(file) != 0) complete = 0;
  return complete;
}

void RescueDrawing() {
  if (SegmentCount + StringCount <= 0 || Modified == 0) return;
  std::string name = "zerik-rescue-" + std::to_string(getpid()) + ".plt";
  std::string tried;
  const std::string folders[] = {WorkingFolder(), HomeFolder()};
  for (std::string folder : folders) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder[0] != '/') continue;
    std::string path = (folder == "/" ? "" : folder) + "/" + name;
    if (path == tried) continue;
    if (WriteRescueFile(path)) {
      fprintf(stderr, "zerik: the unsaved drawing was written to %s\n", path.c_str());
      return;
    }
    tried += (tried.empty() ? "" : " or ") + path;
  }
  fprintf(stderr, "zerik: the unsaved drawing is lost: cannot write %s\n",
          tried.empty() ? name.c_str() : tried.c_str());
}
