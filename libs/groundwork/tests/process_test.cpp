/*
 * Exercises starting, watching, ending and prioritising processes, and handing addresses to a
 * browser. Where arguments matter, a fixture program is copied into a scratch folder under the
 * name the code looks for; it records its arguments in a file named after itself with ".argv"
 * added, and the test reads that file back. The order is copy, start, wait, read, since a record
 * read too early may be empty or incomplete. Priority tests run in child processes, and the
 * fixtures undo their changes to the program folder and PATH.
 */
#include "casino_fixture_paths.h"
#include "groundwork/core/globals.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/process/browserwindow.h"
#include "groundwork/process/commandline.h"
#include "groundwork/process/process.h"
#include "groundwork/process/weburl.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/file/programfolder.h"
#include "platform/process/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using ::testing::ElementsAre;

// Each argument in the record ends with a null character, so empty arguments are kept: a null
// alone gives one empty string. Text after the last null is dropped, as it would be an argument
// not yet fully written.
std::vector<std::string> SplitRecord(std::string const& record)
{
    std::vector<std::string> arguments;
    size_t start = 0;
    for (size_t end = record.find('\0'); end != std::string::npos; end = record.find('\0', start)) {
        arguments.push_back(record.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// Reaps a child that the test expects to end soon.
bool WaitFor(uint32_t process)
{
    // The exit code is fetched because the call requires it, and then ignored; callers just need
    // the child to have finished.
    int32_t code = 0;
    return platform::WaitProcess(process, 20000, code);
}

TEST(CommandLine, SplitsLikeTheOriginalPlatformsPrograms)
{
    struct Case {
        char const* line;
        std::vector<std::string> arguments;
    };
    // Backslashes are special only in front of a quote. Two of them between letters stay two, one
    // before a quote makes the quote literal, and two before a quote become one backslash while
    // the quote closes the argument, so the folder name keeps its trailing backslash. A doubled
    // quote inside quotes gives one quote, and a missing closing quote lets the argument run to
    // the end of the line.
    Case const cases[] = {
        { "", {} },
        { "   \t ", {} },
        { "a b\tc", { "a", "b", "c" } },
        { "\"with space\" x", { "with space", "x" } },
        { "pre\"fix mid\"post", { "prefix midpost" } },
        { "\"\"", { "" } },
        { "a\\\\b", { "a\\\\b" } },
        { "\\\"quoted\\\"", { "\"quoted\"" } },
        { "\"C:\\dir\\\\\" next", { "C:\\dir\\", "next" } },
        { "\"say \"\"hi\"\"\"", { "say \"hi\"" } },
        { "\"unterminated arg", { "unterminated arg" } },
    };
    for (auto const& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
}

TEST(Process, StartsAChildAndEndsIt)
{
    uint32_t process = 0;
    // Success is 0 here and failure is -1, whereas xIsProcessAlive returns 1 when the query worked
    // and gives its answer through the second argument.
    ASSERT_EQ(xExecuteFile(CASINO_FIXTURE_CHILD, "sleep", process), 0);
    int alive = -1;
    ASSERT_EQ(xIsProcessAlive(process, alive), 1);
    EXPECT_EQ(alive, 1);

    xKillProcess(process);
    int32_t code = 0;
    ASSERT_TRUE(platform::WaitProcess(process, 20000, code));
    // A child ended by a signal reports 128 plus the signal's number; the kill signal is 9, which
    // makes 137.
    EXPECT_EQ(code, 128 + 9);
    ASSERT_EQ(xIsProcessAlive(process, alive), 1);
    EXPECT_EQ(alive, 0);

    // The id is remembered as ended: a second kill reaches nobody.
    ox::log::CaptureSink sink;
    xKillProcess(process);
    EXPECT_TRUE(sink.Contains("xKillProcess: Unable to end process"));
}

TEST(Process, AliveTurnsFalseAfterTheChildExits)
{
    uint32_t process = 0;
    ASSERT_EQ(xExecuteFile(CASINO_FIXTURE_CHILD, "exit 3", process), 0);
    int alive = 1;
    // Polls every 10 ms, at most 2000 times, so a child that never ends fails the test after about
    // 20 seconds instead of hanging it.
    for (int i = 0; i < 2000 && alive; ++i) {
        ASSERT_EQ(xIsProcessAlive(process, alive), 1);
        if (alive)
            usleep(10000);
    }
    EXPECT_EQ(alive, 0);
    int32_t code = 0;
    // The alive query has already seen the child end, yet the exit code must still be available to
    // a later query.
    EXPECT_EQ(platform::QueryProcess(process, &code), platform::ProcessState::Exited);
    EXPECT_EQ(code, 3);
}

TEST(Process, ParametersSplitIntoArgumentsWithoutAShell)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.CopyIn(CASINO_FIXTURE_CHILD, "recorder"));
    uint32_t process = 0;
    // "X.exe" starts "X" when only that exists; '\\' separates folders.
    std::string const file = folder.Path() + "\\recorder.exe";
    // The line holds what a shell would act on: a command substitution, a separator, backquotes
    // and a redirection. They must arrive as ordinary arguments, split by the rules for quotes and
    // blanks alone.
    ASSERT_EQ(xExecuteFile(file.c_str(), "\"a b\" c\\\"d $(id) ; `id` >x", process), 0);
    ASSERT_TRUE(WaitFor(process));
    EXPECT_THAT(SplitRecord(ScratchFolder::Read(folder / "recorder.argv")),
        ElementsAre("a b", "c\"d", "$(id)", ";", "`id`", ">x"));
}

TEST(Process, MissingProgramFailsWithALogLine)
{
    ox::log::CaptureSink sink;
    // A value no start would leave by chance, to show that a failed start does not touch the
    // caller's id. xStartGizmo differs here and sets the id to 0xFFFFFFFF.
    uint32_t process = 77;
    EXPECT_EQ(xExecuteFile("/nonexistent/program", "", process), -1);
    EXPECT_EQ(process, 77u);
    EXPECT_TRUE(sink.Contains("xExecuteFile: Unable to start program: /nonexistent/program"));
    EXPECT_EQ(xExecuteFile(nullptr, "", process), -1);
}

TEST(Process, KillRefusesProcessesItDidNotStart)
{
    ox::log::CaptureSink sink;
    // This process was not started through xExecuteFile, so it must be refused; otherwise the call
    // would end the test run itself. Asking whether it is alive is still allowed.
    xKillProcess(xGetProcessId());
    EXPECT_TRUE(sink.Contains("xKillProcess: Unable to end process"));
    int alive = 0;
    EXPECT_EQ(xIsProcessAlive(xGetProcessId(), alive), 1);
    EXPECT_EQ(alive, 1);
}

// Walks the priority levels; run in a child, since lowering the priority of
// the test process could not be undone without privileges.
void WalkPriorityLevels()
{
    struct Step {
        int32_t set;
        int32_t expected;
    };
    bool const privileged = geteuid() == 0;
    // A level between two classes is set as a class, so 26 reads back as 50. The lowest level
    // comes last because an unprivileged process could not climb back from it for the other steps.
    Step const steps[] = { { 26, 50 }, { 65, 65 }, { 90, 90 }, { 25, 25 } };
    // Without privileges only the classes at or below the one the tests
    // started with (lower under nice) can be set.
    int32_t base = 0;
    if (xGetPriority(base) != 1)
        std::_Exit(1);
    int32_t level = 0;
    for (auto const& step : steps) {
        if (!privileged && step.expected > base)
            continue;
        // The exit code names the step that failed, for example 36 for level 26. The child leaves
        // through _Exit, which skips the cleanup of the test program it was split from.
        if (xSetPriority(step.set) != 1 || xGetPriority(level) != 1 || level != step.expected)
            std::_Exit(10 + step.set);
    }
    if (privileged) {
        // Changes are applied to the level and then mapped to a class: 65 - 10 = 55 reads back as
        // 50. An increase of 1000 stops at the highest class, 90.
        if (xSetPriority(65) != 1 || xDecPriority(10) != 1 || xGetPriority(level) != 1 || level != 50)
            std::_Exit(2);
        if (xIncPriority(1000) != 1 || xGetPriority(level) != 1 || level != 90)
            std::_Exit(3);
    }
    std::_Exit(0);
}

void RaiseWithoutPrivileges()
{
    // Gives up root first, since root may raise its priority and the refusal would never be seen.
    // This cannot be undone, which is one reason to run in a child.
    if (geteuid() == 0 && setuid(65534) != 0)
        std::_Exit(2);
    ox::log::CaptureSink sink;
    // The class the tests started with, which is lower under nice.
    int32_t base = 0;
    if (xGetPriority(base) != 1)
        std::_Exit(5);
    int32_t level = 0;
    if (xSetPriority(90) != 0 || !sink.Contains("xSetPriority: Unable to set priority class: 90"))
        std::_Exit(3);
    // A refused change must leave the old class in force, not a partly raised one.
    if (xGetPriority(level) != 1 || level != base)
        std::_Exit(4);
    std::_Exit(0);
}

// EXPECT_EXIT runs the function in a child process and passes only if that child exits with code
// 0.
TEST(Process, PriorityLevelsMapToClasses) { EXPECT_EXIT(WalkPriorityLevels(), ::testing::ExitedWithCode(0), ""); }

TEST(Process, RaisingPriorityWithoutPrivilegesIsReported)
{
    EXPECT_EXIT(RaiseWithoutPrivileges(), ::testing::ExitedWithCode(0), "");
}

TEST(Process, IdentityHelpers)
{
    EXPECT_EQ(xGetProcessId(), static_cast<uint32_t>(getpid()));
    EXPECT_EQ(xGetThreadID(), xGetCurrentThreadId());
    // The starting values are the opposite of the expected ones, or differ from them, so each
    // output must really be written.
    bool a = false;
    bool b = true;
    int c = 5;
    EXPECT_TRUE(TryCreateNewProcess(a, b, c));
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(c, 0);
}

// Makes xStartGizmo start the recording child by pointing the program folder at the scratch copy.
// That setting belongs to the whole process, so TearDown has to reset it or later tests would look
// in this folder.
class BrowserWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.CopyIn(CASINO_FIXTURE_CHILD, "browser"));
        platform::SetProgramFolderForTesting(m_folder.Path());
    }
    void TearDown() override { platform::SetProgramFolderForTesting(""); }

    std::vector<std::string> Arguments(uint32_t process)
    {
        // Waiting comes first, because the record is complete only after the child has ended.
        EXPECT_TRUE(WaitFor(process));
        return SplitRecord(ScratchFolder::Read(m_folder / "browser.argv"));
    }

    ScratchFolder m_folder;
};

