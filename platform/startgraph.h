// Bringing graphics up and down, and the break watchdog on the keyboard interrupt.
#pragma once
#include <cstdint>

extern int16_t ScreenMaxX;             // getmaxx(): largest pixel column
extern int16_t ScreenMaxY;             // getmaxy(): largest pixel row
extern float LogicalWidth;             // screen width in the logical measure, 10.0
extern float LogicalHeight;            // screen height in the same measure, aspect-corrected
extern int16_t WatchdogInstalled;      // 1 while BreakWatchdog is the keyboard handler

void StartGraphics();                  // ends the program itself when graphics fail
void StopGraphics();
// Graphics shut down, the message on the text screen without a line end, exit status 1.
[[noreturn]] void FatalExit(const char* message);
void InstallBreakWatchdog();
void RemoveBreakWatchdog();
void BreakWatchdog();                  // keyboard interrupt handler
