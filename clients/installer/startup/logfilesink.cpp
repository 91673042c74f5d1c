/*
 * Appends log lines to a file, taking the place of the current log sink until destruction.
 */
#include "installer/startup/logfilesink.h"

#include "platform/clock.h"

#include <filesystem>

namespace installer {

LogFileSink::~LogFileSink()
{
    // The former sink returns before the file is closed, so new lines no longer come here. The
    // flag is needed because m_previous may be null even when installed.
    if (m_installed)
        ox::log::SetSink(m_previous);
    if (m_file)
        std::fclose(m_file);
}

bool LogFileSink::StartWhenConfigured(char const* configuration, char const* logFile)
{
    std::error_code error;
    if (!std::filesystem::exists(configuration, error))
        return false;
    m_file = std::fopen(logFile, "a");
    if (!m_file)
        return false;
    m_previous = ox::log::SetSink(this);
    m_installed = true;
    return true;
}

void LogFileSink::Write(ox::log::Level level, std::string const& channel, std::string const& text)
{
    static char const* const names[] = { "DEBUG", "INFO", "WARN", "ERROR", "FATAL" };
    std::string line = text;
    // Callers may end their text with a line break; "Done\n" must not leave an empty line in the
    // file.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    std::fprintf(m_file, "%10u %-5s %s: %s\n", static_cast<unsigned>(platform::MonotonicMilliseconds()),
        names[static_cast<int>(level)], channel.c_str(), line.c_str());
    std::fflush(m_file);
}

} // namespace installer
