#include "tools/raiseguard/raiseguardclient.h"

#include "tools/raiseguard/commandsplit.h"

#include "tools/tests/toolstesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace raiseguard {
namespace {

    using toolstesting::ReadFile;
    using toolstesting::WaitForFile;
    using toolstesting::WriteRecorder;

    // The library beside the test binary, loaded anew for every call.
    class RaiseguardTest : public ::testing::Test {
    protected:
        RaiseguardTest() { toolstesting::OpenToAll(m_scratch.Path()); }

        std::vector<std::string> Record() const
        {
            std::vector<std::string> lines;
            if (!WaitForFile(m_record))
                return lines;
            std::istringstream in(ReadFile(m_record));
            for (std::string line; std::getline(in, line);)
                lines.push_back(line);
            return lines;
        }

        RaiseguardClient const m_client;
        ScratchFolder m_scratch;
        std::string const m_record = m_scratch / "record";
    };

    TEST_F(RaiseguardTest, IsElevatedMeansRoot)
    {
        EXPECT_EQ(m_client.IsElevated(), geteuid() == 0);
        EXPECT_FALSE(RaiseguardClient(m_scratch / "missing.so").IsElevated());
        EXPECT_EQ(toolstesting::InUnprivilegedChild([this] { return m_client.IsElevated() ? 1 : 0; }), 0);
        // Without pkexec nothing can be started elevated, and that is a plain failure.
        if (!toolstesting::Exists("/usr/bin/pkexec")) {
            EXPECT_FALSE(m_client.RunElevated("/bin/true", "", ""));
        }
    }

    TEST_F(RaiseguardTest, NotElevatedStartsDirectlyInTheFolder)
    {
        std::string const program = m_scratch / "program";
        WriteRecorder(program, m_record);
        int const started = toolstesting::InUnprivilegedChild(
            [&] { return m_client.RunNonElevated("program", "one \"two words\"", m_scratch.Path()) ? 1 : 0; });
        EXPECT_EQ(started, 1);
        std::vector<std::string> const record = Record();
        ASSERT_EQ(record.size(), 4u);
        EXPECT_EQ(record[0], m_scratch.Path());
        EXPECT_NE(record[1], "0");
        EXPECT_EQ(record[2], "one");
        EXPECT_EQ(record[3], "two words");
    }

    TEST_F(RaiseguardTest, FileNamesUpTo259CharactersFit)
    {
        // A path of exactly `length` characters to a program.
        auto const programOfLength = [this](size_t length) {
            std::string folder = m_scratch / "d";
            std::string const name = "/p";
            while (folder.size() + name.size() < length)
                folder += 'x';
            std::filesystem::create_directories(folder);
            toolstesting::OpenToAll(folder);
            std::string const program = folder + name;
            EXPECT_EQ(program.size(), length);
            WriteRecorder(program, m_record);
            return program;
        };
        std::string const fits = programOfLength(259);
        EXPECT_EQ(toolstesting::InUnprivilegedChild([&] { return m_client.RunNonElevated(fits, "", "") ? 1 : 0; }), 1);
        EXPECT_TRUE(WaitForFile(m_record));

        std::filesystem::remove(m_record);
        std::string const tooLong = programOfLength(260);
        EXPECT_EQ(
            toolstesting::InUnprivilegedChild([&] { return m_client.RunNonElevated(tooLong, "", "") ? 1 : 0; }), 0);
        EXPECT_FALSE(toolstesting::Exists(m_record));
    }

    TEST_F(RaiseguardTest, CommandLineWithQuotedPath)
    {
        std::string const folder = m_scratch / "with blank";
        std::filesystem::create_directories(folder);
        WriteRecorder(folder + "/program", m_record);
        int const called = toolstesting::InUnprivilegedChild(
            [&] { return m_client.RunNonElevatedA("  \"" + folder + "/program\"   word") ? 1 : 0; });
        EXPECT_EQ(called, 1);
        std::vector<std::string> const record = Record();
        ASSERT_EQ(record.size(), 3u);
        EXPECT_EQ(record[0], folder);
        EXPECT_EQ(record[2], "word");
    }

    TEST_F(RaiseguardTest, SplitRunCommandLine)
    {
        struct Case {
            char const* line;
            bool ok;
            char const* file;
            char const* parameters;
            char const* folder;
        };
        Case const cases[] = {
            { "\"/a b/p\"  x y", true, "/a b/p", "x y", "/a b" },
            { "  /bin/p  -v", true, "/bin/p", "-v", "/bin" },
            { "p", true, "p", "", "" },
            { "C:\\x\\p.exe arg", true, "C:\\x\\p.exe", "arg", "C:\\x" },
            { "\"/unclosed x", false, "", "", "" },
            { "   ", false, "", "", "" },
            { "\"\" x", false, "", "", "" },
        };
        for (auto const& c : cases) {
            RunCommand command;
            EXPECT_EQ(SplitRunCommandLine(c.line, command), c.ok) << c.line;
            if (!c.ok)
                continue;
            EXPECT_EQ(command.file, c.file) << c.line;
            EXPECT_EQ(command.parameters, c.parameters) << c.line;
            EXPECT_EQ(command.folder, c.folder) << c.line;
        }
        RunCommand command;
        EXPECT_FALSE(SplitRunCommandLine("/" + std::string(259, 'p'), command));
        EXPECT_TRUE(SplitRunCommandLine(std::string(259, 'p'), command));
    }

    TEST_F(RaiseguardTest, RootDropsToTheInvokingUser)
    {
        uid_t uid = 0;
        gid_t gid = 0;
        if (geteuid() != 0 || !toolstesting::NobodyUser(uid, gid))
            GTEST_SKIP() << "needs root and a user \"nobody\"";
        std::string const program = m_scratch / "program";
        WriteRecorder(program, m_record);

        unsetenv("PKEXEC_UID");
        unsetenv("SUDO_UID");
        EXPECT_FALSE(m_client.RunNonElevated(program, "", m_scratch.Path()));
        setenv("SUDO_UID", "0", 1);
        EXPECT_FALSE(m_client.RunNonElevated(program, "", m_scratch.Path()));

        setenv("SUDO_UID", std::to_string(uid).c_str(), 1);
        EXPECT_TRUE(m_client.RunNonElevated(program, "arg", m_scratch.Path()));
        unsetenv("SUDO_UID");
        std::vector<std::string> const record = Record();
        ASSERT_EQ(record.size(), 3u);
        EXPECT_EQ(record[1], std::to_string(uid));
        EXPECT_EQ(record[2], "arg");
    }

} // namespace
} // namespace raiseguard
