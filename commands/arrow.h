// The arrow-head command.
#pragma once
#include <cstdint>

void ArrowCommand(int16_t* x, int16_t* y);
