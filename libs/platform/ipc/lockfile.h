#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Internal to the platform layer: the per-user lock file that stands for one
// named cross-process object. Every holder keeps a shared lock on its presence
// byte, so the object exists exactly while some live process holds it; the
// kernel drops the locks of a process that dies, so a crash leaves no stale
// state behind. A guard byte serialises opening and closing, and an ownership
// byte carries the mutex. Locks are open-file-description locks, so they
// belong to the object, not to the process, and two objects in one process
// contend like two processes.
class LockFile {
public:
    enum class Mode { CreateOrJoin, JoinExisting };

    LockFile() = default;
    ~LockFile() { Close(); }
    LockFile(LockFile const&) = delete;
    LockFile& operator=(LockFile const&) = delete;

    // Joins the object `key` (a text of any characters) and returns with the
    // guard still held, so the caller can set up what belongs to the object
    // before anyone else sees it; the caller then calls Unguard. `existed` tells
    // whether another holder was alive. JoinExisting fails with errno ENOENT
    // when there is none. Sets errno on failure.
    [[nodiscard]] bool Open(std::string const& key, Mode mode, bool& existed);
    void Unguard();
    // Drops the presence lock and removes the file when this was the last holder.
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }

    // Takes the ownership byte; timeout in milliseconds, 0xFFFFFFFF without
    // limit. `abandoned` tells that the previous owner ended without releasing.
    enum class LockResult { Locked, TimedOut, Failed };
    [[nodiscard]] LockResult LockOwnership(uint32_t timeout, bool& abandoned);
    bool UnlockOwnership();

    // The 0700 per-user folder of the lock files, below the user's data
    // folder (${XDG_DATA_HOME:-$HOME/.local/share}/Didiru/casino-sync) for
    // every process of the user; empty (errno set) when it cannot be made
    // safely.
    [[nodiscard]] static std::string Folder();
    // `key` as a safe file name (no separators, no dot names, bounded length).
    [[nodiscard]] static std::string EscapeName(std::string const& key);

private:
    bool SetLock(short type, int64_t start, bool wait);
    bool OthersPresent();

    int m_fd { -1 };
    std::string m_path;
};

} // namespace platform
