// The updater program run as the installer runs it, in a temporary
// installation with its staging folder.

#include "platform/ipc/lockfile.h"
#include "platform/ipc/namedmutex.h"
#include "platform/system/userfolders.h"
#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include <poll.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using toolstesting::Exists;
using toolstesting::ReadFile;
using toolstesting::WaitForFile;
using toolstesting::WriteFile;

class PatchrunnerTest : public ::testing::Test {
protected:
    PatchrunnerTest()
    {
        // The mutexes and the staging folder follow the data folder, in this
        // process and in the updater alike (as root too: only root may change it).
        setenv("XDG_DATA_HOME", (m_scratch / "data").c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        setenv("PLATFORM_NONINTERACTIVE", "1", 1);
        std::filesystem::create_directories(m_install);
        std::filesystem::create_directories(m_staging);
        toolstesting::WriteRecorder(m_install + "/casino", m_record);
    }

    toolstesting::Result RunUpdater(std::string const& program, std::vector<std::string> const& arguments)
    {
        return toolstesting::Run(program, arguments, m_install);
    }

    std::vector<std::string> Record() const { return toolstesting::RecordLines(m_record); }

    // Counts closes (after writing access) of the file `name` in the folder
    // `watch` looks at, until there are `wanted` or a minute has passed.
    static int ClosesOf(int watch, std::string const& name, int wanted)
    {
        int seen = 0;
        auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        alignas(inotify_event) char buffer[4096];
        while (seen < wanted && std::chrono::steady_clock::now() < until) {
            pollfd ready { watch, POLLIN, 0 };
            if (poll(&ready, 1, 100) <= 0)
                continue;
            ssize_t const got = read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; got > 0 && at < got;) {
                auto const* event = reinterpret_cast<inotify_event const*>(buffer + at);
                if (event->len > 0 && name == event->name)
                    ++seen;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return seen;
    }

    // Runs the built updater as root in `folder` with mounts of its own: root's
    // home is a folder of the test's, so that a run whose environment names
    // no folder of root's (another user invoked it) takes its locks and
    // staging folder there and not in root's real home, where other root
    // programs hold theirs; and "/" is read-only, so that a regressed run
    // moves nothing there. False where the system gives no mounts of one's own.
    bool RunAsRoot(std::string const& folder, std::vector<std::string> const& arguments,
        std::vector<std::string> const& extra, toolstesting::Result& result,
        std::string const& program = toolstesting::Built("patchrunner"))
    {
        static bool const possible = OwnMounts::Possible();
        std::string const home = platform::AccountHomeFolder();
        if (!possible || home.empty())
            return false;
        std::string const ownHome = m_scratch / "roothome";
        std::filesystem::create_directories(ownHome);
        OwnMounts const mounts { { { ownHome, home } }, true, { m_scratch.Path() } };
        result = toolstesting::Run(program, arguments, folder, extra, true, &mounts);
        return true;
    }

    ScratchFolder m_scratch;
    std::string const m_install = m_scratch / "install";
    std::string const m_staging = m_scratch.Path() + "/data/Didiru" + m_install + "/";
    std::string const m_record = m_scratch / "casino.record";
};

TEST_F(PatchrunnerTest, WaitsForTheMainProgramThenStartsItWithTheCommandLine)
{
    WriteFile(m_install + "/casino.dat_", "new data");
    platform::NamedMutex mainProgram;
    bool existed = true;
    ASSERT_TRUE(mainProgram.Create("KESTRUM_Casino", existed));
    ASSERT_FALSE(existed);

    // The updater looks at the lock by opening its file; each look ends
    // with a close. A second look means the first found the lock held.
    std::string const locks = platform::LockFile::Folder();
    std::vector<std::string> held;
    for (auto const& entry : std::filesystem::directory_iterator(locks)) {
        std::string const name = entry.path().filename().string();
        if (name.find("KESTRUM_Casino") != std::string::npos && name.find("Launcher") == std::string::npos)
            held.push_back(name);
    }
    ASSERT_EQ(held.size(), 1u);
    int const watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, locks.c_str(), IN_CLOSE_WRITE), 0);

