// The program's start-up and its end, and what the program may ask of the display.
#pragma once
#include <cstdint>
#include <string>

#include "platform/exitstatus.h"

// What the program asks the platform to start.
struct PlatformChoice {
  const char* script;   // run headless with input from this script file, null for the window
  const char* record;   // write every input event to this new file, null for none
  const char* drawing;  // the drawing named at start, for the record's replay line; may be null
  int headless;         // 1: the script backend's screen even without a script (an export)
};

// Starts the backend asked for; a script that cannot be read or a record that cannot be made
// ends with exit status 2, missing fonts or no window with 1.
void PlatformStart(const PlatformChoice& choice);

// The start of tests, benchmarks and the fuzzer: the fonts and the script backend with this
// script, nothing of the command line or the signals. False with the reason when either fails.
bool PlatformStartHeadless(const std::string& script, std::string* error);

// Every way out of the program ends here, in this order: the threads of a job under way stopped,
// an unfinished save or export ended as a failed one ends (DiscardOpenWrites), the rescue where
// the end asks for it, graphics down to the text screen, then the exit with the status.
// Ends as asked (the exit command, a request carried out or refused, a fatal error), no rescue;
// lastWords, when given, goes on the text screen once graphics are down.
[[noreturn]] void EndProgram(ExitStatus status, const char* lastWords = nullptr);
// Ends without its exit command (Ctrl-C, the display lost): the rescue first, then as EndProgram.
[[noreturn]] void EndWithRescue(ExitStatus status);

// The window title names the drawing: "ZERIK" while its name is empty, else
// "name — ZERIK", with a leading "*" while the drawing's modified flag is 1.
void WatchDrawingName(const std::string* utf8name);  // read each time the window is shown
void WatchModifiedFlag(const int16_t* modified);     // the same

// Called while the main loop waits for input with nothing pending, when the
// window's close button was pressed; the program runs its exit command there.
typedef void (*CloseHandler)();
void SetCloseHandler(CloseHandler handler);
extern int MainLoopWaiting;            // 1 while the main loop itself waits for input

// Called once when the program is about to end without its exit command (EndWithRescue,
// ActOnEndSignal): keeps an unsaved drawing and says where.
typedef void (*RescueHandler)();
void SetRescueHandler(RescueHandler handler);
// Where the program waits: after a SIGTERM or SIGHUP, the end as EndWithRescue, but the death by
// that signal instead of an exit status.
void ActOnEndSignal();

// A job that runs threads beside the main thread (the drawing of a picture) names, while they run,
// how to stop and join them; null once it has joined them itself. Called from the main thread.
typedef void (*ThreadsStop)();
void SetJobThreadsStop(ThreadsStop stop);

// Asked often by a job that can take long (reading a file, writing an export): 1 while it may
// go on, 0 once SIGTERM, SIGHUP or SIGINT came; the job then ends as if cut short, and the
// program acts on the signal where it next waits. Cheap; every 50 ms or so it also lets the
// window take its input and show the screen, so that the window keeps answering.
int LongJobGoesOn();
// 1 while input not yet taken asks to end: the window's close button, or Ctrl-C typed in the
// window. A job that can stop without loss (a reading, which then counts as cut short) stops
// for it; the input then acts as ever once the program takes it.
int InputAsksToStop();
// After a job stopped outside the editor: the end the signal asks for, as ActOnEndSignal for
// SIGTERM and SIGHUP, exit status 1 for SIGINT; returns when no signal came.
void ActOnStopSignal();
