// The window title: the drawing's name and whether it changed since it was read or saved.
#include <string>

#include "platform/backend.h"
#include "platform/platform.h"

static const std::string* WatchedName = nullptr;  // the drawing's name, null until watched
static const int16_t* ModifiedFlag = nullptr;     // the drawing's modified flag, null until watched

void WatchDrawingName(const std::string* utf8name) { WatchedName = utf8name; }

void WatchModifiedFlag(const int16_t* modified) { ModifiedFlag = modified; }

std::string DrawingTitle() {
  if (!WatchedName || WatchedName->empty()) return "ZERIK";
  std::string title = ModifiedFlag && *ModifiedFlag ? "*" : "";
  return title + *WatchedName + " \xE2\x80\x94 ZERIK";
}
