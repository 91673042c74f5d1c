#pragma once

#include <cstddef>
#include <cstdint>

// The debugging allocator: blocks from CheckedMalloc carry a guard wall of 32
// bytes on each side and remember where they were allocated. CheckedFree
// reports overwritten walls, and at process exit (once the checker was used) a
// report of leaked blocks and the allocation sites that peaked above 1 MiB
// goes to the debug output.

namespace memcheck {

constexpr uint32_t kWallSize = 32;

struct AllocNode {
    void* block; // start of the front wall
    void* userPointer; // block + kWallSize
    uint32_t size;
    char file[256];
    int32_t line; // -1: unknown
};

struct AllocStatsNodeKey {
    char file[256];
    int32_t line;
};

struct AllocStatsNode {
    char file[256];
    int32_t line;
    uint32_t peakBytes;
    uint32_t currentBytes;
};

struct functorHashPointer {
    size_t operator()(void* pointer) const { return reinterpret_cast<uintptr_t>(pointer); }
};
struct functorEqualPointer {
    bool operator()(void* a, void* b) const { return a == b; }
};
struct functorHashStringLine {
    size_t operator()(AllocStatsNodeKey const& key) const;
};
struct functorEqualStringLine {
    bool operator()(AllocStatsNodeKey const& a, AllocStatsNodeKey const& b) const;
};

// Writes the exit report now (it runs by itself at exit); reported leaks are
// forgotten, their blocks stay allocated.
void WriteReport();

} // namespace memcheck

// Null when memory is exhausted, the walls would overflow 32 bits or the lock
// cannot be had.
[[nodiscard]] void* CheckedMalloc(uint32_t size, char const* file, int line);
// Releases a block of CheckedMalloc after checking its walls; any other
// pointer goes straight to the C library's free.
void CheckedFree(void* pointer);

[[nodiscard]] uint32_t GetNumAllocCurrent();
[[nodiscard]] uint32_t GetNumAllocPeak();
[[nodiscard]] uint32_t GetNumAllocBytesCurrent();
[[nodiscard]] uint32_t GetNumAllocBytesPeak();

using NewHandler = int (*)(uint32_t size);
NewHandler SetNewHandler(NewHandler handler);
// Calls the handler; returns when it gives non-zero, else throws std::bad_alloc.
void CallNewHandlerThrow(uint32_t size);
[[nodiscard]] bool CallNewHandlerNoThrow(uint32_t size);
