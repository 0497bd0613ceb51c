// The one-key question box of the 640 x 480 screen, and script pieces for the file commands.
#pragma once
#include <string>

#include "tests/support.h"

// The box strip (120, 100)-(635, 114) holds exactly the question's glyphs at (128, 112).
inline bool QuestionShown(const Image& shot, const std::string& cp866) {
  if (!TextAt(shot, 128, 112, cp866)) return false;
  int textRight = 128 + 8 * static_cast<int>(cp866.size()) - 1;
  return shot.CountSet(120, 100, 635, 104) == 0 && shot.CountSet(120, 113, 635, 114) == 0 &&
         shot.CountSet(120, 105, 127, 112) == 0 && shot.CountSet(textRight + 1, 105, 635, 112) == 0;
}

// The strip holds nothing at all: no question is up.
inline bool NoQuestion(const Image& shot) { return shot.CountSet(120, 100, 635, 114) == 0; }

inline Image ShotOf(const RunResult& r, const std::string& name) {
  Image image;
  ReadPng(r.dir + "/" + name, &image);
  return image;
}

// Script pieces: the commands Чтение and Запись with a typed file name, and Выход.
inline std::string ReadCommand(const std::string& name) {
  return MenuClick(0) + "type " + name + "\nkey Enter\n";
}
inline std::string WriteCommand(const std::string& name) {
  return MenuClick(1) + "type " + name + "\nkey Enter\n";
}
inline std::string ExitCommand() { return MenuClick(3); }
// An exit that must ask: Esc goes on, the drawing is saved as the named file, the exit ends it.
inline std::string ExitAsksThenSaveAs(const std::string& name) {
  return ExitCommand() + "key Esc\n" + WriteCommand(name) + ExitCommand();
}

// Lines as a DOS text file holds them.
inline std::string Crlf(const std::string& lines) {
  std::string out;
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const char* const VgaHeader = "IN;SC356,1987,50,1492;SR1.2,3.0;\r\n";
