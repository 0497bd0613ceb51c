// The command interpreter of the temporary exit, run in the terminal the program started from,
// or in a terminal window of its own when the program has none.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/window.h"
#include "platform/dos.h"
#include "platform/events.h"
#include "platform/platform.h"

extern char** environ;

// Only wakes the wait for the interpreter; the wait itself collects the status.
static void OnChildSignal(int) {}

// Sleeps until the interpreter ends; a SIGTERM or SIGHUP meanwhile is acted on at once.
static int WaitForInterpreter(pid_t pid, const sigset_t* waking) {
  for (;;) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    ActOnEndSignal();
    sigsuspend(waking);
  }
}

// A program found on PATH as an executable file, or empty.
static std::string FindOnPath(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

int RunCommandInterpreter() {
  const char* program = getenv("COMSPEC");
  if (!program || !*program) program = getenv("SHELL");
  if (!program || !*program) return -1;
  // Started from a desktop menu the window has no terminal: the interpreter gets one of its own.
  std::string terminal;
  bool ownTerminal = ActiveBackend == &WindowBackend && !isatty(STDIN_FILENO);
  if (ownTerminal) {
    terminal = FindOnPath("x-terminal-emulator");
    if (terminal.empty()) return NoTerminal;
  }
  if (ActiveBackend) ActiveBackend->Present();
  // Ctrl-C and Ctrl-\ typed in the interpreter belong to it, not to the editor waiting for it.
  struct sigaction ignore, savedInt, savedQuit, child, savedChild;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &savedInt);
  sigaction(SIGQUIT, &ignore, &savedQuit);
  // An inherited ignored SIGCHLD would let the system reap the interpreter before the wait.
  memset(&child, 0, sizeof child);
  child.sa_handler = OnChildSignal;
  child.sa_flags = SA_NOCLDSTOP;
  sigaction(SIGCHLD, &child, &savedChild);
  // Blocked outside the wait's sleep, so that none of them can slip in between check and sleep.
  sigset_t blocked, original;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGHUP);
  sigprocmask(SIG_BLOCK, &blocked, &original);
  sigset_t waking = original;
  sigdelset(&waking, SIGCHLD);
  sigdelset(&waking, SIGTERM);
  sigdelset(&waking, SIGHUP);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &original);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  char* argv[] = {const_cast<char*>(program), nullptr};
  char* terminalArgv[] = {const_cast<char*>(terminal.c_str()), const_cast<char*>("-e"),
                          const_cast<char*>(program), nullptr};
  fflush(stdout);
  pid_t pid;
  int result = -1;
  int spawned = ownTerminal
                    ? posix_spawn(&pid, terminal.c_str(), nullptr, &attr, terminalArgv, environ)
                    : posix_spawnp(&pid, program, nullptr, &attr, argv, environ);
  if (spawned == 0)
    result = WaitForInterpreter(pid, &waking);
  posix_spawnattr_destroy(&attr);
  sigprocmask(SIG_SETMASK, &original, nullptr);
  sigaction(SIGCHLD, &savedChild, nullptr);
  sigaction(SIGQUIT, &savedQuit, nullptr);
  sigaction(SIGINT, &savedInt, nullptr);
  return result;
}
