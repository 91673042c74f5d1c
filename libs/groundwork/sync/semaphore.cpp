/*
 * Counts free slots under a mutex and lets Wait sleep on a condition variable until one is there.
 * All state lives in a Counter that Create allocates, and Wait and Release fail without it. No
 * thread may still be inside either call when Create or Destroy frees that Counter.
 */
#include "groundwork/sync/semaphore.h"

#include "groundwork/log/log.h"

#include <new>

static ox::log::Log const log("syncronization.semaphore");

CSemaphore::~CSemaphore()
{
    // Destroy returns 0 when there is nothing to destroy, which must not be logged as an error
    // here.
    if (m_handle && !Destroy())
        log.Error("CSemaphore::~CSemaphore: Destroy failed.");
}

int CSemaphore::Create(uint32_t count)
{
    Destroy();
    if (count == 0)
        return log.Error("CSemaphore::Create: ulCount must be larger than zero.");
    m_handle.reset(new (std::nothrow) Counter);
    if (!m_handle)
        return log.Error("CSemaphore::Create: CreateSemaphore failed. CreateSemaphore failed: %s", "out of memory");
    m_handle->count = count;
    m_handle->maximum = count;
    return 1;
}

int CSemaphore::Destroy()
{
    if (!m_handle)
        return 0;
    m_handle.reset();
    return 1;
}

int CSemaphore::Wait()
{
    if (!m_handle)
        return log.Error("CSemaphore::Wait: No handle.");
    std::unique_lock lock(m_handle->lock);
    m_handle->available.wait(lock, [this] { return m_handle->count > 0; });
    --m_handle->count;
    return 1;
}

int CSemaphore::Release()
{
    if (!m_handle)
        return log.Error("CSemaphore::Release: No handle.");
    {
        std::lock_guard lock(m_handle->lock);
        // After Create(2) the count is 2 of 2, so a Release before any Wait fails.
        if (m_handle->count >= m_handle->maximum)
            return log.Error("CSemaphore::Release: ReleaseSemaphore failed: %s", "count would exceed its maximum");
        ++m_handle->count;
    }
    // One count came free and all waiters want the same thing, so waking one is enough.
    m_handle->available.notify_one();
    return 1;
}
