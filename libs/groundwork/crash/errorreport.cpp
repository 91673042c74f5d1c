/*
 * Takes or formats an error text, logs it and posts it to the message coordinator. Both steps run
 * under one lock, so the log and the posted messages have the same order. The two printf-style
 * functions share Report and differ in their return value, which lets a caller report and return
 * failure in one statement.
 */
#include "groundwork/crash/errorreport.h"

#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/sync/criticalsection.h"

#include <cinttypes>
#include <cstdio>

static ox::log::Log const log("OLD");

namespace {

constexpr size_t kFormatBuffer = 5000;

// Created on first use, so the lock exists whichever function reports first.
CCriticalSection& ReportLock()
{
    static CCriticalSection section("xErrorReports");
    return section;
}

void Post(char const* text)
{
    msgcoord::Message message("ERROR");
    message.AddArgument(std::string(text));
    msgcoord::Coordinator::Instance().SendAsync(std::move(message));
}

void Report(char const* format, va_list arguments) __attribute__((format(printf, 1, 0)));
void Report(char const* format, va_list arguments)
{
    // Zeroed so that a null format reports an empty text. Longer texts are cut to 4999 characters
    // and the terminator.
    char text[kFormatBuffer] {};
    if (format)
        std::vsnprintf(text, sizeof text, format, arguments);
    CSLock lock(ReportLock());
    // The text is passed as an argument because a percent sign in it would otherwise be read as a
    // format.
    log.Error("%s", text);
    Post(text);
}

} // namespace

int32_t xErrorTxt2Debug(char const* text, char* file, uint32_t line)
{
    char const* const shown = text ? text : "";
    CSLock lock(ReportLock());
    log.Error("%s (file: %s, line: %" PRIu32 ")", shown, file ? file : "", line);
    Post(shown);
    return 0;
}

int32_t xErrorfDebug(char const* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Report(format, arguments);
    va_end(arguments);
    return 0;
}

bool ErrorfDebug(char const* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    Report(format, arguments);
    va_end(arguments);
    return false;
}

// The text is formatted and then dropped, so the arguments must still match the format.
void dprintf2(char const* format, va_list arguments)
{
    char text[kFormatBuffer];
    if (format)
        std::vsnprintf(text, sizeof text, format, arguments);
}
