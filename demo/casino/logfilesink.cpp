/*
 * Writes each log message as one stamped line to a file, but only where the configuration file
 * exists. The constructor sets the file up and then takes over as the sink; the destructor puts
 * the replaced sink back.
 */
#include "logfilesink.h"

#include "groundwork/file/folder.h"
#include "platform/clock.h"

#include <cstdio>
#include <filesystem>

namespace casinohost {

LogFileSink::LogFileSink()
{
    // The folder is there for the crash report and the next run either way.
    xCreateDirsForFile(kFile);
    ox::log::Log::ReadConfiguration(kConfiguration);
    std::error_code error;
    if (!std::filesystem::exists(kConfiguration, error))
        return;
    m_file.SetName(kFile, true);
    m_file.EnableTruncation(true);
    m_file.SetTruncationSize(kMaxBytes);
    // Comes after the file's set-up, since another thread may call Write as soon as the sink is in
    // place.
    m_previous = ox::log::SetSink(this);
    m_installed = true;
}

LogFileSink::~LogFileSink()
{
    if (m_installed)
        ox::log::SetSink(m_previous);
}

void LogFileSink::Write(ox::log::Level level, std::string const& channel, std::string const& text)
{
    static char const* const names[] = { "DEBUG", "INFO", "WARN", "ERROR", "FATAL" };
    std::string message = text;
    // A message ending in "\r\n" thus still gives one line with a single newline.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    char stamp[32];
    std::snprintf(stamp, sizeof(stamp), "%10u %-5s ", static_cast<unsigned>(platform::MonotonicMilliseconds()),
        names[static_cast<int>(level)]);
    std::string const line = stamp + channel + ": " + message + "\n";
    std::lock_guard lock(m_mutex);
    m_file.Write(line.data(), static_cast<int>(line.size()));
}

} // namespace casinohost
