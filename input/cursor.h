// The cursor: mouse and arrow keys to a clamped position, its XOR marker and the readout.
#pragma once
#include <cstdint>

extern int16_t CursorMinX;       // smallest cursor x, drawing units
extern int16_t CursorMaxX;       // largest cursor x
extern int16_t CursorMinY;       // smallest cursor y (the line above the status line)
extern int16_t CursorMaxY;       // largest cursor y
extern int16_t AreaMinX;         // left limit of the drawing area (pixel column DrawingLeft)
const int16_t ReadoutColumn = 512;  // pixel column of the coordinate readout on the status line
extern int16_t MouseX, MouseY;   // mouse position in drawing units as last reported
extern int16_t NudgeX, NudgeY;   // accumulated arrow-key offsets, unbounded
extern int16_t ShowCoordinates;  // 1 while the coordinate readout is on
extern int16_t MarkerPhase;      // flips on every marker toggle; 1 prints the readout
extern int16_t CursorKey;        // the character TrackCursor read on its last call, 0 for none
extern int16_t CursorScanKey;    // the scan code of the extended key it read on its last call, 0 for none

void TrackCursor(int16_t* x, int16_t* y, int16_t* px, int16_t* py, int16_t* buttons);
void ToggleCursorMarker(int16_t x, int16_t y);
// Shows message, then tracks the cursor until a button is found held after an input event: keys
// only move it. The cursor then stands on the point; px and py, when given, get its pixel.
void WaitForClick(const char* message, int16_t* x, int16_t* y, int16_t* px = nullptr,
                  int16_t* py = nullptr);
void ClearCoordinateReadout();
