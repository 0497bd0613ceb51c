// Running other programs from the tests: finding them on PATH, running them in a directory.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support.h"

// The full path of an executable found on PATH, or "" when there is none.
inline std::string FindOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t at = 0;
  while (at <= dirs.size()) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = (end > at ? dirs.substr(at, end - at) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

// Runs args[0] (looked up on PATH) in dir with stdin from /dev/null; stdout and stderr
// together land in *log. env entries are "NAME=value"; "NAME=" unsets NAME.
// Returns the exit status, 128 + signal, or 127 when the program cannot be started.
inline int RunTool(const std::vector<std::string>& args, const std::string& dir, std::string* log,
                   const std::vector<std::string>& env = {}) {
  SpawnOptions how;
  how.dir = dir;
  how.env = env;
  how.out = how.err = MakeTempDir() + "/tool.log";
  pid_t pid = SpawnProgram(args, how);
  if (pid < 0) return 127;
  int code = ExitCodeOf(WaitForExit(pid, 600));
  if (log) *log = ReadFileBytes(how.out);
  unlink(how.out.c_str());
  rmdir(how.out.substr(0, how.out.rfind('/')).c_str());
  return code;
}
