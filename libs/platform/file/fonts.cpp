/*
 * Looks for a font file by its bare name in a short list of folders. FindSystemFont strips the
 * path from the name, then walks the folders in the order SystemFontFolders gives, so a
 * system-wide font wins over the user's own. Nothing is cached.
 */
#include "platform/file/fonts.h"

#include "platform/system/userfolders.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

    bool EqualsWithoutCase(std::string const& a, std::string const& b)
    {
        // The sizes must match first: std::equal reads b as far as a goes.
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    }

} // namespace

std::vector<std::string> SystemFontFolders()
{
    std::vector<std::string> folders { "/usr/share/fonts", "/usr/local/share/fonts" };
    if (std::string const home = HomeFolder(); !home.empty())
        folders.push_back(home + "/.local/share/fonts");
    return folders;
}

std::string FindSystemFont(std::string const& fileName)
{
    // "C:\Fonts\a.ttf" gives "a.ttf"; a name that ends in a separator leaves nothing to look for.
    size_t const slash = fileName.find_last_of("/\\");
    std::string const wanted = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (wanted.empty())
        return {};
    for (std::string const& folder : SystemFontFolders()) {
        std::error_code error;
        // A folder that is not there sets `error`, which skips the loop and moves on to the next
        // folder.
        std::filesystem::recursive_directory_iterator it(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_regular_file(error))
                continue;
            if (EqualsWithoutCase(it->path().filename().string(), wanted))
                return it->path().string();
        }
    }
    return {};
}

} // namespace platform
