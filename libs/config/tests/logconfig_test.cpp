#include "configtesting.h"
#include "tempfolder.h"

#include "config/logconfig/logconfiguration.h"
#include "config/logconfig/passwordmask.h"
#include "groundwork/core/globals.h"
#include "groundwork/log/capturesink.h"

using namespace ox2::config;
using configtesting::TempFolder;

namespace {

class LogConfigTest : public configtesting::ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        glb = new SGlobals;
        m_folder.Write("serverglobals.cfg", "%LogRoot = logs\n");
    }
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

constexpr char const* s_operations = "logdir = <--LogRoot-->\nHidePasswordInLogs = yes\n";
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
        CGlobalSymbols::ClearForTesting();
        WriteFiles(c.operations, c.deployment);
        ox::log::CaptureSink capture;
        EXPECT_FALSE(ReadConfig());
        EXPECT_EQ(GetLogConfiguration(), nullptr);
        auto const lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

TEST_F(LogConfigTest, LogMessageFailsClosedAndRetries)
{
    ox::log::CaptureSink capture;
    EXPECT_TRUE(LogMessage());
    EXPECT_TRUE(capture.Contains("log: LogMessage: Unable to read configuration, aborting"));
    EXPECT_EQ(GetLogConfiguration(), nullptr);

    WriteFiles("logdir = l\nHidePasswordInLogs = false\n", "errorlog = e\n{ = queues\n}\n");
    EXPECT_FALSE(LogMessage());
    ASSERT_NE(GetLogConfiguration(), nullptr);

    // Read once: a later change of the files has no effect.
    WriteFiles("logdir = l\nHidePasswordInLogs = true\n", "errorlog = e\n{ = queues\n}\n");
    EXPECT_FALSE(LogMessage());
}

TEST(PasswordMask, HidesTheWholePasswordValue)
{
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
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(MaskPasswordInLogLine(c.in), c.out);
    }
}

} // namespace
