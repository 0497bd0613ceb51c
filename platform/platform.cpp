// Platform start-up: the backend chosen from the command line, fonts, the signals.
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
#include "platform/version.h"

static volatile sig_atomic_t EndSignal = 0;  // SIGTERM or SIGHUP not yet acted on, 0 for none
static RescueHandler OnRescue = nullptr;
static int RescueDone = 0;                   // 1 once the rescue has run

static void OnInterruptSignal(int) { BreakSignalled = 1; }

static void OnEndSignal(int sig) {
  if (!EndSignal) EndSignal = sig;
}

void SetRescueHandler(RescueHandler handler) { OnRescue = handler; }

void RunRescue() {
  if (RescueDone || !OnRescue) return;
  RescueDone = 1;
  OnRescue();
}

void ActOnEndSignal() {
  int sig = EndSignal;
  if (!sig) return;
  RunRescue();
  // The parent must see the death by the signal itself, not an exit status.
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
  if (BreakSignalled) exit(ExitFailure);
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

// The command line: options, then at most one drawing to read at start.
static const char UsageText[] =
    "usage: zerik [--script FILE | --record FILE] [DRAWING]\n"
    "       zerik --export DRAWING OUTPUT\n"
    "       zerik --help | --version\n"
    "\n"
    "  DRAWING        an HP-GL file read at start, as the menu command reads one\n"
    "  --script FILE  run headless, the input taken from FILE\n"
    "  --record FILE  run the window and write every input event to FILE, a new file,\n"
    "                 as a script\n"
    "  --export DRAWING OUTPUT\n"
    "                 write DRAWING as OUTPUT (.svg, .pdf, .eps or .png), no window\n"
    "  --help         print this text and exit\n"
    "  --version      print the version number and exit\n"
    "\n"
    "environment: ZERIK_ADAPTER (vga, ega, cga, herc, svga), ZERIK_MOUSE=none,\n"
    "  ZERIK_FONT_DIR, COMSPEC or SHELL (the command interpreter), DISPLAY\n"
    "keys: Ctrl-Z undo, Ctrl-Y or Ctrl-Shift-Z redo, Ctrl-C end at once (a changed\n"
    "  drawing is kept in zerik-rescue-PID.plt), F3 snap to ends within 6 pixels\n"
    "exit status: 0 after the exit command, 1 after a fatal error or Ctrl-C,\n"
    "  2 for a bad command line or script, or a script used up; with --export:\n"
    "  0 written, 1 not written, 2 a missing argument or an unknown extension\n";

const char* DrawingAtStart = nullptr;

[[noreturn]] static void Usage(FILE* to, int status) {
  fputs(UsageText, to);
  exit(status);
}

static const char* ParseCommandLine(int argc, char** argv, const char** record) {
  const char* script = nullptr;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!optionsEnd && strcmp(a, "--help") == 0) Usage(stdout, ExitDone);
    if (!optionsEnd && strcmp(a, "--version") == 0) {
      printf("zerik %s\n", ZERIK_VERSION);
      exit(ExitDone);
    }
    if (!optionsEnd && strcmp(a, "--") == 0) optionsEnd = true;
    else if (!optionsEnd && strcmp(a, "--script") == 0 && i + 1 < argc && !script && !*record)
      script = argv[++i];
    else if (!optionsEnd && strcmp(a, "--record") == 0 && i + 1 < argc && !script && !*record)
      *record = argv[++i];
    else if ((optionsEnd || a[0] != '-' || a[1] == 0) && *a && !DrawingAtStart) DrawingAtStart = a;
    else Usage(stderr, ExitScriptProblem);
  }
  return script;
}

void ExitWithUsage() { Usage(stderr, ExitScriptProblem); }

const char* ExportSource = nullptr;
const char* ExportTarget = nullptr;

// --export DRAWING OUTPUT stands alone; 1 when it was given.
static int TakeExportArguments(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "--export") != 0) return 0;
  if (argc != 4) ExitWithUsage();
  ExportSource = argv[2];
  ExportTarget = argv[3];
  return 1;
}

void PlatformStart(int argc, char** argv) {
  KeepStandardStreamsOpen();
  StartInputCore();
  const char* record = nullptr;
  const char* script = nullptr;
  int exporting = TakeExportArguments(argc, argv);
  if (!exporting) script = ParseCommandLine(argc, argv, &record);
  if (script) {
    std::string error;
    if (!LoadScriptFile(script, &error)) {
      fprintf(stderr, "zerik: %s: %s\n", script, error.c_str());
      exit(ExitScriptProblem);
    }
  }
  if (record) {
    std::string error;
    if (!StartRecording(record, &error)) {
      fprintf(stderr, "zerik: %s: %s\n", record, error.c_str());
      exit(ExitScriptProblem);
    }
  }
  std::string error;
  if (!LoadFonts(&error)) {
    fprintf(stderr, "zerik: %s\n", error.c_str());
    DropRecording();
    exit(ExitFailure);
  }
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
  // An export draws on the screen of the script backend: no window, no display.
  ActiveBackend = script || exporting ? &ScriptBackend : &WindowBackend;
  if (!ActiveBackend->Open(&error)) {
    fprintf(stderr, "zerik: cannot open the window: %s\n", error.c_str());
    StdoutWrite(CP866("\nГрафический драйвер не доступен.\n"));
    DropRecording();
    exit(ExitFailure);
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
