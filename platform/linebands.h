// Many lines drawn on threads, each thread drawing every line clipped to bands of pixel rows of its own.
#pragma once
#include <cstdint>

#include "platform/graph.h"
#include "platform/linewalk.h"

// The lines 0..count-1 that ends gives, offset by (dx, dy) into screen coordinates, set (flip:
// inverted) within clip on up to threads threads, the same pixels as DrawLine for each in turn.
// Returns the threads that drew, 0 when there was no memory for the ends (nothing drawn).
int32_t DrawLinesInBands(int32_t count, PixelLinesOf ends, const ClipRect& clip, int64_t dx, int64_t dy, bool flip,
                         int32_t threads);
// The room for the ends given back, as graphics go down.
void FreeLineBands();
