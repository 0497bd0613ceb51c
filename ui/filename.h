// Help in the file-name prompts of Чтение and Запись: Tab completes the name from its folder,
// Up gives back the last name used.
#pragma once
#include <string>

// A name used by Чтение or Запись (CP866), for Up to give back.
void RememberFileName(const std::string& cp866name);
// A name as the file system spells it (the drawing named at start, or brought back by an undo);
// kept when CP866 can spell it, else no name is kept.
void RememberNativeFileName(const char* name);
const std::string& LastFileName();  // CP866, empty until a name was used

// The typed name completed by the common start of the names in its folder that begin with its
// last part; the same text when none does. With listMatches, several such names are shown on
// the status line, as many as fit. Folders are offered with a "/" at their end.
std::string CompleteFileName(const std::string& typed, int listMatches);
// The prompt ended: a list of matches it showed goes from the status line.
void ClearFileNameMatches();
