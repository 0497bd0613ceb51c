// Worker threads with every signal blocked from their start.
#include "platform/workers.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <exception>
#include <vector>

// Shares work among threads that start with signals blocked. RunInParts and StartQuietThread make
// theirs inside WithSignalsBlocked, which then restores the caller's mask. ChunksFor bounds a job
// by the processor count, asked of the system once and taken as 1 when it reports 0.
int32_t Processors() {
  static const int32_t count = static_cast<int32_t>(std::thread::hardware_concurrency());
  return count > 0 ? count : 1;
}

// A new thread inherits the signal mask of the one that makes it: all blocked for that moment.
template <typename Make>
static void WithSignalsBlocked(Make make) {
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  make();
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

// Threads claim parts from one atomic counter, so no part runs twice and a slow part does not hold
// up the others. The joins also keep next and work alive while threads use them.
void RunInParts(int32_t parts, int32_t threads, const std::function<void(int32_t part)>& work) {
  std::atomic<int32_t> next(0);
  auto take = [&] {
    for (int32_t part; (part = next++) < parts;) work(part);
  };
  std::vector<std::thread> others;
  if (threads > parts) threads = parts;
  WithSignalsBlocked([&] {
    for (int32_t i = 1; i < threads; ++i) {
      try {
        others.emplace_back(take);
      } catch (const std::exception&) {
        // The calling thread and the threads already made still claim the remaining parts.
        break;
      }
    }
  });
  take();
  for (std::thread& t : others) t.join();
}

int32_t ChunksFor(int64_t count, int64_t perChunk) {
  int64_t chunks = perChunk > 0 ? count / perChunk : 1;
  int64_t most = Processors() < MostWorkThreads ? Processors() : MostWorkThreads;
  if (chunks > most) chunks = most;
  return chunks > 1 ? static_cast<int32_t>(chunks) : 1;
}

std::thread* StartQuietThread(void (*body)()) {
  std::thread* thread = nullptr;
  WithSignalsBlocked([&] {
    try {
      thread = new std::thread(body);
    } catch (const std::exception&) {
      thread = nullptr;
    }
  });
  return thread;
}
