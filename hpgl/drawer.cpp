// Segments drawn on a second thread while the reading parses and stores the next ones.
#include "hpgl/drawer.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "model/tables.h"
#include "platform/graph.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "ui/screen.h"

// Segments drawn at once before the thread is worth starting: small files stay on one thread.
static const uint64_t SegmentsBeforeThread = 16384;
static const uint64_t QueueSize = 1 << 16;      // segments the queue holds, a power of two
static const uint64_t PublishEvery = 256;       // segments queued between two looks of the thread

// Each count on a cache line of its own: the thread's looks at one do not slow the writes of another.
static Segment Queue[QueueSize];
alignas(64) static uint64_t Added = 0;                  // segments queued by the reading, drawn or not
alignas(64) static std::atomic<uint64_t> Published(0);  // of them, those the thread may draw
alignas(64) static std::atomic<uint64_t> Drawn(0);      // of them, those on the screen
alignas(64) static std::atomic<int> Ending(0);          // the thread draws what is published and ends
static std::thread* Drawer = nullptr;           // the thread, null while segments are drawn at once

// Looks at an empty queue before the thread sleeps between looks: the reading may wait for its file.
static const int LooksBeforeSleep = 256;

static void DrawPublished() {
  uint64_t done = Drawn.load(std::memory_order_relaxed);
  for (int idle = 0;;) {
    uint64_t until = Published.load(std::memory_order_acquire);
    if (done == until) {
      if (Ending.load(std::memory_order_acquire) && done == Published.load(std::memory_order_acquire)) return;
      if (++idle < LooksBeforeSleep) std::this_thread::yield();
      else std::this_thread::sleep_for(std::chrono::microseconds(50));
      continue;
    }
    idle = 0;
    for (; done < until; ++done) {
      const Segment& s = Queue[done % QueueSize];
      DrawSegment(s.x1, s.y1, s.x2, s.y2);
    }
    Drawn.store(done, std::memory_order_release);
  }
}

static void StopDrawer() {
  if (!Drawer) return;
  Published.store(Added, std::memory_order_release);
  Ending.store(1, std::memory_order_release);
  Drawer->join();
  delete Drawer;
  Drawer = nullptr;
  SetJobThreadsStop(nullptr);
}

static void StartDrawer() {
  Ending = 0;
  Drawer = StartQuietThread(DrawPublished);
  // The program's end stops the thread before the screen goes.
  if (Drawer) SetJobThreadsStop(StopDrawer);
}

void StartQueuedDrawing() {
  Added = 0;
  Published = 0;
  Drawn = 0;
}

void QueueSegment(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  // With the graphics off (an export) nothing is drawn.
  if (!FrameBits) return;
  if (!Drawer) {
    if (Added == SegmentsBeforeThread && Processors() > 1) StartDrawer();
    if (!Drawer) {
      ++Added;
      Drawn.store(Added, std::memory_order_relaxed);
      DrawSegment(x1, y1, x2, y2);
      return;
    }
  }
  while (Added - Drawn.load(std::memory_order_acquire) >= QueueSize) {
    Published.store(Added, std::memory_order_release);
    std::this_thread::yield();
  }
  Queue[Added % QueueSize] = Segment{x1, y1, x2, y2};
  ++Added;
  if (Added % PublishEvery == 0) Published.store(Added, std::memory_order_release);
}

void WaitForQueuedSegments() {
  if (!Drawer) return;
  Published.store(Added, std::memory_order_release);
  while (Drawn.load(std::memory_order_acquire) != Added) std::this_thread::yield();
}

void EndQueuedDrawing() { StopDrawer(); }
