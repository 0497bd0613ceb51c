// The input core: the event queue the backends fill, the keyboard interrupt with
// the BIOS type-ahead ring, the console calls and the mouse driver's state.
//
// How an event travels: a backend pushes it onto the event queue; a console call that finds
// nothing to read takes the next event (all keys of one batch at once); a key joins the
// pending keys, which go through the keyboard interrupt into the BIOS ring while the ring has
// room; the console read takes key words out of the ring. Pointer and button events change
// the mouse driver's state, which interrupt 33h reports. A close request is only noted here:
// the close handler runs inside a console status call made while the main loop waits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/events.h"
#include "platform/exitstatus.h"
#include "platform/graph.h"
#include "platform/keys.h"
#include "platform/mouse.h"
#include "platform/platform.h"

const Backend* ActiveBackend = nullptr;
volatile int BreakSignalled = 0;
int MainLoopWaiting = 0;

// First in, first out; it grows when full, so nothing pushed is ever dropped.
template <typename T>
struct Ring {
  std::vector<T> slots;  // a power of two of them, or none yet
  size_t head = 0;
  size_t count = 0;

  bool Empty() const { return count == 0; }
  T& At(size_t i) { return slots[(head + i) & (slots.size() - 1)]; }
  T& Front() { return At(0); }
  T& Back() { return At(count - 1); }
  void Push(const T& value) {
    if (count == slots.size()) Grow();
    ++count;
    Back() = value;
  }
  T Pop() {
    T value = Front();
    head = (head + 1) & (slots.size() - 1);
    --count;
    return value;
  }
  void Clear() { head = count = 0; }
  void Grow() {
    std::vector<T> bigger(slots.empty() ? 64 : 2 * slots.size());
    for (size_t i = 0; i < count; ++i) bigger[i] = At(i);
    slots.swap(bigger);
    head = 0;
  }
};

// What the backends delivered and the console calls have not taken yet.
static struct {
  Ring<InputEvent> queue;        // events in the order the backend pushed them
  Ring<uint16_t> pendingKeys;    // key words of one batch waiting for room in the BIOS ring
  CloseHandler onClose = nullptr;
  int closeRequested = 0;        // the close button was pressed, its handler not yet run
} Input;

// BIOS data area, segment 0040h: 1Ah head, 1Ch tail, 1Eh..3Dh the ring of 16 key words.
static const uint16_t RingStart = 0x1E, RingEnd = 0x3E;
static const uint16_t HeadOffset = 0x1A, TailOffset = 0x1C;

struct KeyboardState {
  uint8_t biosData[256];
  InterruptHandler vectors[256];
  uint16_t word;     // the word the keyboard presents to interrupt 9
  int press;         // 0 for a release
  int pendingScan;   // second byte of an extended key, waiting to be read; -1 for none
};

static void BiosKeyboardHandler();

// An empty ring and the BIOS handler on interrupt 9, from the program's load on.
static constexpr KeyboardState EmptyKeyboard() {
  KeyboardState k{};
  k.biosData[HeadOffset] = RingStart;
  k.biosData[TailOffset] = RingStart;
  k.vectors[9] = BiosKeyboardHandler;
  k.pendingScan = -1;
  return k;
}
static KeyboardState Keyboard = EmptyKeyboard();

// Mouse driver state; y grows downward as the driver reports it.
static struct {
  int present = 1;
  int x = 0, y = 0, buttons = 0;
  int lookedX = 0, lookedY = 0, lookedButtons = 0;  // as the last poll without a key waiting saw them
  int minX = 0, maxX = 639, minY = 0, maxY = 199;
} Mouse;

static uint16_t GetWord(uint16_t offset) {
  return static_cast<uint16_t>(Keyboard.biosData[offset] | (Keyboard.biosData[offset + 1] << 8));
}
static void SetWord(uint16_t offset, uint16_t value) {
  Keyboard.biosData[offset] = static_cast<uint8_t>(value & 0xFF);
  Keyboard.biosData[offset + 1] = static_cast<uint8_t>(value >> 8);
}
static uint16_t NextSlot(uint16_t offset) {
  offset = static_cast<uint16_t>(offset + 2);
  return offset >= RingEnd ? RingStart : offset;
}

// The keyboard BIOS: stores the key word of a press when the ring has room.
static void BiosKeyboardHandler() {
  if (!Keyboard.press) return;
  uint16_t tail = GetWord(TailOffset);
  uint16_t next = NextSlot(tail);
  if (next == GetWord(HeadOffset)) return;
  SetWord(tail, Keyboard.word);
  SetWord(TailOffset, next);
}

