/*
 * Turns a fatal signal or an uncaught exception into one text report and then lets the process die
 * as it would have without it. Installation fills the shared state with the path, the old handlers
 * and the alternate stack before a crash can need them. Both the signal handler and the terminate
 * handler end in WriteReport, where an atomic flag admits one caller per process, and then pass
 * control to whatever was installed before. Uninstalling restores those handlers.
 */
#include "platform/process/crashreport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <typeinfo>
#include <unistd.h>

namespace platform {

namespace {

    // The position in this list is also the index into State::previous, so installing, rolling
    // back and restoring must all walk it in the same order.
    constexpr int kSignals[] = { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT };
    constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
    constexpr size_t kAltStackSize = 64 * 1024;

    // Everything the handler touches is prepared at installation: it may not
    // allocate or take locks.
    struct State {
        std::atomic<bool> installed { false };
        // Stays set after uninstalling, so a later installation in the same process writes no
        // second report.
        std::atomic<bool> written { false };
        char path[4096] {};
        struct sigaction previous[kSignalCount] { };
        std::terminate_handler previousTerminate { nullptr };
    };

    State s_state;
    // Belongs to the thread that installed the reporter. Signal stacks are per thread, so other
    // threads need their own AlternateSignalStack to report a stack overflow.
    AlternateSignalStack* s_mainStack { nullptr };

    // Async-signal-safe text output to one descriptor.
    class Writer {
    public:
        explicit Writer(int fd)
            : m_fd(fd)
        {
        }

        void Text(char const* text)
        {
            // write may take only part of the text, so the loop goes on from where it stopped.
            // EINTR is retried, and other errors drop the rest silently.
            size_t left = std::strlen(text);
            while (left > 0) {
                ssize_t const done = ::write(m_fd, text, left);
                if (done < 0 && errno == EINTR)
                    continue;
                if (done <= 0)
                    return;
                text += done;
                left -= static_cast<size_t>(done);
            }
        }

        void Decimal(long long value)
        {
            // The longest value, the most negative 64-bit one, needs a sign, 19 digits and the
            // NUL: 21 of the 24 bytes.
            char buffer[24];
            char* end = buffer + sizeof buffer;
            char* p = end;
            *--p = '\0';
            // Negating in unsigned arithmetic also works for the most negative value, whose
            // positive counterpart does not fit in a long long.
            bool const negative = value < 0;
            unsigned long long magnitude
                = negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
            // Digits come out lowest first, so the buffer fills from its end. The do loop runs
            // once even for zero, which prints "0".
            do {
                *--p = static_cast<char>('0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude);
            if (negative)
                *--p = '-';
            Text(p);
        }

        void Hex(uintptr_t value)
        {
            char buffer[2 + 2 * sizeof(uintptr_t) + 1];
            buffer[0] = '0';
            buffer[1] = 'x';
            // Highest digit first with leading zeros kept: with 8-byte pointers the first shift is
            // 4 * 15 = 60 bits and the last is 0.
            for (size_t i = 0; i < 2 * sizeof(uintptr_t); ++i)
                buffer[2 + i] = "0123456789abcdef"[(value >> (4 * (2 * sizeof(uintptr_t) - 1 - i))) & 15];
            buffer[sizeof buffer - 1] = '\0';
            Text(buffer);
        }

        void CopyFile(char const* path)
        {
            int const in = ::open(path, O_RDONLY | O_CLOEXEC);
            if (in < 0)
                return;
            char buffer[4096];
            for (;;) {
                // One byte is held back for the NUL that Text needs to find the end of the block.
                ssize_t const got = ::read(in, buffer, sizeof buffer - 1);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                buffer[got] = '\0';
                Text(buffer);
            }
            ::close(in);
        }

        int Fd() const { return m_fd; }

    private:
        int m_fd;
    };

    char const* SignalName(int signal)
    {
        switch (signal) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "?";
        }
    }

