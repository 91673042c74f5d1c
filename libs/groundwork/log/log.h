#pragma once

#include <cstdint>
#include <string>

namespace ox::log {

enum class Level { Debug, Info, Warning, Error, Fatal };

// Where log lines go. The shipped build installs none, so logging costs one
// atomic load; tests install one to see what a failing call reported.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void Write(Level level, std::string const& channel, std::string const& text) = 0;
};

// Installs `sink` for the whole process (null removes it) and returns the one
// it replaces. The sink must be thread-safe.
//
// Made outside any Write, SetSink returns only once every other thread that
// read the sink before the swap has left that sink's Write: the sink it
// replaces may then go, and so may one that an earlier SetSink inside a Write
// took out. A Write must therefore not wait for a thread that is in such a
// SetSink.
//
// Made inside a Write (a sink's Write may replace the sink, its own included,
// on any number of threads at once; that Write goes on in the old sink, and a
// line it logs goes to the new one), SetSink waits for nothing and returns at
// once. Other threads may still be inside the sink it took out: that sink may
// go only once a SetSink made outside any Write has returned after it.
Sink* SetSink(Sink* sink);

// The logger of one source file, named after its channel ("container.kcbl").
// Error and Fatal return false so that a failing function can end with
// `return log.Error(...)`.
class Log {
public:
    explicit Log(char const* channel);
    Log(Log const&) = default;
    Log& operator=(Log const&) = default;
    virtual ~Log() = default;

    void Debug(char const* format, ...) const __attribute__((format(printf, 2, 3)));
    void Info(char const* format, ...) const __attribute__((format(printf, 2, 3)));
    void Warning(char const* format, ...) const __attribute__((format(printf, 2, 3)));
    bool Error(char const* format, ...) const __attribute__((format(printf, 2, 3)));
    bool Fatal(char const* format, ...) const __attribute__((format(printf, 2, 3)));

    bool IsDebugEnabled() const { return false; }
    bool IsInfoEnabled() const { return false; }
    bool IsWarningEnabled() const { return false; }
    bool IsErrorEnabled() const { return false; }
    bool IsFatalEnabled() const { return false; }

    std::string const& GetChannel() const { return m_channel; }

    static bool ReadConfiguration(char const* fileName);
    static void ToggleDebug();
    static int32_t GetMaxMessageLength() { return 10000; }

private:
    Log() = default;

    std::string m_channel;
};

// The per-thread logging context; this build keeps no context text.
class Context {
public:
    explicit Context(char const* format, ...);
    Context(Context const&) = default;
    Context& operator=(Context const&) = default;
    ~Context() = default;

    void Set(char const* format, ...);
    void SetV(char const* format, char* arguments);

private:
    std::string m_text;
};

} // namespace ox::log
