// The script runner: the headless backend that reads its input from a script.
#pragma once
#include <string>

#include "platform/backend.h"

extern const Backend ScriptBackend;

// Checks every line of the script before anything runs; false with "line N: reason" on a bad
// line. The text is kept and its lines are taken apart again, one at a time, as they are applied.
bool LoadScriptFile(const char* path, std::string* error);
bool LoadScriptText(const std::string& text, std::string* error);