TEST_F(BrowserWindow, HostileValuesArriveAsSingleArguments)
{
    // The values contain blanks, quotes and even option names such as /TITLE. If they were joined
    // into one line without proper quoting, they would split or add options of their own.
    std::string const url = "https://example.test/a b?q=\"x\" /TITLE evil";
    std::string const title = "Table \"7\" & 'friends' $(rm -rf ~) `id`";
    std::string const config = " /CONFIG \\\"";
    uint32_t process = 0;
    ASSERT_EQ(xStartGizmo(url, true, config, title, process, "chat.cfg", "msg.example.test", 5222, "user name",
                  "partner\"id", "to ken", "sys", "client"),
        1);
    EXPECT_NE(process, 0xFFFFFFFFu);
    // An empty value is still passed as an argument of its own, as after /BUDDY, so names and
    // values stay in pairs.
    EXPECT_THAT(Arguments(process),
        ElementsAre("/URL", url, "/BUDDY", "", "/TITLE", title, "/CONFIG", config, "/ISOPENED", "isOpened",
            "/CHATCONFIG", "chat.cfg", "/GPMESSAGESERVER", "msg.example.test", "/GPMESSAGESERVERPORT", "5222",
            "/CHATUSERNAME", "user name", "/CHATPLXPARTNERID", "partner\"id", "/CHATTOKEN", "to ken",
            "/PLXGAMESYSTEMUID", "sys", "/PLXGAMECLIENTUID", "client"));
}

