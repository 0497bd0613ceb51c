// The status line, one-key questions, the one-line input editor and rectangle clearing.
#pragma once
#include <cstddef>
#include <cstdint>

extern int16_t StatusTop;    // pixel row of the line above the status line, ScreenMaxY - 16
extern int16_t AreaRight;    // ScreenMaxX - 4, right end of the question box
extern int16_t CharWidth;    // width of a character cell, textwidth("A")
extern int16_t CharHeight;   // height of a character cell, textheight("A")
extern void* PromptImage;    // the screen strip under a question or input box

void ClearRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void ShowStatus(const char* text);
void ClearStatus();
uint8_t AskKey(const char* prompt);
// A yes-or-no question: 'y', 'n', or 27 for Esc when escCancels is 1. Keys typed before it
// are dropped; other keys ask again.
uint8_t AskYesNo(const char* prompt, int16_t escCancels);
// Edits one line into buffer (size bytes with the terminator); returns its first byte, 0 when empty.
// A drawing's text does not take 03h and 1Ah, which would end its label or the file's data.
uint8_t InputLine(int16_t x, int16_t y, const char* prompt, char* buffer, size_t size, int16_t boxed,
                  int16_t drawingText = 0);
void ToggleTextCursor(int16_t x, int16_t y);
