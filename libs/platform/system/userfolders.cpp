#include "platform/system/userfolders.h"

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

    std::atomic<bool> s_accountFoldersWhenRoot { false };

} // namespace

void SetAccountFoldersWhenRoot(bool on) { s_accountFoldersWhenRoot.store(on, std::memory_order_relaxed); }

bool EnvironmentChoosesFolders() { return !s_accountFoldersWhenRoot.load(std::memory_order_relaxed) || geteuid() != 0; }

std::string HomeFolder()
{
    if (!EnvironmentChoosesFolders())
        return AccountHomeFolder();
    char const* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) : std::string();
}

std::string UserBaseFolder(char const* variable, char const* below)
{
    if (EnvironmentChoosesFolders()) {
        char const* value = std::getenv(variable);
        if (value && value[0] == '/')
            return value;
    }
    std::string const home = HomeFolder();
    return home.empty() ? home : home + '/' + below;
}

} // namespace platform
