/*
 * Walks an absolute path from "/" one name at a time, opening each folder through the descriptor
 * of the one before and checking it before going deeper. The descriptors and names are then kept
 * together, so that empty folders can later be removed through their parents.
 */
#include "tools/patchrunner/folderchain.h"

#include "platform/system/userfolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace patchrunner {

namespace {

    std::vector<std::string> Names(std::string const& path)
    {
        std::vector<std::string> names;
        for (size_t begin = 0; begin < path.size();) {
            size_t end = path.find('/', begin);
            if (end == std::string::npos)
                end = path.size();
            // Doubled and trailing slashes give no name: "//a/" yields just "a".
            if (end > begin)
                names.push_back(path.substr(begin, end - begin));
            begin = end + 1;
        }
        return names;
    }

} // namespace

FolderChain::FolderChain(std::string const& path, Trust trust)
{
    if (path.empty() || path.front() != '/')
        return;
    std::vector<std::string> const names = Names(path);
    bool const rootOnly = trust == Trust::RootOnly;
    std::vector<FolderHandle> folders;
    folders.emplace_back("/");
    // One turn more than there are names, as each turn checks the folder opened by the turn
    // before: for "/a/b" they check "/", a and b.
    for (size_t i = 0; i <= names.size(); ++i) {
        FolderHandle const& folder = folders.back();
        struct stat info { };
        if (!folder.IsOpen() || fstat(folder.Fd(), &info) != 0)
            return;
        bool const last = i == names.size();
        if (rootOnly && !(last ? platform::RootsAlone(info) : platform::RootsOnTheWay(info)))
            return;
        if (last)
            break;
        bool const followLink = !rootOnly && i + 1 < names.size();
        if (names[i] == "." || names[i] == "..")
            return;
        int const fd
            = openat(folder.Fd(), names[i].c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
        folders.push_back(FolderHandle::Adopt(fd));
    }
    // Stored only now, so that an early return leaves the chain empty.
    m_folders = std::move(folders);
    // The empty name for "/" lines both vectors up: m_names[i] is the entry of m_folders[i] inside
    // m_folders[i - 1].
    m_names.emplace_back();
    m_names.insert(m_names.end(), names.begin(), names.end());
}

void FolderChain::RemoveEmptyDownTo(size_t depth)
{
    // The test against 1 comes before the decrement, so "/" is never tried. For "/a/b/c" and depth
    // 2, c and b are tried and a stays.
    for (size_t i = m_folders.size(); i-- > 1 && i >= depth;)
        if (unlinkat(m_folders[i - 1].Fd(), m_names[i].c_str(), AT_REMOVEDIR) != 0)
            break;
}

size_t PathDepth(std::string const& path) { return Names(path).size(); }

} // namespace patchrunner
