// The status line, one-key questions, the one-line input editor and rectangle clearing.
#pragma once
#include <cstddef>
#include <cstdint>

extern int16_t StatusTop;    // pixel row of the line above the status line, ScreenMaxY - StatusHeight
extern int16_t AreaRight;    // ScreenMaxX - 4, right end of the question box
extern int16_t CharWidth;    // width of a character cell, textwidth("A")
extern int16_t CharHeight;   // height of a character cell, textheight("A")
extern void* PromptImage;    // the screen strip under a question or input box

const int16_t StatusHeight = 16;  // pixel rows from the line above the status line to the bottom row
const int16_t QuestionX = 120;    // left end of the box of a one-key question or a typed answer
const int16_t QuestionY = 100;    // pixel row of that box: a question's top, a typed answer's baseline
const int16_t FileNameX = 104;    // left end of the file-name boxes of Чтение and Запись

void ClearRect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Clears the status line from pixel column left to right.
void ClearStatusStrip(int16_t left, int16_t right);
extern uint32_t StatusMessages;  // messages shown on the status line so far, ClearStatus included
void ShowStatus(const char* text);
// The full tables' messages, shown where a record was turned away; the caller goes on.
void ShowSegmentTableFull();
void ShowStringTableFull();
// Pixel column of the snap indicator: right of the readout where the line has room for both,
// else left of the readout with one blank cell between, which only the longest messages reach.
int16_t SnapIndicatorColumn();
// Shows "Привязка" at its column while snapping is on, clears it while off; a message that
// reaches into the column keeps it.
void ShowSnapState();
void ClearStatus();
uint8_t AskKey(const char* prompt);
// Asks message as a question until Esc is the answer: an error that must be acknowledged.
void WaitForEsc(const char* message);
// A yes-or-no question: 'y', 'n', or 27 for Esc when escCancels is 1. Keys typed before it
// are dropped; other keys ask again.
uint8_t AskYesNo(const char* prompt, int16_t escCancels);
// What a typed line is for: it decides which keys the editor takes.
const int16_t InputPlain = 0;        // every byte but Esc, Enter and Backspace is stored
const int16_t InputDrawingText = 1;  // a drawing's text: not 03h and 1Ah, which would end its label or the file's data
const int16_t InputFileName = 2;     // a file name: Tab completes, Up recalls; no control byte or other extended key
// Edits one line into buffer (size bytes with the terminator); returns its first byte, 0 when empty.
uint8_t InputLine(int16_t x, int16_t y, const char* prompt, char* buffer, size_t size, int16_t boxed,
                  int16_t kind = InputPlain);
void ToggleTextCursor(int16_t x, int16_t y);
