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
    // Takes over the open folder descriptor `fd` (-1: none).
    [[nodiscard]] static FolderHandle Adopt(int fd);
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

// Whether nobody but root may change the open folder `folder`: root's, and
// writable by no group or other user. What root finds there stays what it
// looked at, and nobody else chose it.
[[nodiscard]] bool OnlyRootMayChange(FolderHandle const& folder);

} // namespace patchrunner
