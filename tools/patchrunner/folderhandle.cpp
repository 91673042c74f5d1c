/*
 * Holds a folder by its descriptor and reaches files, subfolders and listings through it rather
 * than through a path. A handle owns its descriptor and closes it when destroyed or assigned over;
 * -1 stands for a closed one, on which opening fails and a listing is empty.
 */
#include "tools/patchrunner/folderhandle.h"

#include "platform/system/userfolders.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace patchrunner {

FolderHandle::FolderHandle(std::string const& path, bool followLinks)
    : m_fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW)))
{
}

FolderHandle::FolderHandle(FolderHandle const& parent, std::string const& name)
    : m_fd(parent.IsOpen() ? openat(parent.Fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW) : -1)
{
}

FolderHandle FolderHandle::Adopt(int fd)
{
    FolderHandle folder;
    folder.m_fd = fd;
    return folder;
}

FolderHandle::~FolderHandle()
{
    if (m_fd >= 0)
        close(m_fd);
}

FolderHandle& FolderHandle::operator=(FolderHandle&& other) noexcept
{
    // Moving a handle onto itself would otherwise close the descriptor it is to keep.
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int FolderHandle::OpenFile(std::string const& name, int flags, struct stat& info, mode_t mode) const
{
    if (m_fd < 0)
        return -1;
    // Without O_NONBLOCK, opening a FIFO could wait for its other end. The kind is checked on the
    // descriptor after opening, so the file checked is the one returned.
    int const fd = openat(m_fd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        close(fd);
        return -1;
    }
    return fd;
}

bool OnlyRootMayChange(FolderHandle const& folder)
{
    // A closed folder counts as one that others may change.
    return folder.IsOpen() && platform::HeldFolderIsRootsAlone(folder.Fd());
}

std::vector<FolderHandle::Entry> FolderHandle::List() const
{
    std::vector<Entry> entries;
    if (m_fd < 0)
        return entries;
    // Opened afresh because closedir closes the descriptor it works on, and because a duplicate of
    // m_fd would share its read position, leaving a second listing to start at the end.
    int const listFd = openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return entries;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
        // fdopendir takes the descriptor over only when it succeeds.
        close(listFd);
        return entries;
    }
    while (dirent const* entry = readdir(dir)) {
        std::string const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        EntryKind kind = entry->d_type == DT_REG ? EntryKind::File
            : entry->d_type == DT_DIR            ? EntryKind::Folder
                                                 : EntryKind::Other;
        // Some file systems leave the kind to a look at the entry itself.
        struct stat info { };
        // The look does not follow links, so they stay Other, as does an entry whose look fails.
        if (entry->d_type == DT_UNKNOWN && fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            kind = S_ISREG(info.st_mode) ? EntryKind::File
                : S_ISDIR(info.st_mode)  ? EntryKind::Folder
                                         : EntryKind::Other;
        entries.push_back({ name, kind });
    }
    closedir(dir);
    // readdir promises no order.
    std::sort(entries.begin(), entries.end(), [](Entry const& a, Entry const& b) { return a.name < b.name; });
    return entries;
}

} // namespace patchrunner
