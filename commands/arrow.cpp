#include "commands/arrow.h"
void ArrowCommand(int16_t*, int16_t*) {}
