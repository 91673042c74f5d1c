#pragma once

#include <string>
#include <utility>
#include <vector>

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

} // namespace patchrunner
