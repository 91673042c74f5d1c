#pragma once

#include "timer/alarm/alarmbase.h"

namespace timer {

// Fires once, `remaining` milliseconds after the pass that starts counting it.
class SingleAlarm : public AlarmBase {
public:
    // Queues the alarm (again) with `ms` to go; a running alarm keeps its
    // place in the list until the next pass moves it to the end.
    bool Start(uint32_t ms);
    // On a running alarm only sets the time left; otherwise as Start.
    bool Restart(uint32_t ms);

protected:
    bool AddTime(uint32_t elapsed) override;
};

} // namespace timer
