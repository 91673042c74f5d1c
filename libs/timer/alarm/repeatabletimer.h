#pragma once

#include "timer/alarm/alarmbase.h"

namespace timer {

// Fires every `interval` milliseconds, at most once per pass: intervals
// missed by a long pass are dropped and the phase is kept.
class RepeatableTimer : public AlarmBase {
public:
    RepeatableTimer() = default;
    RepeatableTimer(RepeatableTimer const&) = default;
    RepeatableTimer& operator=(RepeatableTimer const&) = default;

    // `count` firings (0 allows one, like 1), -1 without end. An interval of
    // 0 runs as 1 ms, so such a timer fires once per pass instead of never
    // leaving it.
    bool Start(uint32_t interval, int32_t count);

    [[nodiscard]] uint32_t GetInterval() const { return m_interval; }
    [[nodiscard]] int32_t GetCount() const { return m_count; }

protected:
    bool AddTime(uint32_t elapsed) override;

    uint32_t m_interval { 0 };
    int32_t m_count { 0 };
};

} // namespace timer
