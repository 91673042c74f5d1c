/*
 * Turns the millisecond counter into seconds that run on from one wall-clock reading.
 */
#include "common/business/tournament/steadyseconds.h"

#include "platform/system/clock.h"
#include "platform/system/walltime.h"

namespace common {

SteadySeconds::SteadySeconds()
    : m_base(platform::WallClockSeconds())
    , m_lastMonotonic(platform::MonotonicMilliseconds())
{
}

int64_t SteadySeconds::operator()()
{
    uint32_t const mono = platform::MonotonicMilliseconds();
    // The unsigned difference survives a wrap: from 4294967290 to 4 it is 10.
    m_elapsedMilliseconds += mono - m_lastMonotonic;
    m_lastMonotonic = mono;
    return m_base + static_cast<int64_t>(m_elapsedMilliseconds / 1000);
}

} // namespace common