TEST_F(BrowserWindow, ChatPartNeedsEveryChatValue)
{
    struct Case {
        char const* userName;
        uint32_t port;
    };
    // One unusable chat value, an empty user name or the port 0xFFFFFFFF, drops the whole chat
    // group and not just its own pair. The browser still starts and the call returns 1.
    for (Case const c : { Case { "", 5222 }, Case { "user", 0xFFFFFFFFu } }) {
        uint32_t process = 0;
        ASSERT_EQ(xStartGizmo("http://x.test/", false, "cfg", "t", process, "chat", "srv", c.port, c.userName, "p",
                      "token", "s", "g"),
            1);
        EXPECT_THAT(Arguments(process),
            ElementsAre("/URL", "http://x.test/", "/BUDDY", "", "/TITLE", "t", "/CONFIG", "cfg", "/ISOPENED", ""));
    }
}

TEST_F(BrowserWindow, EmptyUrlOrMissingProgramStartsNothing)
{
    uint32_t process = 0;
    EXPECT_EQ(xStartGizmo("", false, "", "", process, "", "", 0, "", "", "", "", ""), 0);
    EXPECT_EQ(process, 0xFFFFFFFFu);
    ScratchFolder empty;
    platform::SetProgramFolderForTesting(empty.Path());
    // Set back to 0, so the check below shows that this second failure writes the id as well.
    process = 0;
    EXPECT_EQ(xStartGizmo("http://x.test/", false, "", "", process, "", "", 0, "", "", "", "", ""), 0);
    EXPECT_EQ(process, 0xFFFFFFFFu);
}

