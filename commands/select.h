// Picking an object under the cursor, and the selection panel over the menu column.
#pragma once
#include <cstdint>

const int16_t SelectionRowCount = 4;  // Удаление, Перенос, Копия, Выход

extern void* MenuColumnSave;  // the menu column while the selection panel covers it

void SelectObject(int16_t* x, int16_t* y);
void ShowSelectionPanel();
// Index of the first segment the pick position reaches, or -1.
int32_t FindSegmentAt(int16_t cx, int16_t cy);
// Index of the first text whose anchor the pick position reaches, or -1.
int32_t FindStringAt(int16_t cx, int16_t cy);