void StartInputCore() {
  const char* mouse = getenv("ZERIK_MOUSE");
  Mouse.present = !(mouse && strcmp(mouse, "none") == 0);
}

InterruptHandler GetInterruptVector(int number) { return Keyboard.vectors[number & 0xFF]; }
void SetInterruptVector(int number, InterruptHandler handler) { Keyboard.vectors[number & 0xFF] = handler; }
void CallInterrupt(InterruptHandler handler) {
  if (handler) handler();
}
uint16_t BiosDataWord(uint16_t offset) { return GetWord(static_cast<uint16_t>(offset & 0xFE)); }

static int RingHasRoom() { return NextSlot(GetWord(TailOffset)) != GetWord(HeadOffset); }
static int RingEmpty() { return GetWord(TailOffset) == GetWord(HeadOffset); }

// One keyboard interrupt. Ctrl-C never reaches the program as a byte: when no
// watchdog ended the program on it, the platform ends it the same way.
static void KeyboardInterrupt(uint16_t word, int press) {
  Keyboard.word = word;
  Keyboard.press = press;
  CallInterrupt(Keyboard.vectors[9]);
  if (press && word == KeyCtrlC) {
    RunRescue();
    if (FrameBits) closegraph();
    exit(ExitFailure);
  }
}

static void FeedRing() {
  while (!Input.pendingKeys.Empty() && RingHasRoom()) KeyboardInterrupt(Input.pendingKeys.Pop(), 1);
}

void PushEvent(const InputEvent& event) {
  if (event.type == EventMousePixel && !Input.queue.Empty() && Input.queue.Back().type == EventMousePixel) {
    Input.queue.Back() = event;  // only the latest pointer position matters
    return;
  }
  Input.queue.Push(event);
}

static int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

static void SetPointer(int x, int y) {
  Mouse.x = Clamp(x, Mouse.minX, Mouse.maxX);
  Mouse.y = Clamp(y, Mouse.minY, Mouse.maxY);
}

void PointerPixelToDriver(int px, int py, int* ux, int* uy) {
  int w = FrameWidth > 1 ? FrameWidth - 1 : 1, h = FrameHeight > 1 ? FrameHeight - 1 : 1;
  long long x = Mouse.minX + (static_cast<long long>(px) * (Mouse.maxX - Mouse.minX) + w / 2) / w;
  long long y = Mouse.minY + (static_cast<long long>(py) * (Mouse.maxY - Mouse.minY) + h / 2) / h;
  // The pointer moves on a grid of eight drawing units.
  x = (x + 4) / 8 * 8;
  y = (y + 4) / 8 * 8;
  *ux = Clamp(static_cast<int>(x), Mouse.minX, Mouse.maxX);
  *uy = Clamp(static_cast<int>(y), Mouse.minY, Mouse.maxY);
}

