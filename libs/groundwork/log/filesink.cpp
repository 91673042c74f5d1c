/*
 * Appends formatted log lines to a file, either through one handle kept open or through a
 * size-limited log file. Starting puts the object in as the process's sink and remembers the one
 * before it, which the destructor puts back.
 */
#include "groundwork/log/filesink.h"

#include "platform/file/privatefile.h"
#include "platform/system/clock.h"

#include <filesystem>

namespace ox::log {

FileSink::~FileSink()
{
    // The sink goes out before the file closes: SetSink waits for lines other threads are still
    // writing, unless called from inside a Write.
    if (m_installed)
        SetSink(m_previous);
    if (m_open)
        std::fclose(m_open);
}

bool FileSink::StartWhenConfigured(char const* configuration, char const* file, int maxBytes)
{
    LogFile::CreateFoldersFor(file);
    Log::ReadConfiguration(configuration);
    std::error_code error;
    if (!std::filesystem::exists(configuration, error))
        return false;
    if (maxBytes == 0) {
        m_open = platform::OpenPrivateFile(file, "a");
        if (!m_open)
            return false;
    } else {
        m_bounded.SetName(file, true);
        m_bounded.EnableTruncation(true);
        m_bounded.SetTruncationSize(maxBytes);
    }
    // Set first: a worker thread may log as soon as the sink is in.
    m_installed = true;
    m_previous = SetSink(this);
    return true;
}

std::string FileSink::FormatLine(
    uint32_t milliseconds, Level level, std::string const& channel, std::string const& text)
{
    static char const* const names[] = { "DEBUG", "INFO", "WARN", "ERROR", "FATAL" };
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    // Level's values index the names, so both orders must agree. 1234, a warning, channel "net"
    // and "lost\r\n" give "      1234 WARN  net: lost\n".
    char stamp[32];
    std::snprintf(
        stamp, sizeof(stamp), "%10u %-5s ", static_cast<unsigned>(milliseconds), names[static_cast<int>(level)]);
    return stamp + channel + ": " + message + "\n";
}

void FileSink::Write(Level level, std::string const& channel, std::string const& text)
{
    std::string const line = FormatLine(platform::MonotonicMilliseconds(), level, channel, text);
    std::lock_guard lock(m_mutex);
    if (m_open) {
        std::fwrite(line.data(), 1, line.size(), m_open);
        std::fflush(m_open);
    } else if (m_installed) {
        // Without an open handle, a started sink is a bounded one; before the start, lines are
        // dropped.
        m_bounded.Write(line.data(), static_cast<int>(line.size()));
    }
}

} // namespace ox::log
