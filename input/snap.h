// End-point snap: the cursor drawn onto the nearest stored segment end or text anchor.
#pragma once
#include <cstdint>

const int16_t SnapReach = 6;          // pixels: the largest straight-line distance that still snaps
extern int16_t SnapOn;                // 1 while snapping is switched on (F3), 0 at start
extern int32_t SnapIgnoredSegment;    // the segment whose ends do not attract (the one being moved), -1

// Switches snapping on or off and shows the state on the status line.
void ToggleSnap();
// The nearest end or anchor within SnapReach pixels of the cursor at (*x, *y) replaces it; 1 when
// one did. Only points inside the cursor box and right of the menu column count, and only for a
// cursor right of the menu column.
int SnapToNearestEnd(int16_t* x, int16_t* y);
// Builds the grid of ends from the tables now; the search does it itself when the tables changed.
void RebuildSnapGrid();
