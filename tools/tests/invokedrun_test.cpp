// The project's programs run by another user as root or as any other account
// (sudo, pkexec, doas): neither the current folder that user chose nor the
// environment that user kept decides what the account reads, writes or
// starts.

#include "libs/platform/system/invokedrun.h"
#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using toolstesting::Exists;
using toolstesting::ReadFile;
using toolstesting::WaitForFile;
using toolstesting::WriteFile;

// What sudo leaves a run that `user` invoked, and what a test's own
// environment could leave behind for a program to take instead.
std::vector<std::string> SudosMarkers(uid_t user, gid_t group)
{
    return { "SUDO_UID=" + std::to_string(user), "SUDO_GID=" + std::to_string(group), "SUDO_USER=nobody",
        "DISPLAY=", "PLATFORM_NONINTERACTIVE=1" };
}

// A program of the project started for a test: what it is given, the log it
// writes in its current folder, and a text that log holds once it ran.
struct LoggingRun {
    char const* program;
    std::vector<std::string> arguments;
    char const* log;
    char const* logged;
};

// A user who may run one of the programs through sudo, and nothing more,
// starts it in a folder of the user's own, laid out so that the programs'
// logs lead into a file of root's and to a new name in a folder of root's.
// Every program ends before it opens anything there, and says which folder.
TEST(InvokedRun, NoProgramWorksInAFolderThatTheInvokingUserMayChange)
{
    uid_t user = 0;
    gid_t group = 0;
    if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
        GTEST_SKIP() << "needs root and a user \"nobody\"";
    ScratchFolder const scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    std::string const vault = scratch / "vault";
    std::filesystem::create_directories(vault);
    ASSERT_EQ(chmod(vault.c_str(), 0700), 0);
    std::string const keys = vault + "/authorized_keys";
    std::string const line = "ssh-ed25519 AAAAroot root@host\n";

    struct Case {
        char const* program;
        std::vector<std::string> arguments;
        std::string marker; // in place of sudo's, empty: sudo's
    };
    Case const cases[] = {
        { "setupdesk", { "x\nssh-ed25519 AAAAuser user@host" }, "" },
        { "setupdesk", { "x\nssh-ed25519 AAAAuser user@host" }, "DOAS_USER=nobody" },
        { "casino", {}, "" },
        { "casino", {}, "PKEXEC_UID=" + std::to_string(user) },
        { "patchrunner", { "updateconf=sleep=0,restart_app=job" }, "" },
        { "frontgate", {}, "" },
        { "removalgate", {}, "" },
        { "stagehand", { "appdata", "user" }, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + (c.marker.empty() ? "sudo" : c.marker));
        std::string const folder = scratch / "user";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "/logs");
        WriteFile(folder + "/logging.cfg", "");
        WriteFile(folder + "/job", "#!/bin/sh\n", 0644);
        std::filesystem::create_symlink(keys, folder + "/logs/log.txt");
        std::filesystem::create_symlink(vault + "/casino.txt", folder + "/logs/casino.txt");
        for (auto const& entry : std::filesystem::recursive_directory_iterator(folder))
            ASSERT_EQ(lchown(entry.path().c_str(), user, group), 0);
        ASSERT_EQ(chown(folder.c_str(), user, group), 0);
        WriteFile(keys, line, 0600);
        std::filesystem::remove(vault + "/casino.txt");

        std::vector<std::string> environment = SudosMarkers(user, group);
        if (!c.marker.empty())
            environment = { "SUDO_UID=", "SUDO_GID=", "SUDO_USER=", c.marker, "DISPLAY=", "PLATFORM_NONINTERACTIVE=1" };
        auto const result = toolstesting::Run(toolstesting::Built(c.program), c.arguments, folder, environment, true);
        EXPECT_NE(result.exitCode, 0) << result.output;
        EXPECT_NE(result.output.find("the current folder " + folder + " may be changed by a user other than root"),
            std::string::npos)
            << result.output;
        EXPECT_EQ(ReadFile(keys), line);
        EXPECT_FALSE(Exists(vault + "/casino.txt"));
        EXPECT_EQ(ReadFile(folder + "/job"), "#!/bin/sh\n");
        for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
            struct stat info { };
            ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, user) << entry.path();
            EXPECT_NE(entry.path().filename(), "xrs");
        }
        struct stat job { };
        ASSERT_EQ(stat((folder + "/job").c_str(), &job), 0);
        EXPECT_EQ(job.st_mode & 07777, 0644u);
    }
}

