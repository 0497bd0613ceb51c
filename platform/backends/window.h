// The window backend: the screen in an SDL2 window, its keyboard and mouse as input events.
#pragma once

#include "platform/backend.h"

extern const Backend WindowBackend;
