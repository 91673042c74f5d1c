/*
 * Checks how the log configuration is read from files in a temporary folder, and how passwords are
 * hidden in text bound for the log. The fixture supplies the server globals and each test writes
 * its own operations and deployment files; ReadConfig then builds the object that
 * GetLogConfiguration hands out, while LogMessage reads it on demand. That object, glb and the
 * global symbols outlive a single reading, so the loops that read repeatedly clear the symbols
 * before each round. The PasswordMask tests need no files or fixture: they compare texts before
 * and after masking, and finish with text produced by the real writer.
 */
#include "configtesting.h"
#include "failingallocation.h"
#include "tempfolder.h"

#include "config/logconfig/logconfiguration.h"
#include "config/logconfig/passwordmask.h"
#include "groundwork/core/globals.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"

#include <string_view>

using namespace ox2::config;
using configtesting::FailAllocationAfter;
using configtesting::AllocationFailed;
using configtesting::TempFolder;

namespace {

class LogConfigTest : public configtesting::ConfigTest {
protected:
    // glb has to exist before a reading, as a successful ReadConfig also leaves its result in
    // glb->logConfiguration. The %LogRoot symbol written here is what s_operations refers to, so a
    // test using that text depends on this file.
    void SetUp() override
    {
        ConfigTest::SetUp();
        glb = new SGlobals;
        m_folder.Write("serverglobals.cfg", "%LogRoot = logs\n");
    }
    // Undoes SetUp in reverse: the configuration is released while glb, which also points to it,
    // still exists, and the base class comes last.
    void TearDown() override
    {
        FreeLogConfiguration();
        delete glb;
        glb = nullptr;
        ConfigTest::TearDown();
    }

    void WriteFiles(std::string const& operations, std::string const& deployment)
    {
        m_folder.Write("operations/log.operations", operations);
        m_folder.Write("deployment/log.deployment", deployment);
    }

