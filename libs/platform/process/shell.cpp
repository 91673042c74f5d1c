#include "platform/process/shell.h"

#include "platform/process/process.h"
#include "platform/system/invokedrun.h"
#include "platform/system/userfolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

bool OpenUrl(std::string const& url)
{
    // The opener starts whatever the desktop associates with the address (a
    // browser, a file manager, an editor), on the invoking user's display:
    // started by a run that another user invoked, it would hand that user a
    // program with the account's rights. That user opens it instead.
    if (uid_t invoker = 0; InvokedByAnotherUser(invoker)) {
        errno = EPERM;
        return false;
    }
    uint32_t pid = 0;
    return StartProcess("xdg-open", { url }, pid);
}

std::string OpenUrlFailure(int error)
{
    if (uid_t invoker = 0; error == EPERM && InvokedByAnotherUser(invoker))
        return "another user (" + std::to_string(invoker) + ") invoked this run as " + AccountName()
            + ", whose rights no opener gets; that user opens it";
    return std::strerror(error);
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