    toolstesting::Result result;
    std::thread updater([&] {
        result
            = RunUpdater(toolstesting::Built("patchrunner"), { "updateconf=sleep=0,restart=1,restart_app=casino.exe" });
    });
    int const looks = ClosesOf(watch, held.front(), 2);
    close(watch);
    bool const startedEarly = Exists(m_record);
    std::string const staged = ReadFile(m_install + "/casino.dat_");
    mainProgram.Close();
    updater.join();
    EXPECT_EQ(looks, 2) << "the updater looked at the held lock twice";
    EXPECT_FALSE(startedEarly);
    EXPECT_EQ(staged, "new data");

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(ReadFile(m_install + "/casino.dat"), "new data");
    std::vector<std::string> const record = Record();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0], m_install);
    EXPECT_EQ(record[2], "updateconf=sleep=0,restart=1,restart_app=casino.exe");
}

TEST_F(PatchrunnerTest, ReplacesItselfThroughItsCopy)
{
    std::string const updater = m_install + "/patchrunner";
    ASSERT_TRUE(m_scratch.CopyIn(toolstesting::Built("patchrunner"), "install/patchrunner"));
    // The copy looks for the libraries one folder over, as the installed program does.
    std::filesystem::create_directory_symlink(toolstesting::BuildFolder() + "/../lib", m_scratch / "lib");
    WriteFile(m_staging + "patchrunner", "the new updater", 0755);
    WriteFile(m_staging + "casino.dat", "new data");

    toolstesting::Result const result = RunUpdater(updater, { "updateconf=sleep=0" });
    EXPECT_EQ(result.exitCode, 0);
    // The copy finished the run: the new updater is in place and the main program started.
    ASSERT_EQ(Record().size(), 2u);
    EXPECT_TRUE(Exists(m_install + "/patchrunner.bak"));
    EXPECT_EQ(ReadFile(updater), "the new updater");
    EXPECT_EQ(ReadFile(m_install + "/casino.dat"), "new data");
}

// A run that a user invoked in root's installation still finishes an update
// that replaces the updater: the updater's copy, which it starts with the
// run's rights, stands in the installation too. The main program then runs
// as the user who invoked the run.
TEST_F(PatchrunnerTest, AnInvokedRootRunStillReplacesTheUpdaterThroughItsCopy)
{
    uid_t user = 0;
    gid_t group = 0;
    if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
        GTEST_SKIP() << "needs root and a user \"nobody\"";
    ASSERT_EQ(chmod(m_scratch.Path().c_str(), 0755), 0);
    std::string const updater = m_install + "/patchrunner";
    ASSERT_TRUE(m_scratch.CopyIn(toolstesting::Built("patchrunner"), "install/patchrunner"));
    std::filesystem::create_directory_symlink(toolstesting::BuildFolder() + "/../lib", m_scratch / "lib");
    // Root's own staging folder: the run takes it from root's home, not from the environment.
    std::string const staging = m_scratch / "roothome/.local/share/Didiru" + m_install + "/";
    std::filesystem::create_directories(staging);
    WriteFile(staging + "patchrunner", "the new updater", 0755);
    WriteFile(staging + "casino.dat", "new data");
    std::string const out = m_scratch / "out";
    std::filesystem::create_directories(out);
    toolstesting::OpenToAll(out);
    std::string const record = out + "/casino.record";
    toolstesting::WriteRecorder(m_install + "/casino", record);

    toolstesting::Result result;
    if (!RunAsRoot(m_install, { "updateconf=sleep=0" }, { "SUDO_UID=" + std::to_string(user) }, result, updater))
        GTEST_SKIP() << "needs mounts of its own (unshare)";
    EXPECT_EQ(result.exitCode, 0) << result.output;
    ASSERT_TRUE(WaitForFile(record)) << result.output;
    std::istringstream in(ReadFile(record));
    std::string folder;
    std::string uid;
    std::getline(in, folder);
    std::getline(in, uid);
    EXPECT_EQ(folder, m_install);
    EXPECT_EQ(uid, std::to_string(user));
    EXPECT_TRUE(Exists(m_install + "/patchrunner.bak"));
    EXPECT_EQ(ReadFile(updater), "the new updater");
    EXPECT_EQ(ReadFile(m_install + "/casino.dat"), "new data");
}

