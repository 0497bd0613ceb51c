// The entry routine and the main loop.
#pragma once
#include <cstdint>

extern int16_t CursorX, CursorY;  // the main loop's cursor position, drawing units

[[noreturn]] void ZerikMain();
// Start-up after the help screen: graphics, layout values, tables, mouse, key drain.
void StartEditor();
void StartDrawing();  // the part without the mouse: graphics, layout values, tables
