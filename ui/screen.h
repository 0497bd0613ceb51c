// The screen layout: frame, menu panel, the whole drawing, panel grids and row inversion.
#pragma once
#include <cstdint>

extern int16_t FirstRedraw;  // 1 until the first Redraw, which need not clear
extern void* MenuRowSave;    // one panel row while it is inverted

// One row of the menu panel.
struct MenuRow {
  const char* label;    // the row's text
  void (*command)();    // what a press on the row runs
  int16_t freshScreen;  // 1 when the command leaves a redrawn screen, so the row is not inverted back
};

const int16_t MenuRowCount = 11;
// The menu from the top row down; the main loop's file binds the commands.
extern const MenuRow MenuRows[MenuRowCount];

void Redraw(int16_t x, int16_t y);
void DrawMenuPanel();
void DrawPanelGrid(int16_t rows, int16_t main);
void ToggleMenuRow(int16_t row, int16_t x, int16_t y, int16_t main);
