// Graphics start-up and shutdown, the library's memory hooks and the break watchdog.
#include <cstdlib>

#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/exitstatus.h"
#include "platform/graph.h"
#include "platform/keys.h"
#include "platform/platform.h"
#include "platform/startgraph.h"

// Brings graphics up and down and watches the keyboard interrupt for a break key in between.
// StartGraphics opens the mode, hooks interrupt 9, then derives the logical screen size; the
// program's ending sequence runs StopGraphics, which puts the old handler back.
int16_t ScreenMaxX = 0;
int16_t ScreenMaxY = 0;
float LogicalWidth = 0.0f;
float LogicalHeight = 0.0f;
int16_t WatchdogInstalled = 0;

static InterruptHandler PreviousKeyboardHandler = nullptr;

void* _graphgetmem(uint32_t size) {
  void* p = malloc(size);
  // EndProgram does not return, so the caller never gets null.
  if (!p) EndProgram(ExitFailure, CP866("Не хватило памяти для функции _graphgetmem"));
  return p;
}

void _graphfreemem(void* ptr, uint32_t) { free(ptr); }

void StartGraphics() {
  int driver = DETECT, mode = 0;
  registerfarbgidriver(&CgaDriverImage);
  registerfarbgidriver(&EgaVgaDriverImage);
  registerfarbgidriver(&HercDriverImage);
  registerfarbgidriver(&HighResDriverImage);
  registerfarbgifont(&TriplexFontImage);
  registerfarbgifont(&SmallFontImage);
  registerfarbgifont(&SansSerifFontImage);
  initgraph(&driver, &mode, "\\tc");
  if (graphresult() != grOk) EndProgram(ExitFailure, CP866("\nГрафический драйвер не доступен.\n"));
  InstallBreakWatchdog();
  ScreenMaxX = static_cast<int16_t>(getmaxx());
  ScreenMaxY = static_cast<int16_t>(getmaxy());
  LogicalWidth = 10.0f;
  int xasp = 0, yasp = 0;
  getaspectratio(&xasp, &yasp);
  // Keeps units square: with maxima 639 and 479 and equal aspect values, 10 * 479 / 639 gives
  // about 7.5.
  long double height = (static_cast<long double>(LogicalWidth) * ScreenMaxY * yasp) /
                       (static_cast<long double>(ScreenMaxX) * xasp);
  LogicalHeight = static_cast<float>(height);
}

void StopGraphics() {
  closegraph();
  RemoveBreakWatchdog();
}

void FatalExit(const char* message) { EndProgram(ExitFailure, message); }

void InstallBreakWatchdog() {
  // A second install would save BreakWatchdog as its own predecessor, and it would then call
  // itself endlessly.
  if (WatchdogInstalled) return;
  PreviousKeyboardHandler = GetInterruptVector(9);
  SetInterruptVector(9, BreakWatchdog);
  WatchdogInstalled = 1;
}

void RemoveBreakWatchdog() {
  if (!WatchdogInstalled) return;
  SetInterruptVector(9, PreviousKeyboardHandler);
  WatchdogInstalled = 0;
}

void BreakWatchdog() {
  // The previous handler runs first, since it puts the new key into the buffer read below.
  CallInterrupt(PreviousKeyboardHandler);
  uint16_t tail = BiosDataWord(0x1C);
  int16_t slot = static_cast<int16_t>(static_cast<int16_t>(tail - 0x1E) >> 1);
  // The tail is the next free slot, so the newest key lies one before it, wrapping round: tail
  // 0x1E gives slot 15, at 0x3C.
  slot = slot == 0 ? 15 : static_cast<int16_t>(slot - 1);
  uint16_t word = BiosDataWord(static_cast<uint16_t>(0x1E + 2 * slot));
  if (word == KeyCtrlC || word == KeyBreakWord) {
    // The program ends at once, but a changed drawing is kept in a file of its own first.
    EndWithRescue(ExitFailure);
  }
}
