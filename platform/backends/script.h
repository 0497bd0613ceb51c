// The script runner: the headless backend that reads its input from a script.
#pragma once
#include <string>

#include "platform/backend.h"

extern const Backend ScriptBackend;

// Parses the whole script before anything runs; false with "line N: reason" on a bad line.
bool LoadScriptFile(const char* path, std::string* error);
bool LoadScriptText(const std::string& text, std::string* error);
