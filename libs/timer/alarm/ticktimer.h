#pragma once

#include "timer/alarm/alarmbase.h"

namespace timer {

// Fires on every pass of the scheduler until stopped.
class TickTimer : public AlarmBase {
public:
    bool Start() { return AddAlarm(); }

protected:
    bool AddTime(uint32_t elapsed) override;
};

} // namespace timer
