#include "platform/system/userfolders.h"

#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

    std::atomic<bool> s_accountFoldersWhenRoot { false };

    // A folder the environment names, for root only where nobody else can
    // have chosen or changed it: root's own environment (a session of its own,
    // a test) may name one, while the kept environment of a user who invoked
    // root names that user's.
    char const* FolderFromEnvironment(char const* variable)
    {
        char const* value = std::getenv(variable);
        if (!value || value[0] != '/')
            return nullptr;
        return EnvironmentChoosesFolders() || OnlyRootLeadsTo(value) ? value : nullptr;
    }

} // namespace

void SetAccountFoldersWhenRoot(bool on) { s_accountFoldersWhenRoot.store(on, std::memory_order_relaxed); }

bool EnvironmentChoosesFolders() { return !s_accountFoldersWhenRoot.load(std::memory_order_relaxed) || geteuid() != 0; }

std::string HomeFolder()
{
    if (char const* home = FolderFromEnvironment("HOME"))
        return home;
    return EnvironmentChoosesFolders() ? std::string() : AccountHomeFolder();
}

std::string UserBaseFolder(char const* variable, char const* below)
{
    if (char const* value = FolderFromEnvironment(variable))
        return value;
    std::string const home = HomeFolder();
    return home.empty() ? home : home + '/' + below;
}

} // namespace platform
