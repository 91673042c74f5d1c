#include "config/source/configmonitor.h"

#include <filesystem>
#include <system_error>

namespace ox2::config {

SConfigMonitorFile::SConfigMonitorFile(std::string file)
    : m_file(std::move(file))
{
    ReadWriteTime(m_timeLow, m_timeHigh);
}

bool SConfigMonitorFile::HasChanged()
{
    uint32_t low = 0;
    uint32_t high = 0;
    ReadWriteTime(low, high);
    if (low == m_timeLow && high == m_timeHigh)
        return false;
    m_timeLow = low;
    m_timeHigh = high;
    return true;
}

void SConfigMonitorFile::ReadWriteTime(uint32_t& low, uint32_t& high) const
{
    std::error_code error;
    auto const time = std::filesystem::last_write_time(m_file, error);
    uint64_t const ticks = error ? 0 : static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
    low = static_cast<uint32_t>(ticks);
    high = static_cast<uint32_t>(ticks >> 32);
}

} // namespace ox2::config
