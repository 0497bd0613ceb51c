// Work over a long table cut into chunks in table order, the chunks run side by side on the
// machine's cores; work too short to gain from threads stays on the calling thread.
#pragma once
#include <cstdint>
#include <functional>

const int32_t MostWorkThreads = 8;  // beyond this many a scan of memory goes no faster

// How many chunks of at least perChunk records a job over count records takes: 1 below twice
// perChunk, never more than the machine's cores or MostWorkThreads.
int32_t ChunksFor(int64_t count, int64_t perChunk);
// The first record of chunk k when count records are cut into chunks nearly equal, in order.
inline int64_t ChunkStart(int64_t count, int32_t chunks, int32_t k) { return count * k / chunks; }
// work(k) for every chunk k, chunk 0 on the calling thread and the others each on a thread of its
// own; returns when all are done. A chunk the system gives no thread runs on the calling thread.
// work must not throw.
void RunChunks(int32_t chunks, const std::function<void(int32_t)>& work);
