#include "commands/select.h"
void* MenuColumnSave = nullptr;
void SelectObject(int16_t*, int16_t*) {}
void ShowSelectionPanel() {}
int16_t FindSegmentAt(int16_t, int16_t) { return -1; }
int16_t FindStringAt(int16_t, int16_t) { return -1; }
