// The one-key question box of the 640 x 480 screen.
#pragma once
#include <string>

#include "tests/drawing_file.h"
#include "tests/support.h"

// The box strip (120, 100)-(635, 114) holds exactly the question's glyphs at (128, 112).
inline bool QuestionShown(const Image& shot, const std::string& cp866) {
  if (!TextAt(shot, 128, 112, cp866)) return false;
  int textRight = 128 + 8 * static_cast<int>(cp866.size()) - 1;
  return shot.CountSet(120, 100, 635, 104) == 0 && shot.CountSet(120, 113, 635, 114) == 0 &&
         shot.CountSet(120, 105, 127, 112) == 0 && shot.CountSet(textRight + 1, 105, 635, 112) == 0;
}

// The strip holds nothing at all: no question is up.
inline bool NoQuestion(const Image& shot) { return shot.width > 0 && shot.CountSet(120, 100, 635, 114) == 0; }

// An exit that must ask: Esc goes on, the drawing is saved as the named file, the exit ends it.
inline std::string ExitAsksThenSaveAs(const std::string& name) {
  return ExitCommand() + "key Esc\n" + WriteCommand(name) + ExitCommand();
}
