#include "timer/alarm/repeatabletimer.h"

#include <algorithm>

namespace timer {

bool RepeatableTimer::Start(uint32_t interval, int32_t count)
{
    bool const added = AddAlarm();
    if (added) {
        m_interval = std::max(interval, 1u);
        m_remaining = m_interval;
        m_count = count;
    }
    return added;
}

bool RepeatableTimer::AddTime(uint32_t elapsed)
{
    if (m_remaining > elapsed) {
        m_remaining -= elapsed;
        return true;
    }
    if (!FireAndSurvive())
        return false;
    // The callback may have started the timer again: from here on its new
    // fields count, also for the firing under way.
    if (m_count != -1) {
        --m_count;
        if (m_count <= 0) {
            m_active = false;
            return false;
        }
    }
    if (m_remaining <= elapsed) {
        uint64_t const interval = std::max(m_interval, 1u);
        uint64_t const behind = static_cast<uint64_t>(elapsed) - m_remaining;
        if (behind < interval) {
            // The usual firing: one interval passes `elapsed`, no division.
            m_remaining = static_cast<uint32_t>(interval - behind);
        } else {
            // The whole intervals needed to pass `elapsed`, in one step
            // rather than one loop turn per interval (a pass after a long
            // stall may span millions of them).
            uint64_t const steps = behind / interval + 1;
            m_remaining = static_cast<uint32_t>(m_remaining + steps * interval - elapsed);
        }
    } else {
        m_remaining -= elapsed;
    }
    return true;
}

} // namespace timer
