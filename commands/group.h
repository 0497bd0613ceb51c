// Frame selection in Выбор: several objects framed by a drag, deleted, moved or copied at once.
#pragma once
#include <cstdint>

// The press at (x, y) found no object and its button is held: a drag frames the segments with
// both ends and the texts with their anchor inside, and the selection panel acts on them all,
// as one step. 0 when the pointer moved no more than 2 pixels or the frame held nothing.
int16_t SelectGroup(int16_t* x, int16_t* y);

// For measurements: the group of a frame, and the group drawn in XOR moved by (dx, dy), as a
// move draws it at each step of the pointer.
void FrameGroup(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void ToggleGroupMovedBy(int16_t dx, int16_t dy);
