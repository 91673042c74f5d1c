#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Starts `program` with `arguments` as its argv[1..], each handed over as one
// argument exactly as given; no shell ever sees them. A `program` without '/'
// is searched in PATH. The child inherits the environment and the current
// folder. On success `pid` names the child; on failure errno tells why
// (ENOENT when the program does not exist, EACCES when it may not run,
// EINVAL for an argument with a NUL character).
[[nodiscard]] bool StartProcess(std::string const& program, std::vector<std::string> const& arguments, uint32_t& pid);

enum class ProcessState {
    Running,
    Exited,
    // Not a child that StartProcess started (or one forgotten long ago).
    Unknown,
};

// Whether a child from StartProcess still runs. A child that ended is reaped
// here once and remembered, so asking again keeps answering Exited and never
// touches another process that happens to get the same id later.
[[nodiscard]] ProcessState QueryProcess(uint32_t pid, int32_t* exitCode = nullptr);

// Waits at most `milliseconds` for a child from StartProcess to end; true
// with its exit code (128 + signal number for a child ended by a signal).
[[nodiscard]] bool WaitProcess(uint32_t pid, uint32_t milliseconds, int32_t& exitCode);

// Ends a running child from StartProcess at once. False (errno ESRCH) for a
// process this process did not start or that has already been reaped.
bool KillProcess(uint32_t pid);

// Whether any process with this id exists (for ids that came from elsewhere).
[[nodiscard]] bool ProcessExists(uint32_t pid);

[[nodiscard]] uint32_t CurrentProcessId();

enum class PriorityClass { Idle, Normal, High, RealTime };

// Sets the nice value of the whole process for the class (real time is the
// strongest nice value, never a real-time scheduling policy that could starve
// the machine). Raising the priority needs privileges: without them the call
// fails with errno EACCES or EPERM and nothing changes.
[[nodiscard]] bool SetPriorityClass(PriorityClass priority);
[[nodiscard]] bool GetPriorityClass(PriorityClass& priority);

} // namespace platform
