#include "platform/process/shell.h"

#include "platform/process/process.h"
#include "platform/system/userfolders.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

bool OpenUrl(std::string const& url)
{
    uint32_t pid = 0;
    return StartProcess("xdg-open", { url }, pid);
}

bool UserApplicationsFolder(std::string& folder)
{
    std::string data = UserBaseFolder("XDG_DATA_HOME", ".local/share");
    while (data.size() > 1 && data.back() == '/')
        data.pop_back();
    if (data.empty())
        return false;
    folder = (data == "/" ? std::string() : data) + "/applications";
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
