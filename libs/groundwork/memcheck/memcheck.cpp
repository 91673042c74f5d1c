/*
 * Wraps malloc and free so that each recorded block sits between two text walls, is found again by
 * its user pointer and counts towards totals for its file and line. CheckedFree looks the pointer
 * up, compares the walls and returns the whole block to the C library. One mutex guards both maps,
 * while the overall counters are atomics that the getters read without it. The first checked
 * allocation or free creates the checker and registers WriteReport to run at exit, where it lists
 * blocks still held and the sites with the largest peaks.
 */
#include "groundwork/memcheck/memcheck.h"

#include "groundwork/log/log.h"
#include "groundwork/memcheck/hashmap.h"
#include "groundwork/sync/mutex.h"
#include "platform/system/debugoutput.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

static ox::log::Log const log("system.memcheck");

namespace memcheck {

size_t functorHashStringLine::operator()(AllocStatsNodeKey const& key) const
{
    int8_t mixed = 0;
    for (char const* p = key.file; *p; ++p)
        mixed = static_cast<int8_t>(mixed ^ static_cast<int8_t>(*p));
    return static_cast<size_t>(static_cast<int64_t>(key.line) + mixed);
}

bool functorEqualStringLine::operator()(AllocStatsNodeKey const& a, AllocStatsNodeKey const& b) const
{
    // Compares the text, not the address, because each key holds its own copy of the file name.
    return a.line == b.line && std::strcmp(a.file, b.file) == 0;
}

} // namespace memcheck

using namespace memcheck;

namespace {

char const kFrontWall[] = "FRONTWALL-FRONTWALL-FRONTWALL-FW";
char const kBackWall[] = "backwall-backwall-backwall-back!";
// The extra one is the terminating zero, which is never copied into a block.
static_assert(sizeof kFrontWall == kWallSize + 1 && sizeof kBackWall == kWallSize + 1);

using PointerMap = HashMap<void*, AllocNode, functorHashPointer, functorEqualPointer>;
using StatsMap = HashMap<AllocStatsNodeKey, AllocStatsNode, functorHashStringLine, functorEqualStringLine>;

// The checker's own structures; made once on first use and kept for the
// exit report.
struct Checker {
    PointerMap pointers;
    StatsMap stats;
    CMutex mutex { "memcheck::s_mutex" };
};

// Off only while GetChecker builds the checker. Blocks allocated meanwhile come from plain malloc
// and are not in the map, so CheckedFree passes their pointers to free unchanged.
std::atomic<bool> s_enabled { true };
std::once_flag s_initOnce;
Checker* s_checker { nullptr };
std::atomic<uint32_t> s_blocksCurrent { 0 };
std::atomic<uint32_t> s_blocksPeak { 0 };
std::atomic<uint32_t> s_bytesCurrent { 0 };
std::atomic<uint32_t> s_bytesPeak { 0 };
std::atomic<NewHandler> s_newHandler { nullptr };

void Output(char const* format, ...) __attribute__((format(printf, 1, 2)));
void Output(char const* format, ...)
{
    char text[5000];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    platform::WriteDebugOutput(text);
}

void AtExit() { WriteReport(); }

Checker* GetChecker()
{
    // The flag is cleared first because an allocation made in here that came back to GetChecker
    // would wait on the same once_flag for ever.
    std::call_once(s_initOnce, [] {
        // Whatever the checker allocates for itself bypasses it.
        s_enabled = false;
        auto* checker = new (std::nothrow) Checker;
        uint32_t result = 0;
        if (checker && !checker->mutex.Create(nullptr, result)) {
            delete checker;
            checker = nullptr;
        }
        // A failure is final: call_once does not run this again, so the pointer stays null and
        // CheckedMalloc keeps falling back to plain malloc.
        s_checker = checker;
        if (checker)
            std::atexit(&AtExit);
        s_enabled = true;
    });
    return s_checker;
}

void CopyName(char (&target)[256], char const* file)
{
    std::strncpy(target, file ? file : "", sizeof target - 1);
    // strncpy adds no terminator when the name fills the space; longer names are cut to 255
    // characters.
    target[sizeof target - 1] = '\0';
}

// A block is the front wall, node.size user bytes, then the back wall. With walls of 32 bytes and
// a size of 100, the back wall starts at offset 132. Damage is only reported, and the caller
// carries on.
void CheckWalls(AllocNode const& node)
{
    auto const* block = static_cast<char const*>(node.block);
    auto const report = [&](char const* which, char const* found, char const* pattern) {
        // One byte longer than a wall and zeroed, so the damaged bytes can be printed as a string.
        char text[kWallSize + 1] {};
        std::memcpy(text, found, kWallSize);
        Output("\nWarning memory overwriting (%s). Allocated at:\n%s(%d)\noverwritten wall is: %s\norginal     wall "
               "is: %s\n",
            which, node.file, node.line, text, pattern);
    };
    if (std::memcmp(block, kFrontWall, kWallSize) != 0)
        report("front wall", block, kFrontWall);
    if (std::memcmp(block + kWallSize + node.size, kBackWall, kWallSize) != 0)
        report("back wall", block + kWallSize + node.size, kBackWall);
}

void RaisePeak(std::atomic<uint32_t>& peak, uint32_t value)
{
    uint32_t seen = peak.load();
    // A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored a
    // value at least as high.
    while (value > seen && !peak.compare_exchange_weak(seen, value)) { }
}

} // namespace

