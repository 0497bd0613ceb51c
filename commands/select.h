// Picking an object under the cursor, and the selection panel over the menu column.
#pragma once
#include <cstdint>
#include <vector>

const int16_t SelectionRowCount = 4;  // Удаление, Перенос, Копия, Выход

extern void* MenuColumnSave;  // the menu column while the selection panel covers it

void SelectObject(int16_t* x, int16_t* y);
void ShowSelectionPanel();
// Index of the first segment the pick position reaches, or -1.
int32_t FindSegmentAt(int16_t cx, int16_t cy);
// Index of the first text whose anchor the pick position reaches, or -1.
int32_t FindStringAt(int16_t cx, int16_t cy);
// The table indices, ascending, of the segments with both ends and of the texts with their anchor
// inside the frame with opposite corners (x1, y1) and (x2, y2), its sides included; both empty
// when there is no memory for them.
void FindFramed(int16_t x1, int16_t y1, int16_t x2, int16_t y2, std::vector<int32_t>* segments,
                std::vector<int32_t>* strings);
