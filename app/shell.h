// Erasing the drawing, leaving the program and the temporary exit to the command interpreter.
#pragma once
#include <cstdint>

int16_t OfferSave();                  // 0 when the user cancelled with Esc
void EraseDrawing(int16_t x, int16_t y);
[[noreturn]] void ExitProgram();
void DosShell(int16_t x, int16_t y);
