#include "commands/text.h"
void TextCommand(int16_t*, int16_t*, int16_t*, int16_t*) {}
