#include "timer/alarm/ticktimer.h"

namespace timer {

bool TickTimer::AddTime(uint32_t /*elapsed*/)
{
    // Stays listed even when the callback destroyed it: the scheduler drops
    // destroyed alarms itself.
    (void)FireAndSurvive();
    return true;
}

} // namespace timer
