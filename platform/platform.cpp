// Platform start-up: the backend chosen from the command line, fonts, SIGINT.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/font.h"
#include "platform/platform.h"

static void OnInterruptSignal(int) { BreakSignalled = 1; }

static void Usage() {
  fprintf(stderr, "usage: zerik [--script FILE]\n");
  exit(2);
}

void PlatformStart(int argc, char** argv) {
  const char* script = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--script") == 0 && i + 1 < argc && !script) script = argv[++i];
    else Usage();
  }
  if (script) {
    std::string error;
    if (!LoadScriptFile(script, &error)) {
      fprintf(stderr, "zerik: %s: %s\n", script, error.c_str());
      exit(2);
    }
  }
  std::string error;
  if (!LoadFonts(&error)) {
    fprintf(stderr, "zerik: %s\n", error.c_str());
    exit(1);
  }
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterruptSignal;
  sigaction(SIGINT, &sa, nullptr);
  ActiveBackend = script ? &ScriptBackend : &WindowBackend;
  if (!ActiveBackend->Open(&error)) {
    fprintf(stderr, "zerik: cannot open the window: %s\n", error.c_str());
    StdoutWrite(CP866("\nГрафический драйвер не доступен.\n"));
    exit(1);
  }
  // The window is not torn down at exit: the display server drops it with the connection,
  // and tearing it down races with the toolkit's own wake-up messages to it.
  TextClear();
}
