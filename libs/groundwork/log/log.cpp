#include "groundwork/log/log.h"
#include "groundwork/log/sinkpresence.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <thread>

namespace ox::log {

namespace {

std::atomic<Sink*> s_sink { nullptr };

// Who may still be inside a sink that SetSink took out. Every thread that
// logs with a sink in owns a Reader; its count of lines is odd from before
// the thread reads the sink until its Write has returned, so a SetSink that
// finds it odd waits until it moves on. Only the owner writes the count, so
// a line costs one full fence and no contended cache line. Readers are never
// freed: SetSink walks the list without a lock, and a Reader whose thread
// ended goes to the next thread that starts logging.
struct alignas(64) Reader {
    std::atomic<uint64_t> lines { 0 };
    // The lines of the owner in progress, nested ones (a sink that logs)
    // included; only the outermost counts. Only the owner touches it.
    uint32_t depth { 0 };
    std::atomic<bool> claimed { true };
    Reader* next { nullptr };
};

std::atomic<Reader*> s_readers { nullptr };

// A constant-initialised pointer, so that a line reaches it without the
// first-use check of a thread_local object.
thread_local Reader* t_reader { nullptr };

// Gives the thread's Reader back when the thread ends.
struct ReaderRelease {
    ReaderRelease() = default;
    ReaderRelease(ReaderRelease const&) = delete;
    ReaderRelease& operator=(ReaderRelease const&) = delete;
    ~ReaderRelease()
    {
        if (t_reader && t_reader->depth == 0) {
            t_reader->claimed.store(false, std::memory_order_release);
            t_reader = nullptr;
        }
    }
};

Reader& ClaimReader()
{
    // Set up on the thread's first claim. A line logged after it ran (by a
    // thread_local that goes later) claims a Reader that stays claimed.
    static thread_local ReaderRelease const release;
    (void)release;
    Reader* reader = s_readers.load();
    for (; reader; reader = reader->next)
        if (!reader->claimed.load(std::memory_order_relaxed) && !reader->claimed.exchange(true, std::memory_order_acquire))
            break;
    if (!reader) {
        reader = new Reader;
        reader->next = s_readers.load();
        // Sequentially consistent, like the reads of the list in SetSink: a
        // SetSink that swaps after this thread read the sink finds it there.
        while (!s_readers.compare_exchange_weak(reader->next, reader))
            ;
    }
    t_reader = reader;
    return *reader;
}

class WritingPass {
public:
    WritingPass()
        : m_reader(t_reader ? *t_reader : ClaimReader())
    {
        // The exchange orders the odd count before the read of the sink that
        // follows, against SetSink's swap and its reads of the counts.
        if (m_reader.depth++ == 0)
            m_reader.lines.exchange(m_reader.lines.load(std::memory_order_relaxed) + 1);
    }
    ~WritingPass()
    {
        if (--m_reader.depth == 0)
            m_reader.lines.store(m_reader.lines.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    WritingPass(WritingPass const&) = delete;
    WritingPass& operator=(WritingPass const&) = delete;

private:
    Reader& m_reader;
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
    Sink* const previous = s_sink.exchange(sink);
    // Inside a Write nothing waits: the threads this one would wait for may
    // be waiting for it (in a SetSink of theirs, or for its Write to end).
    if (t_reader && t_reader->depth > 0)
        return previous;
    // A thread that read a sink before the swap has an odd count by now and
    // is waited for until that line ends. A line of one begun after the
    // swap may be waited for too, but never more than that one line,
    // however busy the logging. Writes rarely take long and sinks rarely
    // change: yielding is enough.
    for (Reader* reader = s_readers.load(); reader; reader = reader->next) {
        uint64_t const seen = reader->lines.load();
        if (seen & 1)
            while (reader->lines.load(std::memory_order_acquire) == seen)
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
