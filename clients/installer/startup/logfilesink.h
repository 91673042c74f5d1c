#pragma once

#include "groundwork/log/log.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace installer {

// Writes every log line to a file while it is installed: the installer's
// "logs/log.txt" when the installation holds a "logging.cfg". Installed for
// the life of the object; lines from worker threads are serialised.
class LogFileSink : public ox::log::Sink {
public:
    LogFileSink() = default;
    ~LogFileSink() override;
    LogFileSink(LogFileSink const&) = delete;
    LogFileSink& operator=(LogFileSink const&) = delete;

    // Starts writing to `logFile` when `configuration` exists; false otherwise.
    bool StartWhenConfigured(char const* configuration, char const* logFile);
    void Write(ox::log::Level level, std::string const& channel, std::string const& text) override;

private:
    std::mutex m_mutex;
    std::FILE* m_file { nullptr };
    ox::log::Sink* m_previous { nullptr };
    bool m_installed { false };
};

} // namespace installer
