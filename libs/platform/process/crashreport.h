#pragma once

namespace platform {

// Crash reports. Installing puts handlers on the fatal signals (SIGSEGV,
// SIGBUS, SIGILL, SIGFPE, SIGABRT) and on std::terminate. The first crash of
// the process writes one text report, `folder` + "/core.dmp" (signal, fault
// address, thread, backtrace, memory map), from an alternate signal stack with
// async-signal-safe calls only; then the previous handler is put back and the
// signal raised again, so the process still dies of it. An unhandled C++
// exception writes the report with the exception's type and text first.
// Installing again only changes the folder. False when the folder is too long
// or a handler cannot be set.
[[nodiscard]] bool InstallCrashReporter(char const* folder);
// Puts back the handlers that were there before installing.
void UninstallCrashReporter();
[[nodiscard]] bool CrashReporterInstalled();
// True once a report was attempted in this process.
[[nodiscard]] bool CrashReportWritten();

// The report's file name inside the folder.
inline constexpr char const* kCrashReportName = "core.dmp";

// Gives the calling thread its own alternate signal stack while the object
// lives, so that a stack overflow on that thread can still be reported.
class AlternateSignalStack {
public:
    AlternateSignalStack();
    ~AlternateSignalStack();
    AlternateSignalStack(AlternateSignalStack const&) = delete;
    AlternateSignalStack& operator=(AlternateSignalStack const&) = delete;

private:
    void* m_stack { nullptr };
    bool m_installed { false };
};

} // namespace platform
