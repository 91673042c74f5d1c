/*
 * Maps a file name, taken relative to the current folder, to a path below a per-user data root
 * that repeats the current folder's own path. The folder is worked out once, under the mutex, and
 * both RelocationFolder and RelocatePath read that cached result. RelocatePath does not look at
 * the enabled flag, which is kept apart.
 */
#include "platform/relocation.h"

#include "platform/filesystem.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace platform {

namespace {

    std::atomic<bool> s_enabled { true };

    struct Folder {
        std::mutex mutex;
        std::optional<std::string> root; // test override
        std::optional<std::string> folder;
        std::string dataRoot; // of `folder`, with a trailing '/'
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

    // Works the folder out at its first use; the caller holds the lock.
    void WorkOutFolder(Folder& state)
    {
        if (state.folder)
            return;
        std::string root = state.root ? *state.root : DefaultRoot();
        std::string current;
        // An empty folder is cached too and means there is nowhere to relocate to.
        if (root.empty() || !GetCurrentFolder(current)) {
            state.folder = std::string();
            state.dataRoot.clear();
            return;
        }
        root = std::filesystem::path(root).lexically_normal().string();
        while (!root.empty() && root.back() == '/')
            root.pop_back();
        if (current.back() != '/')
            current += '/';
        // Root /home/u/.local/share/Didiru and current folder /opt/game give
        // /home/u/.local/share/Didiru/opt/game/.
        state.folder = root + current;
        state.dataRoot = root + "/";
    }

} // namespace

std::string RelocationFolder()
{
    Folder& state = State();
    std::lock_guard lock(state.mutex);
    WorkOutFolder(state);
    return *state.folder;
}

bool RelocatePath(std::string const& name, std::string& relocated)
{
    relocated.clear();
    std::string dataRoot;
    std::string folder;
    {
        Folder& state = State();
        std::lock_guard lock(state.mutex);
        WorkOutFolder(state);
        folder = *state.folder;
        dataRoot = state.dataRoot;
    }
    // True with an empty path means no relocation; false is kept for a name that leaves the data
    // root.
    if (folder.empty())
        return true;
    std::string path = std::filesystem::path(folder + name).lexically_normal().string();
    // The trailing '/' of dataRoot keeps a sibling such as Didiru2 from matching. From
    // Didiru/opt/game/, ../x gives Didiru/opt/x and passes, while ../../../x climbs out and is
    // refused.
    if (path.compare(0, dataRoot.size(), dataRoot) != 0)
        return false;
    relocated = std::move(path);
    return true;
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