TEST_F(PatchrunnerTest, SaysWhyItStartsNoProgram)
{
    toolstesting::Result const result = toolstesting::Run(
        toolstesting::Built("patchrunner"), { "updateconf=sleep=0,restart_app=sub/\x1b[2J" }, m_install, {}, true);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output,
        "patchrunner: The program sub/\\x1b[2J was not started: it is no file name of the installation folder.\n");
    EXPECT_FALSE(Exists(m_record));
}

TEST_F(PatchrunnerTest, UninstallRemovesTheStagingFolder)
{
    WriteFile(m_staging + "casino.dat", "data");
    EXPECT_EQ(RunUpdater(toolstesting::Built("patchrunner"), { "uninstall" }).exitCode, 1);
    EXPECT_FALSE(Exists(m_staging));
    EXPECT_FALSE(Exists(m_record));
}

// Root runs the updater in a user's installation with that user's environment
// kept (sudo -E), and the user laid out the data folder that environment
// names: the folder above the staging path is a link to the folder above
// root's, and the installation is named like root's folder, so that the
// staging path leads to root's. Neither the update nor the uninstall moves,
// gives or removes anything of root's.
TEST_F(PatchrunnerTest, RootRunWithTheUsersEnvironmentTouchesNothingOfRootsThroughTheUsersFolders)
{
    uid_t user = 0;
    gid_t group = 0;
    if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
        GTEST_SKIP() << "needs root and a user \"nobody\"";
    std::string const roots = m_scratch / "rootonly";
    std::filesystem::create_directories(roots + "/vault");
    ASSERT_EQ(chmod(roots.c_str(), 0700), 0);
    WriteFile(roots + "/vault/id_ed25519", "root's key", 0600);
    WriteFile(roots + "/vault/notes.txt", "root's notes", 0600);
    std::string const home = m_scratch / "userhome";
    std::string const installation = m_scratch / "uhome/vault";
    std::filesystem::create_directories(installation);
    std::string const linked = home + "/.local/share/Didiru" + m_scratch.Path() + "/uhome";
    std::filesystem::create_directories(std::filesystem::path(linked).parent_path());
    std::filesystem::create_directory_symlink(roots, linked);
    for (std::string const& folder : { installation, m_scratch / "uhome", home })
        ASSERT_EQ(chown(folder.c_str(), user, group), 0);

    for (char const* argument : { "updateconf=sleep=0", "uninstall" }) {
        SCOPED_TRACE(argument);
        toolstesting::Result result;
        if (!RunAsRoot(installation, { argument },
                { "HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share", "SUDO_UID=" + std::to_string(user) },
                result))
            GTEST_SKIP() << "needs mounts of its own (unshare)";
        EXPECT_EQ(result.exitCode, 1) << result.output;
        for (char const* name : { "id_ed25519", "notes.txt" }) {
            struct stat info { };
            ASSERT_EQ(lstat((roots + "/vault/" + name).c_str(), &info), 0) << name;
            EXPECT_EQ(info.st_uid, 0u) << name;
            EXPECT_EQ(info.st_mode & 07777, 0600u) << name;
            EXPECT_FALSE(Exists(installation + "/" + name)) << name;
        }
        EXPECT_EQ(ReadFile(roots + "/vault/id_ed25519"), "root's key");
    }
}

