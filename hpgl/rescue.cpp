// Writing an unsaved drawing to a file of its own when the program is ended from outside.
#include "hpgl/rescue.h"

#include <unistd.h>

#include <cerrno>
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

static const int RescueNamesPerFolder = 100;  // zerik-rescue-<pid>.plt, then -1 .. -99

// 1 when the whole drawing is in a file made new at path; 0 with errno when it is not.
static int WriteRescueFile(const std::string& path) {
  FILE* file = OpenNativeStream(path.c_str(), "x");
  if (!file) return 0;
  int complete = WriteHpglStream(file);
  if (!complete) {
    DosDiscard(file);
    errno = EIO;
    return 0;
  }
  return fclose(file) == 0;
}

// The rescue takes a name nobody holds, so that an older rescue or a link planted under the
// name is never written through; the path written, or empty when this folder took none.
static std::string RescueInFolder(const std::string& folder, const std::string& stem) {
  for (int n = 0; n < RescueNamesPerFolder; ++n) {
    std::string path = folder + "/" + stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".plt";
    if (WriteRescueFile(path)) return path;
    if (errno != EEXIST) break;
  }
  return std::string();
}

void RescueDrawing() {
  if (SegmentCount + StringCount <= 0 || Modified == 0) return;
  std::string stem = "zerik-rescue-" + std::to_string(getpid());
  std::string tried, triedFolder;
  const std::string folders[] = {WorkingFolder(), HomeFolder()};
  for (std::string folder : folders) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder[0] != '/') continue;
    if (folder == "/") folder.clear();
    if (!tried.empty() && folder == triedFolder) continue;
    std::string path = RescueInFolder(folder, stem);
    if (!path.empty()) {
      fprintf(stderr, "zerik: the unsaved drawing was written to %s\n", path.c_str());
      return;
    }
    tried += (tried.empty() ? "" : " or ") + folder + "/" + stem + ".plt";
    triedFolder = folder;
  }
  fprintf(stderr, "zerik: the unsaved drawing is lost: cannot write %s\n",
          tried.empty() ? (stem + ".plt").c_str() : tried.c_str());
}
