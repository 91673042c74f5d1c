#include "platform/file/relocation.h"
#include "platform/ipc/lockfile.h"
#include "platform/system/userfolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// Sets the variables the user folders are read from, and puts back what was there.
class UserEnvironment {
public:
    UserEnvironment()
    {
        for (auto& [name, value, saved] : m_values) {
            if (char const* old = std::getenv(name))
                saved = old;
            setenv(name, value, 1);
        }
    }
    ~UserEnvironment()
    {
        for (auto& [name, value, saved] : m_values) {
            if (saved)
                setenv(name, saved->c_str(), 1);
            else
                unsetenv(name);
        }
        platform::SetAccountFoldersWhenRoot(false);
        platform::SetRelocationRootForTesting(nullptr);
    }
    UserEnvironment(UserEnvironment const&) = delete;
    UserEnvironment& operator=(UserEnvironment const&) = delete;

private:
    struct Value {
        char const* name;
        char const* value;
        std::optional<std::string> saved;
    };
    Value m_values[3] = { { "HOME", "/home/invoker", {} }, { "XDG_DATA_HOME", "/home/invoker/data", {} },
        { "XDG_CONFIG_HOME", "/home/invoker/config", {} } };
};

// What the environment names is the user's to choose, but for a tool run as
// root that asked for root's own folders: the invoking user's environment,
// kept by sudo -E, names none of them then.
TEST(UserFolders, AToolRunAsRootTakesNoFolderFromTheEnvironment)
{
    UserEnvironment const environment;
    EXPECT_TRUE(platform::EnvironmentChoosesFolders());
    EXPECT_EQ(platform::HomeFolder(), "/home/invoker");
    EXPECT_EQ(platform::UserBaseFolder("XDG_DATA_HOME", ".local/share"), "/home/invoker/data");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::UserBaseFolder("XDG_CONFIG_HOME", ".config"), "/home/invoker/.config");
    setenv("XDG_CONFIG_HOME", "/home/invoker/config", 1);

    platform::SetAccountFoldersWhenRoot(true);
    platform::SetRelocationRootForTesting(nullptr);
    if (geteuid() != 0) {
        EXPECT_TRUE(platform::EnvironmentChoosesFolders()) << "only root's folders change";
        EXPECT_EQ(platform::HomeFolder(), "/home/invoker");
        return;
    }
    std::string const account = platform::AccountHomeFolder();
    ASSERT_FALSE(account.empty()) << "root has no home folder in the password database";
    EXPECT_FALSE(platform::EnvironmentChoosesFolders());
    EXPECT_EQ(platform::HomeFolder(), account);
    EXPECT_EQ(platform::UserBaseFolder("XDG_DATA_HOME", ".local/share"), account + "/.local/share");
    EXPECT_EQ(platform::UserBaseFolder("XDG_CONFIG_HOME", ".config"), account + "/.config");
    EXPECT_TRUE(platform::RelocationFolder().starts_with(account + "/.local/share/Didiru/"))
        << platform::RelocationFolder();
    EXPECT_EQ(platform::LockFile::Folder(), account + "/.local/share/Didiru/casino-sync");
}

} // namespace
