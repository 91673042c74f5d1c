#pragma once

// Mounts that only a test's child and what it starts see: a root run of a
// program finds the folders the password database names (root's home, an
// account's home) where the test put them, and no other root program's
// locks or files, without any variable of the test's, which a run that
// another user invoked would drop. The rest of the machine sees none of it.

#include <string>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

struct OwnMounts {
    // Each first path (a folder or a file) is bound over the second, in order.
    std::vector<std::pair<std::string, std::string>> binds;
    // "/" read-only, so that a regressed run writes nothing there; the
    // folders in `writable` are bound over themselves first and stay writable.
    bool readOnlyRoot { false };
    std::vector<std::string> writable;

    // In the child, after fork and before exec: only system calls.
    [[nodiscard]] bool Enter() const
    {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return false;
        for (auto const& folder : writable)
            if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
                return false;
        for (auto const& [what, where] : binds)
            if (mount(what.c_str(), where.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return false;
        return !readOnlyRoot || mount(nullptr, "/", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Whether this process may have mounts of its own (root, and a kernel
    // or container that lets it).
    [[nodiscard]] static bool Possible()
    {
        if (geteuid() != 0)
            return false;
        pid_t const child = fork();
        if (child == 0)
            _exit(OwnMounts { {}, true, {} }.Enter() ? 0 : 1);
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};
