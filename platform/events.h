// The input core's own start and the backend it takes input from, for the platform start.
#pragma once

#include "platform/backend.h"

extern const Backend* ActiveBackend;  // the backend the platform start chose, null before

// Takes the mouse setting from the environment (ZERIK_MOUSE=none: no mouse driver).
void StartInputCore();