TEST(WebUrl, OnlyHttpAndHttpsWithAHost)
{
    struct Case {
        char const* url;
        bool web;
    };
    // The scheme is compared without regard to case and the host must not be empty, even behind an
    // "@". Blanks and line breaks are refused anywhere in the address, and so are paths, other
    // schemes and text that looks like a program option.
    Case const cases[] = {
        { "http://example.test", true },
        { "HTTPS://example.test/path?q=1#f", true },
        { "https://user@example.test:8443/", true },
        { "file:///etc/passwd", false },
        { ".\\page.html", false },
        { "/usr/bin/xterm", false },
        { "page.html", false },
        { "javascript:alert(1)", false },
        { "http://", false },
        { "http:///path", false },
        { "https://@/x", false },
        { "http://example.test/a b", false },
        { "http://example.test/\nX-Header: 1", false },
        { "--help", false },
        { "", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(IsWebUrl(c.url), c.web) << c.url;
}

// Puts the scratch folder in front of PATH, so that a search for xdg-open finds the recording
// child before any real opener. The old PATH stays behind it, as other programs may still be
// needed.
class ShowUrl : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.CopyIn(CASINO_FIXTURE_CHILD, "xdg-open"));
        char const* path = std::getenv("PATH");
        m_savedPath = path ? path : "";
        setenv("PATH", (m_folder.Path() + ":" + m_savedPath).c_str(), 1);
    }
    void TearDown() override { setenv("PATH", m_savedPath.c_str(), 1); }

    // What the stand-in opener recorded, once it has written it (empty after
    // 20 seconds without).
    std::string OpenerRecord() const
    {
        // xShowURL returns no process id to wait for, so the record is polled until it has
        // content.
        std::string record;
        for (int i = 0; i < 2000 && record.empty(); ++i) {
            record = ScratchFolder::Read(m_folder / "xdg-open.argv");
            if (record.empty())
                usleep(10000);
        }
        return record;
    }

    ScratchFolder m_folder;
    std::string m_savedPath;
};

TEST_F(ShowUrl, HandsTheUrlToTheOpenerAsOneArgument)
{
    std::string const url = "https://example.test/page?a=1&b=\"2\";$(id)";
    ASSERT_EQ(xShowURL(url), 1);
    EXPECT_THAT(SplitRecord(OpenerRecord()), ElementsAre(url));
}

// In a run that another user invoked (sudo, pkexec, doas; root's or another
// account's), the desktop's opener would show that user a browser or file
// manager with the account's rights: none starts, and the log says why.
// Markers that name the account itself are its own session's.
TEST_F(ShowUrl, NoOpenerStartsInARunThatAnotherUserInvoked)
{
    std::string const self = std::to_string(geteuid());
    // Must differ from the account running the test: root gets 64123 as the other user, and
    // everyone else gets 0.
    std::string const other = std::to_string(geteuid() == 0 ? 64123 : 0);
    struct Case {
        char const* variable;
        std::string value;
        bool opens;
    };
    Case const cases[] = {
        { "SUDO_UID", other, false },
        { "PKEXEC_UID", other, false },
        { "SUDO_UID", self, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // The cases share one folder, and OpenerRecord returns as soon as it finds any content, so
        // an old record would be taken for the new one.
        std::filesystem::remove(m_folder / "xdg-open.argv");
        setenv(c.variable, c.value.c_str(), 1);
        ox::log::CaptureSink sink;
        int32_t const opened = xShowURL("https://example.test/licence");
        // Removed right after the call, before any check, so the marker cannot reach the next case
        // or another test.
        unsetenv(c.variable);
        EXPECT_EQ(opened, c.opens ? 1 : 0);
        if (!c.opens) {
            EXPECT_TRUE(sink.Contains("xShowURL: Unable to start the desktop's opener: https://example.test/licence: "
                                      "another user ("
                + other + ") invoked this run"));
            // An opener started by mistake would need a moment to write its record; without the
            // pause an empty file would prove little.
            usleep(50000);
            EXPECT_EQ(ScratchFolder::Read(m_folder / "xdg-open.argv"), "");
            continue;
        }
        EXPECT_THAT(SplitRecord(OpenerRecord()), ElementsAre("https://example.test/licence"));
    }
}

TEST_F(ShowUrl, RefusesFilesAndPlainPaths)
{
    for (char const* target : { "file:///etc/passwd", ".\\index.html", "/bin/sh", "index.html" }) {
        ox::log::CaptureSink sink;
        EXPECT_EQ(xShowURL(target), 0) << target;
        EXPECT_TRUE(sink.Contains("xShowURL: Refused to open what is not a web address")) << target;
    }
    // One pause serves all four targets, since a record from any of them would show up in the same
    // file.
    usleep(50000);
    EXPECT_EQ(ScratchFolder::Read(m_folder / "xdg-open.argv"), "");
}

} // namespace
