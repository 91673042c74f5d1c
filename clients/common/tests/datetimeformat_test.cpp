// Date and time texts in the player's layout: the seven server layouts, the
// three zones with daylight saving (one of them by half an hour) on both
// change days, and the settings items.
#include "messagerecorder.h"

#include "common/config/configmainxrs.h"
#include "common/datetime/datetimeformat.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/strings/stringlistmanager.h"
#include "groundwork/testing/tempfolder.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using common::DateTimeFormat;

namespace {

// The process's time zone for the scope's life.
class Zone {
public:
    explicit Zone(char const* zone)
    {
        // The old value is copied into a string, because the pointer from getenv may not outlive
        // the setenv that follows.
        if (char const* previous = std::getenv("TZ"))
            m_previous = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // A variable that was unset is removed again rather than set to an empty text, which would be
    // a different state. The tzset at the end makes the C library take up the restored zone.
    ~Zone()
    {
        if (m_previous)
            ::setenv("TZ", m_previous->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // A copy would restore the old zone a second time, at the end of its own life.
    Zone(Zone const&) = delete;
    Zone& operator=(Zone const&) = delete;

private:
    std::optional<std::string> m_previous;
};

class DateTimeFormatTest : public ::testing::Test {
protected:
    // The string manager is shared by the whole process, so the names are set again before each
    // test. That undoes the changes to March made by the month name test. The keys count from 1:
    // index 0 fills STR_ABBREVIATED_MONTH_1.
    void SetUp() override
    {
        static char const* const kMonths[]
            = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        for (int i = 0; i < 12; ++i)
            strings.SetString("STR_ABBREVIATED_MONTH_" + std::to_string(i + 1), kMonths[i], "");
    }

    // Sets all three choices, so a test that uses it does not depend on the defaults of a new
    // object.
    static DateTimeFormat Choice(DateTimeFormat::DateFormat date, DateTimeFormat::TimeFormat time, bool local)
    {
        DateTimeFormat format;
        format.SetDFormat(date);
        format.SetTFormat(time);
        format.SetLocal(local);
        return format;
    }

    // One zone file stands for the whole database. Without the database the C library would
    // typically treat the zone names as UTC, and the expected local times could not come out.
    static bool HaveZones() { return std::system("test -e /usr/share/zoneinfo/Australia/Lord_Howe") == 0; }
};

using DF = DateTimeFormat;

} // namespace

TEST_F(DateTimeFormatTest, TheSevenLayoutsInEachChoice)
{
    // In UTC local time and GMT are the same, so the rows test only the reading and writing of
    // layouts.
    Zone utc("UTC");
    struct Row {
        DF::InputFormat input;
        char const* text;
        DF::DateFormat date;
        DF::TimeFormat time;
        bool seconds;
        char const* expected;
    };
    // Seconds that the input lacks are written as 00 when asked for, and layouts without a time
    // give a date alone even then. On the 12-hour clock 23:59:58 becomes 11:59:58 PM and 00:00
    // becomes 12:00 AM.
    Row const rows[] = {
        { DF::INPUT_YMD_DOTS_HM, "2024.07.15 09:05", DF::DATE_DAY_FIRST, DF::TIME_24H, false, "15 Jul 2024 09:05" },
        { DF::INPUT_YMD_DOTS_HM, "2024.07.15 09:05", DF::DATE_MONTH_FIRST, DF::TIME_12H, true,
            "Jul 15 2024 09:05:00 AM" },
        { DF::INPUT_MDY_SLASHES_HMS_AMPM, "7/15/2024 1:05:09 PM", DF::DATE_YEAR_FIRST, DF::TIME_24H, true,
            "2024 Jul 15 13:05:09" },
        { DF::INPUT_MDY_SLASHES_HMS_AMPM, "7/15/2024 12:05:09 PM", DF::DATE_DAY_FIRST, DF::TIME_24H, false,
            "15 Jul 2024 12:05" },
        { DF::INPUT_MDY_SLASHES_HMS_AMPM, "7/15/2024 12:05:09 AM", DF::DATE_DAY_FIRST, DF::TIME_24H, false,
            "15 Jul 2024 12:05" },
        { DF::INPUT_MDY_SLASHES_HMS_AMPM, "7/15/2024 1:05:09 pm", DF::DATE_DAY_FIRST, DF::TIME_24H, false,
            "15 Jul 2024 01:05" },
        { DF::INPUT_MDY_DASHES_HMS, "12-31-2023 23:59:58", DF::DATE_DAY_FIRST, DF::TIME_12H, true,
            "31 Dec 2023 11:59:58 PM" },
        { DF::INPUT_YMD_DOTS, "2024.02.29", DF::DATE_DAY_FIRST, DF::TIME_24H, true, "29 Feb 2024" },
        { DF::INPUT_ISO_UTC, "2024-01-02T03:04:05Z", DF::DATE_MONTH_FIRST, DF::TIME_24H, true, "Jan 02 2024 03:04:05" },
        { DF::INPUT_YMD_DASHES_HM, "2024-01-02 00:00", DF::DATE_DAY_FIRST, DF::TIME_12H, false,
            "02 Jan 2024 12:00 AM" },
        { DF::INPUT_YMD_DASHES, "2024-01-02", DF::DATE_YEAR_FIRST, DF::TIME_12H, true, "2024 Jan 02" },
        // scanf reads blanks before numbers and around the layout's blanks.
        { DF::INPUT_YMD_DASHES_HM, " 2024-1-2   7: 8", DF::DATE_DAY_FIRST, DF::TIME_24H, false, "02 Jan 2024 07:08" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        DateTimeFormat format = Choice(row.date, row.time, true);
        // The third argument says whether the text is GMT or local time. Both values must give the
        // same result here.
        EXPECT_EQ(format.Convert(row.text, row.input, true, row.seconds), row.expected);
        EXPECT_EQ(format.Convert(row.text, row.input, false, row.seconds), row.expected) << "no zone to cross";
    }
}

TEST_F(DateTimeFormatTest, TextsThatDoNotFitAreReturnedOrRefused)
{
    DateTimeFormat format;
    struct Row {
        // A plain int, so that the rows can hold numbers outside the enumeration; it is cast only
        // at the call.
        int input;
        char const* text;
        char const* expected;
        // Part of the log line the row must cause, or null when nothing may be logged.
        char const* line;
    };
    // The row below keeps a pointer into this string, so it has to live as long as the rows.
    std::string const tooLong(300, '1');
    // There are two kinds of failure. An unknown layout, or a text that does not match its layout,
    // gives the text back unchanged. A text that matches but names an impossible date or time
    // gives an empty text: 2023-02-29 is refused because 2023 is no leap year. The row with noon
    // on January 1 is valid and shows that 12 PM is not taken for hour 24.
    Row const rows[] = {
        { 7, "2024-01-02", "2024-01-02", "Unknown date format 7" },
        { -1, "2024-01-02", "2024-01-02", "Unknown date format -1" },
        { DF::INPUT_YMD_DOTS_HM, "2024.07.15", "2024.07.15", "Incorrect date format!" },
        { DF::INPUT_MDY_SLASHES_HMS_AMPM, "7/15/2024 1:05:09", "7/15/2024 1:05:09", "Incorrect date format!" },
        { DF::INPUT_ISO_UTC, "", "", "Incorrect date format!" },
        { DF::INPUT_YMD_DASHES, "2024/01/02", "2024/01/02", "Incorrect date format!" },
        { DF::INPUT_YMD_DASHES, tooLong.c_str(), tooLong.c_str(), "Incorrect date format!" },
        // Out of range: refused rather than carried into the next month.
        { DF::INPUT_YMD_DASHES, "2023-02-29", "", "Date out of range: 2023-02-29" },
        { DF::INPUT_YMD_DASHES, "2024-02-31", "", "Date out of range" },
        { DF::INPUT_YMD_DASHES, "2024-13-01", "", "Date out of range" },
        { DF::INPUT_YMD_DASHES, "2024-00-10", "", "Date out of range" },
        { DF::INPUT_YMD_DASHES_HM, "2024-01-01 24:00", "", "Date out of range" },
        { DF::INPUT_YMD_DASHES_HM, "2024-01-01 10:60", "", "Date out of range" },
        { DF::INPUT_ISO_UTC, "2024-01-01T10:00:60Z", "", "Date out of range" },
        { DF::INPUT_MDY_SLASHES_HMS_AMPM, "1/1/2024 12:00:00 PM", "01 Jan 2024 12:00", nullptr },
        { DF::INPUT_YMD_DASHES, "99999999999999999999-01-01", "", "Date out of range" },
        { DF::INPUT_YMD_DASHES, "-2024-01-01", "", "Date out of range" },
    };
    Zone utc("UTC");
    for (Row const& row : rows) {
        SCOPED_TRACE(row.text);
        // A new sink for each row, so that a line logged by an earlier row cannot satisfy this
        // one.
        ox::log::CaptureSink sink;
        EXPECT_EQ(format.Convert(row.text, static_cast<DF::InputFormat>(row.input), true, false), row.expected);
        if (row.line)
            EXPECT_TRUE(sink.Contains("common.datetimeformat: ") && sink.Contains(row.line));
        else
            EXPECT_TRUE(sink.Lines().empty());
    }
}

TEST_F(DateTimeFormatTest, ZonesOnWinterSummerAndBothChangeDays)
{
    if (!HaveZones())
        GTEST_SKIP() << "the time zone database is not installed (tzdata)";
    struct Row {
        char const* zone;
        char const* gmt; // the same instant as GMT text and as local text
        char const* local;
    };
    // Berlin is one hour ahead in winter and two in summer. On 31 March the clock jumps at 01:00
    // GMT, so 00:30 GMT is 01:30 but 01:30 GMT is 03:30. Lord Howe moves by half an hour, between
    // 10:30 and 11:00 ahead: on 5 October 15:00 GMT is 01:30 and 16:00 GMT is 03:00 the next day.
    // No row falls into the stretch that an autumn change repeats, because such a local time names
    // two instants and could not be converted back for certain.
    Row const rows[] = {
        { "Europe/Berlin", "2024-01-15 12:00", "15 Jan 2024 13:00" },
        { "Europe/Berlin", "2024-07-15 12:00", "15 Jul 2024 14:00" },
        { "Europe/Berlin", "2024-03-31 00:30", "31 Mar 2024 01:30" },
        { "Europe/Berlin", "2024-03-31 01:30", "31 Mar 2024 03:30" },
        { "Europe/Berlin", "2024-10-26 23:30", "27 Oct 2024 01:30" },
        { "Europe/Berlin", "2024-10-27 02:30", "27 Oct 2024 03:30" },
        { "America/New_York", "2024-01-15 02:00", "14 Jan 2024 21:00" },
        { "America/New_York", "2024-07-15 12:00", "15 Jul 2024 08:00" },
        { "America/New_York", "2024-03-10 06:30", "10 Mar 2024 01:30" },
        { "America/New_York", "2024-03-10 07:30", "10 Mar 2024 03:30" },
        { "America/New_York", "2024-11-03 04:30", "03 Nov 2024 00:30" },
        { "America/New_York", "2024-11-03 07:30", "03 Nov 2024 02:30" },
        { "Australia/Lord_Howe", "2024-07-15 12:00", "15 Jul 2024 22:30" },
        { "Australia/Lord_Howe", "2024-01-15 12:00", "15 Jan 2024 23:00" },
        { "Australia/Lord_Howe", "2024-04-06 13:30", "07 Apr 2024 00:30" },
        { "Australia/Lord_Howe", "2024-04-06 16:00", "07 Apr 2024 02:30" },
        { "Australia/Lord_Howe", "2024-10-05 15:00", "06 Oct 2024 01:30" },
        { "Australia/Lord_Howe", "2024-10-05 16:00", "06 Oct 2024 03:00" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.zone) + " " + row.gmt);
        // Made anew in each pass, so the previous zone is back before the next row sets its own.
        Zone zone(row.zone);
        DateTimeFormat toLocal = Choice(DF::DATE_DAY_FIRST, DF::TIME_24H, true);
        // The input is marked as GMT and the format is set to show local time.
        EXPECT_EQ(toLocal.Convert(row.gmt, DF::INPUT_YMD_DASHES_HM, true, false), row.local);
        // And back: the local text read as local time, shown as GMT.
        std::string const localText = std::string(row.local);
        // Zeroed first, since strptime fills only the fields that its layout names.
        std::tm parsed {};
        ASSERT_NE(strptime(localText.c_str(), "%d %b %Y %H:%M", &parsed), nullptr);
        char local[32];
        // Rewrites the expected text into a layout that Convert can read: 15 Jan 2024 13:00
        // becomes 2024-01-15 13:00.
        std::strftime(local, sizeof local, "%Y-%m-%d %H:%M", &parsed);
        // Both directions are turned round: the format shows GMT, and the false passed to Convert
        // marks the input as local time.
        DateTimeFormat toGmt = Choice(DF::DATE_YEAR_FIRST, DF::TIME_24H, false);
        std::tm gmt {};
        ASSERT_NE(strptime(row.gmt, "%Y-%m-%d %H:%M", &gmt), nullptr);
        char expected[32];
        // The GMT text of the row is put into the year-first layout, so 2024-01-15 12:00 is
        // expected as 2024 Jan 15 12:00.
        std::strftime(expected, sizeof expected, "%Y %b %d %H:%M", &gmt);
        EXPECT_EQ(toGmt.Convert(local, DF::INPUT_YMD_DASHES_HM, false, false), expected);
    }
}

TEST_F(DateTimeFormatTest, SecondsSince1970)
{
    if (!HaveZones())
        GTEST_SKIP() << "the time zone database is not installed (tzdata)";
    Zone berlin("Europe/Berlin");
    int64_t const summerNoon = 1721044800; // 2024-07-15 12:00:00 GMT
    // The second argument asks for seconds. Berlin is two hours ahead on this day, so noon GMT
    // shows as 14:00, while the GMT choice in the next check leaves it at 12:00.
    EXPECT_EQ(Choice(DF::DATE_DAY_FIRST, DF::TIME_24H, true).Convert(summerNoon, false), "15 Jul 2024 14:00");
    EXPECT_EQ(Choice(DF::DATE_DAY_FIRST, DF::TIME_24H, false).Convert(summerNoon, true), "15 Jul 2024 12:00:00");
    EXPECT_EQ(
        Choice(DF::DATE_MONTH_FIRST, DF::TIME_12H, true).Convert(summerNoon + 5, true), "Jul 15 2024 02:00:05 PM");
    // Past the 32-bit end of time.
    EXPECT_EQ(
        Choice(DF::DATE_YEAR_FIRST, DF::TIME_24H, false).Convert(int64_t { 4102444800 }, false), "2100 Jan 01 00:00");
    // Times before 1970 are negative: minus 86400 seconds is exactly one day earlier, at midnight.
    EXPECT_EQ(Choice(DF::DATE_YEAR_FIRST, DF::TIME_24H, false).Convert(int64_t { -86400 }, false), "1969 Dec 31 00:00");
    ox::log::CaptureSink sink;
    // Two to the power of 60 seconds is over 36 billion years, and such a year does not fit the
    // int in std::tm. The result is an empty text and a log line.
    EXPECT_EQ(DateTimeFormat().Convert(int64_t { 1 } << 60, false), "");
    EXPECT_TRUE(sink.Contains("Convert: Time out of range"));
}

TEST_F(DateTimeFormatTest, MonthNamesComeFromTheResourceStrings)
{
    Zone utc("UTC");
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    // The name has a character outside ASCII and must come through unchanged.
    strings.SetString("STR_ABBREVIATED_MONTH_3", "Mär", "");
    DateTimeFormat format;
    EXPECT_EQ(format.Convert("2024-03-05", DF::INPUT_YMD_DASHES, true, false), "05 Mär 2024");
    strings.SetString("MARCH_SHORT", "Mrz", "");
    // The month name now refers to another string by its key in angle brackets, and the text must
    // show what that string holds, with the dot kept after it.
    strings.SetString("STR_ABBREVIATED_MONTH_3", "<MARCH_SHORT>.", "");
    EXPECT_EQ(format.Convert("2024-03-05", DF::INPUT_YMD_DASHES, true, false), "05 Mrz. 2024") << "expanded";
    strings.SetString("STR_ABBREVIATED_MONTH_3", "", "");
    // An empty name leaves both blanks around it in place, hence the two blanks in the expected
    // text.
    EXPECT_EQ(format.Convert("2024-03-05", DF::INPUT_YMD_DASHES, true, false), "05  2024") << "a missing name";
    std::tm time {};
    // std::tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
    time.tm_year = 124;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 17;
    EXPECT_EQ(format.Format(&time, "%I %p"), "05 PM") << "the C locale's marker";
    EXPECT_EQ(format.Format(nullptr, "%H"), "");
    EXPECT_EQ(format.Format(&time, ""), "");
    // The limit is on the length of the result: 70 characters give an empty text rather than a
    // shortened one, while the 63 in the next check still fit.
    EXPECT_EQ(format.Format(&time, std::string(70, 'x').c_str()), "") << "past 63 characters";
    EXPECT_EQ(format.Format(&time, std::string(63, 'x').c_str()), std::string(63, 'x'));
    // The current-time texts follow their own layouts whatever the choice.
    EXPECT_EQ(format.GetCurrentTime24h().size(), 5u);
    // The current time is not known to the test, so only the length is checked: five characters
    // for a text like 17:05 and eight for one like 05:05 PM.
    EXPECT_EQ(format.GetCurrentTime12h().size(), 8u);
    EXPECT_NE(format.GetCurrentDateYMD().find(' '), std::string::npos);
}

TEST_F(DateTimeFormatTest, LayoutsWriteWhatStrftimeWrites)
{
    DateTimeFormat format;
    // These are given both to Format and to strftime, which serves as the reference, so no
    // expected texts have to be written out.
    char const* const layouts[] = { "%d %m %Y %H %I %M %S %p %%", "%I:%M %p", "%Y-%j", "%y %e %b %a" };
    // Every hour of 1999 to 2001 at varying minutes and seconds, and a few
    // years at the edges of four digits.
    std::vector<std::tm> times;
    // The step of 3661 seconds moves the minute and the second on by one each time: 00:00:00,
    // 01:01:01, 02:02:02. The span includes the leap year 2000, so %j reaches 366.
    for (std::time_t t = 915148800; t < 1009843200; t += 3600 + 61) {
        std::tm tm {};
        gmtime_r(&t, &tm);
        times.push_back(tm);
    }
    // Years of one, three and four digits show whether %Y and %y treat short years as strftime
    // does. The weekday and the day of the year stay zero, which is harmless because both sides
    // read the same fields.
    for (int year : { 1, 999, 1000, 9999 }) {
        std::tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mday = 28;
        tm.tm_mon = 1;
        tm.tm_hour = 12;
        times.push_back(tm);
    }
    for (std::tm const& tm : times)
        for (char const* layout : layouts) {
            char expected[64];
            // The layouts are the table's own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            size_t const length = std::strftime(expected, sizeof expected, layout, &tm);
#pragma GCC diagnostic pop
            // An assertion rather than an expectation, so that one fault does not print thousands
            // of failures.
            ASSERT_EQ(format.Format(&tm, layout), std::string(expected, length)) << layout << " " << tm.tm_year;
        }
}

TEST_F(DateTimeFormatTest, SettingsItemsStoreAndRestore)
{
    DateTimeFormat format;
    // A new object starts with day first, 24-hour and local, and does not count as loaded until
    // Restore has run.
    EXPECT_EQ(format.GetDFormat(), DF::DATE_DAY_FIRST);
    EXPECT_EQ(format.GetTFormat(), DF::TIME_24H);
    EXPECT_TRUE(format.IsLocal());
    EXPECT_FALSE(format.IsLoaded());

    struct Row {
        char const* items;
        DF::DateFormat date;
        DF::TimeFormat time;
        bool local;
    };
    // Neither value is a known one: a word in place of a number, and a valid name with sixty
    // letters appended. The rows point into this string, so it must outlive them.
    std::string const longItems = "TimeFormat12Or24h = twelve\nDateFormat = DD_MON_YYYY" + std::string(60, 'Y') + "\n";
    // Each row starts from year first, 12-hour, GMT.
    Row const rows[] = {
        { "DateFormat = MON_DD_YYYY\nTimeLocalOrGMT = LOCAL\nTimeFormat12Or24h = 24\n", DF::DATE_MONTH_FIRST,
            DF::TIME_24H, true },
        { "DateFormat = DD_MON_YYYY\n", DF::DATE_DAY_FIRST, DF::TIME_12H, false },
        { "DateFormat = dd_mon_yyyy\nTimeFormat12Or24h = 18\nTimeLocalOrGMT = local\n", DF::DATE_YEAR_FIRST,
            DF::TIME_12H, false },
        { "TimeFormat12Or24h = 12\nTimeLocalOrGMT = GMT\n", DF::DATE_YEAR_FIRST, DF::TIME_12H, false },
        { longItems.c_str(), DF::DATE_YEAR_FIRST, DF::TIME_12H, false },
        { "", DF::DATE_YEAR_FIRST, DF::TIME_12H, false },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.items);
        // The starting choice is the opposite of the defaults of a new object, so an ignored item
        // can be told from one reset to its default. Names must match in full and in case:
        // dd_mon_yyyy leaves year first in place, and 18 leaves the 12-hour clock.
        DateTimeFormat restored = Choice(DF::DATE_YEAR_FIRST, DF::TIME_12H, false);
        CKCBL settings;
        // An unrelated item comes first, so the wanted ones are never at the start of the
        // document.
        std::string const text = std::string("Other = 1\n") + row.items;
        ASSERT_EQ(settings.Import(text.c_str(), -1), 1);
        // The recorder has to be there before Restore and until the queue has run, because the
        // message is delivered from that queue.
        MessageRecorder recorder;
        restored.Restore(settings);
        msgcoord::Coordinator::Instance().ProcessQueue();
        EXPECT_EQ(restored.GetDFormat(), row.date);
        EXPECT_EQ(restored.GetTFormat(), row.time);
        EXPECT_EQ(restored.IsLocal(), row.local);
        // The object counts as loaded and the message is sent even when no item was usable, as in
        // the row with no items.
        EXPECT_TRUE(restored.IsLoaded());
        EXPECT_TRUE(recorder.Has("DateTimeFormat.Loaded"));
    }

    // What Store writes, Restore reads back.
    for (auto const date : { DF::DATE_MONTH_FIRST, DF::DATE_DAY_FIRST, DF::DATE_YEAR_FIRST })
        for (auto const time : { DF::TIME_12H, DF::TIME_24H })
            for (bool const local : { false, true }) {
                CKCBL settings;
                ASSERT_EQ(settings.Import("", -1), 1);
                Choice(date, time, local).Store(settings);
                // The local flag starts at the opposite of the stored value, so it is right only
                // if it was read. Date and clock start out different in some passes only: 24-hour
                // with local, for example, starts at 12-hour.
                DateTimeFormat restored = Choice(DF::DATE_DAY_FIRST, local ? DF::TIME_12H : DF::TIME_24H, !local);
                restored.Restore(settings);
                EXPECT_EQ(restored.GetDFormat(), date);
                EXPECT_EQ(restored.GetTFormat(), time);
                EXPECT_EQ(restored.IsLocal(), local);
            }
    CKCBL settings;
    ASSERT_EQ(settings.Import("", -1), 1);
    Choice(DF::DATE_DAY_FIRST, DF::TIME_24H, false).Store(settings);
    // The round trip would also pass if Store and Restore shared a wrong word, so the written
    // words themselves are checked.
    std::string const written = settings.ExportString();
    EXPECT_NE(written.find("DD_MON_YYYY"), std::string::npos) << written;
    EXPECT_NE(written.find("GMT"), std::string::npos) << written;
    EXPECT_NE(written.find("24"), std::string::npos) << written;
    // The Restore calls of the round trip leave their messages queued. Running the queue here
    // keeps them from reaching the recorder of a later test.
    msgcoord::Coordinator::Instance().ProcessQueue();
}

namespace {

// Tests that change the process-wide main configuration, which they must put back for whatever
// runs after them in the same process.
class LobbyClockTest : public TempFolder {
protected:
    void TearDown() override
    {
        // Puts the unloaded state back, so a later reader loads its own file instead of seeing the
        // clock format of this test.
        common::ConfigMainXrs::Instance() = Pristine();
        TempFolder::TearDown();
    }
    // The main configuration as it is before any load.
    static common::ConfigMainXrs const& Pristine()
    {
        // Copied at the first call, which has to come before anything reads the configuration.
        // ClockFormat ensures this within a test by calling it first.
        static common::ConfigMainXrs const pristine = common::ConfigMainXrs::Instance();
        return pristine;
    }
    void ClockFormat(int format)
    {
        // Without this reset the shared object would keep the format loaded for the previous row
        // and never look at the new file.
        common::ConfigMainXrs::Instance() = Pristine();
        Put(At("install/xrs/config_common_main.xrs"),
            "{ = Config\nLOBBY_CLOCK_FORMAT = " + std::to_string(format) + "\n}\n");
    }
};

} // namespace

TEST_F(LobbyClockTest, TheLobbyClockFollowsTheConfiguredFormat)
{
    Zone berlin("Europe/Berlin");
    struct Row {
        int clock;
        bool local;
        char const* expected;
    };
    // 14:00 on a summer day in Berlin is 12:00 GMT.
    Row const rows[] = {
        { 0, true, "14:00" },
        { 0, false, "14:00" },
        { 1, true, "12:00" },
        { 1, false, "12:00" },
        { 2, true, "14:00" },
        { 2, false, "12:00" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.clock) + (row.local ? " local" : " GMT"));
        ClockFormat(row.clock);
        // This first read after the reset loads the new file, and the assertion makes sure that
        // the row really runs with its own format.
        ASSERT_EQ(common::ConfigMainXrs::Instance().GetLobbyClockFormat(), row.clock);
        DateTimeFormat format;
        format.SetLocal(row.local);
        // The fields mean 15 July 2024, 14:00. The daylight saving flag stays 0 although the day
        // is in summer, yet the expected 12:00 counts both hours, so the conversion has to work
        // out summer time from the date.
        std::tm time {};
        time.tm_year = 124;
        time.tm_mon = 6;
        time.tm_mday = 15;
        time.tm_hour = 14;
        EXPECT_EQ(format.ConvertLobbyTime(time), row.expected);
    }
}
