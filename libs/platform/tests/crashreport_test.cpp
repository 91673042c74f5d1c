/*
 * Crashes forked children on purpose and checks the report that the crash reporter leaves as
 * core.dmp. The fixture gives each test a fresh folder; CrashChild installs the reporter and
 * crashes inside the child, and the parent then judges the wait status and reads the file through
 * Report. The test process thus keeps its own signal actions, except in the last test, which
 * installs and uninstalls the reporter in place.
 */
#include "platform/process/crashreport.h"

#include "childprocess.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdexcept>

using testing_child::Child;

namespace {

class CrashReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/crashreport-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Runs `crash` in a child with the reporter installed and the system's
    // default actions underneath it (a sanitizer's handlers would turn the
    // signal into an exit code).
    int CrashChild(void (*crash)())
    {
        Child child([&](int) {
            // Has to come before the install, as setting the defaults afterwards would remove the
            // reporter's handlers.
            for (int signal : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT })
                std::signal(signal, SIG_DFL);
            if (!platform::InstallCrashReporter(m_folder.c_str()))
                return 3;
            crash();
            return 4;
        });
        // Exit code 3 (no reporter installed) or 4 (the crash function returned) is a normal exit,
        // so the WIFSIGNALED checks in the tests catch both and print the status.
        return child.Wait();
    }

    std::string Report() const
    {
        // A missing file gives an empty string, in which no fragment is found.
        std::ifstream in(m_folder + "/core.dmp");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static size_t Count(std::string const& text, std::string const& fragment)
    {
        size_t count = 0;
        // The search resumes one character after each hit, so overlapping matches count too: "aa"
        // occurs twice in "aaa".
        for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
            ++count;
        return count;
    }

    std::string m_folder;
};

// A real fault, not a sanitizer report.
__attribute__((no_sanitize("undefined"))) void DereferenceNull()
{
    // The inner volatile keeps the store from being dropped, and the outer one makes the compiler
    // load the pointer instead of reasoning from a known null.
    int volatile* volatile pointer = nullptr;
    *pointer = 1;
}

void Throw() { throw std::runtime_error("table state lost"); }

// The child runs inside the test framework's handlers; leaving a noexcept
// function is what makes the exception unhandled.
void ThrowUnhandled() noexcept { Throw(); }

} // namespace

TEST_F(CrashReportTest, NullDereferenceWritesOneReportAndDiesOfTheSignal)
{
    int const status = CrashChild(&DereferenceNull);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    // The signal itself must still end the child after the report is written, so that its parent
    // sees the true cause of death.
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string const report = Report();
    EXPECT_EQ(Count(report, "Crash report\n"), 1u);
    EXPECT_NE(report.find("signal: 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(report.find("fault address: 0x0000000000000000"), std::string::npos);
    EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
    EXPECT_NE(report.find("memory map:\n"), std::string::npos);
    EXPECT_NE(report.find("[stack]"), std::string::npos);
    EXPECT_NE(report.find("end of report\n"), std::string::npos);
}

TEST_F(CrashReportTest, UnhandledExceptionWritesOneReportThenAborts)
{
    {
        // Stands in the way on purpose: the new report must replace this text, not follow it.
        std::ofstream old(m_folder + "/core.dmp");
        old << "an older report\n";
    }
    int const status = CrashChild(&ThrowUnhandled);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    std::string const report = Report();
    EXPECT_EQ(report.find("an older report"), std::string::npos);
    EXPECT_EQ(Count(report, "Crash report\n"), 1u); // the abort that follows writes no second one
    // The type appears under its mangled name: St is the std namespace, and 13 is the length of
    // runtime_error.
    EXPECT_NE(
        report.find("reason: unhandled C++ exception of type St13runtime_error: table state lost"), std::string::npos);
}

TEST_F(CrashReportTest, TheReportIsCreatedAfreshWhateverStandsAtItsName)
{
    namespace fs = std::filesystem;
    std::string const report = m_folder + "/core.dmp";
    std::string const outside = m_folder + "/outside";
    // Each case plants something different at the report's name; `outside` is the file that a link
    // planted there points to.
    struct Case {
        char const* what;
        void (*plant)(std::string const& report, std::string const& outside);
    } const cases[] = {
        { "link to a file", [](std::string const& r, std::string const& o) {
             std::ofstream(o) << "keep me\n";
             fs::create_symlink(o, r);
         } },
        { "dangling link", [](std::string const& r, std::string const& o) { fs::create_symlink(o, r); } },
        { "file open to all", [](std::string const& r, std::string const&) {
             std::ofstream(r) << "planted\n";
             fs::permissions(r, fs::perms::all);
         } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // remove takes away a link itself and not its target, and a name that does not exist is no
        // error, as in the first round.
        fs::remove(report);
        fs::remove(outside);
        c.plant(report, outside);
        // True only for the link to a file. In the other two cases nothing exists at `outside`,
        // and a report written through the dangling link would create it.
        bool const outsideExisted = fs::exists(outside);
        int const status = CrashChild(&DereferenceNull);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_FALSE(fs::is_symlink(report));
        // The file planted with all permissions would keep them if it were merely truncated, so
        // owner-only access shows that a new file was made.
        EXPECT_EQ(fs::status(report).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_NE(Report().find("signal: 11 (SIGSEGV)"), std::string::npos);
        EXPECT_EQ(fs::exists(outside), outsideExisted);
        if (outsideExisted) {
            std::ifstream in(outside);
            std::string line;
            std::getline(in, line);
            // The target of the link must keep its content: nothing was written through the link.
            EXPECT_EQ(line, "keep me");
        }
    }
}

TEST_F(CrashReportTest, InstallRejectsBadFoldersAndUninstallRestores)
{
    EXPECT_FALSE(platform::InstallCrashReporter(""));
    // Linux limits a path to 4096 bytes, so this name cannot be used.
    EXPECT_FALSE(platform::InstallCrashReporter(std::string(5000, 'a').c_str()));
    EXPECT_FALSE(platform::CrashReporterInstalled());
    // Read before the install, with no new action passed, so that the handler found after the
    // uninstall can be compared with it.
    struct sigaction before { };
    ::sigaction(SIGSEGV, nullptr, &before);
    ASSERT_TRUE(platform::InstallCrashReporter(m_folder.c_str()));
    EXPECT_TRUE(platform::CrashReporterInstalled());
    platform::UninstallCrashReporter();
    struct sigaction after { };
    ::sigaction(SIGSEGV, nullptr, &after);
    EXPECT_EQ(before.sa_sigaction, after.sa_sigaction);
    // The crashes of the other tests happened in forked children, whose memory is separate, so
    // they leave no mark in this process.
    EXPECT_FALSE(platform::CrashReportWritten());
}
