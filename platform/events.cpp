// The input core: the event queue the backends fill, the keyboard interrupt with
// the BIOS type-ahead ring, the console calls and the mouse driver's state.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/graph.h"
#include "platform/mouse.h"
#include "platform/platform.h"

const Backend* ActiveBackend = nullptr;
volatile int BreakSignalled = 0;
int MainLoopWaiting = 0;

static CloseHandler OnClose = nullptr;
static int CloseRequested = 0;

// Unbounded, so that nothing a backend delivers is ever dropped.
static std::deque<InputEvent> Queue;

// Keys of one batch wait here until the BIOS ring has room for them.
static std::deque<uint16_t> PendingKeys;

// BIOS data area, segment 0040h: 1Ah head, 1Ch tail, 1Eh..3Dh the ring of 16 key words.
static uint8_t BiosData[256];
static const uint16_t RingStart = 0x1E, RingEnd = 0x3E;
static int PendingScan = -1;  // second byte of an extended key, waiting to be read

static InterruptHandler Vectors[256];
static uint16_t KeyboardWord = 0;  // the word the keyboard presents to interrupt 9
static int KeyboardPress = 0;      // 0 for a release

// Mouse driver state; y grows downward as the driver reports it.
static int MousePresent = 1;
static int DriverX = 0, DriverY = 0, DriverButtons = 0;
static int LookedX = 0, LookedY = 0, LookedButtons = 0;
static int MinX = 0, MaxX = 639, MinY = 0, MaxY = 199;

static uint16_t GetWord(uint16_t offset) {
  return static_cast<uint16_t>(BiosData[offset] | (BiosData[offset + 1] << 8));
}
static void SetWord(uint16_t offset, uint16_t value) {
  BiosData[offset] = static_cast<uint8_t>(value & 0xFF);
  BiosData[offset + 1] = static_cast<uint8_t>(value >> 8);
}
static uint16_t NextSlot(uint16_t offset) {
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= RingEnd ? RingStart : offset;
}

// The keyboard BIOS: stores the key word of a press when the ring has room.
static void BiosKeyboardHandler() {
  if (!KeyboardPress) return;
  uint16_t tail = GetWord(0x1C);
  uint16_t next = NextSlot(tail);
  if (next == GetWord(0x1A)) return;
  SetWord(tail, KeyboardWord);
  SetWord(0x1C, next);
}

static void InitInputCore() {
  static int done = 0;
  if (done) return;
  done = 1;
  SetWord(0x1A, RingStart);
  SetWord(0x1C, RingStart);
  Vectors[9] = BiosKeyboardHandler;
  const char* mouse = getenv("ZERIK_MOUSE");
  if (mouse && strcmp(mouse, "none") == 0) MousePresent = 0;
}

InterruptHandler GetInterruptVector(int number) {
  InitInputCore();
  return Vectors[number & 0xFF];
}
void SetInterruptVector(int number, InterruptHandler handler) {
  InitInputCore();
  Vectors[number & 0xFF] = handler;
}
void CallInterrupt(InterruptHandler handler) {
  if (handler) handler();
}
uint16_t BiosDataWord(uint16_t offset) {
  InitInputCore();
  return GetWord(static_cast<uint16_t>(offset & 0xFE));
}

static int RingHasRoom() { return NextSlot(GetWord(0x1C)) != GetWord(0x1A); }
static int RingEmpty() { return GetWord(0x1C) == GetWord(0x1A); }

// One keyboard interrupt. Ctrl-C never reaches the program as a byte: when no
// watchdog ended the program on it, the platform ends it the same way.
static void KeyboardInterrupt(uint16_t word, int press) {
  KeyboardWord = word;
  KeyboardPress = press;
  CallInterrupt(Vectors[9]);
  if (press && word == 0x2E03) {
    if (FrameBits) closegraph();
    exit(1);
  }
}

