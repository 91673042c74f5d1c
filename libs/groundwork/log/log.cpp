#include "groundwork/log/log.h"
#include "groundwork/log/sinkpresence.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace ox::log {

namespace {

std::atomic<Sink*> s_sink { nullptr };

__attribute__((format(printf, 3, 0))) void Emit(Level level, std::string const& channel, char const* format, va_list arguments)
{
    Sink* sink = s_sink.load(std::memory_order_acquire);
    if (!sink)
        return;
    // Most lines fit the small buffer; longer ones are formatted again at
    // their length, cut at the longest message the logger carries.
    char small[512];
    va_list again;
    va_copy(again, arguments);
    int const length = vsnprintf(small, sizeof(small), format, arguments);
    std::string text;
    if (length < 0) {
        // A format the C library cannot render leaves an empty line.
    } else if (static_cast<size_t>(length) < sizeof(small)) {
        text.assign(small, static_cast<size_t>(length));
    } else {
        size_t const kept = std::min(static_cast<size_t>(length), static_cast<size_t>(Log::GetMaxMessageLength()));
        text.resize(kept);
        vsnprintf(text.data(), kept + 1, format, again);
    }
    va_end(again);
    sink->Write(level, channel, text);
}

} // namespace

Sink* SetSink(Sink* sink)
{
    return s_sink.exchange(sink, std::memory_order_acq_rel);
}

bool HasSink()
{
    return s_sink.load(std::memory_order_acquire) != nullptr;
}

Log::Log(char const* channel)
    : m_channel(channel ? channel : "")
{
}

#define CASINO_LOG_FORWARD(level)                 \
    va_list arguments;                            \
    va_start(arguments, format);                  \
    Emit(level, m_channel, format, arguments);    \
    va_end(arguments)

void Log::Debug(char const* format, ...) const { CASINO_LOG_FORWARD(Level::Debug); }
void Log::Info(char const* format, ...) const { CASINO_LOG_FORWARD(Level::Info); }
void Log::Warning(char const* format, ...) const { CASINO_LOG_FORWARD(Level::Warning); }

bool Log::Error(char const* format, ...) const
{
    CASINO_LOG_FORWARD(Level::Error);
    return false;
}

bool Log::Fatal(char const* format, ...) const
{
    CASINO_LOG_FORWARD(Level::Fatal);
    return false;
}

#undef CASINO_LOG_FORWARD

bool Log::ReadConfiguration(char const*)
{
    return true;
}

void Log::ToggleDebug()
{
}

Context::Context(char const*, ...)
{
}

void Context::Set(char const*, ...)
{
}

void Context::SetV(char const*, char*)
{
}

} // namespace ox::log
