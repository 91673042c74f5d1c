// The support log file: its line form, when it starts, the kept-open and the
// bounded files, and the sink it stands in for.
#include "groundwork/log/capturesink.h"
#include "groundwork/log/filesink.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/system/clock.h"
#include "platform/system/walltime.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using ox::log::FileSink;
using ox::log::Level;

namespace {

class FileSinkTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        platform::SetClockFrozenForTesting(true);
        platform::SetClockOffsetForTesting(1234);
        // The hourly log is named after the wall clock's hour, read at each
        // write and again when the test asks for the name: held, so that no
        // hour turns in between.
        platform::SetWallClockForTesting(1257251696);
    }
    void TearDown() override
    {
        platform::SetWallClockForTesting(-1);
        platform::SetClockOffsetForTesting(0);
        platform::SetClockFrozenForTesting(false);
        TempFolder::TearDown();
    }
};

} // namespace

TEST(FileSinkLine, StampsLevelAndChannelAndDropsTheTextsLineEnds)
{
    struct Case {
        uint32_t ms;
        Level level;
        char const* text;
        char const* line;
    };
    Case const cases[] = {
        { 0, Level::Debug, "a", "         0 DEBUG chan: a\n" },
        { 42, Level::Info, "b\r\n\n", "        42 INFO  chan: b\n" },
        { 4294967295u, Level::Warning, "", "4294967295 WARN  chan: \n" },
        { 7, Level::Error, "x\ny", "         7 ERROR chan: x\ny\n" },
        { 7, Level::Fatal, "\n", "         7 FATAL chan: \n" },
    };
    for (Case const& c : cases)
        EXPECT_EQ(FileSink::FormatLine(c.ms, c.level, "chan", c.text), c.line);
}

TEST_F(FileSinkTest, WithoutTheConfigurationOnlyTheFolderIsMade)
{
    ox::log::CaptureSink capture;
    {
        FileSink sink;
        EXPECT_FALSE(sink.StartWhenConfigured("logging.cfg", "logs/log.txt"));
        EXPECT_FALSE(sink.StartWhenConfigured("logging.cfg", "logs/casino.txt", 100));
        EXPECT_FALSE(sink.IsWriting());
        ox::log::Log("test.filesink").Error("seen by the capture");
    }
    EXPECT_TRUE(std::filesystem::is_directory(At("install/logs")));
    EXPECT_FALSE(std::filesystem::exists(At("install/logs/log.txt")));
    EXPECT_TRUE(capture.Contains("seen by the capture"));
}

TEST_F(FileSinkTest, AppendsToTheKeptFileAndPutsThePreviousSinkBack)
{
    Put(At("install/logging.cfg"), "");
    Put(At("install/logs/log.txt"), "earlier run\n");
    ox::log::CaptureSink capture;
    {
        FileSink sink;
        ASSERT_TRUE(sink.StartWhenConfigured("logging.cfg", "logs/log.txt"));
        EXPECT_TRUE(sink.IsWriting());
        ox::log::Log("test.filesink").Error("Test: %d", 1);
        // Flushed at once: readers see every line while the program runs.
        EXPECT_EQ(Get(At("install/logs/log.txt")), "earlier run\n      1234 ERROR test.filesink: Test: 1\n");
    }
    ox::log::Log("test.filesink").Info("after");
    EXPECT_EQ(capture.Lines(), std::vector<std::string> { "test.filesink: after" });

    FileSink unwritable;
    std::filesystem::create_directories(At("install/folder.txt"));
    EXPECT_FALSE(unwritable.StartWhenConfigured("logging.cfg", "folder.txt"));
    EXPECT_FALSE(unwritable.IsWriting());
}

TEST_F(FileSinkTest, TheBoundedFileIsEmptiedBeforeItWouldGrowPastItsSize)
{
    Put(At("install/logging.cfg"), "");
    FileSink sink;
    ASSERT_TRUE(sink.StartWhenConfigured("logging.cfg", "logs/casino.txt", 80));
    ox::log::Log const log("test.filesink");
    log.Info("one");
    log.Info("two");
    std::string const two = "      1234 INFO  test.filesink: one\n      1234 INFO  test.filesink: two\n";
    EXPECT_EQ(Get(At("install/logs/casino.txt")), two);
    log.Info("three");
    EXPECT_EQ(Get(At("install/logs/casino.txt")), "      1234 INFO  test.filesink: three\n");
    // Made again when it went away while the program ran.
    std::filesystem::remove_all(At("install/logs"));
    log.Info("four");
    EXPECT_EQ(Get(At("install/logs/casino.txt")), "      1234 INFO  test.filesink: four\n");
}

// The installer logs its command line: no other local user may read a log.
TEST_F(FileSinkTest, LogFoldersAndFilesAreClosedToOtherUsers)
{
    auto const mode = [](std::string const& path) {
        struct stat info { };
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0xFFFFu;
    };
    mode_t const umask = ::umask(022);
    Put(At("install/logging.cfg"), "");
    // A file of an earlier version, open to everyone, and a link the user made
    // to a file of their own elsewhere.
    Put(At("install/old/log.txt"), "earlier\n");
    ::chmod(At("install/old/log.txt").c_str(), 0644);
    Put(At("elsewhere.txt"), "");
    ::chmod(At("elsewhere.txt").c_str(), 0644);
    std::filesystem::create_directories(At("install/linked"));
    std::filesystem::create_symlink(At("elsewhere.txt"), At("install/linked/log.txt"));
    struct Case {
        char const* file;
        int maxBytes;
        char const* folder;
    } const cases[] = {
        { "logs/log.txt", 0, "install/logs" },
        { "bounded/deep/casino.txt", 100, "install/bounded/deep" },
        { "old/log.txt", 0, nullptr },
        { "linked/log.txt", 0, nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.file);
        {
            FileSink sink;
            ASSERT_TRUE(sink.StartWhenConfigured("logging.cfg", c.file, c.maxBytes));
            ox::log::Log("test.filesink").Error("secret");
        }
        if (c.folder) {
            EXPECT_EQ(mode(At(c.folder)), 0700u);
        }
    }
    EXPECT_EQ(mode(At("install/bounded")), 0755u);
    EXPECT_EQ(mode(At("install/logs/log.txt")), 0600u);
    EXPECT_EQ(mode(At("install/bounded/deep/casino.txt")), 0600u);
    EXPECT_EQ(mode(At("install/old/log.txt")), 0600u);
    EXPECT_NE(Get(At("install/old/log.txt")).find("earlier\n"), std::string::npos);
    EXPECT_NE(Get(At("elsewhere.txt")).find("secret"), std::string::npos);
    EXPECT_EQ(mode(At("elsewhere.txt")), 0644u);

    // The hourly communication log of the same folder rule.
    LogFile hourly;
    hourly.SetName("comm/comm.txt", true);
    hourly.Write("line", 4);
    EXPECT_EQ(mode(At("install/comm")), 0700u);
    EXPECT_EQ(mode(At("install/" + hourly.GetFileName())), 0600u);
    ::umask(umask);
}
