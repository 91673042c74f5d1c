#pragma once

#include "timer/alarm/notify.h"
#include "timer/alarm/timer.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace timer {

// An alarm that calls back its owner when it falls due. Alarms do nothing by
// themselves: the scheduler (timer::Timer) advances every running alarm once
// per main-loop pass, and callbacks run inside that pass. Starting and
// stopping only queue the change, which takes effect at the next pass.
//
// Destroying an alarm stops it; that is safe also from a callback during a
// pass (the alarm is skipped for the rest of the pass). A copy gets its own
// clone of the callback and is not running with the scheduler, whatever its
// active flag says.
class AlarmBase {
public:
    AlarmBase() = default;
    AlarmBase(AlarmBase const& other);
    AlarmBase& operator=(AlarmBase const& other);
    virtual ~AlarmBase();

    // Always true: the stop is queued with the scheduler.
    virtual bool Stop();
    [[nodiscard]] virtual bool IsActive() const { return m_active; }

    // Sets the callback and its label (the label is only kept); clients call
    // it once, before the first start. When memory runs out the alarm has no
    // callback and fires silently.
    template<typename T> void SetNotify(T* object, void (T::*method)(), std::string const& name)
    {
        m_name = name;
        m_notify.reset(new (std::nothrow) Notify<T>(object, method));
    }

    [[nodiscard]] std::string const& GetName() const { return m_name; }
    // Milliseconds until the alarm falls due.
    [[nodiscard]] uint32_t GetRemaining() const;

protected:
    friend class Timer;

    // Advances the alarm by `elapsed` milliseconds and fires it when due;
    // false when it is finished and leaves the scheduler's list at once.
    // While the alarm is listed the scheduler keeps its count and counts it
    // down itself as long as it exceeds a pass; it calls this only with the
    // count in m_remaining and takes it back from there afterwards. An alarm
    // that acts on every pass keeps m_remaining at 0.
    virtual bool AddTime(uint32_t elapsed) = 0;

    // Marks the alarm active and queues it with the scheduler.
    bool AddAlarm();
    // Sets the milliseconds left, in the scheduler's cell while listed.
    void SetRemaining(uint32_t ms);
    void Fire()
    {
        if (m_notify)
            m_notify->Invoke();
    }
    // Fire for AddTime: false when the callback destroyed this alarm, in
    // which case the caller must not touch the object again. Inline, like
    // what it calls, so that a firing costs one call through the callback.
    [[nodiscard]] bool FireAndSurvive()
    {
        Timer* const scheduler = Timer::Existing();
        // The scheduler marks the alarm it advances and clears the mark
        // when a callback destroys it.
        if (!scheduler || scheduler->m_advancing != this)
            return FireUnmarked();
        Fire();
        // Nothing of `this` may be read before the scheduler says it still lives.
        return scheduler->m_advancing == this;
    }
    // FireAndSurvive for an AddTime the scheduler did not mark.
    [[nodiscard]] bool FireUnmarked();

    std::unique_ptr<NotifyBase> m_notify;
    std::string m_name;
    // The count while the alarm is not listed, and while its AddTime runs.
    uint32_t m_remaining { 0 };
    bool m_active { false };

private:
    // Index of the alarm's cell with the scheduler instance; it counts only
    // while the list holds this alarm at that index.
    size_t m_slot { static_cast<size_t>(-1) };
};

} // namespace timer
