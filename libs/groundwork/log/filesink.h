#pragma once

#include "groundwork/log/log.h"
#include "groundwork/log/logfile.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace ox::log {

// Writes every log line of the process to a file while the object lives,
// once started: a program's support log, which the operator asks for by
// shipping the log configuration with the installation. Lines of worker
// threads are serialised.
class FileSink final : public Sink {
public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(FileSink const&) = delete;
    FileSink& operator=(FileSink const&) = delete;

    // Makes the folders of `file` either way (the crash report and the next
    // run use them), hands `configuration` to the logger and, when it
    // exists, installs the sink. With `maxBytes` 0 the file is opened once
    // for appending and every line is flushed: false, and nothing installed,
    // when it cannot be opened. Otherwise the file is opened for every line
    // and emptied before it would grow past `maxBytes`. False also when the
    // configuration is missing.
    bool StartWhenConfigured(char const* configuration, char const* file, int maxBytes = 0);
    [[nodiscard]] bool IsWriting() const { return m_installed; }

    void Write(Level level, std::string const& channel, std::string const& text) override;

    // "<milliseconds, 10 wide> <LEVEL, 5 wide> <channel>: <text>" and a
    // newline, with the text's own line ends dropped.
    [[nodiscard]] static std::string FormatLine(
        uint32_t milliseconds, Level level, std::string const& channel, std::string const& text);

private:
    std::mutex m_mutex;
    std::FILE* m_open { nullptr };
    LogFile m_bounded;
    Sink* m_previous { nullptr };
    bool m_installed { false };
};

} // namespace ox::log
