// The window title as window managers read it, stored beside SDL's own.
#pragma once
#include <SDL.h>

#include <string>

// Stores the UTF-8 title as _NET_WM_NAME on an X11 window; other video drivers need nothing.
// Also stores WM_NAME, as LegacyTitle gives it.
void StoreUtf8Title(SDL_Window* window, const std::string& title);
// The title for WM_NAME: Latin-1 (compound false) or compound text with ISO 8859-5 for Cyrillic.
std::string LegacyTitle(const std::string& utf8, bool* compound);