// Root finishes an update of root's own installation in an environment that
// names a user's folders, laid out to lead root's into root's own: the
// runtime and data folders are links to folders of root's alone. Where that
// user invoked the run (sudo -E), the program starts as that user, in that
// user's own environment: none of the variables the invocation kept reach it.
// Only where nobody did (root's own session; su keeps the environment too)
// does it start as root, with its folder variables put right as the platform
// library loads in the updater. Either way nothing of root's appears in the
// user's folders or where they lead.
TEST_F(PatchrunnerTest, RootsProgramStartsAsTheInvokingUserAndAsRootOnlyInRootsOwnSession)
{
    uid_t user = 0;
    gid_t group = 0;
    if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
        GTEST_SKIP() << "needs root and a user \"nobody\"";
    passwd const* account = getpwuid(user);
    ASSERT_NE(account, nullptr);
    std::string const accountHome = account->pw_dir;
    std::string const roots = m_scratch / "rootonly";
    std::filesystem::create_directories(roots + "/runtime");
    std::filesystem::create_directories(roots + "/data");
    ASSERT_EQ(chmod(roots.c_str(), 0700), 0);
    std::string const home = m_scratch / "userhome";
    std::filesystem::create_directories(home + "/.local/share");
    std::filesystem::create_directory_symlink(roots + "/runtime", home + "/runtime");
    std::filesystem::create_directory_symlink(roots + "/data", home + "/.local/share/Didiru");
    for (std::string const& folder : { home, home + "/.local", home + "/.local/share" })
        ASSERT_EQ(chown(folder.c_str(), user, group), 0);
    for (std::string const& link : { home + "/runtime", home + "/.local/share/Didiru" })
        ASSERT_EQ(lchown(link.c_str(), user, group), 0);
    // The program writes its record where the user may write.
    ASSERT_EQ(chmod(m_scratch.Path().c_str(), 0755), 0);
    std::string const out = m_scratch / "out";
    std::filesystem::create_directories(out);
    toolstesting::OpenToAll(out);
    std::string const record = out + "/casino.record";
    WriteFile(m_install + "/casino",
        "#!/bin/sh\n{ id -u; env; } > '" + record + ".tmp' && mv '" + record + ".tmp' '" + record + "'\n", 0755);

    std::vector<std::string> const folders { "HOME=" + home, "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_RUNTIME_DIR=" + home + "/runtime" };
    std::vector<std::string> const others { "BROWSER=" + home + "/opener", "LD_LIBRARY_PATH=" + home,
        "http_proxy=http://proxy.invalid:1", "SDL_DYNAMIC_API=" + home + "/libSDL2.so" };
    for (bool const invoked : { true, false }) {
        SCOPED_TRACE(invoked ? "invoked by a user" : "invoked by nobody");
        std::filesystem::remove(record);
        std::vector<std::string> run = folders;
        run.insert(run.end(), others.begin(), others.end());
        run.push_back("LANG=C.UTF-8");
        run.push_back("SUDO_UID=" + (invoked ? std::to_string(user) : std::string()));
        run.push_back("PKEXEC_UID=");
        toolstesting::Result result;
        if (!RunAsRoot(m_install, { "updateconf=sleep=0" }, run, result))
            GTEST_SKIP() << "needs mounts of its own (unshare)";
        EXPECT_EQ(result.exitCode, 1) << result.output;
        ASSERT_TRUE(WaitForFile(record)) << "the program did not start: " << result.output;
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(record));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), invoked ? std::to_string(user) : "0");
        auto const has
            = [&](std::string const& entry) { return std::find(lines.begin() + 1, lines.end(), entry) != lines.end(); };
        auto const names = [&](std::string const& entry) {
            std::string const name = entry.substr(0, entry.find('=') + 1);
            return std::any_of(
                lines.begin() + 1, lines.end(), [&](std::string const& line) { return line.starts_with(name); });
        };
        for (std::string const& entry : folders)
            EXPECT_FALSE(has(entry)) << entry;
        for (std::string const& entry : others)
            EXPECT_EQ(names(entry), !invoked) << entry;
        EXPECT_EQ(names("SUDO_UID="), !invoked);
        EXPECT_TRUE(has("LANG=C.UTF-8"));
        if (invoked) {
            EXPECT_TRUE(has("HOME=" + accountHome));
            EXPECT_TRUE(has(std::string("USER=") + account->pw_name));
        } else {
            EXPECT_TRUE(has("HOME=" + platform::AccountHomeFolder()));
        }

        // Nothing of root's went through the user's links, and nothing in the
        // user's folders is root's.
        EXPECT_TRUE(std::filesystem::is_empty(roots + "/runtime"));
        EXPECT_TRUE(std::filesystem::is_empty(roots + "/data"));
        for (auto const& entry : std::filesystem::recursive_directory_iterator(home)) {
            struct stat info { };
            ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, user) << entry.path();
        }
    }
}

