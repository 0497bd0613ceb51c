// The window title as window managers read it, stored beside SDL's own.
#pragma once
#include <SDL.h>

#include <string>

// Stores the UTF-8 title as _NET_WM_NAME on an X11 window; other video drivers need nothing.
void StoreUtf8Title(SDL_Window* window, const std::string& title);
