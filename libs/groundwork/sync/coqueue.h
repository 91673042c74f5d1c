#pragma once

#include "groundwork/log/log.h"
#include "groundwork/sync/coqueuecontrol.h"

#include <cstdlib>
#include <deque>

// A blocking first-in first-out queue for any number of producers and
// consumers; each element goes to exactly one consumer.
template<typename T> class CoQueue : public CoQueueControlWin {
public:
    CoQueue()
        : m_log("container.coqueue")
    {
    }

    // Appends `value`; it is dropped (and logged) when the lock cannot be had.
    void Put(T const& value)
    {
        if (!Lock(kInfinite)) {
            m_log.Error("CoQueue::Put: failed to lock queue, dropping value");
            return;
        }
        if (m_elements != m_queue.size()) {
            m_log.Fatal("CoQueue::Put: FATAL: ctl size %u != queue size %zu (aborting)", m_elements, m_queue.size());
            std::abort();
        }
        m_queue.push_back(value);
        ReleaseAndIncrease();
    }

    // Takes the front element, waiting up to `timeout` ms for one; false
    // (out unchanged) when none came.
    bool Get(T& out, uint32_t timeout)
    {
        if (!LockAndDecrease(timeout))
            return false;
        if (m_elements + 1 != m_queue.size()) {
            m_log.Fatal("CoQueue::Get: FATAL: ctl size %u != queue size %zu (aborting)", m_elements, m_queue.size());
            std::abort();
        }
        out = m_queue.front();
        m_queue.pop_front();
        Release();
        return true;
    }

    uint32_t Size()
    {
        if (!Lock(kInfinite)) {
            m_log.Error("CoQueue::Size: failed to lock queue");
            return 0;
        }
        uint32_t const size = m_elements;
        Release();
        return size;
    }

private:
    std::deque<T> m_queue;
    ox::log::Log m_log;
};
