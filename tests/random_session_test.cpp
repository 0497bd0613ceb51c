// Seeded random sessions through the real program: mouse moves anywhere, presses on the menu,
// the selection panel and the drawing, keys, raw bytes and every menu command. Each run must end
// by itself after its last event (Выход or the used-up script), within its time, without a
// sanitizer report.
// ZERIK_RANDOM_EVENTS sets the events of all runs together (5000 unless set), ZERIK_RANDOM_SEED
// the first seed and ZERIK_RANDOM_SESSION_EVENTS the events of one run (500 unless set).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/random_script.h"
#include "tests/support.h"

namespace {

const int SessionSeconds = 120;

long EnvNumber(const char* name, long fallback) {
  const char* v = getenv(name);
  return v && *v ? strtol(v, nullptr, 10) : fallback;
}

// Empty when the run ended cleanly, otherwise what went wrong.
std::string Trouble(const RunResult& r) {
  if (r.err.find("AddressSanitizer") != std::string::npos || r.err.find("LeakSanitizer") != std::string::npos)
    return "AddressSanitizer report";
  if (r.err.find("runtime error") != std::string::npos) return "UndefinedBehaviorSanitizer report";
  if (r.status == 128 + 9) return "no end within its time";
  if (r.status > 128) return "ended by signal " + std::to_string(r.status - 128);
  if (r.status == 2 && r.err.find("the script ended while the program waits for input") == std::string::npos)
    return "script refused: " + r.err;
  if (r.status != 0 && r.status != 2) return "exit status " + std::to_string(r.status);
  // The script takes this shot right before its closing commands.
  if (!FileExists(r.dir + "/end.png")) return "ended before its last events";
  return "";
}

// limits: the tables' limits the run is given ("ZERIK_MAX_SEGMENTS=…" entries), none for the real ones;
// bigSegments: the records of the drawing "big" the sessions read.
RunResult RunSession(const std::string& script, int seconds = SessionSeconds,
                     const std::vector<std::string>& limits = {}, int bigSegments = 8000) {
  std::string dir = MakeTempDir();
  MakeSessionFiles(dir, bigSegments);
  // Copies of erased and deleted texts are kept for the whole run by design: not a leak to report.
  const char* asan = getenv("ASAN_OPTIONS");
  std::string options = std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  std::vector<std::string> env = {"COMSPEC=/bin/true", "SHELL=/bin/true", options};
  env.insert(env.end(), limits.begin(), limits.end());
  return RunZerik(script, env, dir, seconds);
}

TEST(RandomSessions, SameSeedSameScript) {
  RandomSession a = MakeRandomSession(42, 300), b = MakeRandomSession(42, 300), c = MakeRandomSession(43, 300);
  EXPECT_EQ(a.script, b.script);
  EXPECT_NE(a.script, c.script);
  EXPECT_GE(a.events, 300);
}

TEST(RandomSessions, EveryRunEndsCleanly) {
  long total = EnvNumber("ZERIK_RANDOM_EVENTS", 5000);
  long perRun = std::max(1L, EnvNumber("ZERIK_RANDOM_SESSION_EVENTS", 500));
  uint64_t seed = static_cast<uint64_t>(EnvNumber("ZERIK_RANDOM_SEED", 1));
  long events = 0;
  int runs = 0, exited = 0, failures = 0;
  for (; events < total; ++seed, ++runs) {
    RandomSession s = MakeRandomSession(seed, static_cast<int>(std::min(perRun, total - events)));
    events += s.events;
    RunResult r = RunSession(s.script);
    std::string trouble = Trouble(r);
    if (!trouble.empty()) {
      ++failures;
      ADD_FAILURE() << "seed " << seed << ": " << trouble << "\nscript and output kept in " << r.dir << "\n"
                    << r.err.substr(0, 4000);
      continue;
    }
    if (r.status == 0) ++exited;
    std::error_code ignored;
    std::filesystem::remove_all(r.dir, ignored);
  }
  printf("random sessions: %d runs, %ld events, %d ended by Выход, %d failed\n", runs, events, exited, failures);
}

// The same sessions at sizes around the tables' limits: the old ones (8000 and 1000, a drawing that
// fills them), past the 16-bit bounds (a drawing of 40 000 segments, the limit a little above it),
// and the real limits with that drawing. ZERIK_RANDOM_LARGE_EVENTS sets the events of each (1500).
TEST(RandomSessions, EveryRunEndsCleanlyAroundTheLimits) {
  struct Size {
    const char* name;
    std::vector<std::string> limits;
    int bigSegments;
  };
  const Size sizes[] = {{"old limits", {"ZERIK_MAX_SEGMENTS=8000", "ZERIK_MAX_STRINGS=1000"}, 8000},
                        {"past 16 bits", {"ZERIK_MAX_SEGMENTS=40010", "ZERIK_MAX_STRINGS=1005"}, 40000},
                        {"real limits", {}, 40000}};
  long total = EnvNumber("ZERIK_RANDOM_LARGE_EVENTS", 1500);
  for (const Size& size : sizes) {
    SCOPED_TRACE(size.name);
    long events = 0;
    for (uint64_t seed = 1001; events < total; ++seed) {
      RandomSession s = MakeRandomSession(seed, 500);
      events += s.events;
      RunResult r = RunSession(s.script, SessionSeconds, size.limits, size.bigSegments);
      std::string trouble = Trouble(r);
      EXPECT_EQ(trouble, "") << "seed " << seed << ", script and output kept in " << r.dir << "\n"
                             << r.err.substr(0, 4000);
      std::error_code ignored;
      if (trouble.empty()) std::filesystem::remove_all(r.dir, ignored);
    }
  }
}

// Scripts of earlier failures, kept in tests/regress/sessions (see the README there).
TEST(RandomSessions, RegressionScripts) {
  std::string folder = std::string(ZERIK_SOURCE_DIR) + "/tests/regress/sessions";
  std::vector<std::string> scripts;
  for (const std::string& name : NamesIn(folder))
    if (name.size() > 3 && EndsWith(name, ".zs")) scripts.push_back(folder + "/" + name);
  if (scripts.empty()) GTEST_SKIP() << "no regression scripts in " << folder;
  for (const std::string& path : scripts) {
    RunResult r = RunSession(ReadFileBytes(path), 30);
    EXPECT_EQ(Trouble(r), "") << path << "\n" << r.err.substr(0, 4000);
  }
}

}  // namespace
