#include "tools/patchrunner/stagedfiles.h"

#include "platform/system/clock.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace patchrunner {

namespace {

    // Test hook: runs between the look at a staged file and its mode change.
    std::function<void()> s_beforeModeChange;

    constexpr int kRenameTries = 10;
    constexpr uint32_t kRenamePause = 200;

    bool RenameInPlace(int fromFd, std::string const& from, int toFd, std::string const& to)
    {
        for (int attempt = 1;; ++attempt) {
            if (renameat(fromFd, from.c_str(), toFd, to.c_str()) == 0)
                return true;
            // Only a busy target may free itself; anything else stays failed.
            if ((errno != EBUSY && errno != ETXTBSY) || attempt == kRenameTries)
                return false;
            platform::SleepMilliseconds(kRenamePause);
        }
    }

    bool CopyWhole(int from, int to)
    {
        char buffer[65536];
        for (;;) {
            ssize_t const got = read(from, buffer, sizeof buffer);
            if (got == 0)
                return fsync(to) == 0;
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            for (ssize_t done = 0; done < got;) {
                ssize_t const put = write(to, buffer + done, static_cast<size_t>(got - done));
                if (put < 0 && errno != EINTR)
                    return false;
                if (put > 0)
                    done += put;
            }
        }
    }

    // The temporary file of a move across file systems, made anew: whatever
    // stood at its name in a folder that others may write (a FIFO that would
    // hold the run, another name of a file elsewhere that would receive the
    // content) is removed, the entry itself and never what it leads to, and
    // the name tried once more.
    int CreateTemporary(int folderFd, std::string const& name, mode_t mode)
    {
        constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = openat(folderFd, name.c_str(), flags, mode);
        if (fd < 0 && errno == EEXIST && unlinkat(folderFd, name.c_str(), 0) == 0)
            fd = openat(folderFd, name.c_str(), flags, mode);
        return fd;
    }

    // A move across file systems: a copy beside the target, renamed over it,
    // so that the target is never half written.
    bool CopyAcross(
        FolderHandle const& source, std::string const& from, FolderHandle const& destination, std::string const& to)
    {
        struct stat info { };
        int const in = source.OpenFile(from, O_RDONLY, info);
        if (in < 0)
            return false;
        std::string const temporary = "." + to + ".moving";
        int const out = CreateTemporary(destination.Fd(), temporary, (info.st_mode & 07777) | S_IRUSR | S_IWUSR);
        bool ok = out >= 0 && CopyWhole(in, out);
        if (out >= 0 && close(out) != 0)
            ok = false;
        close(in);
        if (ok && renameat(destination.Fd(), temporary.c_str(), destination.Fd(), to.c_str()) == 0) {
            unlinkat(source.Fd(), from.c_str(), 0);
            return true;
        }
        if (out >= 0)
            unlinkat(destination.Fd(), temporary.c_str(), 0);
        return false;
    }

    // Moves the staged file `from` to `to`.
    void MoveStaged(
        FolderHandle const& source, std::string const& from, FolderHandle const& destination, std::string const& to)
    {
        if (!RenameInPlace(source.Fd(), from, destination.Fd(), to) && errno == EXDEV)
            CopyAcross(source, from, destination, to);
    }

    MoveBackResult MoveBack(
        FolderHandle const& source, FolderHandle const& destination, std::string const& ownName, bool rootOnly)
    {
        for (auto const& entry : source.List()) {
            if (IsKeptInStaging(entry.name))
                continue;
            if (entry.kind == FolderHandle::EntryKind::Folder) {
                mkdirat(destination.Fd(), entry.name.c_str(), 0755);
                FolderHandle const from(source, entry.name);
                FolderHandle const to(destination, entry.name);
                if (!from.IsOpen() || !to.IsOpen())
                    continue;
                // What is staged there waits for a run that may bring it in.
                if (rootOnly && (!OnlyRootMayChange(from) || !OnlyRootMayChange(to)))
                    continue;
                if (MoveBack(from, to, ownName, rootOnly) == MoveBackResult::OwnNameStaged)
                    return MoveBackResult::OwnNameStaged;
                unlinkat(source.Fd(), entry.name.c_str(), AT_REMOVEDIR);
                continue;
            }
            // Links and special files could lead out of the installation.
            if (entry.kind != FolderHandle::EntryKind::File)
                continue;
            if (entry.name == ownName)
                return MoveBackResult::OwnNameStaged;
            std::string target = entry.name;
            if (target.back() == '_')
                target.pop_back();
            if (!target.empty())
                MoveStaged(source, entry.name, destination, target);
        }
        return MoveBackResult::Done;
    }

