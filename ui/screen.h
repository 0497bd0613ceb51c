// The screen layout: frame, menu panel, the whole drawing, one segment, panel grids and row inversion.
#pragma once
#include <cstdint>

const int16_t MenuRowHeight = 16;           // pixel rows of a row of the menu or the selection panel
const int16_t PanelRight = 99;              // a panel's right edge line, pixels right of its left one
const int16_t PressColumn = PanelRight + 1; // a press left of this pixel column is on the menu
// Right end of the menu with its margin: saved under the selection panel; no stored line starts left of it.
const int16_t MenuColumnRight = 108;
const int16_t DrawingLeft = 114;            // pixel column of the drawing area's left limit
const int16_t SelectionPanelLeft = 7;       // pixel column of the selection panel's left edge line
const int16_t SelectionPanelTop = 5;        // pixel row of the selection panel's top edge line

extern int16_t FirstRedraw;  // 1 until the first Redraw, which need not clear
extern uint32_t RedrawCount; // whole redraws so far: a command that made one leaves the menu as drawn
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
// Room for an image of the whole screen, made at its first use and kept; null when memory is short.
void* WholeScreenImage();
// One segment on the screen in the current write mode; its left end kept right of the menu column.
void DrawSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// Every segment of the table, the pixels of DrawSegment for each in turn (large tables on threads).
void DrawAllSegments();
// The records [first, first + count) drawn as DrawSegment draws each, large ranges on several threads.
void DrawSegmentRange(int32_t first, int32_t count);
// DrawSegment, then AddSegment, with the full table's message when it refused the segment.
void AddAndDrawSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void DrawMenuPanel();
void DrawPanelGrid(int16_t rows, int16_t main);
void ToggleMenuRow(int16_t row, int16_t x, int16_t y, int16_t main);
