// Seeded random editor sessions, written as scripts for the headless runner.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// splitmix64: the same numbers on every machine and library, unlike the standard distributions.
struct Random {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& v) { return v[static_cast<size_t>(Below(static_cast<int>(v.size())))]; }
};

struct RandomSession {
  std::string script;  // begins with the key that leaves the help screen
  int events;          // input events the script holds (a click is three, a typed text one a byte)
};

// At least `events` random events from the seed; the same seed always gives the same script.
// Typed names are relative and hold no '/' or '.', so every file lands in the working directory;
// the drawing files "a" and "big" and the directory "sub" may be asked for (MakeSessionFiles).
// The last command may be Выход or the window's close button; Ctrl-C and Ctrl-Break never occur.
RandomSession MakeRandomSession(uint64_t seed, int events);

// Puts the files that sessions read into dir; "big" holds that many segments and 1000 texts.
void MakeSessionFiles(const std::string& dir, int bigSegments = 8000);