    // ReplacePendingFile for the process's effective user `user`, which a
    // folder's worth of calls asks the system for once.
    bool ReplaceStaged(FolderHandle const& folder, std::string const& staged, std::string const& target, uid_t user)
    {
        struct stat info { };
        if (fstatat(folder.Fd(), staged.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            return true;
        // The usual staged file, this user's own with the owner's read and write
        // bits, can be read and needs no mode change: the look is all it takes
        // (an update replaces thousands of files, and each open costs as much as
        // the rename itself).
        constexpr mode_t ownerReadWrite = S_IRUSR | S_IWUSR;
        if ((info.st_mode & ownerReadWrite) == ownerReadWrite && info.st_uid == user)
            return RenameInPlace(folder.Fd(), staged, folder.Fd(), target);
        // The mode is changed through this descriptor, never by name: whoever may
        // write the folder could put a link there between a look and a change by name.
        // A file that cannot be read cannot be put in place: it counts as done.
        int const fd = folder.OpenFile(staged, O_RDONLY, info);
        if (fd < 0)
            return true;
        if (s_beforeModeChange)
            s_beforeModeChange();
        // Only a mode that lacks them is changed: every change is a metadata write.
        if ((info.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
            fchmod(fd, (info.st_mode & 07777) | S_IRUSR | S_IWUSR);
        close(fd);
        return RenameInPlace(folder.Fd(), staged, folder.Fd(), target);
    }

} // namespace

bool IsStagedName(std::string_view name)
{
    if (name.size() < 2 || name.back() != '_')
        return false;
    std::string_view const target = name.substr(0, name.size() - 1);
    size_t const dot = target.rfind('.');
    if (dot == std::string_view::npos)
        return true;
    std::string_view const extension = target.substr(dot + 1);
    return extension.size() == 3 || extension == "so";
}

bool IsKeptInStaging(std::string_view name) { return name.find("messages") != std::string_view::npos; }

bool ReplacePendingFile(FolderHandle const& folder, std::string const& staged, std::string const& target)
{
    return ReplaceStaged(folder, staged, target, geteuid());
}

bool MayReplaceIn(FolderHandle const& folder, uint32_t self) { return self != 0 || OnlyRootMayChange(folder); }

PendingReplacement ReplacePendingFiles(FolderHandle const& installation, std::string const& subfolder, uint32_t self)
{
    PendingReplacement result;
    FolderHandle const folder
        = subfolder == "." ? FolderHandle(installation, ".") : FolderHandle(installation, subfolder);
    if (!folder.IsOpen())
        return result;
    bool const allowed = MayReplaceIn(folder, self);
    uid_t const user = geteuid();
    for (auto const& entry : folder.List()) {
        if (entry.kind != FolderHandle::EntryKind::File || !IsStagedName(entry.name))
            continue;
        if (!allowed) {
            ++result.refused;
            continue;
        }
        std::string const target = entry.name.substr(0, entry.name.size() - 1);
        if (!ReplaceStaged(folder, entry.name, target, user))
            result.failed.push_back(target);
    }
    return result;
}

void SetBeforeModeChangeForTesting(std::function<void()> hook) { s_beforeModeChange = std::move(hook); }

MoveBackResult MoveBackStagedFiles(
    FolderHandle const& source, FolderHandle const& destination, std::string const& ownName, uint32_t self)
{
    bool const rootOnly = self == 0;
    if (rootOnly && (!OnlyRootMayChange(source) || !OnlyRootMayChange(destination)))
        return MoveBackResult::Done;
    return MoveBack(source, destination, ownName, rootOnly);
}

void DeleteTreeContents(FolderHandle const& folder)
{
    for (auto const& entry : folder.List()) {
        if (IsKeptInStaging(entry.name))
            continue;
        if (entry.kind == FolderHandle::EntryKind::Folder) {
            DeleteTreeContents(FolderHandle(folder, entry.name));
            unlinkat(folder.Fd(), entry.name.c_str(), AT_REMOVEDIR);
        } else {
            unlinkat(folder.Fd(), entry.name.c_str(), 0);
        }
    }
}

} // namespace patchrunner
