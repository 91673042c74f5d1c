#include "timer/alarm/singlealarm.h"

namespace timer {

bool SingleAlarm::Start(uint32_t ms)
{
    bool const added = AddAlarm();
    if (added)
        SetRemaining(ms);
    return added;
}

bool SingleAlarm::Restart(uint32_t ms)
{
    if (!m_active)
        return Start(ms);
    SetRemaining(ms);
    return true;
}

bool SingleAlarm::AddTime(uint32_t elapsed)
{
    if (m_remaining > elapsed) {
        m_remaining -= elapsed;
        return true;
    }
    m_remaining = 0;
    if (!FireAndSurvive())
        return false;
    // A callback that started the alarm again with a time keeps it running.
    if (m_remaining == 0)
        m_active = false;
    return m_active;
}

} // namespace timer
