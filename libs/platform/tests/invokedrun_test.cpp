#include "groundwork/testing/scratchfolder.h"
#include "platform/system/invokedrun.h"
#include "platform/system/userfolders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads what the child `child` writes to `fd` until it closes it, closes
// `fd` and waits for the child; gives its wait status and what it wrote.
std::pair<int, std::string> ReadToTheEnd(int fd, pid_t child)
{
    std::string said;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(fd, buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<size_t>(got));
    close(fd);
    int status = 0;
    waitpid(child, &status, 0);
    return { status, said };
}

// Runs KeepInvokedRunToSudosList in a child whose environment is exactly
// `environment`, and gives the value of `variable` it leaves (none: unset).
std::optional<std::string> AfterTheRule(std::vector<std::string> const& environment, std::string const& variable)
{
    int report[2];
    if (pipe(report) != 0)
        return "(no pipe)";
    pid_t const child = fork();
    if (child == 0) {
        close(report[0]);
        clearenv();
        for (auto const& entry : environment)
            putenv(const_cast<char*>(entry.c_str()));
        platform::KeepInvokedRunToSudosList();
        char const* value = std::getenv(variable.c_str());
        std::string const said = value ? std::string("=") + value : std::string("-");
        _exit(write(report[1], said.data(), said.size()) == static_cast<ssize_t>(said.size()) ? 0 : 1);
    }
    close(report[1]);
    auto const [status, said] = ReadToTheEnd(report[0], child);
    if (said.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the child failed)";
    if (said == "-")
        return std::nullopt;
    return said.substr(1);
}

std::string Shown(std::optional<std::string> const& value) { return value ? "\"" + *value + "\"" : "unset"; }

struct Account {
    std::string home { "/" };
    std::string name;
    std::string shell { "/bin/sh" };
};

Account RootsAccount()
{
    Account account;
    if (passwd const* root = getpwuid(0)) {
        account.home = root->pw_dir;
        account.name = root->pw_name;
        account.shell = root->pw_shell;
    }
    return account;
}

// A root process that a user invoked keeps only what sudo's env_reset keeps,
// whatever that user's sudo kept: each variable is kept, dropped, checked or
// replaced by root's own.
TEST(InvokedRun, KeepsOnlySudosListWhateverTheInvocationKept)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    uid_t const invoker = 64123;
    ScratchFolder const scratch;
    std::string const own = scratch / "invoker.xauth";
    std::string const others = scratch / "other.xauth";
    std::string const link = scratch / "link.xauth";
    std::ofstream(own) << "key";
    std::ofstream(others) << "key";
    ASSERT_EQ(chown(own.c_str(), invoker, invoker), 0);
    ASSERT_EQ(chown(others.c_str(), invoker + 1, invoker + 1), 0);
    std::filesystem::create_symlink(own, link);
    ASSERT_EQ(lchown(link.c_str(), invoker, invoker), 0);
    Account const root = RootsAccount();

    struct Case {
        std::string entry; // NAME=value
        std::optional<std::string> after; // none: unset
    };
    auto const kept = [](std::string const& entry) { return Case { entry, entry.substr(entry.find('=') + 1) }; };
    auto const dropped = [](std::string const& entry) { return Case { entry, std::nullopt }; };
    Case const cases[] = {
        // The display's, the terminal's, the language's: kept, checked as sudo checks them.
        kept("DISPLAY=:5"),
        kept("WAYLAND_DISPLAY=wayland-1"),
        kept("TERM=xterm-256color"),
        kept("COLORTERM=truecolor"),
        dropped("TERM=../../home/user/terminfo"),
        kept("LANG=de_DE.UTF-8"),
        kept("LANGUAGE=de:en"),
        kept("LC_MESSAGES=C"),
        dropped("LANG=/home/user/locale"),
        dropped("LC_ALL=%n%n"),
        // The time zone: a zone name, or a file below the zone folder.
        kept("TZ=Europe/Berlin"),
        kept("TZ=:/usr/share/zoneinfo/UTC"),
        dropped("TZ=/home/user/zone"),
        dropped("TZ=/usr/share/zoneinfo/../../../home/user/zone"),
        dropped("TZ=../../home/user/zone"),
        dropped("TZ=UTC 0"),
        // The display key: only the invoker's own regular file, not through a link.
        kept("XAUTHORITY=" + own),
        dropped("XAUTHORITY=" + others),
        dropped("XAUTHORITY=" + link),
        dropped("XAUTHORITY=" + scratch.Path()),
        dropped("XAUTHORITY=invoker.xauth"),
        // The invocation's markers.
        kept("SUDO_GID=64123"),
        kept("SUDO_USER=alice"),
        kept("PKEXEC_UID=64123"),
        kept("DOAS_USER=alice"),
        // Root's own account and search path, root's own session bus.
        Case { "HOME=/home/alice", root.home },
        Case { "USER=alice", root.name },
        Case { "LOGNAME=alice", root.name },
        Case { "SHELL=/home/alice/shell", root.shell },
        Case { "PATH=/home/alice/bin:/usr/bin", std::string(platform::kInvokedRunPath) },
        Case { "DBUS_SESSION_BUS_ADDRESS=unixexec:path=/home/alice/run", std::string("unix:path=/run/user/0/bus") },
        // Everything else the user's: what it loads, runs, reads and writes.
        dropped("SDL_DYNAMIC_API=/home/alice/libSDL2.so"),
        dropped("LD_LIBRARY_PATH=/home/alice/lib"),
        dropped("PULSE_COOKIE=/root/.ssh/id_ed25519"),
        dropped("PULSE_SERVER=unix:/home/alice/socket"),
        dropped("PULSE_RUNTIME_PATH=/home/alice/pulse"),
        dropped("ALSA_CONFIG_PATH=/home/alice/asound.conf"),
        dropped("XCURSOR_PATH=/home/alice/cursors"),
        dropped("XDG_DATA_HOME=/home/alice/.local/share"),
        dropped("XDG_RUNTIME_DIR=/run/user/64123"),
        dropped("BROWSER=/home/alice/opener"),
        dropped("http_proxy=http://proxy.invalid:1"),
        dropped("SDL_VIDEODRIVER=offscreen"),
        dropped("CASINO_TEST_SCREENSHOT=lobby"),
        dropped("PLATFORM_NONINTERACTIVE=1"),
    };
    for (auto const& c : cases) {
        std::string const variable = c.entry.substr(0, c.entry.find('='));
        std::optional<std::string> const after
            = AfterTheRule({ "SUDO_UID=" + std::to_string(invoker), c.entry }, variable);
        EXPECT_EQ(after, c.after) << c.entry << " left " << Shown(after) << ", not " << Shown(c.after);
    }
    // A name given twice counts once, as getenv reads it.
    char const* const twice[] = { "LANG=C", "LANG=de_DE.UTF-8", nullptr };
    std::vector<std::string> const once = platform::InvokedRunEnvironment(twice, invoker);
    EXPECT_EQ(
        std::count_if(once.begin(), once.end(), [](std::string const& entry) { return entry.starts_with("LANG="); }),
        1);
    EXPECT_EQ(std::count(once.begin(), once.end(), "LANG=C"), 1);
}