void* CheckedMalloc(uint32_t size, char const* file, int line)
{
    if (!s_enabled)
        return std::malloc(size);
    Checker* checker = GetChecker();
    if (!checker)
        return std::malloc(size);
    // The block holds both walls: a size near 4 GiB would wrap the sum.
    if (size > UINT32_MAX - 2 * kWallSize) {
        log.Error(
            "CheckedMalloc: Size %u with its guard walls does not fit 32 bits: %s(%d)", size, file ? file : "", line);
        return nullptr;
    }
    if (!checker->mutex.Wait())
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(size_t { size } + 2 * kWallSize));
    if (!block) {
        checker->mutex.Release();
        return nullptr;
    }
    AllocNode node {};
    node.block = block;
    node.userPointer = block + kWallSize;
    node.size = size;
    CopyName(node.file, file);
    node.line = line;
    // Without a map entry CheckedFree could not get from the user pointer back to the start of the
    // block, so a block that cannot be recorded is given back and the call fails.
    if (!checker->pointers.Insert(node.userPointer, node)) {
        std::free(block);
        checker->mutex.Release();
        return nullptr;
    }
    std::memcpy(block, kFrontWall, kWallSize);
    std::memcpy(block + kWallSize + size, kBackWall, kWallSize);
    // The addition yields the new total as one atomic step, and that same value is offered as the
    // peak.
    RaisePeak(s_bytesPeak, s_bytesCurrent += size);
    RaisePeak(s_blocksPeak, ++s_blocksCurrent);

    AllocStatsNodeKey key {};
    CopyName(key.file, file);
    key.line = line;
    AllocStatsNode* site = checker->stats.Find(key);
    if (!site) {
        AllocStatsNode fresh {};
        std::memcpy(fresh.file, key.file, sizeof fresh.file);
        fresh.line = line;
        site = checker->stats.Insert(key, fresh);
    }
    // Statistics are optional: when the site could not be inserted, the caller still gets its
    // block.
    if (site) {
        site->currentBytes += size;
        site->peakBytes = std::max(site->peakBytes, site->currentBytes);
    }
    checker->mutex.Release();
    return node.userPointer;
}

void CheckedFree(void* pointer)
{
    if (!pointer)
        return;
    Checker* checker = s_enabled ? GetChecker() : nullptr;
    if (!checker || !checker->mutex.Wait()) {
        std::free(pointer);
        return;
    }
    AllocNode* found = checker->pointers.Find(pointer);
    if (!found) {
        checker->mutex.Release();
        std::free(pointer); // not ours
        return;
    }
    // Copied because Remove frees the map node that `found` points into, while the walls, the
    // counters and the final free still need its values.
    AllocNode const node = *found;
    checker->pointers.Remove(pointer);
    CheckWalls(node);
    s_bytesCurrent -= node.size;
    --s_blocksCurrent;
    AllocStatsNodeKey key {};
    std::memcpy(key.file, node.file, sizeof key.file);
    key.line = node.line;
    // A site may have missed an allocation whose Insert failed; capping the subtraction keeps the
    // unsigned total from wrapping below zero.
    if (AllocStatsNode* site = checker->stats.Find(key))
        site->currentBytes -= std::min(site->currentBytes, node.size);
    std::free(node.block);
    checker->mutex.Release();
}

