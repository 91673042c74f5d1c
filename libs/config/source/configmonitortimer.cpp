/*
 * Limits how often the monitor is asked, by a tick renewed at each check that goes through.
 */
#include "config/source/configmonitortimer.h"

namespace ox2::config {

ConfigMonitorTimer::ConfigMonitorTimer()
{
    m_lastCheck.Update();
    m_lastCheck -= 60u * 1000u;
}

bool ConfigMonitorTimer::CheckForChange()
{
    // Widened first, as the milliseconds of a long interval would overflow 32 bits.
    uint64_t const interval = uint64_t { m_intervalSeconds } * 1000u;
    if (!m_monitor || m_lastCheck.Elapsed() < interval)
        return false;
    m_lastCheck.Update();
    return m_monitor->HasChanged();
}

} // namespace ox2::config
