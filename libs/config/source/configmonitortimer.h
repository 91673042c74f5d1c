#pragma once

#include "config/source/configmonitor.h"
#include "groundwork/core/tick.h"

#include <cstdint>
#include <memory>

namespace ox2::config {

// How often a source's monitor is worth asking. Nothing in the library asks
// on its own: a user that wants to reload a changed configuration calls
// CheckForChange now and then and reads a new source when it answers true.
class ConfigMonitorTimer {
public:
    // Interval 60 s; the first check is due at once.
    ConfigMonitorTimer();

    void SetMonitor(std::unique_ptr<SConfigMonitor> monitor) { m_monitor = std::move(monitor); }
    // Valid until the next SetMonitor; null when none is set.
    [[nodiscard]] SConfigMonitor* GetMonitor() const { return m_monitor.get(); }

    [[nodiscard]] uint32_t GetInterval() const { return m_intervalSeconds; }
    void SetInterval(uint32_t seconds) { m_intervalSeconds = seconds; }

    // When the interval has passed since the last check: records this check
    // and asks the monitor. False otherwise and when there is no monitor.
    [[nodiscard]] bool CheckForChange();

private:
    std::unique_ptr<SConfigMonitor> m_monitor;
    uint32_t m_intervalSeconds { 60 };
    Tick m_lastCheck { true };
};

} // namespace ox2::config
