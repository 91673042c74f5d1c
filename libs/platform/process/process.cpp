#include "platform/process/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

namespace {

    // The children this process started. Ended children stay known for a while so
    // that their id keeps answering "exited" instead of reaching a stranger that
    // the kernel may have given the same id; the oldest records go first.
    class ChildTable {
    public:
        static ChildTable& Instance()
        {
            static ChildTable table;
            return table;
        }

        void Add(pid_t pid)
        {
            std::lock_guard lock(m_mutex);
            m_children[pid] = Child {};
            ForgetOldLocked();
        }

        ProcessState Query(pid_t pid, int32_t* exitCode)
        {
            std::lock_guard lock(m_mutex);
            auto const found = m_children.find(pid);
            if (found == m_children.end())
                return ProcessState::Unknown;
            Child& child = found->second;
            if (child.running)
                ReapLocked(pid, child);
            if (!child.running && exitCode)
                *exitCode = child.exitCode;
            return child.running ? ProcessState::Running : ProcessState::Exited;
        }

        bool Kill(pid_t pid)
        {
            std::lock_guard lock(m_mutex);
            auto const found = m_children.find(pid);
            if (found == m_children.end() || !found->second.running || ReapLocked(pid, found->second)) {
                errno = ESRCH;
                return false;
            }
            // Still our unreaped child (a zombie at worst), so the id cannot have been reused.
            return kill(pid, SIGKILL) == 0;
        }

    private:
        struct Child {
            bool running { true };
            int32_t exitCode { 0 };
        };

        // True when the child has ended (and is now reaped).
        bool ReapLocked(pid_t pid, Child& child)
        {
            int status = 0;
            pid_t const result = waitpid(pid, &status, WNOHANG);
            if (result == 0)
                return false;
            child.running = false;
            if (result == pid) {
                if (WIFEXITED(status))
                    child.exitCode = WEXITSTATUS(status);
                else if (WIFSIGNALED(status))
                    child.exitCode = 128 + WTERMSIG(status);
            } else {
                // ECHILD: somebody else reaped it (SIGCHLD ignored); it has ended all the same.
                child.exitCode = -1;
            }
            m_ended.push_back(pid);
            return true;
        }

        void ForgetOldLocked()
        {
            // Reap what ended meanwhile so that no zombie outlives our interest in it.
            for (auto& [pid, child] : m_children)
                if (child.running)
                    ReapLocked(pid, child);
            while (m_ended.size() > kEndedKept) {
                auto const found = m_children.find(m_ended.front());
                if (found != m_children.end() && !found->second.running)
                    m_children.erase(found);
                m_ended.pop_front();
            }
        }

        static constexpr size_t kEndedKept = 256;

        std::mutex m_mutex;
        std::map<pid_t, Child> m_children;
        std::deque<pid_t> m_ended;
    };

    struct SpawnSettings {
        SpawnSettings()
        {
            m_actionsMade = posix_spawn_file_actions_init(&actions) == 0;
            m_attributesMade = posix_spawnattr_init(&attributes) == 0;
            sigset_t none;
            sigset_t all;
            sigemptyset(&none);
            sigfillset(&all);
            m_ready = m_actionsMade && m_attributesMade && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0
                && posix_spawnattr_setsigmask(&attributes, &none) == 0
                && posix_spawnattr_setsigdefault(&attributes, &all) == 0
                && posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
        }
        ~SpawnSettings()
        {
            if (m_actionsMade)
                posix_spawn_file_actions_destroy(&actions);
            if (m_attributesMade)
                posix_spawnattr_destroy(&attributes);
        }
        SpawnSettings(SpawnSettings const&) = delete;
        SpawnSettings& operator=(SpawnSettings const&) = delete;

        bool Ready() const { return m_ready; }

        posix_spawn_file_actions_t actions {};
        posix_spawnattr_t attributes {};

    private:
        bool m_actionsMade { false };
        bool m_attributesMade { false };
        bool m_ready { false };
    };

    int NiceOf(PriorityClass priority)
    {
        switch (priority) {
        case PriorityClass::Idle:
            return 19;
        case PriorityClass::High:
            return -10;
        case PriorityClass::RealTime:
            return -20;
        case PriorityClass::Normal:
            break;
        }
        return 0;
    }

} // namespace

bool StartProcess(std::string const& program, std::vector<std::string> const& arguments, uint32_t& pid)
{
    if (program.empty() || program.find('\0') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    for (auto const& argument : arguments) {
        // A NUL would silently cut the argument short.
        if (argument.find('\0') != std::string::npos) {
            errno = EINVAL;
            return false;
        }
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    // The child gets standard input, output and error only: open files,
    // sockets and lock files of this process must not live on in a browser.
    // Signals this process ignores or blocks are back to normal in the child.
    SpawnSettings settings;
    if (!settings.Ready()) {
        errno = ENOMEM;
        return false;
    }
    pid_t child = 0;
    bool const searchPath = program.find('/') == std::string::npos;
    int const result = searchPath
        ? posix_spawnp(&child, program.c_str(), &settings.actions, &settings.attributes, argv.data(), environ)
        : posix_spawn(&child, program.c_str(), &settings.actions, &settings.attributes, argv.data(), environ);
    if (result != 0) {
        errno = result;
        return false;
    }
    ChildTable::Instance().Add(child);
    pid = static_cast<uint32_t>(child);
    return true;
}

ProcessState QueryProcess(uint32_t pid, int32_t* exitCode)
{
    if (pid == 0 || pid > 0x7FFFFFFFu)
        return ProcessState::Unknown;
    return ChildTable::Instance().Query(static_cast<pid_t>(pid), exitCode);
}

bool WaitProcess(uint32_t pid, uint32_t milliseconds, int32_t& exitCode)
{
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        ProcessState const state = QueryProcess(pid, &exitCode);
        if (state == ProcessState::Exited)
            return true;
        if (state == ProcessState::Unknown || std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

bool KillProcess(uint32_t pid)
{
    if (pid == 0 || pid > 0x7FFFFFFFu) {
        errno = ESRCH;
        return false;
    }
    return ChildTable::Instance().Kill(static_cast<pid_t>(pid));
}

bool ProcessExists(uint32_t pid)
{
    if (pid == 0 || pid > 0x7FFFFFFFu)
        return false;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool SetPriorityClass(PriorityClass priority)
{
    // The nice value belongs to each thread on Linux: set it on every thread of
    // the process, the calling one first so that a refusal changes nothing.
    int const nice = NiceOf(priority);
    if (setpriority(PRIO_PROCESS, 0, nice) != 0)
        return false;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent const* entry = readdir(tasks)) {
            int const tid = std::atoi(entry->d_name);
            if (tid > 0)
                setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
        }
        closedir(tasks);
    }
    return true;
}

bool GetPriorityClass(PriorityClass& priority)
{
    errno = 0;
    int const nice = getpriority(PRIO_PROCESS, 0);
    if (nice == -1 && errno != 0)
        return false;
    if (nice >= 10)
        priority = PriorityClass::Idle;
    else if (nice <= -15)
        priority = PriorityClass::RealTime;
    else if (nice <= -5)
        priority = PriorityClass::High;
    else
        priority = PriorityClass::Normal;
    return true;
}

} // namespace platform