    TempFolder m_folder;
};

// The folder comes from the symbol in serverglobals.cfg: <--LogRoot--> becomes "logs", and the
// reading adds the slash, which gives "logs/".
constexpr char const* s_operations = "logdir = <--LogRoot-->\nHidePasswordInLogs = yes\n";
// Queue IDs are the names of the sub-chunks and may be negative. The second file name is quoted
// because it holds a blank; the quotes are not part of the value that is read.
constexpr char const* s_deployment = "errorlog = error.log\n"
                                     "{ = queues\n"
                                     "  { = 1\n    file = comm.log\n  }\n"
                                     "  { = -2\n    file = \"node log.txt\"\n  }\n"
                                     "}\n";

TEST_F(LogConfigTest, ReadsFolderFlagErrorLogAndQueues)
{
    WriteFiles(s_operations, s_deployment);
    ASSERT_TRUE(ReadConfig());
    auto const* configuration = GetLogConfiguration();
    ASSERT_NE(configuration, nullptr);
    EXPECT_EQ(glb->logConfiguration, configuration);
    EXPECT_EQ(configuration->logDirectory, "logs/");
    EXPECT_TRUE(configuration->hidePasswords);
    EXPECT_EQ(configuration->errorLog.fileName, "error.log");
    ASSERT_EQ(configuration->queues.size(), 2u);
    EXPECT_EQ(configuration->queues.at(1)->fileName, "comm.log");
    EXPECT_EQ(configuration->queues.at(-2)->fileName, "node log.txt");
}

// A folder that already ends in a slash gets no second one. The queues chunk must be present but
// may be empty, and LogMessage answers false here because the reading succeeded with the flag off.
TEST_F(LogConfigTest, FolderKeepsOneTrailingSlashAndFlagCanBeOff)
{
    WriteFiles("logdir = logs/\nHidePasswordInLogs = 0\n", "errorlog = e\n{ = queues\n}\n");
    ASSERT_TRUE(ReadConfig());
    EXPECT_EQ(GetLogConfiguration()->logDirectory, "logs/");
    EXPECT_TRUE(GetLogConfiguration()->queues.empty());
    EXPECT_FALSE(LogMessage());
}

TEST_F(LogConfigTest, BadConfigurationsFailWithOneErrorLine)
{
    // Each row breaks one thing and leaves the rest valid, so the expected line can only come from
    // that fault. Queue IDs are read more strictly than GetLong reads numbers: "1x" is refused
    // instead of being read as 1, and 4294967297, which is 2^32 + 1, must not wrap round to queue
    // 1. A repeated ID is an error too, not a silent replacement of the first.
    struct {
        char const* operations;
        char const* deployment;
        char const* line;
    } const cases[] = {
        { "logdir = \"\"\nHidePasswordInLogs = 1\n", s_deployment, "log: logdir is an empty string" },
        { "logdir = logs\n", s_deployment, "log: Item \"HidePasswordInLogs\" not found in chunk \"MainChunk\"" },
        { "logdir = logs\nHidePasswordInLogs = maybe\n", s_deployment, "log: Value 0 of item \"HidePasswordInLogs\": CAlphaNum::ToBool: Not a boolean value" },
        { s_operations, "errorlog = \"\"\n{ = queues\n}\n", "log: errorlog is an empty string" },
        { s_operations, "errorlog = e\n", "log: Chunk \"queues\" not found in chunk \"MainChunk\"" },
        { s_operations, "errorlog = e\n{ = queues\n{ = 1x\nfile = a\n}\n}\n", "log: Invalid queue ID: 1x" },
        { s_operations, "errorlog = e\n{ = queues\n{ = 4294967297\nfile = a\n}\n}\n", "log: Invalid queue ID: 4294967297" },
        { s_operations, "errorlog = e\n{ = queues\n{ = 3\nfile = \"\"\n}\n}\n", "log: file is an empty string for queue 3" },
        { s_operations, "errorlog = e\n{ = queues\n{ = 3\nfile = a\n}\n{ = 3\nfile = b\n}\n}\n", "log: Duplicate queue ID: 3" },
        { s_operations, "errorlog = e\n{ = queues\n{ = 3\n}\n}\n", "log: Item \"file\" not found in chunk \"3\"" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.line);
        // Symbols outlive a reading. A %LogRoot left from the previous row could be reported as
        // already defined, and that extra line would break the count of one.
        CGlobalSymbols::ClearForTesting();
        WriteFiles(c.operations, c.deployment);
        ox::log::CaptureSink capture;
        EXPECT_FALSE(ReadConfig());
        EXPECT_EQ(GetLogConfiguration(), nullptr);
        auto const lines = capture.Lines();
        // Stops here when the count is wrong, since lines[0] must not be touched on an empty list.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

// With no configuration to consult, LogMessage answers true, the answer that hides passwords. A
// failure is not remembered: the next call reads the files again, whereas a success is kept and
// later calls use it.
TEST_F(LogConfigTest, LogMessageFailsClosedAndRetries)
{
    ox::log::CaptureSink capture;
    EXPECT_TRUE(LogMessage());
    EXPECT_TRUE(capture.Contains("log: LogMessage: Unable to read configuration, aborting"));
    EXPECT_EQ(GetLogConfiguration(), nullptr);

    // Nothing is reset between the two calls, so the change from true to false shows that
    // LogMessage itself tried the reading again.
    WriteFiles("logdir = l\nHidePasswordInLogs = false\n", "errorlog = e\n{ = queues\n}\n");
    EXPECT_FALSE(LogMessage());
    ASSERT_NE(GetLogConfiguration(), nullptr);

    // Read once: a later change of the files has no effect.
    WriteFiles("logdir = l\nHidePasswordInLogs = true\n", "errorlog = e\n{ = queues\n}\n");
    EXPECT_FALSE(LogMessage());
}

TEST_F(LogConfigTest, OutOfMemoryFailsWithOneLine)
{
    WriteFiles(s_operations, s_deployment);
    // Each allocation of the reading fails once in turn, until none is left.
    int64_t at = 0;
    // The counter is the number of allocations let through before one fails: 0 fails the first, 1
    // the second, and so on. The loop ends at the first value the reading does not reach, which
    // means that it ran to its end undisturbed.
    for (;; ++at) {
        SCOPED_TRACE(at);
        // Both the symbols and the configuration go, so that each round starts from the same state
        // and the counter keeps pointing at the next allocation of the same sequence.
        CGlobalSymbols::ClearForTesting();
        FreeLogConfiguration();
        // Declared outside the block so that the results outlive the sink, which is gone before
        // the expectations run.
        std::vector<std::string> lines;
        bool read = false;
        {
            ox::log::CaptureSink capture;
            FailAllocationAfter(at);
            read = ReadConfig();
            // The outcome is fetched before the injection is switched off with -1, and it is
            // switched off before Lines(), because building that list allocates as well.
            bool const failed = AllocationFailed();
            FailAllocationAfter(-1);
            lines = capture.Lines();
            if (!failed)
                break;
        }
        EXPECT_FALSE(read);
        EXPECT_EQ(GetLogConfiguration(), nullptr);
        EXPECT_EQ(lines, std::vector<std::string> { "log: ReadConfig: out of memory" });
    }
    // Guards the test itself: if the injection never took effect, the loop would end at 0 and
    // prove nothing.
    EXPECT_GT(at, 10);
    // The last round had no failure, so its reading must have left a configuration behind.
    ASSERT_NE(GetLogConfiguration(), nullptr);

    // LogMessage passes the failure on and still fails closed.
    FreeLogConfiguration();
    CGlobalSymbols::ClearForTesting();
    ox::log::CaptureSink capture;
    // Only the first allocation fails, so there is memory again for the two messages expected
    // below.
    FailAllocationAfter(0);
    EXPECT_TRUE(LogMessage());
    FailAllocationAfter(-1);
    EXPECT_TRUE(capture.Contains("log: ReadConfig: out of memory"));
    EXPECT_TRUE(capture.Contains("log: LogMessage: Unable to read configuration, aborting"));
}

// The mask replaces the secret value with ten asterisks whatever its length, so that the length
// does not show either. The secret is the first value of LoginWithToken and the second of the
// other items; an item without a second value stays as it is, while an empty second value is
// masked.
TEST(PasswordMask, HidesTheWholePasswordValue)
{
    // A value ends at a comma outside quotes: in "se,cr\"et" neither the comma nor the escaped
    // quote ends it, so 123 survives. If a quote is never closed, the mask runs to the end of the
    // line, even when the open quote is in the user name, as in "Login = "open, pw, x". Names
    // match by case, so "login" is left alone.
    struct {
        char const* in;
        char const* out;
    } const cases[] = {
        { "Login = bob, secret, 123, EUR", "Login = bob, **********, 123, EUR" },
        { "Login = bob, \"se,cr\\\"et\", 123", "Login = bob, **********, 123" },
        { "Login = \"a,b\", pw, 123", "Login = \"a,b\", **********, 123" },
        { "Login = bob,, 123", "Login = bob, **********, 123" },
        { "SetUserInfo = bob, secret", "SetUserInfo = bob, **********" },
        { "SetUserInfo = bob", "SetUserInfo = bob" },
        { "Logout = bob, secret", "Logout = bob, **********" },
        { "PreLogout = bob, secret", "PreLogout = bob, **********" },
        { "NamePassChange = bob, new-secret", "NamePassChange = bob, **********" },
        { "SEND:\nStartGame = 1\nLogout = \"b,b\", \"se,cret\"\n",
            "SEND:\nStartGame = 1\nLogout = \"b,b\", **********\n" },
        { "Logout = Success", "Logout = Success" },
        { "LoginWithToken = abc.def, 12345, EUR, en, 2", "LoginWithToken = **********, 12345, EUR, en, 2" },
        { "LoginWithToken = \"a,b\", 1\nLogin = u, p", "LoginWithToken = **********, 1\nLogin = u, **********" },
        { "LoginWithToken = \"open, 1", "LoginWithToken = **********" },
        { "SetUserInfo = bob\nnext, line, here", "SetUserInfo = bob\nnext, line, here" },
        { "a, b, c", "a, b, c" },
        { "login = bob, pw, x", "login = bob, pw, x" },
        { "RECV:\n12:00, x\nLogin = bob, pw, x\n", "RECV:\n12:00, x\nLogin = bob, **********, x\n" },
        { "Login = a, p1, x\r\nSetUserInfo = b, p2\r\nLogin = c, p3\n", "Login = a, **********, x\r\nSetUserInfo = b, **********\r\nLogin = c, **********\n" },
        { "Login = \"open, pw, x\nnext, line", "Login = \"open, **********\nnext, line" },
        { "Login = bob, \"open pw, x\nnext, line", "Login = bob, **********\nnext, line" },
        { "Login = ", "Login = " },
        // Long values go on in quoted pieces on the next lines; every piece is hidden.
        { "Login = bob, \"secret-\"\n             \"and-more\", 123\nnext, line",
            "Login = bob, **********, 123\nnext, line" },
        { "Login = \"bob-\"\r\n\t\"smith\", \"pw-\"\r\n\t\"rest\"\r\nB = 1, 2",
            "Login = \"bob-\"\r\n\t\"smith\", **********\r\nB = 1, 2" },
        { "LoginWithToken = \"tok-\"\n  \"en\", 5", "LoginWithToken = **********, 5" },
        // The writer never opens an item's line with a quote: such a line goes with the value.
        { "Login = bob, pw\n\"quoted\" = 1", "Login = bob, **********" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(MaskPasswordInLogLine(c.in), c.out);
        // Writers skip the mask for texts the quick check clears.
        if (std::string_view(c.in) != c.out) {
            EXPECT_TRUE(MayHoldPassword(c.in));
        }
    }
}

// The quick check looks for an item name followed by exactly " = ", in matching case. It may
// answer true too often, as for "xLogin = a", which costs no more than a needless masking; a false
// for a text with a password would let that text skip the mask.
TEST(PasswordMask, QuickCheckFindsEveryMarkerAndOnlyWhole)
{
    struct {
        char const* text;
        bool held;
    } const cases[] = {
        { "Login = ", true }, { "xLogin = a", true }, { "a = 1, Logout = b", true }, { "= Login = ", true },
        { "SetUserInfo = ", true }, { "PreLogout = ", true }, { "NamePassChange = ", true },
        { "LoginWithToken = t", true }, { "Login =", false }, { "Login  = x", false }, { "Login=x", false },
        { "login = x", false }, { "Bet = 3, 12.5", false }, { "", false }, { "=", false }, { " = ", false },
    };
    for (auto const& c : cases)
        EXPECT_EQ(MayHoldPassword(c.text), c.held) << c.text;
}

// Uses KCBL's own output instead of hand-written text, so the mask is held to the way the writer
// really breaks long values.
TEST(PasswordMask, HidesEveryPieceOfAValueTheWriterBrokeUp)
{
    for (char const* marker : { "Login", "SetUserInfo", "LoginWithToken", "Logout", "PreLogout", "NamePassChange" }) {
        SCOPED_TRACE(marker);
        CKCBL document;
        // The secret has 40 characters, more than the 24 allowed in a line, so it cannot stay in
        // one piece.
        document.SetMaxLineLength(24);
        std::string const secret = "PASSWORD-PIECE-ONE-PIECE-TWO-PIECE-THREE";
        // A token is the first value of its item; the other items have the user name before the
        // secret.
        if (std::string(marker) == "LoginWithToken")
            document.NewItem(marker, KSTRING, secret.c_str(), KLONG, 7, KEND);
        else
            document.NewItem(marker, KSTRING, "bob", KSTRING, secret.c_str(), KLONG, 7, KEND);
        std::string const text = document.ExportString();
        // The first and last line break differ only if there are at least two. With one break, or
        // none, the value was not split and the test would show nothing.
        ASSERT_NE(text.find("\n"), text.rfind("\n")) << text; // the value was broken up
        std::string const masked = MaskPasswordInLogLine(text);
        EXPECT_EQ(masked.find("PIECE"), std::string::npos) << masked;
        // The number behind the secret must survive: the mask has to stop where the value ends,
        // not swallow the rest of the item.
        EXPECT_NE(masked.find("7"), std::string::npos) << masked;
    }
}

} // namespace
