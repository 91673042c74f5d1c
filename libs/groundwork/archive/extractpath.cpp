/*
 * Turns an archive entry's name into the path to write, or refuses it. The name is first checked
 * as text and joined to the folder; then both paths are resolved on disk and compared, which
 * catches links that lead elsewhere.
 */
#include "groundwork/archive/extractpath.h"

#include "groundwork/file/pathtext.h"
#include "platform/file/path.h"

#include <filesystem>
#include <memory>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Compares whole components: "a/../b" matches, while "a..b" does not.
bool HasParentComponent(std::string const& name)
{
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        if (name.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// The path with every existing folder and link followed, as the file layer
// would find it (names are matched without regard to case).
std::filesystem::path Followed(std::string const& path)
{
    std::error_code error;
    std::filesystem::path resolved = platform::ResolvePath(path);
    std::filesystem::path const absolute = std::filesystem::absolute(resolved, error);
    if (error)
        return {};
    // The weak form accepts a tail that does not exist yet, as with a file still to be written.
    std::filesystem::path canonical = std::filesystem::weakly_canonical(absolute, error);
    if (error)
        return {};
    return canonical.lexically_normal();
}

bool IsInside(std::filesystem::path const& root, std::filesystem::path const& path)
{
    if (root.empty() || path.empty())
        return false;
    // "." means the path is the folder itself, which cannot be an entry's file.
    std::filesystem::path const relative = path.lexically_relative(root);
    if (relative.empty() || relative == ".")
        return false;
    // Works by component: for root /a/b, the path /a/bc gives ../bc and fails, though its text
    // starts with the root.
    return *relative.begin() != "..";
}

} // namespace

bool MakeExtractPath(char const* folder, std::string const& name, std::string& path)
{
    if (name.empty() || IsSeparator(name.front()) || platform::HasDriveLetter(name) || HasParentComponent(name))
        return false;
    bool const hasFolder = folder && *folder;
    if (hasFolder) {
        std::unique_ptr<char, void (*)(char*)> const joined(
            String_MergeDirectoryAndFile(folder, name.c_str()), String_Free);
        if (!joined)
            return false;
        path = joined.get();
    } else {
        path = name;
    }
    // On failure here `path` has already been overwritten, so only the result tells whether to use
    // it.
    return IsInside(Followed(hasFolder ? folder : "."), Followed(path));
}
