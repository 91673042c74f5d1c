/*
 * Detects a change by comparing a file's last write time, held as two 32-bit halves, with the one
 * remembered from the previous look.
 */
#include "config/source/configmonitor.h"

#include "groundwork/file/fileutil.h"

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
    // Any difference counts, also an older time or the 0 of a file that has vanished.
    if (low == m_timeLow && high == m_timeHigh)
        return false;
    m_timeLow = low;
    m_timeHigh = high;
    return true;
}

void SConfigMonitorFile::ReadWriteTime(uint32_t& low, uint32_t& high) const
{
    if (!xFileGetLastWriteTime(m_file.c_str(), low, high)) {
        low = 0;
        high = 0;
    }
}

} // namespace ox2::config
