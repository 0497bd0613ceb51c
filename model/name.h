// The drawing's name: the file it was last read from or saved to, which the window title shows.
// Undo and redo bring back the name that went with the state they reach.
#pragma once
#include <string>

extern std::string DrawingName;  // as the file system spells it (UTF-8); empty for a drawing of no file

// The name a command gives the drawing (Чтение, Стирание with ""): a change of its step, or, when
// the command changed nothing else, a naming as a save's.
void NameDrawing(const std::string& name);
// The name a save gives: every state since the last step that named the drawing is that file's.
void NameSavedDrawing(const std::string& name);
