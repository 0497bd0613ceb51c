// The program's start-up and its end: the one sequence that starts the platform (the backend the
// application asks for, fonts, the signals) and the one that every way out of the program takes.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backends/script.h"
#include "platform/backends/window.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/events.h"
#include "platform/exitstatus.h"
#include "platform/font.h"
#include "platform/platform.h"
#include "platform/startgraph.h"

static volatile sig_atomic_t EndSignal = 0;  // SIGTERM or SIGHUP not yet acted on, 0 for none
static RescueHandler OnRescue = nullptr;
static int RescueDone = 0;                   // 1 once the rescue has run

static void OnInterruptSignal(int) { BreakSignalled = 1; }

static void OnEndSignal(int sig) {
  if (!EndSignal) EndSignal = sig;
}

void SetRescueHandler(RescueHandler handler) { OnRescue = handler; }

// The registered rescue, at most once a run.
static void RunRescue() {
  if (RescueDone || !OnRescue) return;
  RescueDone = 1;
  OnRescue();
}

// The parent must see the death by the signal itself, not an exit status.
[[noreturn]] static void DieBySignal(int sig) {
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// The steps of every end in their order; a signal, when not 0, is the death instead of the exit.
static ThreadsStop JobThreads = nullptr;  // how to stop the threads of the job under way, null for none

void SetJobThreadsStop(ThreadsStop stop) { JobThreads = stop; }

[[noreturn]] static void EndInOrder(int rescue, const char* lastWords, ExitStatus status, int sig) {
  // No thread may still touch a picture or a stream while they are thrown away and the process goes.
  if (JobThreads) {
    ThreadsStop stop = JobThreads;
    JobThreads = nullptr;
    stop();
  }
  // The exit would flush and close a half-written stream as if it were complete.
  DiscardOpenWrites();
  if (rescue) RunRescue();
  StopGraphics();
  if (lastWords) TextWrite(lastWords);
  if (sig) DieBySignal(sig);
  exit(status);
}

void EndProgram(ExitStatus status, const char* lastWords) { EndInOrder(0, lastWords, status, 0); }

void EndWithRescue(ExitStatus status) { EndInOrder(1, nullptr, status, 0); }

void ActOnEndSignal() {
  if (EndSignal) EndInOrder(1, nullptr, ExitFailure, EndSignal);
}

int LongJobGoesOn() {
  if (EndSignal || BreakSignalled) return 0;
  if (!ActiveBackend || !ActiveBackend->Poll) return 1;
  static timespec lastPoll = {0, 0};  // the window's last look at its input during a job
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long since = (now.tv_sec - lastPoll.tv_sec) * 1000000000LL + (now.tv_nsec - lastPoll.tv_nsec);
  if (since >= 50000000LL) {
    lastPoll = now;
    ActiveBackend->Poll();
  }
  return !EndSignal && !BreakSignalled;
}

void ActOnStopSignal() {
  ActOnEndSignal();
  if (BreakSignalled) EndProgram(ExitFailure);
}

// A signal the caller had ignored (as nohup does) stays ignored.
static void CatchUnlessIgnored(int sig, void (*handler)(int)) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

// Without this a file opened later could become standard output and receive the text screen.
static void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// The signals are only noted: the program acts on them where it next waits.
static void CatchSignals() {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterruptSignal;
  sigaction(SIGINT, &sa, nullptr);
  // A reader that went away (standard output, the display's socket) is a failed write, not the end.
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, nullptr);
  CatchUnlessIgnored(SIGTERM, OnEndSignal);
  CatchUnlessIgnored(SIGHUP, OnEndSignal);
}

// A start that failed, its reason already said: the record made for the session goes again.
[[noreturn]] static void StartFailed(ExitStatus status) {
  DropRecording();
  EndProgram(status);
}

void PlatformStart(const PlatformChoice& choice) {
  const char* script = choice.script;
  const char* record = choice.record;
  KeepStandardStreamsOpen();
  StartInputCore();
  if (script) {
    std::string error;
    if (!LoadScriptFile(script, &error)) {
      fprintf(stderr, "zerik: %s: %s\n", script, error.c_str());
      StartFailed(ExitScriptProblem);
    }
  }
  if (record) {
    std::string error;
    if (!StartRecording(record, choice.drawing, &error)) {
      fprintf(stderr, "zerik: %s: %s\n", record, error.c_str());
      StartFailed(ExitScriptProblem);
    }
  }
  std::string error;
  if (!LoadFonts(&error)) {
    fprintf(stderr, "zerik: %s\n", error.c_str());
    StartFailed(ExitFailure);
  }
  CatchSignals();
  // An export draws on the screen of the script backend: no window, no display.
  ActiveBackend = script || choice.headless ? &ScriptBackend : &WindowBackend;
  if (!ActiveBackend->Open(&error)) {
    fprintf(stderr, "zerik: cannot open the window: %s\n", error.c_str());
    StdoutWrite(CP866("\nГрафический драйвер не доступен.\n"));
    StartFailed(ExitFailure);
  }
  // The window is not torn down at exit: the display server drops it with the connection,
  // and tearing it down races with the toolkit's own wake-up messages to it.
  TextClear();
}

bool PlatformStartHeadless(const std::string& script, std::string* error) {
  StartInputCore();
  if (!LoadFonts(error)) return false;
  if (!LoadScriptText(script, error)) {
    *error = "script: " + *error;
    return false;
  }
  ActiveBackend = &ScriptBackend;
  return true;
}
