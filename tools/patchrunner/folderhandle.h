#pragma once

#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace patchrunner {

// An open folder, through which the updater reaches its entries by name so
// that no entry can lead it through a symbolic link out of the tree.
class FolderHandle {
public:
    FolderHandle() = default;
    // Opens `path` (a link there counts as missing when `followLinks` is false).
    explicit FolderHandle(std::string const& path, bool followLinks = true);
    // Opens the folder `name` inside `parent`, never through a link.
    FolderHandle(FolderHandle const& parent, std::string const& name);
    ~FolderHandle();
    FolderHandle(FolderHandle&& other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(FolderHandle const&) = delete;
    FolderHandle& operator=(FolderHandle const&) = delete;

    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    [[nodiscard]] int Fd() const { return m_fd; }

    // Opens the regular file `name` of this folder with `flags` (O_RDONLY,
    // O_WRONLY | O_APPEND | O_CREAT, ...; `mode` for a new file) and looks at it
    // through the descriptor into `info`. A link at the name is not followed,
    // and a FIFO or device neither blocks nor counts: -1 for anything but a
    // regular file. The caller closes the descriptor.
    [[nodiscard]] int OpenFile(std::string const& name, int flags, struct stat& info, mode_t mode = 0) const;

    enum class EntryKind { File, Folder, Other };
    struct Entry {
        std::string name;
        EntryKind kind;
    };
    // The entries without "." and "..", sorted by name; links count as Other.
    [[nodiscard]] std::vector<Entry> List() const;

private:
    int m_fd { -1 };
};

// Whom a run gives what it moves into, or creates in, an installation: the
// installation folder's owner and group when root runs in another user's
// installation, since what root left there would stay out of that user's
// reach (a main program root brought could not be made executable for the
// user, nor could the user's next update put files into a folder root made).
// Nobody in any other run, whose entries are its user's own already.
class EntryOwner {
public:
    explicit EntryOwner(FolderHandle const& installation);

    [[nodiscard]] bool Gives() const { return m_gives; }

    // Gives the open entry `fd` to the owner: a folder (one the run made), or
    // a regular file with a single link, as another name of the file could
    // stand anywhere on the file system, outside what the run may give away.
    // The mode stays (the system drops set-user and set-group bits).
    void Give(int fd) const;

private:
    bool m_gives { false };
    uid_t m_uid { 0 };
    gid_t m_gid { 0 };
};

} // namespace patchrunner
