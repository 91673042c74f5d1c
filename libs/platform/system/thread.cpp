/*
 * Implements thread ids, per-thread slots and thread priorities with pthread keys and Linux system
 * calls. A ThreadHandle carries the kernel id from Attach, which has to run on the thread itself,
 * to the priority calls, which hold the handle's lock and refuse a thread that is not attached.
 * Without a Reset between two threads, WaitUntilAttached would return at once on the strength of
 * the earlier one.
 */
#include "platform/system/thread.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "slot index must fit the 32-bit field that stores it");

uint32_t CurrentThreadId()
{
    thread_local uint32_t const id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

bool ThreadSlot::Allocate(uint32_t& index)
{
    pthread_key_t key {};
    if (pthread_key_create(&key, nullptr) != 0)
        return false;
    index = static_cast<uint32_t>(key);
    return true;
}

bool ThreadSlot::Free(uint32_t index)
{
    return pthread_key_delete(static_cast<pthread_key_t>(index)) == 0;
}

void* ThreadSlot::Get(uint32_t index)
{
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

bool ThreadSlot::Set(uint32_t index, void* value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(index), value) == 0;
}

namespace {

    // Pairs a caller's level with a nice value; the lower the nice value, the more processor time
    // the thread gets.
    struct Level {
        int32_t level;
        int nice;
    };
    constexpr std::array<Level, 7> kLevels { { { -15, 19 }, { -2, 10 }, { -1, 5 }, { 0, 0 }, { 1, -5 }, { 2, -10 },
        { 15, -15 } } };

} // namespace

void ThreadHandle::Attach()
{
    std::lock_guard lock(m_lock);
    m_id = CurrentThreadId();
    m_alive = true;
    m_everAttached = true;
    m_attached.notify_all();
}

void ThreadHandle::Detach()
{
    std::lock_guard lock(m_lock);
    // m_everAttached stays set, so a waiter that arrives after a short-lived thread has ended
    // still returns.
    m_alive = false;
}

void ThreadHandle::WaitUntilAttached()
{
    std::unique_lock lock(m_lock);
    m_attached.wait(lock, [this] { return m_everAttached; });
}

void ThreadHandle::Reset()
{
    std::lock_guard lock(m_lock);
    m_id = 0;
    m_alive = false;
    m_everAttached = false;
}

bool SetThreadPriority(ThreadHandle& thread, int32_t level)
{
    auto const found = std::find_if(kLevels.begin(), kLevels.end(), [level](Level const& l) { return l.level == level; });
    if (found == kLevels.end()) {
        errno = EINVAL;
        return false;
    }
    // The lock keeps the thread from detaching, and so its id from passing
    // to another thread, while the call runs.
    std::lock_guard lock(thread.m_lock);
    if (!thread.m_alive) {
        errno = ESRCH;
        return false;
    }
    // On Linux, PRIO_PROCESS with a thread id changes that one thread, not the whole process.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(thread.m_id), found->nice) == 0;
}

bool GetThreadPriority(ThreadHandle& thread, int32_t& level)
{
    std::lock_guard lock(thread.m_lock);
    if (!thread.m_alive) {
        errno = ESRCH;
        return false;
    }
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    int const nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread.m_id));
    if (nice == -1 && errno != 0)
        return false;
    // Nice 7 gives level -1, as it is 2 away from 5 but 3 away from 10; nice -20 gives level 15.
    auto const closest = std::min_element(kLevels.begin(), kLevels.end(),
        [nice](Level const& a, Level const& b) { return std::abs(a.nice - nice) < std::abs(b.nice - nice); });
    level = closest->level;
    return true;
}

} // namespace platform