    // Writes the report once per process; `info` is null for an unhandled exception.
    void WriteReport(int signal, siginfo_t const* info, char const* reason)
    {
        // The exchange sets the flag and tests it in one step, so two threads crashing together
        // cannot both write. It is set before the file is opened, so a failed open also uses up
        // the one attempt.
        if (s_state.written.exchange(true))
            return;
        // Whatever stands at the name goes first: a planted link must not be
        // followed, nor a planted file's mode kept for what a crash reveals.
        ::unlink(s_state.path);
        int const fd = ::open(s_state.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        Writer out(fd);
        out.Text("Crash report\nprocess: ");
        out.Decimal(::getpid());
        out.Text("\nthread: ");
        out.Decimal(::syscall(SYS_gettid));
        out.Text("\n");
        if (reason) {
            out.Text("reason: ");
            out.Text(reason);
            out.Text("\n");
        }
        // Zero stands for a crash that came through std::terminate, where no signal number exists.
        if (signal) {
            out.Text("signal: ");
            out.Decimal(signal);
            out.Text(" (");
            out.Text(SignalName(signal));
            out.Text(")\n");
        }
        if (info) {
            out.Text("code: ");
            out.Decimal(info->si_code);
            out.Text("\nfault address: ");
            out.Hex(reinterpret_cast<uintptr_t>(info->si_addr));
            out.Text("\n");
        }
        out.Text("backtrace:\n");
        void* frames[64];
        int const count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        // The map gives the load address of each module, by which the raw backtrace addresses can
        // be matched to a binary later.
        out.Text("memory map:\n");
        out.CopyFile("/proc/self/maps");
        out.Text("end of report\n");
        ::close(fd);
    }

    void SignalHandler(int signal, siginfo_t* info, void*)
    {
        int const savedErrno = errno;
        WriteReport(signal, info, nullptr);
        // The previous action must be back before raise, or the pending signal would enter this
        // handler again without end.
        for (int i = 0; i < kSignalCount; ++i)
            if (kSignals[i] == signal)
                ::sigaction(signal, &s_state.previous[i], nullptr);
        // Blocked until this handler returns; then the previous handler (normally
        // the default one) ends the process. A fault re-executes and faults again.
        ::raise(signal);
        errno = savedErrno;
    }

    void TerminateHandler()
    {
        char reason[1024] = "unhandled C++ exception";
        // name() gives the mangled type, so a std::runtime_error reads "St13runtime_error",
        // followed by ": " and its what() text.
        if (std::type_info const* type = abi::__cxa_current_exception_type()) {
            std::string text = std::string("unhandled C++ exception of type ") + type->name();
            try {
                // Rethrowing is the way to reach the exception object and its text. What does not
                // derive from std::exception is reported by type alone.
                if (std::exception_ptr current = std::current_exception())
                    std::rethrow_exception(current);
            } catch (std::exception const& error) {
                text += ": ";
                text += error.what();
            } catch (...) {
            }
            // Copying one byte less than the array keeps the final NUL, so a long message is cut
            // at 1023 characters.
            std::strncpy(reason, text.c_str(), sizeof reason - 1);
        } else {
            std::strncpy(reason, "std::terminate called without an active exception", sizeof reason - 1);
        }
        WriteReport(0, nullptr, reason);
        std::terminate_handler const previous = s_state.previousTerminate;
        if (previous && previous != &TerminateHandler)
            previous();
        // Reached when the previous handler is missing or returns. The SIGABRT enters
        // SignalHandler, which finds the report already written and passes the signal on.
        std::abort();
    }

} // namespace

bool InstallCrashReporter(char const* folder)
{
    if (!folder || !*folder) {
        errno = EINVAL;
        return false;
    }
    size_t const length = std::strlen(folder);
    // Counts a slash, the file name and the NUL: 1 + 8 + 1, so a folder of up to 4086 characters
    // fits in the 4096 bytes.
    if (length + 1 + std::strlen(kCrashReportName) + 1 > sizeof s_state.path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::string path(folder);
    if (path.back() != '/')
        path += '/';
    path += kCrashReportName;
    // Setting the handlers a second time would save SignalHandler as its own predecessor, and a
    // crash would then never reach the real previous action.
    if (s_state.installed.load()) {
        std::memcpy(s_state.path, path.c_str(), path.size() + 1);
        return true;
    }
    // The path is in place before the first handler is set, since a signal may arrive right after
    // that.
    std::memcpy(s_state.path, path.c_str(), path.size() + 1);

    // backtrace loads its unwinder on first use, which allocates: do it now.
    void* warmUp[4];
    (void)::backtrace(warmUp, 4);

    // A stack left by an installation that failed is used again.
    if (!s_mainStack)
        s_mainStack = new AlternateSignalStack;

    struct sigaction action { };
    action.sa_sigaction = &SignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) {
        if (::sigaction(kSignals[i], &action, &s_state.previous[i]) != 0) {
            // The rollback calls may change errno, so the cause of the failure is kept for the
            // caller.
            int const error = errno;
            for (int j = 0; j < i; ++j)
                ::sigaction(kSignals[j], &s_state.previous[j], nullptr);
            errno = error;
            return false;
        }
    }
    s_state.previousTerminate = std::set_terminate(&TerminateHandler);
    s_state.installed.store(true);
    return true;
}

void UninstallCrashReporter()
{
    if (!s_state.installed.exchange(false))
        return;
    for (int i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &s_state.previous[i], nullptr);
    std::set_terminate(s_state.previousTerminate);
    s_state.previousTerminate = nullptr;
    // Must run on the thread that installed the reporter, because the destructor switches off the
    // signal stack of the calling thread.
    delete s_mainStack;
    s_mainStack = nullptr;
}

bool CrashReporterInstalled() { return s_state.installed.load(); }

bool CrashReportWritten() { return s_state.written.load(); }

AlternateSignalStack::AlternateSignalStack()
{
    // On this and the failure paths below m_installed stays false, so the destructor leaves the
    // thread's signal stack alone.
    stack_t current {};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // the thread has one already (a sanitizer's, for instance)
    void* memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack {};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kAltStackSize);
        return;
    }
    m_stack = memory;
    m_installed = true;
}

AlternateSignalStack::~AlternateSignalStack()
{
    if (!m_installed)
        return;
    // The kernel must let go of the stack before its memory is unmapped, or a later signal would
    // be delivered onto unmapped pages.
    stack_t disable {};
    disable.ss_flags = SS_DISABLE;
    ::sigaltstack(&disable, nullptr);
    ::munmap(m_stack, kAltStackSize);
}

} // namespace platform
