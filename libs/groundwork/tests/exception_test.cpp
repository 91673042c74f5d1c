/*
 * Checks the exception classes in this process and the crash filter in child processes, since a
 * crash under the filter still kills the process it happens in. For each kind of crash the parent
 * makes a folder, lets the child install the filter and crash, then examines the exit status and
 * the report left in the folder.
 */
#include "groundwork/crash/exception.h"
#include "groundwork/crash/toplevelexceptionfilter.h"

#include "platform/system/debugoutput.h"
#include "platform/tests/childprocess.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>

using testing_child::Child;

TEST(CException, FieldsDefaultsAndMessages)
{
    // Null texts turn into placeholders. With neither a message nor a file name there is nothing
    // to compose, hence "N/A".
    CException empty(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(empty.GetMsg(), "N/A");
    EXPECT_EQ(empty.GetMethod(), "Unknown");
    EXPECT_EQ(empty.GetFilename(), "Unknown");

    // An empty message with a file name present is replaced by the file and line when asked for.
    // Dump, further down, still prints the message as the empty text it is.
    CException located("Connect", "", "socket", 12);
    EXPECT_EQ(located.GetMsg(), "File=socket Line=12");
    EXPECT_EQ(located.GetLine(), 12u);
    CException copy = located;
    EXPECT_EQ(copy.GetMethod(), "Connect");

    CCommException comm("Send", "timeout", "net", 3);
    EXPECT_STREQ(static_cast<char const*>(comm), "Communication error: 'timeout'");

    std::string output;
    // The handler is a plain function pointer, so the string travels through the sink argument. It
    // is removed again right after Dump because the string is a local.
    platform::SetDebugOutputHandlerForTesting(
        [](char const* text, void* sink) { *static_cast<std::string*>(sink) += text; }, &output);
    located.Dump();
    platform::SetDebugOutputHandlerForTesting(nullptr, nullptr);
    std::string const dashes(79, '-');
    EXPECT_EQ(
        output, dashes + "\nException in method: Connect, message: '', source: socket, line: 12\n" + dashes + "\n");
}

TEST(CException, ThrowFunctions)
{
    try {
        throw_pCExceptionf("table %d of %s", 7, "poker");
    } catch (CException* raised) {
        // These functions throw a pointer, so whoever catches it has to delete the object; the
        // unique_ptr does so on leaving the handler.
        std::unique_ptr<CException> owned(raised);
        EXPECT_EQ(owned->GetMsg(), "table 7 of poker");
    }
    try {
        throw_pCException(nullptr);
    } catch (CException* raised) {
        std::unique_ptr<CException> owned(raised);
        EXPECT_EQ(owned->GetMsg(), "N/A");
    }
    char const text[] = "plain";
    try {
        throw_String(text);
    } catch (char const* raised) {
        // Compares addresses, not characters: the same pointer that was passed in is thrown.
        EXPECT_EQ(raised, text);
    }
}

namespace {

// Without the attribute the undefined-behaviour sanitizer could step in before the signal. The
// volatile pointer keeps the compiler from reasoning about the null, and the volatile target keeps
// the store.
__attribute__((no_sanitize("undefined"))) void DereferenceNull()
{
    int volatile* volatile pointer = nullptr;
    *pointer = 1;
}

void Throw() { throw std::logic_error("deck is short"); }

// An exception cannot leave a noexcept function, so std::terminate runs and the process ends with
// SIGABRT even if some caller could catch it.
void ThrowUnhandled() noexcept { Throw(); }

} // namespace

// A child process that crashes under the filter leaves one report beside it
// and still dies of the crash.
TEST(TopLevelExceptionFilter, CrashesLeaveOneReportAndStillKill)
{
    struct Case {
        char const* what;
        void (*crash)();
        int signal;
        char const* line;
    };
    // St11logic_error is the mangled form of std::logic_error, in which 11 is the length of the
    // name.
    Case const cases[] = {
        { "null dereference", &DereferenceNull, SIGSEGV, "signal: 11 (SIGSEGV)" },
        { "unhandled exception", &ThrowUnhandled, SIGABRT,
            "reason: unhandled C++ exception of type St11logic_error: deck is short" },
    };
    for (Case const& c : cases) {
        // mkdtemp replaces the six X in place, so it needs a writable string, and the name is only
        // usable afterwards.
        std::string folder = (std::filesystem::temp_directory_path() / "crashfilter-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        Child child([&](int) {
            // Default actions first, so that handlers installed earlier in the process cannot
            // change how the child dies.
            for (int signal : { SIGSEGV, SIGABRT })
                std::signal(signal, SIG_DFL);
            TopLevelExceptionFilter::SetDumpFolder(folder.c_str());
            TopLevelExceptionFilter filter;
            TopLevelExceptionFilter second; // changes nothing
            c.crash();
            return 0;
        });
        int const status = child.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << c.what << ": " << status;
        std::ifstream in(folder + "/core.dmp");
        std::stringstream report;
        report << in.rdbuf();
        std::string const text = report.str();
        EXPECT_NE(text.find(c.line), std::string::npos) << c.what;
        // The first and the last match coincide, so the heading is not written twice although two
        // filter objects exist.
        EXPECT_EQ(text.find("Crash report"), text.rfind("Crash report")) << c.what;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << c.what;
        std::filesystem::remove_all(folder);
    }
    // A null folder brings back a default, which is never empty here.
    TopLevelExceptionFilter::SetDumpFolder(nullptr);
    EXPECT_FALSE(TopLevelExceptionFilter::GetDumpFolder().empty());
}