void memcheck::WriteReport()
{
    // Reads the pointer directly rather than through GetChecker, so that asking for a report never
    // creates a checker.
    Checker* checker = s_checker;
    if (!checker || !checker->mutex.Wait())
        return;
    uint32_t const blocksPeak = s_blocksPeak;
    uint32_t const bytesPeak = s_bytesPeak;
    Output("\n ----------- MemCheck Start -------------\n");
    Output("Total number of allocations      : %10d (%d Kb)\nTotal number of bytes allocated  : %10u (%d Kb)\n\n",
        static_cast<int>(blocksPeak), static_cast<int>(blocksPeak / 1024), bytesPeak,
        static_cast<int>(bytesPeak / 1024));
    if (checker->pointers.Count() > 0) {
        Output("\n\n!!! Warning! Memory is still allocated:\n");
        while (PointerMap::Node* first = checker->pointers.First()) {
            // Taken by value before the entry is removed. Removing the first entry each time is
            // what moves the loop on; only the record goes, and the block's memory stays
            // allocated, so it can still be read below.
            AllocNode const node = first->value;
            checker->pointers.Remove(first->key);
            CheckWalls(node);
            if (node.line == -1) {
                char dump[256] {};
                // At most 255 bytes go into the zeroed 256, which leaves a terminator for the '%s'
                // below.
                std::memcpy(dump, node.userPointer, std::min<uint32_t>(node.size, 255));
                Output("\nUnknown location : size(%d) dump: '%s'", static_cast<int>(node.size), dump);
            } else {
                Output("\n%s(%d) : size(%d)", node.file, node.line, static_cast<int>(node.size));
            }
        }
    }
    Output("\n\n");
    Output("\n\nAllocation Statistics:\n");
    // Largest peak first; the first found wins a tie. Once the largest left
    // is at most 1 MiB nothing more is printed.
    for (;;) {
        StatsMap::Node const* best = nullptr;
        checker->stats.ForEach([&](StatsMap::Node const& node) {
            if (!best || node.value.peakBytes > best->value.peakBytes)
                best = &node;
        });
        if (!best || best->value.peakBytes <= 1048576)
            break;
        // Copied before Remove destroys the node. Taking the printed site out lets the next pass
        // find the next largest; sites at or below the limit stay in the map.
        AllocStatsNode const site = best->value;
        checker->stats.Remove(best->key);
        if (site.file[0])
            Output("\n%s(%d) : alloc peak %d (%d Kb)", site.file, site.line, static_cast<int>(site.peakBytes),
                static_cast<int>(site.peakBytes / 1024));
        else
            Output("\nUnknown location : alloc peak %d (%d Kb)", static_cast<int>(site.peakBytes),
                static_cast<int>(site.peakBytes / 1024));
    }
    Output("\n ----------- MemCheck End   -------------\n");
    checker->mutex.Release();
}

uint32_t GetNumAllocCurrent() { return s_blocksCurrent; }

uint32_t GetNumAllocPeak() { return s_blocksPeak; }

uint32_t GetNumAllocBytesCurrent() { return s_bytesCurrent; }

uint32_t GetNumAllocBytesPeak() { return s_bytesPeak; }

// The exchange installs the new handler and fetches the old one in one step, so two threads
// setting handlers cannot both receive the same predecessor.
NewHandler SetNewHandler(NewHandler handler) { return s_newHandler.exchange(handler); }

void CallNewHandlerThrow(uint32_t size)
{
    // Loaded once, so a handler removed by another thread between the test and the call cannot
    // turn into a call through null. A nonzero answer returns to the caller; zero, or no handler,
    // ends in bad_alloc.
    NewHandler const handler = s_newHandler;
    if (handler && handler(size))
        return;
    throw std::bad_alloc();
}

bool CallNewHandlerNoThrow(uint32_t size)
{
    NewHandler const handler = s_newHandler;
    // Gives false in the cases where CallNewHandlerThrow would throw bad_alloc itself.
    return handler && handler(size) != 0;
}
