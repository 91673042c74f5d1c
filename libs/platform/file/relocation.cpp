/*
 * Maps a file name to a place below a data root that mirrors the current folder. WorkOutFolder
 * joins root and current folder once and keeps the result in the shared state, under its mutex, so
 * a later change of the current folder has no effect. RelocatePath appends the name, normalises
 * the text without asking the file system and refuses a result outside the root. The enabled
 * switch stands apart: RelocatePath does not read it.
 */
#include "platform/file/relocation.h"

#include "platform/file/filesystem.h"
#include "platform/system/userfolders.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform {

namespace {

    std::atomic<bool> s_enabled { true };

    struct Folder {
        std::mutex mutex;
        std::optional<std::string> root; // test override
        // Unset means not worked out yet; empty means worked out, but there is no place to
        // relocate to.
        std::optional<std::string> folder;
        std::string dataRoot; // of `folder`, with a trailing '/'
    };

    Folder& State()
    {
        // Built at the first call, so the mutex is ready even for code that runs before main.
        static Folder state;
        return state;
    }

    // The lexical normal form ('.', '..' and repeated separators resolved, a trailing separator
    // kept where the path names a folder), built on plain strings: a failed allocation then only
    // throws, where the library's path type was seen to crash while unwinding.
    std::string LexicallyNormal(std::string_view path)
    {
        if (path.empty())
            return {};
        bool const absolute = path.front() == '/';
        size_t const rootSize = absolute ? 1 : 0;
        std::string out = absolute ? "/" : "";
        bool endsInFolder = false;
        for (size_t begin = 0; begin <= path.size();) {
            size_t end = path.find('/', begin);
            if (end == std::string_view::npos)
                end = path.size();
            std::string_view const part = path.substr(begin, end - begin);
            begin = end + 1;
            if (part.empty() || part == ".") {
                endsInFolder = true;
                continue;
            }
            endsInFolder = part == "..";
            size_t const last = out.rfind('/');
            std::string_view const lastPart
                = last == std::string::npos ? std::string_view(out) : std::string_view(out).substr(last + 1);
            // A ".." takes away the part before it: "a/b/.." becomes "a/". At "/" it is dropped,
            // and in a relative path with nothing left to take away it is kept, so "../x" stays.
            if (part == ".." && (absolute || (!out.empty() && lastPart != ".."))) {
                if (out.size() > rootSize)
                    out.resize(last == std::string::npos ? 0 : std::max(last, rootSize));
                continue;
            }
            if (out.size() > rootSize)
                out += '/';
            out += part;
            endsInFolder = false;
        }
        if (out.empty())
            return ".";
        bool const endsInParent = out == ".." || (out.size() > 2 && out.ends_with("/.."));
        if (endsInFolder && out.size() > rootSize && !endsInParent)
            out += '/';
        return out;
    }

    std::string DefaultRoot()
    {
        std::string const data = UserBaseFolder("XDG_DATA_HOME", ".local/share");
        return data.empty() ? data : data + "/Didiru";
    }

    // Works the folder out at its first use; the caller holds the lock.
    void WorkOutFolder(Folder& state)
    {
        if (state.folder)
            return;
        std::string root = state.root ? *state.root : DefaultRoot();
        std::string current;
        // This outcome is kept too and not tried again until SetRelocationRootForTesting clears
        // it.
        if (root.empty() || !GetCurrentFolder(current)) {
            state.folder = std::string();
            state.dataRoot.clear();
            return;
        }
        root = LexicallyNormal(root);
        while (!root.empty() && root.back() == '/')
            root.pop_back();
        if (current.back() != '/')
            current += '/';
        // Root "/r/" and current folder "/home/u" give folder "/r/home/u/" and dataRoot "/r/".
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
        // Copies are taken, so the normalising below runs without the lock.
        Folder& state = State();
        std::lock_guard lock(state.mutex);
        WorkOutFolder(state);
        folder = *state.folder;
        dataRoot = state.dataRoot;
    }
    // True with `relocated` empty tells the caller that there is no folder to relocate to.
    if (folder.empty())
        return true;
    std::string path = LexicallyNormal(folder + name);
    // The trailing '/' of dataRoot keeps "/r2/x" from passing for root "/r". From "/r/home/u/",
    // "../x" gives "/r/home/x", while "../../../x" gives "/x" and is refused.
    if (path.compare(0, dataRoot.size(), dataRoot) != 0)
        return false;
    relocated = std::move(path);
    return true;
}

// Relaxed order is enough, as the flag guards no other data.
bool IsRelocationEnabled() { return s_enabled.load(std::memory_order_relaxed); }

void SetRelocationEnabledForTesting(bool enabled) { s_enabled.store(enabled, std::memory_order_relaxed); }

void SetRelocationRootForTesting(char const* root)
{
    Folder& state = State();
    std::lock_guard lock(state.mutex);
    // Null brings the default root back, while an empty string means no root at all. Clearing
    // `folder` makes the next use work both paths out again.
    state.root = root ? std::optional<std::string>(root) : std::nullopt;
    state.folder.reset();
}

} // namespace platform
