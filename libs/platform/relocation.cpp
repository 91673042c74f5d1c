#include "platform/relocation.h"

#include "platform/filesystem.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace platform {

namespace {

    std::atomic<bool> s_enabled { true };

    struct Folder {
        std::mutex mutex;
        std::optional<std::string> root; // test override
        std::optional<std::string> folder;
    };

    Folder& State()
    {
        static Folder state;
        return state;
    }

    std::string DefaultRoot()
    {
        char const* data = std::getenv("XDG_DATA_HOME");
        if (data && data[0] == '/')
            return std::string(data) + "/Didiru";
        char const* home = std::getenv("HOME");
        if (home && home[0] == '/')
            return std::string(home) + "/.local/share/Didiru";
        return {};
    }

} // namespace

std::string RelocationFolder()
{
    Folder& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.folder) {
        std::string root = state.root ? *state.root : DefaultRoot();
        std::string current;
        if (root.empty() || !GetCurrentFolder(current)) {
            state.folder = std::string();
        } else {
            while (!root.empty() && root.back() == '/')
                root.pop_back();
            if (current.back() != '/')
                current += '/';
            state.folder = root + current;
        }
    }
    return *state.folder;
}

bool IsRelocationEnabled() { return s_enabled.load(std::memory_order_relaxed); }

void SetRelocationEnabledForTesting(bool enabled) { s_enabled.store(enabled, std::memory_order_relaxed); }

void SetRelocationRootForTesting(char const* root)
{
    Folder& state = State();
    std::lock_guard lock(state.mutex);
    state.root = root ? std::optional<std::string>(root) : std::nullopt;
    state.folder.reset();
}

} // namespace platform
