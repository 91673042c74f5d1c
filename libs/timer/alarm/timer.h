#pragma once

#include "groundwork/core/tick.h"

#include <utility>
#include <vector>

namespace timer {

class AlarmBase;

// The process-wide scheduler. The host calls Tick once per main-loop pass
// with the current tick; every running alarm is advanced by the time since
// the previous pass, and callbacks run inside Tick on the host's thread.
// Not locked: everything happens on the main-loop thread.
class Timer {
public:
    Timer();
    Timer(Timer const&) = default;
    Timer& operator=(Timer const&) = default;
    virtual ~Timer();

    // Created at the first call, destroyed at process exit.
    static Timer& Instance();

    // Applies the queued starts and stops, then advances every listed alarm.
    // The first pass counts 0 ms. Always true. A Tick called from inside a
    // callback does nothing.
    bool Tick(::Tick const& now);

    [[nodiscard]] size_t GetAlarmCount() const { return m_alarms.size(); }

private:
    friend class AlarmBase;

    // Null alarms are refused; otherwise the change is queued. Always true.
    bool AddAlarm(AlarmBase* alarm);
    bool RemoveAlarm(AlarmBase* alarm);

    // The instance when it has been created and not yet destroyed. These
    // three are inline: every firing alarm passes through them.
    static Timer* Existing() { return s_instance; }
    void BeginFiring(AlarmBase* alarm)
    {
        m_firing = alarm;
        m_firingGone = false;
    }
    // False when the alarm under way was destroyed by its own callback.
    bool EndFiring()
    {
        bool const survived = !m_firingGone;
        m_firing = nullptr;
        m_firingGone = false;
        return survived;
    }
    // Drops every trace of an alarm being destroyed.
    void Forget(AlarmBase* alarm);

    void ApplyPending();

    // Alarms may outlive the scheduler at process exit; they must then not
    // reach back into it.
    static Timer* s_instance;

    std::vector<AlarmBase*> m_alarms; // not owned; null marks one destroyed during a pass
    std::vector<std::pair<AlarmBase*, bool>> m_pending;
    bool m_first { true };
    ::Tick m_last;
    bool m_walking { false };
    AlarmBase* m_firing { nullptr };
    bool m_firingGone { false };
};

} // namespace timer