// Being allowed to run the updater through sudo, pkexec or doas, and nothing
// more, must not give a root shell: a shell copied into root's installation
// is a program to start there, but it runs, with the arguments given, as the
// user who invoked the run.
TEST_F(PatchrunnerTest, AnInvokedRootRunIsNoWayToRunAProgramAsRoot)
{
    uid_t user = 0;
    gid_t group = 0;
    if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
        GTEST_SKIP() << "needs root and a user \"nobody\"";
    ASSERT_EQ(chmod(m_scratch.Path().c_str(), 0755), 0);
    std::string const tools = m_scratch / "tools";
    std::filesystem::create_directories(tools);
    ASSERT_TRUE(std::filesystem::copy_file("/bin/sh", tools + "/sh"));
    ASSERT_EQ(chmod((tools + "/sh").c_str(), 0755), 0);
    WriteFile(tools + "/casino", "the main program");
    std::string const out = m_scratch / "out";
    std::filesystem::create_directories(out);
    toolstesting::OpenToAll(out);
    std::string const record = out + "/id";
    std::string const name = getpwuid(user)->pw_name;
    for (std::string const& marker :
        { "SUDO_UID=" + std::to_string(user), "PKEXEC_UID=" + std::to_string(user), "DOAS_USER=" + name }) {
        SCOPED_TRACE(marker);
        std::filesystem::remove(record);
        toolstesting::Result result;
        if (!RunAsRoot(tools,
                { "-c", "id -u > " + record + ".tmp && mv " + record + ".tmp " + record,
                    "updateconf=sleep=0,restart_app=sh" },
                { marker }, result))
            GTEST_SKIP() << "needs mounts of its own (unshare)";
        EXPECT_EQ(result.exitCode, 1) << result.output;
        ASSERT_TRUE(WaitForFile(record)) << result.output;
        EXPECT_EQ(ReadFile(record), std::to_string(user) + "\n");
    }
}

// In a run that a user invoked, the program named to start is that user's
// choice: it does not make a folder of root's an installation, whose files
// the update would make executable and rename into place. Neither an update
// nor an uninstall changes anything there.
TEST_F(PatchrunnerTest, AnInvokedRootRunChangesNothingInAFolderOfRootsThatIsNoInstallation)
{
    uid_t user = 0;
    gid_t group = 0;
    if (geteuid() != 0 || !toolstesting::NobodyUser(user, group))
        GTEST_SKIP() << "needs root and a user \"nobody\"";
    std::string const folder = m_scratch / "jobs";
    std::map<std::string, std::pair<std::string, mode_t>> const files {
        // Named like the updater, but not the file that runs.
        { "patchrunner", { "not the running updater", 0755 } },
        { "job", { "#!/bin/sh\n", 0644 } },
        { "data", { "root's data", 0600 } },
        { "data_", { "the user's choice", 0600 } },
        { "gfx/X", { "root's picture", 0644 } },
        { "gfx/X_", { "the user's picture", 0644 } },
        { "xrs/strings.txt_", { "the user's strings", 0644 } },
    };
    for (char const* sub : { "gfx", "sfx", "xrs" })
        std::filesystem::create_directories(folder + "/" + sub);
    for (auto const& [name, file] : files)
        WriteFile(folder + "/" + name, file.first, file.second);
    for (char const* argument : { "updateconf=sleep=0,restart_app=job", "uninstall" }) {
        SCOPED_TRACE(argument);
        toolstesting::Result result;
        if (!RunAsRoot(folder, { argument }, { "SUDO_UID=" + std::to_string(user) }, result))
            GTEST_SKIP() << "needs mounts of its own (unshare)";
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find("is no installation"), std::string::npos) << result.output;
        size_t count = 0;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            std::string const name = entry.path().lexically_relative(folder);
            auto const expected = files.find(name);
            ASSERT_NE(expected, files.end()) << name;
            ++count;
            struct stat info { };
            ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 07777, expected->second.second) << name;
            EXPECT_EQ(ReadFile(entry.path()), expected->second.first) << name;
        }
        EXPECT_EQ(count, files.size());
        EXPECT_FALSE(Exists(m_scratch / "roothome/.local/share/Didiru" + folder));
    }
}