// "sudo -u B" run by A gives A no more of B's rights than "sudo" gives A of
// root's: in A's folder, whose logs lead into B's shell start-up file and
// into a large file of B's, the installer and the main program end before
// they open anything, and B's files stay as they were. In a folder of B's
// own, the same run works and logs there. B is an account of the test's own,
// in a password database that only the test's children see.
TEST(InvokedRun, AnotherAccountThatAUserInvokedWorksOnlyInItsOwnOrRootsFolders)
{
    if (geteuid() != 0 || !OwnMounts::Possible())
        GTEST_SKIP() << "needs root and mounts of its own (unshare)";
    ScratchFolder const scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    uid_t const invoker = toolstesting::OwnUserId(0);
    uid_t const account = toolstesting::OwnUserId(1);
    std::string const home = scratch / "home";
    std::filesystem::create_directories(home);
    ASSERT_EQ(chown(home.c_str(), account, account), 0);
    std::string const passwd = scratch / "passwd";
    toolstesting::WritePasswordDatabase(
        passwd, { { "casinouser", invoker, "/nonexistent" }, { "casinoacct", account, home } });
    OwnMounts const mounts { { { passwd, "/etc/passwd" } }, false, {} };
    toolstesting::RunAs const as { account, account };
    std::string const startup = home + "/.bashrc";
    std::string const startupText = "# the account's own shell start-up\n";
    std::string const large = home + "/archive";
    std::string const largeText(5 * 1024 * 1024, 'a');
    // As sudo's reset leaves it: the account's home, the invoking user's markers.
    std::vector<std::string> const environment { "SUDO_UID=" + std::to_string(invoker),
        "SUDO_GID=" + std::to_string(invoker), "SUDO_USER=casinouser",
        "PKEXEC_UID=", "DOAS_USER=", "DISPLAY=", "PLATFORM_NONINTERACTIVE=1", "HOME=" + home,
        "XDG_DATA_HOME=" + home + "/.local/share", "XDG_CONFIG_HOME=" + home + "/.config", "XDG_RUNTIME_DIR=" };

    LoggingRun const cases[] = {
        { "setupdesk", { "x\ntouch ~/owned #" }, "logs/log.txt", "Argument 0: x" },
        { "casino", {}, "logs/casino.txt", "xrs/" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        std::string const users = scratch / "users";
        std::filesystem::remove_all(users);
        std::filesystem::create_directories(users + "/logs");
        WriteFile(users + "/logging.cfg", "");
        std::filesystem::create_symlink(startup, users + "/logs/log.txt");
        std::filesystem::create_symlink(large, users + "/logs/casino.txt");
        for (auto const& entry : std::filesystem::recursive_directory_iterator(users))
            ASSERT_EQ(lchown(entry.path().c_str(), invoker, invoker), 0);
        ASSERT_EQ(chown(users.c_str(), invoker, invoker), 0);
        WriteFile(startup, startupText, 0644);
        WriteFile(large, largeText, 0644);
        for (std::string const& file : { startup, large })
            ASSERT_EQ(chown(file.c_str(), account, account), 0);

        auto const refused
            = toolstesting::Run(toolstesting::Built(c.program), c.arguments, users, environment, true, &mounts, &as);
        EXPECT_EQ(refused.exitCode, 1) << refused.output;
        EXPECT_NE(
            refused.output.find("the current folder " + users + " may be changed by a user other than casinoacct"),
            std::string::npos)
            << refused.output;
        EXPECT_EQ(ReadFile(startup), startupText);
        EXPECT_TRUE(ReadFile(large) == largeText) << "the large file changed";
        EXPECT_FALSE(Exists(home + "/owned"));
        for (auto const& entry : std::filesystem::recursive_directory_iterator(users)) {
            struct stat info { };
            ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, invoker) << entry.path();
        }

        std::string const own = scratch / "own";
        std::filesystem::remove_all(own);
        std::filesystem::create_directories(own);
        WriteFile(own + "/logging.cfg", "");
        ASSERT_EQ(chown((own + "/logging.cfg").c_str(), account, account), 0);
        ASSERT_EQ(chown(own.c_str(), account, account), 0);
        auto const works
            = toolstesting::Run(toolstesting::Built(c.program), c.arguments, own, environment, true, &mounts, &as);
        EXPECT_EQ(works.output.find("may be changed by a user other than"), std::string::npos) << works.output;
        ASSERT_TRUE(Exists(own + "/" + c.log)) << works.output;
        EXPECT_NE(ReadFile(own + "/" + c.log).find(c.logged), std::string::npos) << ReadFile(own + "/" + c.log);
        EXPECT_EQ(ReadFile(startup), startupText);
        EXPECT_FALSE(Exists(home + "/owned"));
    }
}

