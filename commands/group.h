// Frame selection in Выбор: several objects framed by a drag, deleted, moved or copied at once.
#pragma once
#include <cstdint>

// The press at (x, y) found no object and its button is held: a drag frames the segments with
// both ends and the texts with their anchor inside, and the selection panel acts on them all,
// as one step. 0 when the pointer moved no more than 2 pixels or the frame held nothing.
int16_t SelectGroup(int16_t* x, int16_t* y);

// For measurements: the group of a frame; the screen behind it as a move lifts it, the cursor
// marker at (x, y) (0 without memory for it); and the screen at a step of the pointer: that
// screen with the group moved by (dx, dy) over it and the marker at (x, y).
void FrameGroup(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
int16_t LiftGroup(int16_t x, int16_t y);
void ShowGroupMovedBy(int16_t dx, int16_t dy, int16_t x, int16_t y);