// Who counts as invoked: a root process with SUDO_UID or PKEXEC_UID naming a
// user other than root, or DOAS_USER naming an account other than root's;
// any one marker is enough, whatever another says. Root's own session keeps
// its environment.
TEST(InvokedRun, OnlyARunThatAnotherUserInvokedIsReset)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    struct Case {
        std::vector<std::string> markers;
        bool reset;
    };
    Case const cases[] = {
        { { "SUDO_UID=1000" }, true },
        { { "PKEXEC_UID=1000" }, true },
        { { "SUDO_UID=", "PKEXEC_UID=1000" }, true },
        { {}, false },
        { { "SUDO_UID=0" }, false },
        { { "SUDO_UID=" }, false },
        { { "SUDO_UID=1000x" }, false },
        { { "DOAS_USER=nobody" }, true },
        { { "SUDO_UID=0", "DOAS_USER=nobody" }, true },
        { { "SUDO_UID=0", "PKEXEC_UID=1000" }, true },
        { { "DOAS_USER=root" }, false },
        { { "DOAS_USER=no-such-account-here" }, false },
        { { "DOAS_USER=" }, false },
    };
    for (auto const& c : cases) {
        std::vector<std::string> environment = c.markers;
        environment.emplace_back("SDL_DYNAMIC_API=/home/alice/libSDL2.so");
        std::optional<std::string> const after = AfterTheRule(environment, "SDL_DYNAMIC_API");
        std::string shown;
        for (auto const& marker : c.markers)
            shown += marker + " ";
        EXPECT_EQ(after.has_value(), !c.reset) << shown << "left " << Shown(after);
    }
}

// Runs `program` with exactly `environment` in `folder`; gives its exit
// status (-1: it did not end normally) and what it wrote to both outputs.
std::pair<int, std::string> RunIn(
    std::string const& program, std::string const& folder, std::vector<std::string> const& environment, uid_t as = 0)
{
    int output[2];
    if (pipe(output) != 0)
        return { -1, "(no pipe)" };
    pid_t const child = fork();
    if (child == 0) {
        close(output[0]);
        dup2(output[1], 1);
        dup2(output[1], 2);
        std::vector<char*> entries;
        for (auto const& entry : environment)
            entries.push_back(const_cast<char*>(entry.c_str()));
        entries.push_back(nullptr);
        char* const argv[] = { const_cast<char*>(program.c_str()), nullptr };
        if (as != 0 && (setgroups(0, nullptr) != 0 || setgid(as) != 0 || setuid(as) != 0))
            _exit(126);
        if (chdir(folder.c_str()) == 0)
            execve(program.c_str(), argv, entries.data());
        _exit(127);
    }
    close(output[1]);
    auto const [status, said] = ReadToTheEnd(output[0], child);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, said };
}

