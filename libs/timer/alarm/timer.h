#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>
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
    // Copies hold the same lists, the first-pass flag and the last tick; a
    // pass under way stays with its scheduler. Only the instance runs its
    // lists: it hands the counts of the alarms it drops back to them.
    Timer(Timer const& other);
    Timer& operator=(Timer const& other);
    virtual ~Timer();

    // Created at the first call, destroyed at process exit.
    static Timer& Instance();

    // Applies the queued starts and stops, then advances every listed alarm.
    // The first pass counts 0 ms. Always true. A Tick called from inside a
    // callback does nothing.
    bool Tick(::Tick const& now);

    [[nodiscard]] size_t GetAlarmCount() const { return m_alarms.size() - m_holes; }

private:
    friend class AlarmBase;

    // Null alarms are refused; otherwise the change is queued. Always true.
    bool AddAlarm(AlarmBase* alarm);
    bool RemoveAlarm(AlarmBase* alarm);

    // The instance when it has been created and not yet destroyed; inline,
    // since every firing alarm asks for it.
    static Timer* Existing() { return s_instance; }
    // Drops every trace of an alarm being destroyed.
    void Forget(AlarmBase* alarm);

    // Where a listed alarm's count lives: its cell beside the others. Null
    // when the alarm is not listed here, or while its own AddTime runs (the
    // alarm's field holds the count then).
    [[nodiscard]] uint32_t* CountOf(AlarmBase const* alarm);

    void ApplyPending();
    // The alarm's index in m_alarms, or kUnlisted.
    [[nodiscard]] size_t Find(AlarmBase const* alarm) const;
    // Closes the gaps left by alarms that left the list.
    void DropHoles();
    // Hands every listed alarm its count back, before the lists are dropped.
    void ReturnCounts();
    void CopyLists(Timer const& other);
    [[nodiscard]] bool Owns() const { return this == s_instance; }

    static constexpr size_t kUnlisted = static_cast<size_t>(-1);

    // Alarms may outlive the scheduler at process exit; they must then not
    // reach back into it.
    static Timer* s_instance;

    // Not owned; null marks a hole left by an alarm that left the list,
    // closed at the end of the pass or before the next one.
    std::vector<AlarmBase*> m_alarms;
    // The milliseconds left of each listed alarm, one cell per entry of
    // m_alarms plus a last 0 that ends the countdown loop. A pass reads this
    // array alone and touches an alarm only when it falls due.
    std::vector<uint32_t> m_counts;
    size_t m_holes { 0 };
    std::vector<std::pair<AlarmBase*, bool>> m_pending;
    bool m_first { true };
    ::Tick m_last;
    bool m_walking { false };
    // Set when the lists are replaced, which a callback may do in a pass.
    bool m_replaced { false };
    // The alarm whose AddTime runs; null once it is destroyed, which tells
    // the alarm not to touch itself after its callback.
    AlarmBase* m_advancing { nullptr };
};

} // namespace timer
