/*
 * Answers with the kernel's identifier of the running boot, or with a testing text while one is
 * set. BootId checks that text under its mutex first, then falls back to the system's value, which
 * is read once and kept.
 */
#include "platform/machine/bootid.h"

#include <fstream>
#include <mutex>

namespace platform {

namespace {

    struct Override {
        std::mutex mutex;
        std::string id;
    };

    Override& TestingId()
    {
        // Built at first use, so callers do not depend on the order in which static objects start.
        static Override state;
        return state;
    }

    std::string const& SystemBootId()
    {
        static std::string const id = [] {
            std::string text;
            std::ifstream file("/proc/sys/kernel/random/boot_id");
            // If the file cannot be read the text stays empty, and that answer is kept for the
            // life of the process.
            std::getline(file, text);
            return text;
        }();
        return id;
    }

} // namespace

std::string BootId()
{
    {
        Override& state = TestingId();
        std::lock_guard lock(state.mutex);
        if (!state.id.empty())
            return state.id;
    }
    return SystemBootId();
}

void SetBootIdForTesting(std::string const& id)
{
    Override& state = TestingId();
    std::lock_guard lock(state.mutex);
    state.id = id;
}

} // namespace platform
