/*
 * Turns HTTP error codes into text and reports them in two places, the download log file and the
 * "com.http" channel. DoHTTPError builds one line from code, context and source position and
 * passes it to LogStringDo, where LogString ends too. The static flag iLoggingEnabled gates the
 * file alone; the channel gets the line either way.
 */
#include "wirelink/http/httperrorresolver.h"

#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"
#include "platform/system/walltime.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

ox::log::Log const logger("com.http");

} // namespace

// Atomic so that one thread can switch logging while another writes. Relaxed order is enough
// because the flag guards no other data.
std::atomic<bool> HTTPErrorResolver::iLoggingEnabled { false };
Tick HTTPErrorResolver::iStartTime { true };

char const* HTTPErrorResolver::ResolveError(int32_t code)
{
    switch (code) {
    case HTTP_OK:
        return "No error";
    case HTTP_ERROR_STARTUP:
        return "Error during startup";
    case HTTP_ERROR_CONNECT:
        return "Could not connect to host";
    case HTTP_ERROR_BAD_PARAMETERS:
        return "Bad parameters passed to method";
    case HTTP_ERROR_PARSE:
        return "Error found while parsing response";
    case HTTP_ERROR_DISCONNECTED:
        return "Socket disconnected while reading or writing";
    case HTTP_ERROR_MAX_RECONNECTS:
        return "Maximum number of reconnects reached";
    case HTTP_ERROR_FILE_READ:
        return "Could not read from file";
    case HTTP_ERROR_FILE_WRITE:
        return "Could not write to file";
    case HTTP_ERROR_OUT_OF_MEMORY:
        return "Out of memory";
    case HTTP_ERROR_CONNECT_TIMEOUT:
        return "Time-out occured while connecting to server";
    case HTTP_ERROR_NETWORK_TIMEOUT:
        return "Time-out occured while executing network operation";
    case HTTP_ERROR_UNAUTHORIZED:
        return "Unauthorized request";
    default:
        return "Unknown error";
    }
}

int32_t HTTPErrorResolver::DoHTTPError(
    int32_t code, char const* message, char const* context, char const* file, int line)
{
    std::string text;
    if (context)
        text.append("[").append(context).append("] --- ");
    // ResolveError returns a literal for any code, so a null message still leaves something to
    // append.
    text.append(message ? message : ResolveError(code));
    char const* name = file ? file : "";
    // Both separators are cut in turn: "a/b\c.cpp" becomes "b\c.cpp" here and "c.cpp" below.
    if (char const* slash = std::strrchr(name, '/'))
        name = slash + 1;
    if (char const* backslash = std::strrchr(name, '\\'))
        name = backslash + 1;
    text.append("    : ").append(name).append("(").append(std::to_string(line)).append(")");
    LogStringDo(text.c_str());
    // The text goes through "%s" because a percent sign in it must not be read as a format.
    if (code < 0)
        logger.Error("%s", text.c_str());
    else
        logger.Info("%s", text.c_str());
    return code;
}

void HTTPErrorResolver::LogString(char const* format, ...)
{
    // vsnprintf cuts longer text to fit and still ends it with a NUL.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    LogStringDo(text);
}

void HTTPErrorResolver::LogStringDo(char const* text)
{
    if (!IsLoggingEnabled() || !text)
        return;
    std::tm local {};
    char stamp[32] = "";
    // When the local time can't be had, the stamp stays empty and the line is written without it.
    if (platform::ToLocalTime(platform::WallClockSeconds(), local))
        std::strftime(stamp, sizeof stamp, "%Y%m%d %H%M%S ", &local);
    CFile file;
    if (!file.Open(LogFileName(), XFILE_APPEND | XFILE_CREATEFOLDERS))
        return;
    // Joined first so that stamp, text and line feed go out in a single Write.
    std::string line = stamp;
    line.append(text).append("\n");
    file.Write(line.data(), static_cast<uint32_t>(line.size()));
}

void HTTPErrorResolver::LogDelete() { xFileDelete(LogFileName()); }
