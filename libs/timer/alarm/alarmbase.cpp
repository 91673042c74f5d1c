/*
 * Keeps an alarm's countdown in one of two places: the scheduler's cell while the alarm is listed,
 * its own field otherwise. Reads and writes of the time left share the same lookup, so a copy
 * takes the count reached so far. Starting and stopping set the active flag at once but only queue
 * the list change, while destruction takes the alarm out immediately.
 */
#include "timer/alarm/alarmbase.h"

#include "timer/alarm/timer.h"

namespace timer {

AlarmBase::AlarmBase(AlarmBase const& other)
    : m_notify(other.m_notify ? other.m_notify->Clone() : nullptr)
    , m_name(other.m_name)
    , m_remaining(other.GetRemaining())
    , m_active(other.m_active)
{
}

AlarmBase& AlarmBase::operator=(AlarmBase const& other)
{
    if (this != &other) {
        m_notify.reset(other.m_notify ? other.m_notify->Clone() : nullptr);
        m_name = other.m_name;
        SetRemaining(other.GetRemaining());
        m_active = other.m_active;
    }
    return *this;
}

AlarmBase::~AlarmBase()
{
    m_active = false;
    // A queued removal would leave a dangling pointer behind, so the
    // scheduler forgets the alarm outright.
    if (Timer* scheduler = Timer::Existing())
        scheduler->Forget(this);
}

bool AlarmBase::Stop()
{
    m_active = false;
    return Timer::Instance().RemoveAlarm(this);
}

bool AlarmBase::AddAlarm()
{
    m_active = true;
    return Timer::Instance().AddAlarm(this);
}

bool AlarmBase::FireUnmarked()
{
    Timer* const scheduler = Timer::Existing();
    if (!scheduler) {
        Fire();
        return true;
    }
    AlarmBase* const advancing = scheduler->m_advancing;
    // Sets the mark by hand so that Forget can clear it if the callback destroys this alarm; after
    // Fire the code reads locals and the scheduler, not the alarm's fields.
    scheduler->m_advancing = this;
    Fire();
    bool const survived = scheduler->m_advancing == this;
    scheduler->m_advancing = advancing;
    return survived;
}

uint32_t AlarmBase::GetRemaining() const
{
    Timer* const scheduler = Timer::Existing();
    uint32_t const* const cell = scheduler ? scheduler->CountOf(this) : nullptr;
    return cell ? *cell : m_remaining;
}

void AlarmBase::SetRemaining(uint32_t ms)
{
    Timer* const scheduler = Timer::Existing();
    uint32_t* const cell = scheduler ? scheduler->CountOf(this) : nullptr;
    (cell ? *cell : m_remaining) = ms;
}

} // namespace timer
