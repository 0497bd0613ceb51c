// The segments a reading shows, drawn beside it on a thread of their own. A segment drawn with
// COPY_PUT only sets pixels, so the screen ends with the pixels of drawing each in its turn;
// nothing else may draw, nor the screen be shown, from the first queued segment until
// WaitForQueuedSegments returns.
#pragma once
#include <cstdint>

// The write mode must be COPY_PUT. A few segments, or one processor, are drawn at once.
void StartQueuedDrawing();
void QueueSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void WaitForQueuedSegments();  // every segment queued so far is on the screen
void EndQueuedDrawing();       // every segment drawn, and the thread gone
