#pragma once

#include "groundwork/log/log.h"
#include "groundwork/log/logfile.h"

#include <mutex>
#include <string>

namespace casinohost {

// Writes every log line of the process to the installation's log file while
// the object lives, when the installation holds the log configuration: the
// operator's support asks for it by shipping "logging.cfg". The file is
// emptied before it would grow past kMaxBytes. Lines of worker threads (chat,
// player messages, downloads) are serialised.
class LogFileSink : public ox::log::Sink {
public:
    static constexpr char const* kConfiguration = "logging.cfg";
    static constexpr char const* kFile = "logs/casino.txt";
    static constexpr int kMaxBytes = 4 * 1024 * 1024;

    LogFileSink();
    ~LogFileSink() override;
    LogFileSink(LogFileSink const&) = delete;
    LogFileSink& operator=(LogFileSink const&) = delete;

    [[nodiscard]] bool IsWriting() const { return m_installed; }
    void Write(ox::log::Level level, std::string const& channel, std::string const& text) override;

private:
    std::mutex m_mutex;
    LogFile m_file;
    ox::log::Sink* m_previous { nullptr };
    bool m_installed { false };
};

} // namespace casinohost
