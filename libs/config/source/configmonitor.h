#pragma once

#include <cstdint>
#include <string>

namespace ox2::config {

// Tells whether the configuration behind a source changed since it was read.
class SConfigMonitor {
public:
    virtual ~SConfigMonitor() = default;
    [[nodiscard]] virtual bool HasChanged() = 0;

protected:
    SConfigMonitor() = default;
    SConfigMonitor(SConfigMonitor const&) = default;
    SConfigMonitor& operator=(SConfigMonitor const&) = default;
};

// Watches one file by its last write time, taken when the monitor is made.
// A file that cannot be examined counts as the time 0.
class SConfigMonitorFile final : public SConfigMonitor {
public:
    explicit SConfigMonitorFile(std::string file);

    // True once for each change of the last write time; the new time becomes
    // the one compared with next.
    [[nodiscard]] bool HasChanged() override;

    [[nodiscard]] std::string const& GetFileName() const { return m_file; }

private:
    void ReadWriteTime(uint32_t& low, uint32_t& high) const;

    std::string m_file;
    uint32_t m_timeLow { 0 };
    uint32_t m_timeHigh { 0 };
};

} // namespace ox2::config