static void FeedRing() {
  while (!PendingKeys.empty() && RingHasRoom()) {
    uint16_t word = PendingKeys.front();
    PendingKeys.pop_front();
    KeyboardInterrupt(word, 1);
  }
}

void PushEvent(const InputEvent& event) {
  InitInputCore();
  if (event.type == EventMousePixel && !Queue.empty() && Queue.back().type == EventMousePixel) {
    Queue.back() = event;  // only the latest pointer position matters
    return;
  }
  Queue.push_back(event);
}

static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

static void SetPointer(int x, int y) {
  DriverX = Clamp(x, MinX, MaxX);
  DriverY = Clamp(y, MinY, MaxY);
}

void PointerPixelToDriver(int px, int py, int* ux, int* uy) {
  int w = FrameWidth > 1 ? FrameWidth - 1 : 1, h = FrameHeight > 1 ? FrameHeight - 1 : 1;
  long long x = MinX + (static_cast<long long>(px) * (MaxX - MinX) + w / 2) / w;
  long long y = MinY + (static_cast<long long>(py) * (MaxY - MinY) + h / 2) / h;
  // The pointer moves on a grid of eight drawing units.
  x = (x + 4) / 8 * 8;
  y = (y + 4) / 8 * 8;
  *ux = Clamp(static_cast<int>(x), MinX, MaxX);
  *uy = Clamp(static_cast<int>(y), MinY, MaxY);
}

void PixelToDriverExact(int px, int py, int* ux, int* uy) {
  int maxX = FrameWidth - 1, maxY = FrameHeight - 1;
  int rangeX = MaxX > 0 ? MaxX : 1, rangeY = MaxY > 0 ? MaxY : 1;
  int bestX = MinX, bestDist = 1 << 30;
  for (int u = MinX; u <= MaxX; ++u) {
    int p = static_cast<int>(static_cast<long long>(u) * maxX / rangeX);
    int d = abs(p - px);
    if (d < bestDist) { bestDist = d; bestX = u; }
  }
  int bestY = 0;
  bestDist = 1 << 30;
  for (int u = 0; u <= rangeY; ++u) {
    int p = maxY - static_cast<int>(static_cast<long long>(u) * maxY / rangeY);
    int d = abs(p - py);
    if (d < bestDist) { bestDist = d; bestY = u; }
  }
  *ux = bestX;
  *uy = MaxY - bestY;
}

int DriverRangeMaxY() { return MaxY; }

static void ScriptUsedUp() {
  fprintf(stderr, "zerik: the script ended while the program waits for input\n");
  exit(2);
}

static void ApplyEvent(const InputEvent& e) {
  switch (e.type) {
    case EventKey: PendingKeys.push_back(e.word); break;
    case EventKeyRelease: KeyboardInterrupt(0, 0); break;
    case EventMouseUnits: SetPointer(e.x, e.y); break;
    case EventMousePixel: {
      int ux, uy;
      PointerPixelToDriver(e.x, e.y, &ux, &uy);
      SetPointer(ux, uy);
      break;
    }
    case EventButtons: DriverButtons = e.x & 7; break;
    case EventClose: CloseRequested = 1; break;
    case EventBreak: KeyboardInterrupt(0x2E03, 1); break;
  }
}

// Takes the next event from the backend, waiting for it; all keys of one batch come at once.
static void ApplyNextEvent() {
  ActOnEndSignal();
  if (BreakSignalled) {
    BreakSignalled = 0;
    KeyboardInterrupt(0x2E03, 1);
  }
  if (Queue.empty()) {
    if (!ActiveBackend || !ActiveBackend->Pump()) ScriptUsedUp();
    if (Queue.empty()) return;
  }
  std::vector<InputEvent> batch(1, Queue.front());
  Queue.pop_front();
  while (batch[0].type == EventKey && !Queue.empty() && Queue.front().type == EventKey &&
         Queue.front().batch == batch[0].batch) {
    batch.push_back(Queue.front());
    Queue.pop_front();
  }
  // Recorded before it acts: a Ctrl-C among the events ends the program.
  RecordInput(batch.data(), static_cast<int>(batch.size()));
  for (const InputEvent& e : batch) ApplyEvent(e);
  FeedRing();
}

