/*
 * Lets a test choose one allocation to fail. FailAllocationAfter arms a countdown, and every
 * replaced operator new goes through Allocate, which asks FailNow first and gets no memory when
 * the count has run out. The throwing forms turn that null into std::bad_alloc, the nothrow forms
 * return it. The countdown is shared by all threads, so allocations of any thread use it up.
 */
#include "failingallocation.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// The global allocation operators of this test binary, so that a test can
// make one chosen allocation fail as a full heap would. Every form goes to
// malloc and free, so the sanitizers still watch the memory.

namespace {

// The number of allocations still to succeed before the failing one; negative when disarmed.
std::atomic<int64_t> s_countdown { -1 };
std::atomic<bool> s_failed { false };

// Takes one step of the countdown. Armed with 2, two allocations pass (2 to 1, 1 to 0), the third
// finds 0, fails and leaves -1, so that later ones pass again.
bool FailNow()
{
    int64_t left = s_countdown.load(std::memory_order_relaxed);
    while (left >= 0) {
        // A failed exchange puts the current value into left; the loop then tries again, or ends
        // when another thread has used up the count.
        if (s_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
            if (left != 0)
                return false;
            s_failed = true;
            return true;
        }
    }
    return false;
}

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (FailNow())
        return nullptr;
    // malloc may answer null for size 0, which would look like a full heap.
    if (size == 0)
        size = 1;
    // The plain forms pass alignment 0 and end here, since malloc already aligns for
    // std::max_align_t.
    if (alignment <= alignof(std::max_align_t))
        return std::malloc(size);
    // aligned_alloc wants a multiple of the alignment: 100 bytes at alignment 64 become 128.
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment)
{
    void* block = Allocate(size, alignment);
    if (!block)
        throw std::bad_alloc();
    return block;
}

} // namespace

namespace configtesting {

void FailAllocationAfter(int64_t count)
{
    // Cleared before the countdown is armed, so that a failure right afterwards is not wiped out.
    s_failed = false;
    s_countdown = count;
}

bool AllocationFailed() { return s_failed; }

} // namespace configtesting

void* operator new(std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrThrow(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::nothrow_t const&) noexcept { return Allocate(size, 0); }
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, std::nothrow_t const&) noexcept
{
    return Allocate(size, static_cast<std::size_t>(alignment));
}
// Blocks of malloc and of aligned_alloc both go back through free, so no form of delete needs the
// size or the alignment.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::nothrow_t const&) noexcept { std::free(block); }
void operator delete[](void* block, std::nothrow_t const&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, std::nothrow_t const&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, std::nothrow_t const&) noexcept { std::free(block); }