// The probe beside the test binary: a program that links the platform library
// and nothing else, and prints its PATH and its current folder.
std::string Probe()
{
    std::string const self = std::filesystem::read_symlink("/proc/self/exe");
    return self.substr(0, self.rfind('/')) + "/platform_invokedrunprobe";
}

// The current folder is the invoking user's choice too: a root run that a
// user invoked goes on only in a folder of root's alone, and otherwise ends
// before its own code runs, saying which folder. The library applies both
// rules as it loads, without a call of the program's.
TEST(InvokedRun, AProgramThatLinksTheLibraryEndsInAUsersFolderAndKeepsNoneOfTheUsersPath)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ScratchFolder const scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    uid_t const user = 64123;
    std::string const users = scratch / "users";
    std::string const shared = scratch / "shared";
    std::string const roots = scratch / "roots";
    for (std::string const& folder : { users, shared, roots })
        std::filesystem::create_directories(folder);
    ASSERT_EQ(chown(users.c_str(), user, user), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0775), 0);

    struct Case {
        std::string folder;
        std::string marker; // none: root's own session
        bool runs;
    };
    Case const cases[] = {
        { users, "SUDO_UID=64123", false },
        { users, "PKEXEC_UID=64123", false },
        { users, "DOAS_USER=nobody", false },
        { shared, "SUDO_UID=64123", false },
        { roots, "SUDO_UID=64123", true },
        { roots, "DOAS_USER=nobody", true },
        { users, "", true },
        { shared, "SUDO_UID=0", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.marker);
        std::vector<std::string> environment { "PATH=/home/alice/bin:/usr/bin" };
        if (!c.marker.empty())
            environment.push_back(c.marker);
        auto const [status, said] = RunIn(Probe(), c.folder, environment);
        if (!c.runs) {
            EXPECT_EQ(status, 1) << said;
            EXPECT_NE(said.find("the current folder " + c.folder + " may be changed by a user other than root"),
                std::string::npos)
                << said;
            EXPECT_EQ(said.find("PATH="), std::string::npos) << said;
            continue;
        }
        EXPECT_EQ(status, 0) << said;
        bool const invoked = c.marker == "SUDO_UID=64123" || c.marker == "DOAS_USER=nobody";
        std::string const path = invoked ? platform::kInvokedRunPath : "/home/alice/bin:/usr/bin";
        EXPECT_EQ(said, "PATH=" + path + "\nfolder=" + c.folder + "\n");
    }
}

} // namespace

namespace {

// The same rules hold for every account, not only root: "sudo -u B" run by A
// gives A B's rights as "sudo" gives A root's. A process of B's whose markers
// name another user, root included, works only in a folder that only B or
// root may change and keeps none of the user's search path; markers that
// name B itself are B's own session.
TEST(InvokedRun, AnotherAccountsProcessThatAUserInvokedFollowsTheSameRules)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    ScratchFolder const scratch;
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    uid_t const account = 64125;
    uid_t const user = 64123;
    std::string const users = scratch / "users";
    std::string const own = scratch / "own";
    std::string const shared = scratch / "shared";
    std::string const roots = scratch / "roots";
    for (std::string const& folder : { users, own, shared, roots })
        std::filesystem::create_directories(folder);
    ASSERT_EQ(chown(users.c_str(), user, user), 0);
    ASSERT_EQ(chown(own.c_str(), account, account), 0);
    ASSERT_EQ(chown(shared.c_str(), account, account), 0);
    ASSERT_EQ(chmod(shared.c_str(), 0775), 0);
    std::string const name = std::to_string(account); // no account in the password database: its number

    struct Case {
        std::string folder;
        std::string marker; // none: the account's own session
        bool runs;
        bool invoked;
    };
    Case const cases[] = {
        { users, "SUDO_UID=64123", false, true },
        { users, "PKEXEC_UID=64123", false, true },
        { users, "SUDO_UID=0", false, true },
        { shared, "SUDO_UID=64123", false, true },
        { own, "SUDO_UID=64123", true, true },
        { roots, "SUDO_UID=64123", true, true },
        { roots, "DOAS_USER=root", true, true },
        { users, "SUDO_UID=64125", true, false },
        { users, "", true, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.marker);
        std::vector<std::string> environment { "PATH=/home/alice/bin:/usr/bin" };
        if (!c.marker.empty())
            environment.push_back(c.marker);
        auto const [status, said] = RunIn(Probe(), c.folder, environment, account);
        if (!c.runs) {
            EXPECT_EQ(status, 1) << said;
            EXPECT_NE(said.find("the current folder " + c.folder + " may be changed by a user other than " + name
                          + " and root"),
                std::string::npos)
                << said;
            EXPECT_EQ(said.find("PATH="), std::string::npos) << said;
            continue;
        }
        EXPECT_EQ(status, 0) << said;
        std::string const path = c.invoked ? platform::kInvokedRunPath : "/home/alice/bin:/usr/bin";
        EXPECT_EQ(said, "PATH=" + path + "\nfolder=" + c.folder + "\n");
    }
}

} // namespace
