// The screen of keys and gestures that F1 shows over the drawing.
#pragma once

// Shows the keys and gestures in place of the screen until a key is pressed, then puts the
// screen back exactly as it was.
void ShowKeysScreen();
