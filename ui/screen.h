// The screen layout: frame, menu panel, the whole drawing, panel grids and row inversion.
#pragma once
#include <cstdint>

extern int16_t FirstRedraw;  // 1 until the first Redraw, which need not clear
extern void* MenuRowSave;    // one panel row while it is inverted

void Redraw(int16_t x, int16_t y);
void DrawMenuPanel();
void DrawPanelGrid(int16_t rows, int16_t main);
void ToggleMenuRow(int16_t row, int16_t x, int16_t y, int16_t main);
