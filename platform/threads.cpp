// Chunks of a job side by side: a thread a chunk, started for the job and joined at its end.
#include "platform/threads.h"

#include <new>
#include <system_error>
#include <thread>
#include <vector>

// Asked of the system once: the count does not change while the program runs.
static int32_t Cores() {
  static const int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
  return cores > 0 ? cores : 1;
}

int32_t ChunksFor(int64_t count, int64_t perChunk) {
  int64_t chunks = perChunk > 0 ? count / perChunk : 1;
  int64_t most = Cores() < MostWorkThreads ? Cores() : MostWorkThreads;
  if (chunks > most) chunks = most;
  return chunks > 1 ? static_cast<int32_t>(chunks) : 1;
}

void RunChunks(int32_t chunks, const std::function<void(int32_t)>& work) {
  std::vector<std::thread> workers;
  int32_t started = 1;
  try {
    workers.reserve(static_cast<size_t>(chunks > 1 ? chunks - 1 : 0));
    for (; started < chunks; ++started) workers.emplace_back(work, started);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  work(0);
  for (int32_t k = started; k < chunks; ++k) work(k);
  for (std::thread& t : workers) t.join();
}
