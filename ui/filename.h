// Help in the file-name prompts of Чтение and Запись: Tab completes the name from its folder,
// Up gives back the last name used.
#pragma once
#include <string>

// A name used by Чтение or Запись (CP866), for Up to give back.
void RememberFileName(const std::string& cp866name);
// The drawing named at start, as the file system spells it; kept when CP866 can spell it.
void RememberNativeFileName(const char* name);
const std::string& LastFileName();  // CP866, empty until a name was used

// The typed name completed by the common start of the names in its folder that begin with its
// last part; the same text when none does. With listMatches, several such names are shown on
// the status line, as many as fit.
std::string CompleteFileName(const std::string& typed, int listMatches);
