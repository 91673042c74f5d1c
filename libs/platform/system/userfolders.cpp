#include "platform/system/userfolders.h"

#include "platform/system/invokedrun.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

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

    // The entries of a ':'-separated list of folders that root may search.
    std::string RootsEntries(std::string const& list)
    {
        std::string kept;
        for (size_t begin = 0; begin <= list.size();) {
            size_t const end = std::min(list.find(':', begin), list.size());
            std::string const entry = list.substr(begin, end - begin);
            begin = end + 1;
            if (OnlyRootLeadsTo(entry))
                kept += (kept.empty() ? "" : ":") + entry;
        }
        return kept;
    }

    // Before main, and before any thread: the libraries this one links read
    // these variables themselves, and so do the programs a root process starts.
    // A run that a user invoked in that user's folder ends here, and what
    // that user set goes; the folders that remain are then put right.
    [[gnu::constructor]] void KeepRootToItsOwnFoldersAtLoad()
    {
        KeepInvokedRunToItsOwn();
        KeepRootToItsOwnFolders();
    }

} // namespace

bool EnvironmentChoosesFolders() { return geteuid() != 0; }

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

std::string UserRuntimeFolder()
{
    char const* runtime = FolderFromEnvironment("XDG_RUNTIME_DIR");
    return runtime ? runtime : std::string();
}

std::string TemporaryFolder()
{
    char const* temporary = FolderFromEnvironment("TMPDIR");
    return temporary ? temporary : "/tmp";
}

void KeepRootToItsOwnFolders()
{
    if (EnvironmentChoosesFolders())
        return;
    if (char const* home = std::getenv("HOME"); !home || !OnlyRootLeadsTo(home)) {
        std::string const account = AccountHomeFolder();
        if (account.empty())
            unsetenv("HOME");
        else
            setenv("HOME", account.c_str(), 1);
    }
    for (char const* variable :
        { "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR" }) {
        if (char const* value = std::getenv(variable); value && !OnlyRootLeadsTo(value))
            unsetenv(variable);
    }
    for (char const* variable : { "XDG_DATA_DIRS", "XDG_CONFIG_DIRS" }) {
        char const* value = std::getenv(variable);
        if (!value)
            continue;
        std::string const kept = RootsEntries(value);
        if (kept.empty())
            unsetenv(variable);
        else if (kept != value)
            setenv(variable, kept.c_str(), 1);
    }
}

} // namespace platform
