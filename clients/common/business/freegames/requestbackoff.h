#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>

namespace common {

// When a failed application-server request may be asked again: 5 s after the
// first failure, doubling with every further one up to 5 minutes; a success
// starts the series again. Polling a failed request only repeats its failure,
// so the owner leaves its waiting step and asks anew once `Due`.
class RequestBackOff {
public:
    static constexpr uint32_t kFirstDelay = 5000;
    static constexpr uint32_t kLongestDelay = 5 * 60 * 1000;

    // A failure now: the next retry waits the current delay, the one after twice as long.
    void Failed()
    {
        m_failedAt = Tick(true);
        m_delay = m_next;
        m_next = m_next >= kLongestDelay / 2 ? kLongestDelay : m_next * 2;
        m_pending = true;
    }
    void Succeeded()
    {
        m_next = kFirstDelay;
        m_pending = false;
    }
    // Forgets a waiting retry (a new request replaced it) but keeps the delay.
    void Cancel() { m_pending = false; }
    [[nodiscard]] bool Pending() const { return m_pending; }
    // A retry waits and its delay has passed.
    [[nodiscard]] bool Due() const { return m_pending && Tick(true) - m_failedAt >= m_delay; }
    // The delay the waiting retry keeps to; 0 when none waits.
    [[nodiscard]] uint32_t Delay() const { return m_pending ? m_delay : 0; }

private:
    Tick m_failedAt;
    uint32_t m_delay { kFirstDelay };
    uint32_t m_next { kFirstDelay };
    bool m_pending { false };
};

} // namespace common
