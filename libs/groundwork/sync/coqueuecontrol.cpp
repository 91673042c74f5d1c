/*
 * Keeps a blocking queue's lock and element count in plain fields, guarded by a mutex held only
 * briefly, with one condition variable announcing changes. A caller gets the queue through Lock or
 * LockAndDecrease, works on its container, then ends with Release or ReleaseAndIncrease. Init has
 * to come first, since both ways of taking the lock fail until it has run.
 */
#include "groundwork/sync/coqueuecontrol.h"

#include "groundwork/log/log.h"

#include <chrono>

static ox::log::Log const log("syncronization.coqueuecontrol");

bool CoQueueControlWin::Init()
{
    std::lock_guard guard(m_state);
    m_initialised = true;
    m_locked = false;
    m_signalled = m_elements > 0;
    return true;
}

template<typename Ready> bool CoQueueControlWin::WaitFor(uint32_t timeout, Ready ready)
{
    std::unique_lock guard(m_state);
    if (timeout == kInfinite)
        m_changed.wait(guard, ready);
    else if (!m_changed.wait_for(guard, std::chrono::milliseconds(timeout), ready))
        return false;
    // Set while m_state is still held, so only one of several woken waiters gets past its
    // condition.
    m_locked = true;
    return true;
}

bool CoQueueControlWin::Lock(uint32_t timeout)
{
    {
        std::lock_guard guard(m_state);
        if (!m_initialised)
            return log.Error("CoQueueControlWin::Lock: not initialised");
    }
    return WaitFor(timeout, [this] { return !m_locked; });
}

bool CoQueueControlWin::LockAndDecrease(uint32_t timeout)
{
    {
        std::lock_guard guard(m_state);
        if (!m_initialised)
            return log.Error("CoQueueControlWin::LockAndDecrease: not initialised");
    }
    if (!WaitFor(timeout, [this] { return !m_locked && m_signalled; }))
        return false;
    // The lock is ours now, so m_elements is stable.
    if (m_elements == 0)
        log.Error(
            "CoQueueControlWin::LockAndDecrease: m_elements == 0 when event is signalled, queue may be corrupted");
    else
        --m_elements;
    // Taking the last element (1 to 0) clears the signal, so further consumers wait until
    // ReleaseAndIncrease; from 2 to 1 it stays set.
    if (m_elements == 0) {
        std::lock_guard guard(m_state);
        m_signalled = false;
    }
    return true;
}

bool CoQueueControlWin::Release()
{
    {
        std::lock_guard guard(m_state);
        m_locked = false;
    }
    // Waiters have different conditions: waking just one could pick a consumer that finds no
    // element and leave a ready Lock caller asleep.
    m_changed.notify_all();
    return true;
}

bool CoQueueControlWin::ReleaseAndIncrease()
{
    {
        std::lock_guard guard(m_state);
        ++m_elements;
        m_signalled = true;
        m_locked = false;
    }
    m_changed.notify_all();
    return true;
}

bool CoQueueControlWin::Clear()
{
    std::lock_guard guard(m_state);
    m_elements = 0;
    m_signalled = false;
    return true;
}

bool CoQueueControlWin::IsSignalled()
{
    std::lock_guard guard(m_state);
    return m_signalled;
}
