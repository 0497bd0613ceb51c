// The window manager's frame around the window, learnt before the window is first shown.
#pragma once
#include <SDL.h>

// Asks an X11 window manager that offers it for the frame it will put around the hidden window,
// and waits up to a second for the answer, which SDL then reads as the window's borders. False
// where nobody answers or the video driver is not X11.
bool AskFrameExtents(SDL_Window* window);
