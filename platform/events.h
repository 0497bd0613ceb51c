// The input core's own start, made once by the platform start.
#pragma once

// Takes the mouse setting from the environment (ZERIK_MOUSE=none: no mouse driver).
void StartInputCore();
