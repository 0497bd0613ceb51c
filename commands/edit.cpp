#include "commands/edit.h"
void EditSegment(int16_t, int16_t*, int16_t*, int16_t, int16_t, int16_t, int16_t) {}
void EditString(int16_t, int16_t*, int16_t*) {}
