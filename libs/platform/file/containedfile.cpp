/*
 * Creates a file below a base folder, walking its name one component at a time through open
 * descriptors, not whole paths. WriteNewFileBelow splits and checks the name, then takes each
 * folder's spelling on disk from MatchNoCase, makes the folder if needed and opens it relative to
 * the one before. The last component is unlinked and created anew in the folder reached, and the
 * bytes go there. Folders made before a failure stay.
 */
#include "platform/file/containedfile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

    // Closes its descriptor; -1 holds none.
    class Descriptor {
    public:
        explicit Descriptor(int fd = -1)
            : m_fd(fd)
        {
        }
        ~Descriptor() { Reset(-1); }
        Descriptor(Descriptor const&) = delete;
        Descriptor& operator=(Descriptor const&) = delete;
        void Reset(int fd)
        {
            if (m_fd >= 0) {
                // close may change errno, and descriptors are closed while a failure is on its way
                // to the caller, so its reason is put back.
                int const saved = errno;
                ::close(m_fd);
                errno = saved;
            }
            m_fd = fd;
        }
        [[nodiscard]] int Get() const { return m_fd; }

    private:
        int m_fd;
    };

    // Empty pieces are kept so that the caller can refuse them: "a//b" gives "a", "", "b". The
    // result has at least one part, even for an empty name, so parts.back() is valid.
    std::vector<std::string> Components(std::string const& name)
    {
        std::vector<std::string> parts;
        std::string part;
        for (char c : name) {
            if (c == '/' || c == '\\') {
                parts.push_back(part);
                part.clear();
            } else {
                part += c;
            }
        }
        parts.push_back(part);
        return parts;
    }

    // The entry of the folder `folder` that is `name` without regard to
    // case: `name` itself when it exists or nothing matches.
    std::string MatchNoCase(int folder, std::string const& name)
    {
        struct stat info { };
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            return name;
        // closedir closes the descriptor given to fdopendir, so the listing gets one of its own
        // and `folder` stays open for the caller.
        int const copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (copy < 0)
            return name;
        DIR* listing = ::fdopendir(copy);
        if (!listing) {
            ::close(copy);
            return name;
        }
        std::string found = name;
        while (dirent const* entry = ::readdir(listing)) {
            if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = entry->d_name;
                break;
            }
        }
        ::closedir(listing);
        return found;
    }

} // namespace

ContainedWrite WriteNewFileBelow(std::string const& base, std::string const& name, void const* data, size_t size)
{
    std::vector<std::string> const parts = Components(name);
    for (std::string const& part : parts) {
        if (part.empty() || part == "." || part == "..") {
            errno = EINVAL;
            return ContainedWrite::BadName;
        }
    }
    // The base itself is the caller's and may be reached through links.
    Descriptor folder(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0)
        return ContainedWrite::FolderFailed;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        std::string const part = MatchNoCase(folder.Get(), parts[i]);
        // EEXIST may also mean a file or a link; the openat below refuses both through O_DIRECTORY
        // and O_NOFOLLOW.
        if (::mkdirat(folder.Get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return ContainedWrite::FolderFailed;
        int const next = ::openat(folder.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return ContainedWrite::FolderFailed;
        folder.Reset(next);
    }
    std::string const file = MatchNoCase(folder.Get(), parts.back());
    if (::unlinkat(folder.Get(), file.c_str(), 0) != 0 && errno != ENOENT)
        return ContainedWrite::OpenFailed;
    // O_EXCL makes this fail if something has taken the name again since the unlink.
    Descriptor out(
        ::openat(folder.Get(), file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.Get() < 0)
        return ContainedWrite::OpenFailed;
    auto const* bytes = static_cast<char const*>(data);
    while (size > 0) {
        ssize_t const written = ::write(out.Get(), bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return ContainedWrite::WriteFailed;
        }
        // A write may take fewer bytes than asked, so the rest goes round again.
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return ContainedWrite::Written;
}

} // namespace platform
