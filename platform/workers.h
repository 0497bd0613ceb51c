// Threads beside the main one for work that parts well: they take none of the program's signals,
// which keep reaching the main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <thread>

// Processors the work may use, at least 1.
int32_t Processors();
// work(part) for every part from 0 to parts - 1, on up to `threads` threads, the calling one among
// them; returns when every part is done. Fewer threads do the same parts when no more can be made.
void RunInParts(int32_t parts, int32_t threads, const std::function<void(int32_t part)>& work);
// A thread running body, or null when none can be made.
std::thread* StartQuietThread(void (*body)());

// A long table cut into chunks in table order for RunInParts, a thread a chunk.
const int32_t MostWorkThreads = 8;  // beyond this many a scan of memory goes no faster
// How many chunks of at least perChunk records a job over count records takes: 1 below twice
// perChunk, never more than the machine's processors or MostWorkThreads.
int32_t ChunksFor(int64_t count, int64_t perChunk);
// The first record of chunk k when count records are cut into chunks nearly equal, in order.
inline int64_t ChunkStart(int64_t count, int32_t chunks, int32_t k) { return count * k / chunks; }
