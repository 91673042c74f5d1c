#pragma once

#include "groundwork/log/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace ox::log {

// Test helper: while alive, collects every log line of the process as
// "channel: text" and restores the previous sink when it goes.
class CaptureSink final : public Sink {
public:
    CaptureSink() { m_previous = SetSink(this); }
    ~CaptureSink() override { SetSink(m_previous); }
    CaptureSink(CaptureSink const&) = delete;
    CaptureSink& operator=(CaptureSink const&) = delete;

    void Write(Level level, std::string const& channel, std::string const& text) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(channel + ": " + text);
        m_levels.push_back(level);
    }

    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    // The lines of that level or a more severe one.
    std::vector<std::string> LinesAtLeast(Level level) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> lines;
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_levels[i] >= level)
                lines.push_back(m_lines[i]);
        return lines;
    }

    // True when some line contains `fragment`.
    bool Contains(std::string const& fragment) const
    {
        std::lock_guard lock(m_mutex);
        for (auto const& line : m_lines)
            if (line.find(fragment) != std::string::npos)
                return true;
        return false;
    }

    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
        m_levels.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<Level> m_levels;
    Sink* m_previous { nullptr };
};

} // namespace ox::log