// "sudo -u B patchrunner" run by A gives A nothing to run as B. Only the
// running updater or the main program makes a folder an installation, so a
// folder of root's programs (a shell among them) is none; in root's
// installation and in B's own, the run brings B's staged files in as before
// and starts nothing: A starts the program, as only root could start it with
// A's rights. B's own run still starts B's program. B is an account of the
// test's own, in a password database that only the run sees.
TEST_F(PatchrunnerTest, AnotherAccountsRunThatAUserInvokedStartsNothingWithThatAccountsRights)
{
    if (geteuid() != 0 || !OwnMounts::Possible())
        GTEST_SKIP() << "needs root and mounts of its own (unshare)";
    ASSERT_EQ(chmod(m_scratch.Path().c_str(), 0755), 0);
    uid_t const invoker = toolstesting::OwnUserId(0);
    uid_t const account = toolstesting::OwnUserId(1);
    std::string const home = m_scratch / "home";
    std::filesystem::create_directories(home);
    std::string const passwd = m_scratch / "passwd";
    toolstesting::WritePasswordDatabase(
        passwd, { { "casinouser", invoker, "/nonexistent" }, { "casinoacct", account, home } });
    OwnMounts const mounts { { { passwd, "/etc/passwd" } }, true, { m_scratch.Path() } };
    toolstesting::RunAs const as { account, account };
    std::string const out = m_scratch / "out";
    std::filesystem::create_directories(out);
    toolstesting::OpenToAll(out);
    std::string const record = out + "/id";
    std::vector<std::string> const invoked { "SUDO_UID=" + std::to_string(invoker), "SUDO_USER=casinouser",
        "PKEXEC_UID=", "DOAS_USER=", "DISPLAY=", "WAYLAND_DISPLAY=" };

    // Root's programs, a shell that takes a command line among them.
    std::string const programs = m_scratch / "programs";
    std::filesystem::create_directories(programs);
    ASSERT_TRUE(std::filesystem::copy_file("/bin/sh", programs + "/sh"));
    ASSERT_EQ(chmod((programs + "/sh").c_str(), 0755), 0);
    std::vector<std::string> const shell { "-c", "id -u > " + record + ".tmp && mv " + record + ".tmp " + record,
        "updateconf=sleep=0,restart_app=sh" };
    auto result = toolstesting::Run(toolstesting::Built("patchrunner"), shell, programs, invoked, true, &mounts, &as);
    EXPECT_NE(result.output.find("is no installation"), std::string::npos) << result.output;
    // Root's installation: the main program lies beside the shell.
    WriteFile(programs + "/casino", "the main program", 0755);
    result = toolstesting::Run(toolstesting::Built("patchrunner"), shell, programs, invoked, true, &mounts, &as);
    EXPECT_NE(result.output.find("The program sh was not started: another user (" + std::to_string(invoker)
                  + ") invoked this run as casinoacct"),
        std::string::npos)
        << result.output;
    EXPECT_FALSE(WaitForFile(record, 500)) << ReadFile(record);

    // B's own installation, with a staged file in B's data folder.
    std::string const install = m_scratch / "binstall";
    std::filesystem::create_directories(install);
    toolstesting::WriteRecorder(install + "/casino", record);
    std::string const staging = home + "/.local/share/Didiru" + install;
    std::filesystem::create_directories(staging);
    WriteFile(staging + "/casino.dat", "new data");
    for (auto const& entry : std::filesystem::recursive_directory_iterator(home))
        ASSERT_EQ(lchown(entry.path().c_str(), account, account), 0);
    for (std::string const& path : { home, install, install + "/casino" })
        ASSERT_EQ(chown(path.c_str(), account, account), 0);
    result = toolstesting::Run(
        toolstesting::Built("patchrunner"), { "updateconf=sleep=0" }, install, invoked, true, &mounts, &as);
    EXPECT_NE(result.output.find("The program casino was not started: another user"), std::string::npos)
        << result.output;
    EXPECT_EQ(ReadFile(install + "/casino.dat"), "new data");
    EXPECT_FALSE(WaitForFile(record, 500)) << ReadFile(record);

    // B's own run, its markers naming B or none: B's program starts as B.
    for (std::string const& marker : { std::string("SUDO_UID=") + std::to_string(account), std::string("SUDO_UID=") }) {
        SCOPED_TRACE(marker);
        std::filesystem::remove(record);
        result = toolstesting::Run(toolstesting::Built("patchrunner"), { "updateconf=sleep=0" }, install,
            { marker, "PKEXEC_UID=", "DOAS_USER=", "DISPLAY=", "WAYLAND_DISPLAY=", "HOME=" + home,
                "XDG_DATA_HOME=" + home + "/.local/share" },
            true, &mounts, &as);
        ASSERT_TRUE(WaitForFile(record)) << result.output;
        std::vector<std::string> const lines = toolstesting::RecordLines(record);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], std::to_string(account));
    }
}

