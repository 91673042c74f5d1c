/*
 * Checks a set of named counters that are declared by number with MapError and raised by
 * Statistics or Error, and the two text files they can write. The error file gets a line for an
 * error, the summary file lists the counters. Both files are read only after the inner scope has
 * destroyed the CStatistics object. Time stamps are masked so that the rest of the text can be
 * compared exactly.
 */
#include "common/stats/statistics.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using StatisticsTest = TempFolder;

// The text with every digit in [from, from + count) shown as '#', for time stamps.
std::string Masked(std::string text, size_t from, size_t count)
{
    // Stops at the end of a short text. Separators stay as they are, so a stamp with a wrong
    // layout still fails the comparison.
    for (size_t i = from; i < text.size() && i < from + count; ++i)
        if (text[i] >= '0' && text[i] <= '9')
            text[i] = '#';
    return text;
}

TEST_F(StatisticsTest, CountsOccurrencesAndErrorsAndLogsEachError)
{
    std::string const errors = At("logs/errors.log");
    std::filesystem::create_directories(At("logs"));
    {
        CStatistics statistics;
        ASSERT_TRUE(statistics.MapError(7, "Join"));
        // A number can be mapped once; the refused second name doesn't replace "Join", as the
        // check of m_name shows.
        EXPECT_FALSE(statistics.MapError(7, "Other"));
        ASSERT_TRUE(statistics.SetErrorFile(errors.c_str()));
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(statistics.Statistics(7));
        EXPECT_TRUE(statistics.Error(7, "table refused the seat request"));

        CStatistics::CMap const* map = statistics.GetFirstMap();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->m_name, "Join");
        // Error raises both counters: three Statistics calls and one Error give a count of 4 with
        // an error count of 1.
        EXPECT_EQ(map->m_count, 4);
        EXPECT_EQ(map->m_errorCount, 1);
        // The entry keeps only the first 20 characters, while the error file gets the whole
        // message.
        EXPECT_STREQ(map->m_lastError, "table refused the se");
        EXPECT_EQ(Masked(map->m_lastErrorTime, 0, 8), "##:##:##");
        EXPECT_EQ(statistics.GetNextMap(), nullptr);

        ox::log::CaptureSink sink;
        // An unmapped number is refused and logged by both calls, and the existing counter stays
        // at 4.
        EXPECT_FALSE(statistics.Statistics(8));
        EXPECT_FALSE(statistics.Error(8, "x"));
        EXPECT_EQ(sink.Lines(),
            (std::vector<std::string> { "game.general.statistics: CStatistics: Unknown ERROR: 8",
                "game.general.statistics: CStatistics: Unknown ERROR: 8" }));
        EXPECT_EQ(map->m_count, 4);
    }
    std::string const text = Get(errors);
    // The stamp fills the first 17 characters: eight digits, a space and a time of eight
    // characters. The error number is right-aligned to four places.
    EXPECT_EQ(Masked(text, 0, 17), "######## ##:##:## (   7) Join (count: 4, bot: table refused the seat request)\r\n");
}

TEST_F(StatisticsTest, SummaryListsCountersRightAlignedInDeclarationOrder)
{
    std::string const summary = At("summary.log");
    {
        CStatistics statistics;
        // 30, 2, 11 is not ascending, so a summary sorted by number would fail.
        statistics.MapError(30, "Spin");
        statistics.MapError(2, "Login");
        statistics.MapError(11, "Leave");
        ASSERT_TRUE(statistics.SetStatisticsFile(summary.c_str()));
        // Five digits beside the one-digit counts make the right alignment visible.
        for (int i = 0; i < 12345; ++i)
            statistics.Statistics(2);
        statistics.Statistics(30);
    }
    std::string const text = Get(summary);
    // Masking starts at 12, just behind "Stopped at: ", and covers the 17 characters of the stamp.
    EXPECT_EQ(Masked(text, 12, 17),
        "Stopped at: ######## ##:##:##\r\nCount   Error\r\n"
        "       1 Spin\r\n   12345 Login\r\n       0 Leave\r\n");
}

TEST_F(StatisticsTest, WithoutFileNamesNothingIsWritten)
{
    {
        CStatistics statistics;
        statistics.MapError(1, "Deal");
        EXPECT_TRUE(statistics.Error(1, "no file"));
        // A null name is refused, and the next Error still succeeds because having no file is no
        // failure.
        EXPECT_FALSE(statistics.SetErrorFile(nullptr));
        EXPECT_FALSE(statistics.SetStatisticsFile(nullptr));
        EXPECT_TRUE(statistics.Error(1, "still none"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_root / "install"));
    EXPECT_FALSE(std::filesystem::exists(m_root / "relocated"));
}

TEST_F(StatisticsTest, AnErrorFileThatCannotBeOpenedAnswersFalseButCounts)
{
    CStatistics statistics;
    statistics.MapError(1, "Deal");
    // The parent folder doesn't exist, so the file can't be created; the test expects Error to
    // report that.
    statistics.SetErrorFile(At("missing/folder/errors.log").c_str());
    EXPECT_FALSE(statistics.Error(1, "lost"));
    EXPECT_EQ(statistics.GetFirstMap()->m_errorCount, 1);
}

TEST_F(StatisticsTest, ErrorDatabase)
{
    CStatistics statistics;
    // A null second argument is refused; after the complete call, Error still answers true.
    EXPECT_FALSE(statistics.SetErrorDB("host", nullptr, "user", "password"));
    EXPECT_TRUE(statistics.SetErrorDB("host", "errors", "user", "password"));
    statistics.MapError(1, "Deal");
    EXPECT_TRUE(statistics.Error(1, "to no database"));
}

} // namespace
