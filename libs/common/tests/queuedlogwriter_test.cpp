/*
 * Tests the queued log writer through the files it leaves on disk and the complaints it sends to
 * the capture sink. The fixture writes a configuration into a temporary folder and sets the wall
 * clock, so file names and time stamps are known in advance. The first logged line reads the
 * configuration, which then stays in use until FreeLogConfiguration. A test that changes the files
 * after a successful read must therefore free it before it logs again.
 */
#include "common/log/queuedlogwriter.h"
#include "config/globalsymbols/globalsymbols.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/system/calendar.h"
#include "platform/system/walltime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace ox2::config;

namespace {

int64_t Utc(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    platform::CalendarTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    time.second = second;
    int64_t seconds = 0;
    // A date that cannot be converted fails the running test here, rather than showing up later as
    // a wrong file name.
    EXPECT_TRUE(platform::FromUniversalCalendar(time, seconds));
    return seconds;
}

std::vector<std::string> Lines(std::string const& path)
{
    std::istringstream in(ScratchFolder::Read(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Configuration files generated in the current folder; the logs go to an
// absolute folder "logs/" beside it.
class QueuedLogWriter : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        CGlobalSymbols::ClearForTesting();
        platform::SetWallClockForTesting(Utc(2009, 11, 3, 12, 34, 56));
        // Ends in a slash, so the tests append file names directly. The folder sub is not created,
        // which is why queue 2 cannot open its file at first.
        m_logs = At("logs/");
        std::filesystem::create_directories(m_logs);
        Configure("errorlog = errors\n{ = queues\n { = 1\n  file = game\n }\n { = 2\n  file = sub/table\n }\n}\n");
    }
    void TearDown() override
    {
        // The configuration, the clock and the global symbols are set through functions outside
        // the fixture object, so they would carry over into the next test if they were not reset.
        FreeLogConfiguration();
        platform::SetWallClockForTesting(-1);
        CGlobalSymbols::ClearForTesting();
        TempFolder::TearDown();
    }

    // Only writes the files. A configuration already loaded stays in force until
    // FreeLogConfiguration is called.
    void Configure(std::string const& deployment, char const* hide = "yes")
    {
        Put(At("install/serverglobals.cfg"), "%Unused = 1\n");
        Put(At("install/operations/log.operations"),
            "logdir = \"" + m_logs + "\"\nHidePasswordInLogs = " + hide + "\n");
        Put(At("install/deployment/log.deployment"), deployment);
    }

    HostGlobals m_host;
    std::string m_logs;
};

TEST_F(QueuedLogWriter, LinesLandInTheDatedFileOfTheirQueue)
{
    EXPECT_TRUE(LogMessage("table", "hello", 1));
    EXPECT_TRUE(logMessageF(1, "table", "seat %d of %s", 3, "Roulette"));
    EXPECT_EQ(Lines(m_logs + "game20091103"),
        (std::vector<std::string> { "20091103 123456 table: hello", "20091103 123456 table: seat 3 of Roulette" }));

    ox::log::CaptureSink sink;
    // An empty module and an empty message are replaced by fixed texts, and an unknown queue still
    // counts as logged, because the error log took the line.
    EXPECT_TRUE(LogMessage("", "", 17));
    EXPECT_TRUE(sink.Contains("LogMessage: queue 17: unknown queue, using error log instead"));
    EXPECT_EQ(Lines(m_logs + "errors20091103"),
        (std::vector<std::string> { "20091103 123456 Unknown Module: Empty Message" }));
}

TEST_F(QueuedLogWriter, ARelativeLogFolderIsRelocated)
{
    // Replaces the file from SetUp. No line has been logged yet, so nothing has to be freed for
    // the change to be read.
    Put(At("install/operations/log.operations"), "logdir = logs\nHidePasswordInLogs = yes\n");
    EXPECT_TRUE(LogMessage("m", "relocated", 1));
    EXPECT_EQ(Lines(Relocated("logs/game20091103")), (std::vector<std::string> { "20091103 123456 m: relocated" }));
}

TEST_F(QueuedLogWriter, MidnightUtcStartsANewFile)
{
    platform::SetWallClockForTesting(Utc(2009, 11, 3, 23, 59, 59));
    EXPECT_TRUE(LogMessage("m", "before", 1));
    // The configuration stays loaded across the two lines, so the file name must be worked out
    // from the clock for each line and not once at loading.
    platform::SetWallClockForTesting(Utc(2009, 11, 4, 0, 0, 1));
    EXPECT_TRUE(LogMessage("m", "after", 1));
    EXPECT_EQ(Lines(m_logs + "game20091103"), (std::vector<std::string> { "20091103 235959 m: before" }));
    EXPECT_EQ(Lines(m_logs + "game20091104"), (std::vector<std::string> { "20091104 000001 m: after" }));
}

TEST_F(QueuedLogWriter, FallsBackToTheErrorLogAndSurvivesWhenNothingCanBeWritten)
{
    // The folder of queue 2's file does not exist.
    ox::log::CaptureSink sink;
    EXPECT_TRUE(LogMessage("m", "to the error log", 2));
    EXPECT_TRUE(sink.Contains("GetLogFile: could not open file " + m_logs + "sub/table20091103: "));
    EXPECT_TRUE(sink.Contains("LogMessage: queue 2: using error log instead"));
    EXPECT_EQ(Lines(m_logs + "errors20091103"), (std::vector<std::string> { "20091103 123456 m: to the error log" }));

    // Neither file can be opened: the line is dropped and reported.
    FreeLogConfiguration();
    Configure("errorlog = missing/errors\n{ = queues\n { = 2\n  file = sub/table\n }\n}\n");
    EXPECT_FALSE(LogMessage("m", "dropped", 2));
    EXPECT_TRUE(sink.Contains("LogMessage: queue 2: failed logging even in error log"));

    // The configuration is not freed here. The next line reaches its own file only because a
    // failed open is tried again.
    std::filesystem::create_directories(m_logs + "sub");
    EXPECT_TRUE(LogMessage("m", "back", 2));
    EXPECT_EQ(Lines(m_logs + "sub/table20091103"), (std::vector<std::string> { "20091103 123456 m: back" }));
}

TEST_F(QueuedLogWriter, AnUnreadableConfigurationIsReadAgainOnTheNextLine)
{
    std::filesystem::remove(At("install/deployment/log.deployment"));
    ox::log::CaptureSink sink;
    EXPECT_FALSE(LogMessage("m", "lost", 1));
    EXPECT_TRUE(sink.Contains("LogMessage: queue 1: Unable to read configuration"));
    // No FreeLogConfiguration is needed before the next line, since a failed read leaves no
    // configuration in use.
    Configure("errorlog = errors\n{ = queues\n { = 1\n  file = game\n }\n}\n");
    EXPECT_TRUE(LogMessage("m", "kept", 1));
    EXPECT_EQ(Lines(m_logs + "game20091103"), (std::vector<std::string> { "20091103 123456 m: kept" }));
}

TEST_F(QueuedLogWriter, MasksPasswordsWhenAsked)
{
    // Every item that carries a password (or a login token) is masked.
    std::vector<std::string> const lines { "Login = bob, secret", "SetUserInfo = bob, secret",
        "Logout = bob, secret", "PreLogout = bob, secret", "NamePassChange = bob, secret",
        "LoginWithToken = secret" };
    for (std::string const& line : lines)
        EXPECT_TRUE(LogMessage("node", line.c_str(), 1));
    FreeLogConfiguration();
    Configure("errorlog = errors\n{ = queues\n { = 1\n  file = game\n }\n}\n", "no");
    EXPECT_TRUE(LogMessage("node", "Login = bob, secret", 1));
    // The user name stays readable and only the part after the comma is masked, while a token is
    // masked whole. The mask has ten characters for a secret of six, so it does not give the
    // length away. The seventh line follows in the same file, as reloading the configuration does
    // not empty it.
    EXPECT_EQ(Lines(m_logs + "game20091103"),
        (std::vector<std::string> { "20091103 123456 node: Login = bob, **********",
            "20091103 123456 node: SetUserInfo = bob, **********", "20091103 123456 node: Logout = bob, **********",
            "20091103 123456 node: PreLogout = bob, **********",
            "20091103 123456 node: NamePassChange = bob, **********",
            "20091103 123456 node: LoginWithToken = **********", "20091103 123456 node: Login = bob, secret" }));
}

TEST_F(QueuedLogWriter, LongAndConcurrentFormattedLinesStayWhole)
{
    ox::log::CaptureSink sink;
    std::string const longText(70000, 'x');
    EXPECT_TRUE(logMessageF(1, "m", "%s", longText.c_str()));
    EXPECT_TRUE(sink.Contains("logMessageF: queue 1: log message truncated"));
    std::vector<std::string> lines = Lines(m_logs + "game20091103");
    ASSERT_EQ(lines.size(), 1u);
    // Of the 70000 characters 65535 are kept. The time stamp and module come on top of that limit,
    // 19 characters here.
    EXPECT_EQ(lines[0].size(), std::string("20091103 123456 m: ").size() + 65535);

    // Two tables on two threads.
    std::filesystem::remove(m_logs + "game20091103");
    // Both threads start without a loaded configuration, so their first lines may also meet while
    // it is being read.
    FreeLogConfiguration();
    auto writer = [](char letter) {
        ThreadBlockScope block;
        std::string const text(2000, letter);
        for (int i = 0; i < 200; ++i)
            logMessageF(1, "m", "%s %d", text.c_str(), i);
    };
    std::thread first(writer, 'a');
    std::thread second(writer, 'b');
    first.join();
    second.join();
    lines = Lines(m_logs + "game20091103");
    ASSERT_EQ(lines.size(), 400u);
    std::set<std::string> seen;
    for (std::string const& line : lines) {
        std::string const body = line.substr(std::string("20091103 123456 m: ").size());
        // The shortest body is 2000 letters, a space and one digit. Checking this first keeps
        // body[0] valid.
        ASSERT_GE(body.size(), 2002u);
        char const letter = body[0];
        EXPECT_EQ(body.substr(0, 2000), std::string(2000, letter)) << "one line mixes two threads";
        seen.insert(body);
    }
    // Two letters with 200 numbers each give 400 different bodies. Together with the count of 400
    // lines this shows that none was lost or written twice.
    EXPECT_EQ(seen.size(), 400u);
}

} // namespace
