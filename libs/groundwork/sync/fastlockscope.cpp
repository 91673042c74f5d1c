/*
 * Spins until it swaps the lock word from 0 to 1, and puts 0 back when the scope ends.
 */
#include "groundwork/sync/fastlockscope.h"

#include "platform/system/clock.h"

FastLockScope::FastLockScope(std::atomic<int32_t>* lockWord)
    : m_lockWord(lockWord)
{
    int32_t expected = 0;
    while (!m_lockWord->compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
        // A failed exchange stored the value it found here; left at 1, the next try would match a
        // taken lock.
        expected = 0;
        platform::SleepMilliseconds(0);
    }
}

FastLockScope::~FastLockScope()
{
    m_lockWord->exchange(0, std::memory_order_release);
}
