// The command line: the options and what they ask of the program.
#pragma once

extern const char* DrawingAtStart;  // the drawing named on the command line, null for none
extern const char* ScriptFile;      // --script FILE, null for the window
extern const char* RecordFile;      // --record FILE, null for none
// --export DRAWING OUTPUT: the two names as given; both null for the editor.
extern const char* ExportSource;
extern const char* ExportTarget;

// Reads the command line into the values above; --help, --version and a bad command line
// (the usage on standard error, exit status 2) end the program here.
void ParseOptions(int argc, char** argv);
[[noreturn]] void ExitWithUsage();  // the command-line usage on standard error, exit status 2