// Nothing new to read: run a pending close request in the main loop, or wait for an event.
static void WaitForInput() {
  if (CloseRequested && MainLoopWaiting && OnClose) {
    CloseRequested = 0;
    MainLoopWaiting = 0;
    OnClose();
    MainLoopWaiting = 1;
    return;
  }
  ApplyNextEvent();
}

void SetCloseHandler(CloseHandler handler) { OnClose = handler; }

static int KeyWaiting() {
  FeedRing();
  return PendingScan >= 0 || !RingEmpty();
}

static int MouseChanged() {
  return DriverX != LookedX || DriverY != LookedY || DriverButtons != LookedButtons;
}

int ConsoleStatus() {
  InitInputCore();
  if (KeyWaiting()) return 0xFF;
  if (MouseChanged()) return 0;
  WaitForInput();
  return KeyWaiting() ? 0xFF : 0;
}

uint8_t ConsoleRead() {
  InitInputCore();
  while (!KeyWaiting()) WaitForInput();
  if (PendingScan >= 0) {
    uint8_t scan = static_cast<uint8_t>(PendingScan);
    PendingScan = -1;
    return scan;
  }
  uint16_t head = GetWord(0x1A);
  uint16_t word = GetWord(head);
  SetWord(0x1A, NextSlot(head));
  uint8_t ch = static_cast<uint8_t>(word & 0xFF);
  if (ch == 0) PendingScan = word >> 8;
  FeedRing();
  return ch;
}

void ConsoleFlush() {
  InitInputCore();
  // Keys the display has already delivered were typed before the flush as well; a Ctrl-C
  // among them still ends the program.
  std::deque<InputEvent> rest;
  for (const InputEvent& e : Queue) {
    if (e.type == EventKey && e.word == 0x2E03) {
      RecordInput(&e, 1);
      PendingKeys.push_back(e.word);
    }
    if (e.type != EventKey) rest.push_back(e);
  }
  Queue.swap(rest);
  for (uint16_t word : PendingKeys)
    if (word == 0x2E03) KeyboardInterrupt(word, 1);
  PendingKeys.clear();
  PendingScan = -1;
  SetWord(0x1A, GetWord(0x1C));
}

void Interrupt33(MouseRegs* regs) {
  InitInputCore();
  switch (regs->ax) {
    case 0:
      if (!MousePresent) { regs->ax = 0; return; }
      MinX = 0; MaxX = FrameWidth > 0 ? FrameWidth - 1 : 639;
      MinY = 0; MaxY = FrameHeight > 0 ? FrameHeight - 1 : 199;
      DriverX = (MinX + MaxX) / 2;
      DriverY = (MinY + MaxY) / 2;
      regs->ax = 0xFFFF;
      regs->bx = 3;
      return;
    case 3:
      regs->bx = static_cast<uint16_t>(DriverButtons);
      regs->cx = static_cast<uint16_t>(DriverX);
      regs->dx = static_cast<uint16_t>(DriverY);
      // A poll made while a key waits is followed by reading the key: the state stays new.
      if (KeyWaiting()) return;
      LookedX = DriverX;
      LookedY = DriverY;
      LookedButtons = DriverButtons;
      return;
    case 7:
    case 8: {
      int lo = static_cast<int16_t>(regs->cx), hi = static_cast<int16_t>(regs->dx);
      if (lo > hi) { int t = lo; lo = hi; hi = t; }
      if (regs->ax == 7) { MinX = lo; MaxX = hi; DriverX = (lo + hi) / 2; }
      else { MinY = lo; MaxY = hi; DriverY = (lo + hi) / 2; }
      SetPointer(DriverX, DriverY);
      return;
    }
    default:
      return;
  }
}
