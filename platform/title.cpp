// The window title: the drawing's name and whether it changed since it was read or saved.
#include <string>

#include "platform/backend.h"
#include "platform/font.h"
#include "platform/platform.h"

static std::string DrawingName;                 // UTF-8, empty until a file is read or written
static const int16_t* ModifiedFlag = nullptr;  // the drawing's modified flag, null until watched

void SetDrawingName(const char* cp866name) { DrawingName = Cp866ToUtf8(cp866name); }

void SetDrawingNativeName(const char* name) { DrawingName = name; }

void ClearDrawingName() { DrawingName.clear(); }

void WatchModifiedFlag(const int16_t* modified) { ModifiedFlag = modified; }

std::string DrawingTitle() {
  if (DrawingName.empty()) return "ZERIK";
  std::string title = ModifiedFlag && *ModifiedFlag ? "*" : "";
  return title + DrawingName + " \xE2\x80\x94 ZERIK";
}
