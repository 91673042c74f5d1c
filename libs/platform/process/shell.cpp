#include "platform/process/shell.h"

#include "platform/process/process.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

    // Only absolute entries count: the XDG rules say relative ones are invalid.
    std::string EnvironmentFolder(char const* name)
    {
        char const* value = std::getenv(name);
        if (!value || value[0] != '/')
            return {};
        std::string folder(value);
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }

} // namespace

bool OpenUrl(std::string const& url)
{
    uint32_t pid = 0;
    return StartProcess("xdg-open", { url }, pid);
}

bool UserApplicationsFolder(std::string& folder)
{
    std::string data = EnvironmentFolder("XDG_DATA_HOME");
    if (data.empty()) {
        std::string const home = EnvironmentFolder("HOME");
        if (home.empty())
            return false;
        data = (home == "/" ? std::string() : home) + "/.local/share";
    }
    folder = data + "/applications";
    return true;
}

bool SystemApplicationsFolder(std::string& folder)
{
    std::string first;
    if (char const* dirs = std::getenv("XDG_DATA_DIRS")) {
        std::string const list(dirs);
        size_t start = 0;
        while (start <= list.size()) {
            size_t const end = std::min(list.find(':', start), list.size());
            std::string entry = list.substr(start, end - start);
            if (!entry.empty() && entry.front() == '/') {
                first = entry;
                break;
            }
            start = end + 1;
        }
    }
    if (first.empty())
        first = "/usr/local/share";
    while (first.size() > 1 && first.back() == '/')
        first.pop_back();
    folder = first + "/applications";
    return true;
}

} // namespace platform