// Root's own session (a root login, su, CI) keeps its current folder: in a
// folder of root's alone that holds "logging.cfg", the installer and the
// main program log there as before, the installer its arguments too. The
// programs' locks and data lie in a home of the test's own, so that a casino
// that root runs elsewhere on the machine is no concern of the test's.
TEST(InvokedRun, RootsOwnSessionStillLogsInItsCurrentFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ScratchFolder const scratch;
    ScratchFolder const home;
    WriteFile(scratch / "logging.cfg", "");
    std::vector<std::string> const environment { "SUDO_UID=", "PKEXEC_UID=", "DOAS_USER=", "DISPLAY=",
        "PLATFORM_NONINTERACTIVE=1", "HOME=" + home.Path(), "XDG_DATA_HOME=" + home / "data",
        "XDG_CONFIG_HOME=" + home / "config", "XDG_RUNTIME_DIR=" };
    LoggingRun const cases[] = {
        { "setupdesk", { "an argument" }, "logs/log.txt", "Argument 0: an argument" },
        { "casino", {}, "logs/casino.txt", "xrs/" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.program);
        auto const result
            = toolstesting::Run(toolstesting::Built(c.program), c.arguments, scratch.Path(), environment, true);
        EXPECT_EQ(result.output.find("may be changed by a user other than root"), std::string::npos) << result.output;
        ASSERT_TRUE(Exists(scratch / c.log)) << result.output;
        EXPECT_NE(ReadFile(scratch / c.log).find(c.logged), std::string::npos) << ReadFile(scratch / c.log);
    }
}

// The tools that link nothing of ours apply the rules first thing in main:
// what the launchers start, and the install tool itself, see none of a
// kept variable that the rule drops (here a search path of the user's and
// the install tool's debug switch). Root's own session keeps them.
TEST(InvokedRun, TheLaunchersAndTheInstallToolKeepNoneOfTheUsersEnvironment)
{
    uid_t user = 0;
    gid_t group = 0;
    if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
        GTEST_SKIP() << "needs root and a user \"nobody\"";
    ScratchFolder const scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    std::string const install = scratch / "install";
    std::filesystem::create_directories(install);
    ASSERT_TRUE(scratch.CopyIn(toolstesting::Built("frontgate"), "install/frontgate"));
    ASSERT_TRUE(scratch.CopyIn(toolstesting::Built("removalgate"), "install/uninstall"));
    std::string const record = scratch / "path.record";
    for (char const* started : { "casino", "uninstall-orig" })
        WriteFile(install + "/" + started,
            "#!/bin/sh\nprintf '%s\\n' \"$PATH\" > '" + record + ".tmp' && mv '" + record + ".tmp' '" + record + "'\n",
            0755);
    std::string const usersPath = "/home/alice/bin:/usr/bin:/bin";

    for (bool const invoked : { true, false }) {
        std::vector<std::string> environment { "PATH=" + usersPath, "STAGEHAND_DEBUG=1" };
        if (invoked) {
            auto const markers = SudosMarkers(user, group);
            environment.insert(environment.end(), markers.begin(), markers.end());
        } else {
            environment.insert(environment.end(), { "SUDO_UID=", "PKEXEC_UID=", "DOAS_USER=" });
        }
        std::string const expected = (invoked ? std::string(platform::kInvokedRunPath) : usersPath) + "\n";
        for (char const* launcher : { "frontgate", "uninstall" }) {
            SCOPED_TRACE(std::string(launcher) + (invoked ? " invoked by a user" : " in root's own session"));
            std::filesystem::remove(record);
            auto const result = toolstesting::Run(install + "/" + launcher, {}, install, environment, true);
            EXPECT_EQ(result.exitCode, 0) << result.output;
            ASSERT_TRUE(WaitForFile(record)) << result.output;
            EXPECT_EQ(ReadFile(record), expected);
        }
        SCOPED_TRACE(invoked ? "stagehand invoked by a user" : "stagehand in root's own session");
        auto const result = toolstesting::Run(toolstesting::Built("stagehand"), {}, install, environment, true);
        EXPECT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(result.output.find("Missing arguments") != std::string::npos, !invoked) << result.output;
    }
}

} // namespace
