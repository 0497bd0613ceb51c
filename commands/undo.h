// Undo and redo of the drawing's last steps, from the main loop's keys.
#pragma once
#include <cstdint>

const uint8_t UndoKey = 0x1A;  // Ctrl-Z
const uint8_t RedoKey = 0x19;  // Ctrl-Y

// The drawing as it was before the last step (or after the last step undone), redrawn, the
// cursor marker at (x, y), and the status line saying what was taken back or done again.
void UndoCommand(int16_t x, int16_t y);
void RedoCommand(int16_t x, int16_t y);
// The next command begins: what undo or redo said, while it still stands on the status line, goes.
void ClearUndoMessage(int16_t x, int16_t y);
// The key read in the main loop: Ctrl+Z undoes; Ctrl+Y, and Ctrl+Z with a Shift key held, redo.
void UndoKeyCommand(uint8_t key, int16_t x, int16_t y);
