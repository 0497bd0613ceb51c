// The program's exit statuses.
#pragma once

enum ExitStatus {
  ExitDone = 0,           // after Выход, or a command-line request carried out
  ExitFailure = 1,        // a fatal error, Ctrl-C, the display lost
  ExitScriptProblem = 2,  // a bad command line or script line, or a script used up
};
