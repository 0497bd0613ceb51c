// The command line: what the program is asked to do, read before anything starts.
#include "app/options.h"

#include <cstdio>
#include <cstring>

#include "platform/exitstatus.h"
#include "platform/platform.h"
#include "platform/version.h"

// What --help prints, and a bad command line prints on standard error.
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
    "  ZERIK_MAX_SEGMENTS and ZERIK_MAX_STRINGS (lower the tables' limits),\n"
    "  ZERIK_FONT_DIR, COMSPEC or SHELL (the command interpreter), DISPLAY\n"
    "keys: F1 the keys and gestures, Ctrl-Z undo, Ctrl-Y or Ctrl-Shift-Z redo, Ctrl-C\n"
    "  end at once (a changed drawing is kept in zerik-rescue-PID.plt), F3 snap to\n"
    "  ends within 6 pixels\n"
    "exit status: 0 after the exit command, 1 after a fatal error or Ctrl-C,\n"
    "  2 for a bad command line or script, or a script used up; with --export:\n"
    "  0 written, 1 not written, 2 a missing argument or an unknown extension\n";

const char* DrawingAtStart = nullptr;
const char* ScriptFile = nullptr;
const char* RecordFile = nullptr;

// Both the help request and every command-line error end here; the caller picks the stream and the
// status. It does not return, so the parsing code needs no error path after a call.
[[noreturn]] static void Usage(FILE* to, ExitStatus status) {
  fputs(UsageText, to);
  EndProgram(status);
}

// Options, then at most one drawing to read at start.
static void ParseCommandLine(int argc, char** argv) {
  // References to the globals, so the tests below see what an earlier argument set: after --script
  // a, a --record b fails !script and ends in the usage.
  const char*& script = ScriptFile;
  const char*& record = RecordFile;
  bool optionsEnd = false;
  // Arguments act in order: a bad one before --help ends with status 2 first, and --script --help
  // takes --help as its file name.
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!optionsEnd && strcmp(a, "--help") == 0) Usage(stdout, ExitDone);
    if (!optionsEnd && strcmp(a, "--version") == 0) {
      printf("zerik %s\n", ZERIK_VERSION);
      EndProgram(ExitDone);
    }
    // After -- every argument counts as a drawing name, so -- -x.plt reads -x.plt. A lone - is a
    // name too. An option without its file name, an empty argument and a second drawing fall
    // through to the usage.
    if (!optionsEnd && strcmp(a, "--") == 0) optionsEnd = true;
    else if (!optionsEnd && strcmp(a, "--script") == 0 && i + 1 < argc && !script && !record)
      script = argv[++i];
    else if (!optionsEnd && strcmp(a, "--record") == 0 && i + 1 < argc && !script && !record)
      record = argv[++i];
    else if ((optionsEnd || a[0] != '-' || a[1] == 0) && *a && !DrawingAtStart) DrawingAtStart = a;
    else Usage(stderr, ExitScriptProblem);
  }
}

void ExitWithUsage() { Usage(stderr, ExitScriptProblem); }

const char* ExportSource = nullptr;
const char* ExportTarget = nullptr;

// --export DRAWING OUTPUT stands alone; 1 when it was given.
static int TakeExportArguments(int argc, char** argv) {
  // Seen only as the first argument; placed later, --export is an unknown option to
  // ParseCommandLine and ends in the usage.
  if (argc < 2 || strcmp(argv[1], "--export") != 0) return 0;
  // Four counts the program name, --export and the two names.
  if (argc != 4) ExitWithUsage();
  // The names are kept as pointers into argv, not copied, and may begin with a dash.
  ExportSource = argv[2];
  ExportTarget = argv[3];
  return 1;
}

void ParseOptions(int argc, char** argv) {
  if (!TakeExportArguments(argc, argv)) ParseCommandLine(argc, argv);
}
