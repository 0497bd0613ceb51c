// What find-first tells of a name besides the name: whether it is a folder.
#include <sys/stat.h>

#include <string>

#include "platform/dos.h"
#include "platform/font.h"

int IsFolder(const char* cp866name) {
  struct stat st;
  std::string name = Cp866ToUtf8(cp866name);
  return stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
