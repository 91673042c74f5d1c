#include "groundwork/testing/scratchfolder.h"
#include "platform/file/relocation.h"
#include "platform/ipc/lockfile.h"
#include "platform/system/userfolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets the variables the user folders are read from, and puts back what was there.
class UserEnvironment {
public:
    // The invoking user's folders, below a folder that anybody may change,
    // made afresh: a folder left at a fixed name in the shared temporary
    // folder (a root-owned one from an earlier run, say) would decide the test.
    UserEnvironment()
        : m_home(m_scratch / "invoker")
    {
        std::filesystem::create_directory(m_home);
        chmod(m_home.c_str(), 0777);
        m_values[0].value = m_home;
        m_values[1].value = m_home + "/data";
        m_values[2].value = m_home + "/config";
        m_values[3].value = m_home + "/runtime";
        m_values[4].value = m_home + "/tmp";
        std::filesystem::create_directory(m_values[3].value);
        std::filesystem::create_directory(m_values[4].value);
        for (auto& [name, value, saved] : m_values) {
            if (char const* old = std::getenv(name))
                saved = old;
            setenv(name, value.c_str(), 1);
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
        platform::SetRelocationRootForTesting(nullptr);
    }
    UserEnvironment(UserEnvironment const&) = delete;
    UserEnvironment& operator=(UserEnvironment const&) = delete;

    std::string const& Home() const { return m_home; }

private:
    struct Value {
        char const* name;
        std::string value;
        std::optional<std::string> saved;
    };
    ScratchFolder const m_scratch;
    std::string const m_home;
    Value m_values[5] = { { "HOME", {}, {} }, { "XDG_DATA_HOME", {}, {} }, { "XDG_CONFIG_HOME", {}, {} },
        { "XDG_RUNTIME_DIR", {}, {} }, { "TMPDIR", {}, {} } };
};

// What the environment names is the user's to choose, but not for a process
// run as root, whichever program it is: the invoking user's environment, kept
// by sudo -E, names none of its folders then, unless nobody but root can have
// chosen or changed the folder it names.
TEST(UserFolders, AProcessRunAsRootTakesNoFolderFromTheEnvironmentThatAnotherUserMayChange)
{
    UserEnvironment const environment;
    std::string const invoker = environment.Home();
    platform::SetRelocationRootForTesting(nullptr);
    if (geteuid() != 0) {
        EXPECT_TRUE(platform::EnvironmentChoosesFolders());
        EXPECT_EQ(platform::HomeFolder(), invoker);
        EXPECT_EQ(platform::UserBaseFolder("XDG_DATA_HOME", ".local/share"), invoker + "/data");
        EXPECT_EQ(platform::UserRuntimeFolder(), invoker + "/runtime");
        EXPECT_EQ(platform::TemporaryFolder(), invoker + "/tmp");
        return;
    }
    std::string const account = platform::AccountHomeFolder();
    ASSERT_FALSE(account.empty()) << "root has no home folder in the password database";
    EXPECT_FALSE(platform::EnvironmentChoosesFolders());
    EXPECT_EQ(platform::HomeFolder(), account);
    EXPECT_EQ(platform::UserBaseFolder("XDG_DATA_HOME", ".local/share"), account + "/.local/share");
    EXPECT_EQ(platform::UserBaseFolder("XDG_CONFIG_HOME", ".config"), account + "/.config");
    EXPECT_EQ(platform::UserRuntimeFolder(), "");
    EXPECT_EQ(platform::TemporaryFolder(), "/tmp");
    EXPECT_TRUE(platform::RelocationFolder().starts_with(account + "/.local/share/Didiru/"))
        << platform::RelocationFolder();
    EXPECT_EQ(platform::LockFile::Folder(), account + "/.local/share/Didiru/casino-sync");

    // Root's own folder, which only root may change, serves as named.
    unsetenv("TMPDIR");
    ScratchFolder const roots;
    setenv("XDG_DATA_HOME", (roots / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", roots.Path().c_str(), 1);
    EXPECT_EQ(platform::UserBaseFolder("XDG_DATA_HOME", ".local/share"), roots / "data");
    EXPECT_EQ(platform::UserRuntimeFolder(), roots.Path());
}

// The libraries below the platform layer (the display, the sound server's
// client) and the programs a root process starts read the variables
// themselves: as root, the process's own environment is put right.
TEST(UserFolders, RootsEnvironmentKeepsOnlyFoldersThatOnlyRootLeadsTo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ScratchFolder const scratch;
    std::string const user = scratch / "user";
    std::filesystem::create_directories(user + "/share");
    std::filesystem::create_directories(scratch / "roots/share");
    ASSERT_EQ(chmod(user.c_str(), 0777), 0);
    std::string const account = platform::AccountHomeFolder();
    struct Case {
        char const* variable;
        std::string value;
        std::optional<std::string> after; // none: unset
    };
    Case const cases[] = {
        { "HOME", user, account }, { "HOME", scratch / "roots", scratch / "roots" },
        { "XDG_DATA_HOME", user + "/share", std::nullopt },
        { "XDG_CONFIG_HOME", scratch / "roots/share", scratch / "roots/share" },
        { "XDG_CACHE_HOME", user, std::nullopt }, { "XDG_STATE_HOME", "relative", std::nullopt },
        { "XDG_RUNTIME_DIR", user, std::nullopt }, { "TMPDIR", user, std::nullopt },
        { "XDG_DATA_DIRS", user + "/share:/usr/share:" + user, "/usr/share" },
        { "XDG_CONFIG_DIRS", user, std::nullopt },
        { "BROWSER", user + "/opener", user + "/opener" }, // no folder: root's own session keeps it
    };
    for (auto const& c : cases) {
        // In a child: the test process's own environment stays as it was.
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv(c.variable, c.value.c_str(), 1);
            platform::KeepRootToItsOwnFolders();
            char const* after = std::getenv(c.variable);
            _exit(c.after ? (after && *c.after == after ? 0 : 1) : (after ? 2 : 0));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << c.variable << "=" << c.value << " gave " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
}

// Which paths nobody but root can have chosen or changed.
TEST(UserFolders, OnlyRootLeadsToAPathOfFoldersOfRootsAlone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ScratchFolder const scratch;
    std::filesystem::create_directories(scratch / "alone/inner");
    std::filesystem::create_directories(scratch / "open");
    std::filesystem::create_directories(scratch / "sticky/inner");
    std::filesystem::create_directory_symlink(scratch / "alone", scratch / "link");
    ASSERT_EQ(chmod((scratch / "open").c_str(), 0777), 0);
    ASSERT_EQ(chmod((scratch / "sticky").c_str(), 01777), 0);
    struct Case {
        std::string path;
        bool leads;
    };
    Case const cases[] = {
        { scratch / "alone/inner", true },
        { scratch / "alone/not-yet/deeper", true }, // only root can make them
        { scratch / "sticky/inner", true }, // root's entry in root's sticky folder
        { scratch / "sticky/not-yet", false }, // anybody could make it
        { scratch / "open", false },
        { scratch / "open/anything", false },
        { scratch / "link/inner", false },
        { scratch / "alone/../open", false },
        { "relative", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(platform::OnlyRootLeadsTo(c.path), c.leads) << c.path;
}

} // namespace
