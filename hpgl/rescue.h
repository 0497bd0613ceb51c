// Keeping an unsaved drawing when the program has to end without its exit command.
#pragma once

// A changed, non-empty drawing goes to zerik-rescue-<pid>.plt in the working folder, or in
// $HOME where that cannot be written; standard error names the file. Asks nothing.
void RescueDrawing();
