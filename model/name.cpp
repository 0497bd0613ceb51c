// The drawing's name and how its changes reach the history.
#include "model/name.h"

#include "model/history.h"

std::string DrawingName;

void NameDrawing(const std::string& name) {
  if (name == DrawingName) return;
  RecordRenamedDrawing(DrawingName);
  DrawingName = name;
}

void NameSavedDrawing(const std::string& name) {
  RecordSavedName(name);
  DrawingName = name;
}
