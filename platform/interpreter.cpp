// The command interpreter of the temporary exit, run in the terminal the program started from.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/dos.h"

extern char** environ;

int RunCommandInterpreter() {
  const char* program = getenv("COMSPEC");
  if (!program || !*program) program = getenv("SHELL");
  if (!program || !*program) return -1;
  if (ActiveBackend) ActiveBackend->Present();
  // Ctrl-C typed in the interpreter belongs to it, not to the editor waiting for it.
  struct sigaction ignore, saved;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(program), nullptr};
  fflush(stdout);
  pid_t pid;
  int result = -1;
  if (posix_spawnp(&pid, program, nullptr, &attr, argv, environ) == 0) {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawnattr_destroy(&attr);
  sigaction(SIGINT, &saved, nullptr);
  return result;
}
