/*
 * Starts, ends and queries processes, and reads or shifts the priority of the running one, on top
 * of the platform layer. The text forms of xExecuteFile split their parameters and end in the
 * vector form, which does the start. The platform knows only priority classes, so a level is
 * mapped to a class when set and comes back as that class's fixed level when read.
 */
#include "groundwork/process/process.h"

#include "groundwork/log/log.h"
#include "groundwork/process/commandline.h"
#include "platform/process/process.h"
#include "platform/system/thread.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

ox::log::Log const log("system.process");

std::string ProgramPath(char const* file)
{
    std::string path(file);
    std::replace(path.begin(), path.end(), '\\', '/');
    // A bare name keeps its ending, because the existence test below would look in the current
    // folder and not in PATH. With a folder, "tools\Viewer.EXE" becomes "tools/Viewer" when
    // "tools/Viewer.EXE" does not exist.
    if (path.size() > 4 && path.find('/') != std::string::npos) {
        std::string const tail = path.substr(path.size() - 4);
        // The casts keep bytes above 0x7F from reaching tolower as negative values, for which its
        // behaviour is undefined.
        bool const exe = tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'e'
            && std::tolower(static_cast<unsigned char>(tail[2])) == 'x'
            && std::tolower(static_cast<unsigned char>(tail[3])) == 'e';
        std::error_code error;
        if (exe && !std::filesystem::exists(path, error))
            path.resize(path.size() - 4);
    }
    return path;
}

int32_t LevelOf(platform::PriorityClass priority)
{
    switch (priority) {
    case platform::PriorityClass::Idle:
        return 25;
    case platform::PriorityClass::High:
        return 65;
    case platform::PriorityClass::RealTime:
        return 90;
    case platform::PriorityClass::Normal:
        break;
    }
    return 50;
}

// The limits must agree with the levels LevelOf gives, so that setting a level just read keeps the
// class: 25, 65 and 90 sit exactly on a limit, and 50 falls through to normal.
platform::PriorityClass ClassOf(int32_t level)
{
    if (level <= 25)
        return platform::PriorityClass::Idle;
    if (level >= 90)
        return platform::PriorityClass::RealTime;
    if (level >= 65)
        return platform::PriorityClass::High;
    return platform::PriorityClass::Normal;
}

// Steps count from the fixed level of the current class: from normal (50), a delta of 10 gives 60
// and stays normal, while 15 gives 65 and becomes high.
int32_t ChangePriority(int64_t delta)
{
    int32_t level = 0;
    if (!xGetPriority(level))
        return 0;
    // The sum is formed in 64 bits, so even an extreme delta cannot overflow before the clamp.
    int64_t const changed = std::clamp<int64_t>(level + delta, 0, 100);
    return xSetPriority(static_cast<int32_t>(changed));
}

} // namespace

int32_t xExecuteFile(char const* file, std::vector<std::string> const& arguments, uint32_t& process)
{
    if (!file || !*file) {
        log.Error("xExecuteFile: Missing file name.");
        return -1;
    }
    uint32_t pid = 0;
    if (!platform::StartProcess(ProgramPath(file), arguments, pid)) {
        log.Error("xExecuteFile: Unable to start program: %s: %s", file, std::strerror(errno));
        return -1;
    }
    // Written only after a successful start, so a failed call leaves the caller's value alone.
    process = pid;
    return 0;
}

int32_t xExecuteFile(char const* file, char const* parameters, uint32_t& process)
{
    return xExecuteFile(file, SplitCommandLine(parameters ? parameters : ""), process);
}

int32_t xExecuteFileW(char const* file, char const* parameters, uint32_t& process)
{
    return xExecuteFile(file, parameters, process);
}

void xKillProcess(uint32_t process)
{
    if (!platform::KillProcess(process))
        log.Error("xKillProcess: Unable to end process: %u: %s", process, std::strerror(errno));
}

int32_t xIsProcessAlive(uint32_t process, int& alive)
{
    switch (platform::QueryProcess(process)) {
    case platform::ProcessState::Running:
        alive = 1;
        return 1;
    case platform::ProcessState::Exited:
        alive = 0;
        return 1;
    case platform::ProcessState::Unknown:
        break;
    }
    // Not one of ours: all that can be told is whether the id is in use.
    if (process == 0)
        return log.Error("xIsProcessAlive: No process: %u", process);
    alive = platform::ProcessExists(process) ? 1 : 0;
    return 1;
}

uint32_t xGetProcessId() { return platform::CurrentProcessId(); }

uint32_t xGetThreadID() { return platform::CurrentThreadId(); }

unsigned int xGetCurrentThreadId() { return platform::CurrentThreadId(); }

bool TryCreateNewProcess(bool& a, bool& b, int& c)
{
    a = true;
    b = false;
    c = 0;
    return true;
}

void xExitProcessHard() { std::exit(0); }

int32_t xSetPriority(int32_t level)
{
    if (!platform::SetPriorityClass(ClassOf(level)))
        return log.Error("xSetPriority: Unable to set priority class: %d: %s", level, std::strerror(errno));
    return 1;
}

int32_t xGetPriority(int32_t& level)
{
    platform::PriorityClass priority = platform::PriorityClass::Normal;
    if (!platform::GetPriorityClass(priority))
        return log.Error("xGetPriority: Unable to read priority class: %s", std::strerror(errno));
    level = LevelOf(priority);
    return 1;
}

int32_t xIncPriority(int32_t delta) { return ChangePriority(delta); }

// Widened before the negation, because the negative of the smallest int32_t does not fit into 32
// bits.
int32_t xDecPriority(int32_t delta) { return ChangePriority(-static_cast<int64_t>(delta)); }
