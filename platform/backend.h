// The boundary between the platform layer and its display backends: the calls a backend
// provides, the input events it queues, and the screen it shows.
// Inside platform/ the backends, the input core and the screen code include this; outside it,
// tests and benchmarks include it only to render the screen or to push input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum InputEventType {
  EventKey,          // a key press: word = scan code << 8 | character (BIOS key word), x the keyboard flags
  EventKeyRelease,   // a key release: a keyboard interrupt that stores nothing
  EventMouseUnits,   // pointer to exact driver units x, y (y downward, as the driver reports)
  EventMousePixel,   // pointer over screen pixel x, y (graphics screen pixels, clamped)
  EventButtons,      // button mask x (bit 0 left, bit 1 right, bit 2 middle)
  EventClose,        // the window's close button
  EventBreak         // Ctrl-C from outside the key path (SIGINT)
};

struct InputEvent {
  InputEventType type;
  int x, y;
  uint16_t word;
  int batch;         // events of one script line or one SDL text share a batch number
};

void PushEvent(const InputEvent& event);
// The same for an event given by its fields.
void PushEvent(InputEventType type, int x, int y, uint16_t word, int batch);
// Room for about that many more bytes of queued keys (a byte a character key), asked for before
// a long batch is pushed so that the queue does not grow by copying itself.
void ReserveKeys(size_t bytes);

struct Backend {
  bool (*Open)(std::string* error);  // false with a reason when the backend cannot run
  // Queues at least one event; blocks until there is one. False: no more input will ever come.
  bool (*Pump)();
  void (*Present)();                  // shows the screen as it stands
  // Queues what input has come, without waiting, and shows the screen; null for a backend
  // nobody watches while the program works.
  void (*Poll)() = nullptr;
};

// The pointer's pixel position mapped to driver units the way a pointer device does:
// onto the driver's range, quantised to multiples of eight units.
void PointerPixelToDriver(int px, int py, int* ux, int* uy);
// Smallest drawing-unit position shown on screen pixel (px, py), as the `pixel` script line takes it.
void PixelToDriverExact(int px, int py, int* ux, int* uy);

// The largest driver y of the vertical range (the drawing's RangeY once the mouse is set up).
int DriverRangeMaxY();

// Renders the screen as it stands (graphics or text) at one bit a pixel: rows of
// (width + 7) / 8 bytes, MSB leftmost, 1 white, the bits past the right edge 0.
void RenderScreenBits(std::string* bits, int* width, int* height);

extern volatile int BreakSignalled;  // set by the SIGINT handler

// The title the window shows now, UTF-8.
std::string DrawingTitle();

// The recorder of --record: every input event applied is written as script lines.
// false with the reason; drawing (may be null) is named in the record's replay line.
bool StartRecording(const char* path, const char* drawing, std::string* error);
void DropRecording();  // the session could not start: the record made for it goes again
bool Recording();      // the record is being written (not before it starts, nor after a failed write)
void RecordInput(const InputEvent& event);             // one event other than a key, before it acts
// The keys of one batch, before they act, with the keyboard flags of its first key.
void RecordKeys(const uint16_t* words, size_t count, int flags = 0);
// A key's script name when `key NAME` gives exactly this BIOS key word, else empty.
std::string ScriptKeyName(uint16_t word);
