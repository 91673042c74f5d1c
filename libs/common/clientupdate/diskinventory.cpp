/*
 * Records the size of each file below one or two folders in a map that Find looks up. Build
 * empties the map and walks the installation first and the mirror second; Walk overwrites entries
 * with the same key, and this order is what lets the mirror win.
 */
#include "common/clientupdate/diskinventory.h"

#include "platform/file/filesystem.h"
#include "platform/file/relocation.h"

#include <cctype>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Used for storing and for looking up alike, so both sides must go through it: "Data\Map.xrs"
// becomes "data/map.xrs".
std::string Key(std::string name)
{
    for (char& c : name) {
        if (c == '\\')
            c = '/';
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

} // namespace

void CDiskInventory::Walk(std::string const& root)
{
    std::error_code error;
    fs::recursive_directory_iterator walk(root, fs::directory_options::skip_permission_denied, error);
    if (error)
        return;
    for (auto const end = fs::recursive_directory_iterator(); walk != end; walk.increment(error)) {
        // An error in the middle of a walk ends it, and the entries found so far stay.
        if (error)
            break;
        fs::directory_entry const& entry = *walk;
        auto const status = entry.symlink_status(error);
        if (error || fs::is_directory(status))
            continue;
        uint64_t size = 0;
        // A link to a file counts with the file it reaches, as reads see it;
        // a link to a folder is a leaf and never walked into.
        auto const target = entry.status(error);
        if (error || fs::is_directory(target))
            continue;
        if (fs::is_regular_file(target))
            size = entry.file_size(error);
        // A file whose size cannot be read is still listed, with size 0, as is anything that is
        // not a regular file.
        m_files[Key(entry.path().lexically_relative(root).generic_string())] = error ? 0 : size;
    }
}

void CDiskInventory::Build(std::string const& installFolder, std::string const& mirrorFolder)
{
    m_files.clear();
    Walk(installFolder);
    if (!mirrorFolder.empty() && mirrorFolder != installFolder)
        Walk(mirrorFolder);
}

void CDiskInventory::BuildForCurrentFolder()
{
    std::string current;
    if (!platform::GetCurrentFolder(current)) {
        m_files.clear();
        return;
    }
    std::string mirror;
    if (platform::IsRelocationEnabled())
        mirror = platform::RelocationFolder();
    // Without trailing slashes, Build can tell that both folders are the same; a lone "/" is kept.
    while (mirror.size() > 1 && mirror.back() == '/')
        mirror.pop_back();
    Build(current, mirror);
}

bool CDiskInventory::Find(char const* name, uint64_t& size) const
{
    if (!name)
        return false;
    auto const found = m_files.find(Key(name));
    if (found == m_files.end())
        return false;
    size = found->second;
    return true;
}
