#include "timer/alarm/repeatabletimer.h"

#include <algorithm>

namespace timer {

bool RepeatableTimer::Start(uint32_t interval, int32_t count)
{
    bool const added = AddAlarm();
    if (added) {
        m_interval = std::max(interval, 1u);
        SetRemaining(m_interval);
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
        // The next whole interval past `elapsed`, in one step rather than
        // one per interval (a pass after a long stall may span millions).
        uint32_t const interval = std::max(m_interval, 1u);
        uint32_t const behind = elapsed - m_remaining;
        m_remaining = interval - (behind < interval ? behind : behind % interval);
    } else {
        m_remaining -= elapsed;
    }
    return true;
}

} // namespace timer
