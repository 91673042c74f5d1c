/*
 * Runs queued alarms against a clock that the caller supplies. Starts and stops wait in a queue
 * that Tick applies before its walk, so starting an alarm from a callback does not move the list
 * or its parallel array of counts. The walk counts cells down in place and calls AddTime when a
 * cell falls due, lending the alarm its count for that call. Alarms that leave become null holes,
 * closed outside the walk so that indices hold during it.
 */
#include "timer/alarm/timer.h"

#include "timer/alarm/alarmbase.h"

#include <algorithm>

namespace timer {

Timer* Timer::s_instance = nullptr;

namespace {

// Most alarms only count down in a pass, which takes neither a call nor a
// look at the alarm. Returns the first cell from `cell` on that falls due;
// the 0 after the last cell ends the loop.
uint32_t* CountDown(uint32_t* cell, uint32_t elapsed)
{
    // The comparison is strict, so a cell equal to `elapsed` is due: with 40 left, a pass of 39
    // leaves 1 and a following pass of 1 stops here. A cell at 0 stops every pass, even one of 0
    // ms.
    while (*cell > elapsed) {
        *cell -= elapsed;
        ++cell;
    }
    return cell;
}

} // namespace

Timer::Timer()
    : m_counts(1, 0)
{
    m_last.Update();
}

Timer::Timer(Timer const& other)
{
    CopyLists(other);
}

Timer& Timer::operator=(Timer const& other)
{
    if (this != &other) {
        ReturnCounts();
        CopyLists(other);
    }
    return *this;
}

void Timer::CopyLists(Timer const& other)
{
    m_replaced = true;
    m_alarms = other.m_alarms;
    m_counts = other.m_counts;
    m_holes = other.m_holes;
    m_pending = other.m_pending;
    m_first = other.m_first;
    m_last = other.m_last;
    // Slots index the instance's list alone. A plain copy leaves them untouched, since overwriting
    // them would make lookups in the instance miss its own alarms.
    if (Owns()) {
        for (size_t i = 0; i < m_alarms.size(); ++i) {
            if (m_alarms[i])
                m_alarms[i]->m_slot = i;
        }
    }
}

Timer::~Timer()
{
    if (s_instance == this) {
        ReturnCounts();
        s_instance = nullptr;
    }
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

uint32_t* Timer::CountOf(AlarmBase const* alarm)
{
    if (alarm == m_advancing)
        return nullptr;
    size_t const index = Find(alarm);
    return index == kUnlisted ? nullptr : &m_counts[index];
}

size_t Timer::Find(AlarmBase const* alarm) const
{
    if (Owns()) {
        size_t const slot = alarm->m_slot;
        return slot < m_alarms.size() && m_alarms[slot] == alarm ? slot : kUnlisted;
    }
    // A copy never writes slots: the alarms it lists may be gone.
    auto const listed = std::find(m_alarms.begin(), m_alarms.end(), alarm);
    return listed == m_alarms.end() ? kUnlisted : static_cast<size_t>(listed - m_alarms.begin());
}

void Timer::ApplyPending()
{
    for (auto const& [alarm, add] : m_pending) {
        size_t const index = Find(alarm);
        if (add) {
            if (index == kUnlisted) {
                if (Owns())
                    alarm->m_slot = m_alarms.size();
                m_alarms.push_back(alarm);
                // The old end marker becomes the new alarm's cell and a fresh 0 goes behind it, so
                // the countdown still finds its end.
                m_counts.back() = alarm->m_remaining;
                m_counts.push_back(0);
            }
        } else if (index != kUnlisted) {
            // The count must go back before the entry is cleared. After Stop and Start(4) on a
            // listed alarm the 4 sits in the old cell; the removal hands it to the field, from
            // which the queued add then takes it.
            if (Owns())
                alarm->m_remaining = m_counts[index];
            m_alarms[index] = nullptr;
            ++m_holes;
        }
    }
    m_pending.clear();
    if (m_holes)
        DropHoles();
}

void Timer::DropHoles()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_alarms.size(); ++i) {
        AlarmBase* const alarm = m_alarms[i];
        if (!alarm)
            continue;
        if (kept != i) {
            m_alarms[kept] = alarm;
            m_counts[kept] = m_counts[i];
            if (Owns())
                alarm->m_slot = kept;
        }
        ++kept;
    }
    m_alarms.resize(kept);
    m_counts.resize(kept + 1);
    m_counts[kept] = 0;
    m_holes = 0;
}

void Timer::ReturnCounts()
{
    if (!Owns())
        return;
    // The alarm being advanced is passed over because its field already holds the newer count; its
    // cell is stale until AddTime returns.
    for (size_t i = 0; i < m_alarms.size(); ++i) {
        if (m_alarms[i] && m_alarms[i] != m_advancing)
            m_alarms[i]->m_remaining = m_counts[i];
    }
}

bool Timer::Tick(::Tick const& now)
{
    if (m_walking)
        return true;
    uint32_t const elapsed = m_first ? 0 : ::Tick::Diff(m_last, now);
    m_first = false;
    m_last = now;
    if (!m_pending.empty() || m_holes)
        ApplyPending();

    m_walking = true;
    m_replaced = false;
    // These raw pointers hold through the callbacks: additions wait in the queue, Forget only
    // writes a null, and a replacement of the lists breaks out before the pointers are used again.
    uint32_t* const counts = m_counts.data();
    AlarmBase** const alarms = m_alarms.data();
    size_t const count = m_alarms.size();
    for (size_t i = 0;; ++i) {
        i = static_cast<size_t>(CountDown(counts + i, elapsed) - counts);
        if (i >= count)
            break;
        AlarmBase* const alarm = alarms[i];
        if (!alarm)
            continue;
        alarm->m_remaining = counts[i];
        m_advancing = alarm;
        bool const keep = alarm->AddTime(elapsed);
        // Forget clears the mark when the callback destroyed the alarm.
        bool const lives = m_advancing == alarm;
        m_advancing = nullptr;
        // A callback that replaced the scheduler's lists ends the pass: the
        // new lists run from the next one.
        if (m_replaced)
            break;
        if (!lives)
            continue;
        if (keep) {
            counts[i] = alarm->m_remaining;
        } else {
            alarms[i] = nullptr;
            ++m_holes;
        }
    }
    m_walking = false;
    if (m_holes)
        DropHoles();
    return true;
}

void Timer::Forget(AlarmBase* alarm)
{
    std::erase_if(m_pending, [alarm](auto const& entry) { return entry.first == alarm; });
    size_t const index = Find(alarm);
    if (index != kUnlisted) {
        m_alarms[index] = nullptr;
        ++m_holes;
    }
    if (alarm == m_advancing)
        m_advancing = nullptr;
}

} // namespace timer