void PixelToDriverExact(int px, int py, int* ux, int* uy) {
  int maxX = FrameWidth - 1, maxY = FrameHeight - 1;
  int rangeX = Mouse.maxX > 0 ? Mouse.maxX : 1, rangeY = Mouse.maxY > 0 ? Mouse.maxY : 1;
  int bestX = Mouse.minX, bestDist = 1 << 30;
  for (int u = Mouse.minX; u <= Mouse.maxX; ++u) {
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
  *uy = Mouse.maxY - bestY;
}

int DriverRangeMaxY() { return Mouse.maxY; }

static void ScriptUsedUp() {
  fprintf(stderr, "zerik: the script ended while the program waits for input\n");
  exit(ExitScriptProblem);
}

static void ApplyEvent(const InputEvent& e) {
  switch (e.type) {
    case EventKey: Input.pendingKeys.Push(e.word); break;
    case EventKeyRelease: KeyboardInterrupt(0, 0); break;
    case EventMouseUnits: SetPointer(e.x, e.y); break;
    case EventMousePixel: {
      int ux, uy;
      PointerPixelToDriver(e.x, e.y, &ux, &uy);
      SetPointer(ux, uy);
      break;
    }
    case EventButtons: Mouse.buttons = e.x & 7; break;
    case EventClose: Input.closeRequested = 1; break;
    case EventBreak: KeyboardInterrupt(KeyCtrlC, 1); break;
  }
}

// Takes the next event from the backend, waiting for it; all keys of one batch come at once.
static void ApplyNextEvent() {
  ActOnEndSignal();
  if (BreakSignalled) {
    BreakSignalled = 0;
    KeyboardInterrupt(KeyCtrlC, 1);
  }
  Ring<InputEvent>& queue = Input.queue;
  if (queue.Empty()) {
    if (!ActiveBackend || !ActiveBackend->Pump()) ScriptUsedUp();
    if (queue.Empty()) return;
  }
  std::vector<InputEvent> batch(1, queue.Pop());
  while (batch[0].type == EventKey && !queue.Empty() && queue.Front().type == EventKey &&
         queue.Front().batch == batch[0].batch)
    batch.push_back(queue.Pop());
  // Recorded before it acts: a Ctrl-C among the events ends the program.
  RecordInput(batch.data(), static_cast<int>(batch.size()));
  for (const InputEvent& e : batch) ApplyEvent(e);
  FeedRing();
}

// Nothing new to read: run a pending close request in the main loop, or wait for an event.
static void WaitForInput() {
  if (Input.closeRequested && MainLoopWaiting && Input.onClose) {
    Input.closeRequested = 0;
    MainLoopWaiting = 0;
    Input.onClose();
    MainLoopWaiting = 1;
    return;
  }
  ApplyNextEvent();
}

void SetCloseHandler(CloseHandler handler) { Input.onClose = handler; }

static int KeyWaiting() {
  FeedRing();
  return Keyboard.pendingScan >= 0 || !RingEmpty();
}

static int MouseChanged() {
  return Mouse.x != Mouse.lookedX || Mouse.y != Mouse.lookedY || Mouse.buttons != Mouse.lookedButtons;
}

int ConsoleStatus() {
  if (KeyWaiting()) return 0xFF;
  if (MouseChanged()) return 0;
  WaitForInput();
  return KeyWaiting() ? 0xFF : 0;
}

uint8_t ConsoleRead() {
  while (!KeyWaiting()) WaitForInput();
  if (Keyboard.pendingScan >= 0) {
    uint8_t scan = static_cast<uint8_t>(Keyboard.pendingScan);
    Keyboard.pendingScan = -1;
    return scan;
  }
  uint16_t head = GetWord(HeadOffset);
  uint16_t word = GetWord(head);
  SetWord(HeadOffset, NextSlot(head));
  uint8_t ch = static_cast<uint8_t>(word & 0xFF);
  if (ch == 0) Keyboard.pendingScan = word >> 8;
  FeedRing();
  return ch;
}

void ConsoleFlush() {
  // Keys the display has already delivered were typed before the flush as well; a Ctrl-C
  // among them still ends the program.
  Ring<InputEvent> rest;
  while (!Input.queue.Empty()) {
    InputEvent e = Input.queue.Pop();
    if (e.type == EventKey && e.word == KeyCtrlC) {
      RecordInput(&e, 1);
      Input.pendingKeys.Push(e.word);
    }
    if (e.type != EventKey) rest.Push(e);
  }
  Input.queue = rest;
  while (!Input.pendingKeys.Empty())
    if (Input.pendingKeys.Pop() == KeyCtrlC) KeyboardInterrupt(KeyCtrlC, 1);
  Keyboard.pendingScan = -1;
  SetWord(HeadOffset, GetWord(TailOffset));
}

void Interrupt33(MouseRegs* regs) {
  switch (regs->ax) {
    case 0:
      if (!Mouse.present) { regs->ax = 0; return; }
      Mouse.minX = 0; Mouse.maxX = FrameWidth > 0 ? FrameWidth - 1 : 639;
      Mouse.minY = 0; Mouse.maxY = FrameHeight > 0 ? FrameHeight - 1 : 199;
      Mouse.x = (Mouse.minX + Mouse.maxX) / 2;
      Mouse.y = (Mouse.minY + Mouse.maxY) / 2;
      regs->ax = 0xFFFF;
      regs->bx = 3;
      return;
    case 3:
      regs->bx = static_cast<uint16_t>(Mouse.buttons);
      regs->cx = static_cast<uint16_t>(Mouse.x);
      regs->dx = static_cast<uint16_t>(Mouse.y);
      // A poll made while a key waits is followed by reading the key: the state stays new.
      if (KeyWaiting()) return;
      Mouse.lookedX = Mouse.x;
      Mouse.lookedY = Mouse.y;
      Mouse.lookedButtons = Mouse.buttons;
      return;
    case 7:
    case 8: {
      int lo = static_cast<int16_t>(regs->cx), hi = static_cast<int16_t>(regs->dx);
      if (lo > hi) { int t = lo; lo = hi; hi = t; }
      if (regs->ax == 7) { Mouse.minX = lo; Mouse.maxX = hi; Mouse.x = (lo + hi) / 2; }
      else { Mouse.minY = lo; Mouse.maxY = hi; Mouse.y = (lo + hi) / 2; }
      SetPointer(Mouse.x, Mouse.y);
      return;
    }
    default:
      return;
  }
}
