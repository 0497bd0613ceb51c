// The input core: the event queue the backends fill, the keyboard interrupt with
// the BIOS type-ahead ring, the console calls and the mouse driver's state.
//
// How an event travels: a backend pushes it onto the event queue; a console call that finds
// nothing to read takes the next event (all keys of one batch at once); the keys of a batch
// join the pending keys, which go through the keyboard interrupt into the BIOS ring while the
// ring has room; the console read takes key words out of the ring. A batch of keys waits in the
// queue as one entry, its key words a byte each where they can be, so that a script line that
// types millions of characters costs about its own size. Pointer and button events change
// the mouse driver's state, which interrupt 33h reports. A close request is only noted here:
// the close handler runs inside a console status call made while the main loop waits.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// Key words first in, first out, as bytes: a character key (scan code 0, character not 0) as
// its character, any other word as 0, the character and the scan code.
struct KeyQueue {
  std::string bytes;
  size_t head = 0;  // the first byte not yet taken

  bool Empty() const { return head == bytes.size(); }
  void Push(uint16_t word) {
    if ((word >> 8) == 0 && word != 0) {
      bytes.push_back(static_cast<char>(word));
    } else {
      bytes.push_back(0);
      bytes.push_back(static_cast<char>(word & 0xFF));
      bytes.push_back(static_cast<char>(word >> 8));
    }
  }
  // The word at *at; *at moves past it.
  uint16_t At(size_t* at) const {
    uint8_t c = static_cast<uint8_t>(bytes[*at]);
    if (c) {
      *at += 1;
      return c;
    }
    uint16_t word = static_cast<uint16_t>(static_cast<uint8_t>(bytes[*at + 1]) |
                                          static_cast<uint8_t>(bytes[*at + 2]) << 8);
    *at += 3;
    return word;
  }
  uint16_t Pop() {
    uint16_t word = At(&head);
    if (Empty()) Clear();
    return word;
  }
  // The room of a long batch goes back once it is used up.
  void Clear() {
    if (bytes.capacity() > 65536) std::string().swap(bytes);
    else bytes.clear();
    head = 0;
  }
};

// One entry of the event queue; a batch of keys is one entry, its words in the queued keys.
struct QueuedEvent {
  InputEvent event;  // for a batch of keys its first key, with the batch number
  size_t keyBytes;   // for a batch of keys: how many bytes of the queued keys it holds
};

// What the backends delivered and the console calls have not taken yet.
static struct {
  Ring<QueuedEvent> queue;       // events in the order the backend pushed them
  KeyQueue queuedKeys;           // the key words of the batches in the queue, in its order
  KeyQueue pendingKeys;          // key words of one batch waiting for room in the BIOS ring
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
  if (press && word == KeyCtrlC) EndWithRescue(ExitFailure);
}

static void FeedRing() {
  while (!Input.pendingKeys.Empty() && RingHasRoom()) KeyboardInterrupt(Input.pendingKeys.Pop(), 1);
}

void PushEvent(const InputEvent& event) {
  Ring<QueuedEvent>& queue = Input.queue;
  if (event.type == EventMousePixel && !queue.Empty() && queue.Back().event.type == EventMousePixel) {
    queue.Back().event = event;  // only the latest pointer position matters
    return;
  }
  if (event.type != EventKey) {
    queue.Push(QueuedEvent{event, 0});
    return;
  }
  size_t before = Input.queuedKeys.bytes.size();
  Input.queuedKeys.Push(event.word);
  size_t added = Input.queuedKeys.bytes.size() - before;
  if (!queue.Empty() && queue.Back().event.type == EventKey && queue.Back().event.batch == event.batch)
    queue.Back().keyBytes += added;
  else
    queue.Push(QueuedEvent{event, added});
}

void PushEvent(InputEventType type, int x, int y, uint16_t word, int batch) {
  InputEvent e;
  e.type = type;
  e.x = x;
  e.y = y;
  e.word = word;
  e.batch = batch;
  PushEvent(e);
}

void ReserveKeys(size_t bytes) { Input.queuedKeys.bytes.reserve(Input.queuedKeys.bytes.size() + bytes); }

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
  EndProgram(ExitScriptProblem);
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

// The keys of the batch at the front of the queued keys join the pending keys, recorded first.
static void TakeKeyBatch(size_t count, int flags) {
  KeyQueue& queued = Input.queuedKeys;
  KeyQueue& pending = Input.pendingKeys;
  if (Recording()) {
    std::vector<uint16_t> words;
    for (size_t at = queued.head; at < queued.head + count;) words.push_back(queued.At(&at));
    RecordKeys(words.data(), words.size(), flags);
  }
  if (pending.Empty() && queued.head == 0 && count == queued.bytes.size()) {
    // The queued keys are this batch alone: handed over, not copied.
    pending.Clear();
    pending.bytes.swap(queued.bytes);
  } else {
    pending.bytes.append(queued.bytes, queued.head, count);
    queued.head += count;
  }
  if (queued.Empty()) queued.Clear();
}

// Takes the next event from the backend, waiting for it; all keys of one batch come at once.
static void ApplyNextEvent() {
  ActOnEndSignal();
  if (BreakSignalled) {
    BreakSignalled = 0;
    KeyboardInterrupt(KeyCtrlC, 1);
  }
  Ring<QueuedEvent>& queue = Input.queue;
  if (queue.Empty()) {
    if (!ActiveBackend || !ActiveBackend->Pump()) ScriptUsedUp();
    if (queue.Empty()) return;
  }
  QueuedEvent next = queue.Pop();
  // Recorded before it acts: a Ctrl-C among the events ends the program.
  if (next.event.type == EventKey) {
    Keyboard.biosData[KeyFlagsOffset] = static_cast<uint8_t>(next.event.x);
    TakeKeyBatch(next.keyBytes, next.event.x);
  } else {
    RecordInput(next.event);
    ApplyEvent(next.event);
  }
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

int InputAsksToStop() {
  for (size_t i = 0; i < Input.queue.count; ++i) {
    // A window queues each key press as a batch of its own: its first key is the key.
    const InputEvent& e = Input.queue.At(i).event;
    if (e.type == EventClose || (e.type == EventKey && e.word == KeyCtrlC)) return 1;
  }
  return 0;
}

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
  Ring<QueuedEvent> rest;
  while (!Input.queue.Empty()) {
    QueuedEvent q = Input.queue.Pop();
    if (q.event.type != EventKey) rest.Push(q);
  }
  Input.queue = rest;
  while (!Input.queuedKeys.Empty()) {
    uint16_t word = Input.queuedKeys.Pop();
    if (word == KeyCtrlC) {
      RecordKeys(&word, 1);
      Input.pendingKeys.Push(word);
    }
  }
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
