#include "groundwork/log/log.h"
#include "groundwork/log/sinkpresence.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>

namespace ox::log {

namespace {

std::atomic<Sink*> s_sink { nullptr };

// A thread counts itself in before it reads the sink and out after its Write,
// so that SetSink can wait for every thread that may still hold the sink it
// took out. The count is kept per generation: threads that arrive after a
// swap count in the other slot and never hold up that swap's wait, however
// busy the logging. Threads count on stripes of their own cache line, so
// that threads logging at once do not contend for one counter.
constexpr size_t kStripes = 16;

struct alignas(64) Stripe {
    std::array<std::atomic<uint32_t>, 2> writers {};
};

std::atomic<uint32_t> s_generation { 0 };
std::array<Stripe, kStripes> s_stripes {};
std::atomic<uint32_t> s_nextStripe { 0 };
std::mutex s_setting;

struct ThisThread {
    Stripe& stripe { s_stripes[s_nextStripe.fetch_add(1, std::memory_order_relaxed) % kStripes] };
    // This thread's own counts, so that a Write that replaces its sink does
    // not wait for itself.
    std::array<uint32_t, 2> writing {};
};

thread_local ThisThread t_thread;

class WritingPass {
public:
    WritingPass()
        : m_thread(t_thread)
    {
        for (;;) {
            uint32_t const generation = s_generation.load();
            m_slot = generation & 1;
            m_thread.stripe.writers[m_slot].fetch_add(1);
            // A swap between the two reads may already have waited for this
            // slot; count in again under the new generation.
            if (s_generation.load() == generation)
                break;
            m_thread.stripe.writers[m_slot].fetch_sub(1);
        }
        ++m_thread.writing[m_slot];
    }
    ~WritingPass()
    {
        --m_thread.writing[m_slot];
        m_thread.stripe.writers[m_slot].fetch_sub(1);
    }
    WritingPass(WritingPass const&) = delete;
    WritingPass& operator=(WritingPass const&) = delete;

private:
    ThisThread& m_thread;
    uint32_t m_slot { 0 };
};

__attribute__((format(printf, 3, 0))) void Emit(Level level, std::string const& channel, char const* format, va_list arguments)
{
    // Without a sink a line costs this one load.
    if (!s_sink.load(std::memory_order_relaxed))
        return;
    WritingPass const pass;
    Sink* sink = s_sink.load();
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
    std::lock_guard const setting(s_setting);
    Sink* const previous = s_sink.exchange(sink);
    uint32_t const slot = s_generation.fetch_add(1) & 1;
    // Writes rarely take long and sinks rarely change: yielding is enough.
    for (Stripe const& stripe : s_stripes) {
        uint32_t const own = &stripe == &t_thread.stripe ? t_thread.writing[slot] : 0;
        while (stripe.writers[slot].load() != own)
            std::this_thread::yield();
    }
    return previous;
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
