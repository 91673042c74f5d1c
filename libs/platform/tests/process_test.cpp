/*
 * Runs small platform services against the real system: sh children, launcher files in a temporary
 * folder, and the machine's own serials, addresses and name. The tests share no objects, but the
 * program folder is a setting of the whole process, so the test that replaces it puts it back at
 * its end. Refusals matter as much as results here: a call that cannot do what was asked must
 * return false, and in several cases leave the reason in errno.
 */
#include "platform/file/desktopentry.h"
#include "platform/file/programfolder.h"
#include "platform/machine/machineidentity.h"
#include "platform/process/process.h"
#include "platform/system/securerandom.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

TEST(PlatformProcess, ExitCodesAndUnknownIds)
{
    uint32_t pid = 0;
    ASSERT_TRUE(platform::StartProcess("sh", { "-c", "exit 7" }, pid));
    // No child can exit with -1, so the 7 must have come from WaitProcess.
    int32_t code = -1;
    ASSERT_TRUE(platform::WaitProcess(pid, 20000, code));
    EXPECT_EQ(code, 7);
    // Asked again, the reaped child stays ended and cannot be killed.
    EXPECT_EQ(platform::QueryProcess(pid, &code), platform::ProcessState::Exited);
    EXPECT_FALSE(platform::KillProcess(pid));
    // The test's own id was not handed out by StartProcess, so it is Unknown and KillProcess
    // refuses it, though ProcessExists still sees it.
    EXPECT_EQ(platform::QueryProcess(platform::CurrentProcessId()), platform::ProcessState::Unknown);
    EXPECT_FALSE(platform::KillProcess(platform::CurrentProcessId()));
    EXPECT_TRUE(platform::ProcessExists(platform::CurrentProcessId()));
}

TEST(PlatformProcess, RefusesWhatCannotBePassedWhole)
{
    uint32_t pid = 0;
    EXPECT_FALSE(platform::StartProcess("/nonexistent/x", {}, pid));
    // A program that cannot be started fails in the call itself, with the reason, and not later as
    // a child's exit code.
    EXPECT_EQ(errno, ENOENT);
    // The length of 3 keeps the zero byte in the string. Arguments end at their first zero, so the
    // child would see only "a".
    EXPECT_FALSE(platform::StartProcess("sh", { std::string("a\0b", 3) }, pid));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(platform::StartProcess("", {}, pid));
}