// The staging folder follows the current folder's path, so a run in a folder
// above installations, or in "/", would take the staging folders of every
// installation below it. Neither an update nor an uninstall runs there.
TEST_F(PatchrunnerTest, RunsOnlyInAnInstallation)
{
    std::string const parent = m_scratch / "programs";
    std::string const data = m_scratch.Path() + "/data/Didiru";
    for (char const* name : { "first", "second" }) {
        std::filesystem::create_directories(parent + "/" + name);
        toolstesting::WriteRecorder(parent + "/" + name + "/casino", m_record);
        std::filesystem::create_directories(data + parent + "/" + name);
        WriteFile(data + parent + "/" + name + "/casino.dat", "staged");
    }
    std::string const marker = "patchrunner-test-" + std::to_string(getpid()) + ".dat";
    WriteFile(data + "/" + marker, "staged for the root folder");
    for (std::string const& folder : { parent, std::string("/") }) {
        for (char const* argument : { "updateconf=sleep=0", "uninstall" }) {
            SCOPED_TRACE(folder + " " + argument);
            toolstesting::Result result;
            if (geteuid() != 0 || !RunAsRoot(folder, { argument }, {}, result))
                result = toolstesting::Run(toolstesting::Built("patchrunner"), { argument }, folder, {}, true);
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_NE(result.output.find("is no installation"), std::string::npos) << result.output;
            for (char const* name : { "first", "second" }) {
                EXPECT_EQ(ReadFile(data + parent + "/" + name + "/casino.dat"), "staged") << name;
                EXPECT_FALSE(Exists(parent + "/" + name + "/casino.dat")) << name;
            }
            EXPECT_EQ(ReadFile(data + "/" + marker), "staged for the root folder");
            EXPECT_FALSE(Exists("/" + marker));
            EXPECT_FALSE(Exists(m_record));
        }
    }
}

} // namespace
