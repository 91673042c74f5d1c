#include "timer/alarm/timer.h"

#include "timer/alarm/alarmbase.h"

#include <algorithm>

namespace timer {

Timer* Timer::s_instance = nullptr;

Timer::Timer() { m_last.Update(); }

Timer::~Timer()
{
    if (s_instance == this)
        s_instance = nullptr;
}

Timer& Timer::Instance()
{
    static Timer instance;
    static bool const registered = (s_instance = &instance, true);
    (void)registered;
    return instance;
}

bool Timer::AddAlarm(AlarmBase* alarm)
{
    if (!alarm)
        return false;
    m_pending.emplace_back(alarm, true);
    return true;
}

bool Timer::RemoveAlarm(AlarmBase* alarm)
{
    if (!alarm)
        return false;
    m_pending.emplace_back(alarm, false);
    return true;
}

void Timer::ApplyPending()
{
    for (auto const& [alarm, add] : m_pending) {
        auto const listed = std::find(m_alarms.begin(), m_alarms.end(), alarm);
        if (add) {
            if (listed == m_alarms.end())
                m_alarms.push_back(alarm);
        } else if (listed != m_alarms.end()) {
            m_alarms.erase(listed);
        }
    }
    m_pending.clear();
}

bool Timer::Tick(::Tick const& now)
{
    if (m_walking)
        return true;
    uint32_t const elapsed = m_first ? 0 : ::Tick::Diff(m_last, now);
    m_first = false;
    m_last = now;
    ApplyPending();

    m_walking = true;
    bool destroyed = false;
    size_t i = 0;
    while (i < m_alarms.size()) {
        // Most alarms only count down in a pass: that needs neither a call nor
        // a look at the list's bounds after each one, since only callbacks
        // change the list.
        AlarmBase* const* const listed = m_alarms.data();
        size_t const count = m_alarms.size();
        while (i < count && listed[i] && listed[i]->m_remaining > elapsed) {
            listed[i]->m_remaining -= elapsed;
            ++i;
        }
        if (i == count)
            break;
        AlarmBase* alarm = listed[i];
        if (!alarm) {
            destroyed = true;
            ++i;
            continue;
        }
        bool const keep = alarm->AddTime(elapsed);
        if (!m_alarms[i]) {
            destroyed = true;
            ++i;
        } else if (keep) {
            ++i;
        } else {
            m_alarms.erase(m_alarms.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    m_walking = false;
    if (destroyed)
        m_alarms.erase(std::remove(m_alarms.begin(), m_alarms.end(), nullptr), m_alarms.end());
    return true;
}

void Timer::Forget(AlarmBase* alarm)
{
    std::erase_if(m_pending, [alarm](auto const& entry) { return entry.first == alarm; });
    if (m_walking)
        std::replace(m_alarms.begin(), m_alarms.end(), alarm, static_cast<AlarmBase*>(nullptr));
    else
        std::erase(m_alarms, alarm);
    if (alarm == m_firing)
        m_firingGone = true;
}

} // namespace timer