TEST(PlatformProgramFolder, NamesMapIntoTheProgramFolder)
{
    platform::SetProgramFolderForTesting("/opt/casino/");
    struct Case {
        char const* name;
        char const* library;
        char const* program;
    };
    // As a library, a name loses .dll in either case and gains lib and .so, unless it has them
    // already; as a program it loses only .exe. Backslashes separate folders, and "." and doubled
    // slashes drop out: "./a//b" gives a/libb.so and a/b.
    Case const cases[] = {
        { "X", "/opt/casino/libX.so", "/opt/casino/X" },
        { "X.dll", "/opt/casino/libX.so", "/opt/casino/X.dll" },
        { "X.DLL", "/opt/casino/libX.so", "/opt/casino/X.DLL" },
        { "libX.so", "/opt/casino/libX.so", "/opt/casino/libX.so" },
        { "browser.exe", "/opt/casino/libbrowser.exe.so", "/opt/casino/browser" },
        { "plugins\\tasks.dll", "/opt/casino/plugins/libtasks.so", "/opt/casino/plugins/tasks.dll" },
        { "./a//b", "/opt/casino/a/libb.so", "/opt/casino/a/b" },
    };
    for (auto const& c : cases) {
        std::string path;
        ASSERT_TRUE(platform::LibraryPathInProgramFolder(c.name, path)) << c.name;
        EXPECT_EQ(path, c.library);
        ASSERT_TRUE(platform::ProgramPathInProgramFolder(c.name, path)) << c.name;
        EXPECT_EQ(path, c.program);
    }
    // Absolute names and drive letters are refused, and so is climbing out: "a/../../x" goes one
    // down and two up. "dir/" and ".dll" leave no file name.
    for (char const* refused : { "", "/lib/libc.so.6", "\\x.dll", "C:\\x.dll", "../x", "a/../../x", "dir/", ".dll" }) {
        std::string path;
        EXPECT_FALSE(platform::LibraryPathInProgramFolder(refused, path)) << refused;
    }
    platform::SetProgramFolderForTesting("");
    // The kernel's link to the running program gives the expected folder independently of the code
    // under test.
    EXPECT_EQ(platform::ProgramFolder(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
}

TEST(PlatformDesktopEntry, HostileValuesRoundTripWithoutNewKeys)
{
    std::string const folder = std::filesystem::temp_directory_path() / ("casino-entry-" + std::to_string(getpid()));
    std::string const file = folder + "/sub/a.desktop";
    // Quotes, $, backquotes, % and backslashes have meanings of their own in an Exec line, and the
    // newline would start a second Exec key.
    std::string const program = "/opt/my \"casino\" $HOME `id` 100% \\x\nExec=/bin/evil";
    platform::DesktopEntry entry;
    entry.Create(" Name\nTerminal=true");
    entry.SetExecProgram(program);
    entry.SetValue("Path", "/opt/my\tdir\\");
    // Neither the folder nor sub exists yet: Save has to make both.
    ASSERT_TRUE(entry.Save(file));

    platform::DesktopEntry loaded;
    ASSERT_TRUE(loaded.Load(file));
    EXPECT_EQ(loaded.ExecProgram(), program);
    EXPECT_EQ(loaded.Value("Path"), "/opt/my\tdir\\");
    EXPECT_EQ(loaded.Value("Name"), " Name\nTerminal=true");
    EXPECT_EQ(loaded.Value("Terminal"), "");
    std::ifstream text(file);
    int lines = 0;
    for (std::string line; std::getline(text, line);)
        ++lines;
    // The name and the program each hold a newline; one written raw would make a sixth line.
    EXPECT_EQ(lines, 5);

    // Other groups and keys survive a rewrite.
    std::ofstream(file, std::ios::app) << "[Desktop Action New]\nExec=other\n";
    // Loaded again, because the group was appended to the file after the first Load.
    ASSERT_TRUE(loaded.Load(file));
    loaded.SetExecProgram("/new");
    loaded.SetValue("Icon", "casino");
    ASSERT_TRUE(loaded.Save(file));
    ASSERT_TRUE(loaded.Load(file));
    EXPECT_EQ(loaded.ExecProgram(), "/new");
    EXPECT_EQ(loaded.Value("Icon"), "casino");
    std::ifstream again(file);
    std::string const all((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    // The action's own Exec must stay as it was: SetExecProgram changes the launcher's, not the
    // first or last Exec it finds.
    EXPECT_NE(all.find("[Desktop Action New]\nExec=other\n"), std::string::npos) << all;

    std::ofstream(folder + "/plain.txt") << "not a launcher\n";
    EXPECT_FALSE(loaded.Load(folder + "/plain.txt"));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(loaded.Load(folder + "/missing.desktop"));
    std::filesystem::remove_all(folder);
}

TEST(PlatformSecureRandom, RangesStayInside)
{
    uint32_t value = 0;
    EXPECT_FALSE(platform::SecureRandomBelow(0, value));
    // 1 allows only 0. 0x80000001 is just over half of the 32-bit values, so nearly half of all
    // raw draws fall outside it; 0xFFFFFFFF shuts out a single value.
    for (uint32_t const range : { 1u, 2u, 6u, 0x80000001u, 0xFFFFFFFFu })
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(platform::SecureRandomBelow(range, value));
            ASSERT_LT(value, range);
        }
}

TEST(PlatformMachineIdentity, AnswersAreStable)
{
    std::string first, second;
    // A machine may have no such serial, so the two answers are compared with each other and not
    // with true.
    EXPECT_EQ(platform::RootDiskSerial(first), platform::RootDiskSerial(second));
    EXPECT_EQ(first, second);
    uint32_t volume1 = 0, volume2 = 0;
    EXPECT_EQ(platform::RootVolumeSerial(volume1), platform::RootVolumeSerial(volume2));
    EXPECT_EQ(volume1, volume2);
    // Zeroed, because all eight bytes are compared below, also those past a shorter address.
    uint8_t address1[8] {}, address2[8] {};
    uint32_t length1 = 0, length2 = 0;
    if (platform::FirstPhysicalAdapterAddress(address1, length1)) {
        ASSERT_TRUE(platform::FirstPhysicalAdapterAddress(address2, length2));
        EXPECT_EQ(length1, length2);
        EXPECT_LE(length1, 8u);
        EXPECT_EQ(std::string(address1, address1 + 8), std::string(address2, address2 + 8));
    }
    std::string host;
    EXPECT_TRUE(platform::HostName(host));
    EXPECT_FALSE(host.empty());
}

} // namespace

namespace {

TEST(PlatformProcess, ChildrenInheritOnlyTheStandardStreams)
{
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    uint32_t pid = 0;
    // pipe() sets no close-on-exec flag, so the write end would reach the child unless
    // StartProcess prevents it. The shell looks for that number among its own descriptors ($$ is
    // its process id) and exits with 1 if it is there.
    std::string const check = "if [ -e /proc/$$/fd/" + std::to_string(pipeEnds[1]) + " ]; then exit 1; fi; exit 0";
    ASSERT_TRUE(platform::StartProcess("sh", { "-c", check }, pid));
    int32_t code = -1;
    ASSERT_TRUE(platform::WaitProcess(pid, 20000, code));
    EXPECT_EQ(code, 0);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
}

} // namespace
