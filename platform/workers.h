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
