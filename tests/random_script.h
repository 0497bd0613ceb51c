// Seeded random editor sessions, written as scripts for the headless runner.
#pragma once
#include <cstdint>
#include <string>

struct RandomSession {
  std::string script;  // begins with the key that leaves the help screen
  int events;          // input events the script holds (a click is three, a typed text one a byte)
};

// At least `events` random events from the seed; the same seed always gives the same script.
// Typed names are relative and hold no '/' or '.', so every file lands in the working directory;
// the drawing files "a" and "big" and the directory "sub" may be asked for (MakeSessionFiles).
// The last command may be Выход or the window's close button; Ctrl-C and Ctrl-Break never occur.
RandomSession MakeRandomSession(uint64_t seed, int events);

// Puts the files that sessions read into dir.
void MakeSessionFiles(const std::string& dir);
