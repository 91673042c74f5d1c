/*
 * Checks the small value types: rectangles, game links, dates and Base64. The tests are mostly
 * tables of inputs with exact results, centred on edges such as touching rectangles, leap years,
 * month ends, full lines and output buffers one byte too small. They stand alone except for the
 * time zone, which belongs to the process and is put back by the test that changes it. Several
 * calls also write to their arguments, and those effects are compared along with the return value.
 */
#include "groundwork/value/base64.h"
#include "groundwork/value/date.h"
#include "groundwork/value/gamelink.h"
#include "groundwork/value/rect.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

TEST(CRect, PointsExtentsAndEmptiness)
{
    CRect const r(0, 0, 10, 10);
    // The right and bottom edges lie outside the rectangle: x = 10 and y = 10 miss, while the
    // corner (0, 0) is inside.
    EXPECT_EQ(r.IsPntInRect(10, 5), 0);
    EXPECT_EQ(r.IsPntInRect(0, 0), 1);
    EXPECT_EQ(r.IsPntInRect(9, 10), 0);
    // Extents do not depend on the order of the edges: from 10 to 0 is still a width of 10.
    EXPECT_EQ(CRect(10, 0, 0, 5).Width(), 10);
    EXPECT_EQ(CRect(0, 7, 0, 2).Height(), 5);
    // Empty means that both extents are zero; a width of 0 with a height of 4 is not enough.
    EXPECT_EQ(CRect(5, 5, 5, 9).IsEmpty(), 0);
    EXPECT_EQ(CRect(5, 5, 5, 5).IsEmpty(), 1);
    EXPECT_EQ(CRect().IsNull(), 1);

    CRect moved;
    moved.SetXYWH(2, 3, 4, 5);
    CRect const placed(2, 3, 6, 8);
    EXPECT_EQ(moved.IsEqual(&placed), 1);
    // Inflating (2, 3, 6, 8) by 1 and 2 on each side gives (1, 1, 7, 10), and the move by 10 and
    // -1 then gives (11, 0, 17, 9).
    moved.Inflate(1, 2);
    moved.Move(10, -1);
    CRect const expected(11, 0, 17, 9);
    EXPECT_EQ(moved.IsEqual(&expected), 1);
    moved.Move(INT32_MAX, 0); // wraps instead of overflowing
    // The true width is 2^32 - 1, which reads as -1 in 32 bits.
    EXPECT_EQ(CRect(INT32_MIN, 0, INT32_MAX, 0).Width(), -1);
}

TEST(CRect, IntersectAndUnion)
{
    CRect const a(0, 0, 10, 10);
    CRect const touching(10, 0, 20, 10);
    CRect const apart(11, 0, 20, 10);
    CRect out(1, 2, 3, 4);
    // Rectangles that share just an edge do intersect, and the result is the edge itself with
    // width 0.
    EXPECT_EQ(out.Intersect(&a, &touching), 1);
    CRect const edge(10, 0, 10, 10);
    EXPECT_EQ(out.IsEqual(&edge), 1);
    CRect unchanged(1, 2, 3, 4);
    // One unit of gap is enough to report 0, and then the target keeps its old edges.
    EXPECT_EQ(unchanged.Intersect(&a, &apart), 0);
    CRect const same(1, 2, 3, 4);
    EXPECT_EQ(unchanged.IsEqual(&same), 1);
    EXPECT_EQ(unchanged.Intersect(&a, nullptr), 0);

    CRect first(0, 0, 10, 10);
    CRect second(20, 20, 15, 15);
    CRect both;
    // The inputs are put in order in place, which is why second is not const: (20, 20, 15, 15)
    // becomes (15, 15, 20, 20) before the union is taken.
    both.Union(&first, &second);
    CRect const normalised(15, 15, 20, 20);
    CRect const whole(0, 0, 20, 20);
    EXPECT_EQ(second.IsEqual(&normalised), 1);
    EXPECT_EQ(both.IsEqual(&whole), 1);
}

TEST(CGameLink, PredicatesByTableType)
{
    CGameLink const link(7, 9, TABLE_TYPE_TOURNAMENT_A, 3);
    EXPECT_EQ(link.isTable(7) + link.isGame(9) + link.isType(TABLE_TYPE_TOURNAMENT_A) + link.isOffset(3), 4);
    // The three properties are independent of each other: types 2 and 3 are tournaments and
    // playable, 11 and 12 are tournaments but not playable, and 5 is playable without being a
    // tournament.
    struct Case {
        int32_t type;
        int tournament, instant, playable;
    } const cases[] = { { 0, 0, 0, 0 }, { 1, 0, 0, 1 }, { 2, 1, 0, 1 }, { 3, 1, 0, 1 }, { 5, 0, 0, 1 },
        { 6, 0, 0, 0 }, { 11, 1, 0, 0 }, { 12, 1, 0, 0 }, { 13, 0, 1, 0 } };
    for (auto const& c : cases) {
        CGameLink const l(1, 1, static_cast<ETableType>(c.type), 0);
        EXPECT_EQ(l.isTournament(), c.tournament) << c.type;
        EXPECT_EQ(l.isInstantGame(), c.instant) << c.type;
        EXPECT_EQ(l.isPlyable(), c.playable) << c.type;
    }
    EXPECT_EQ(link == CGameLink(7, 9, TABLE_TYPE_TOURNAMENT_A, 3), 1);
    EXPECT_EQ(link != CGameLink(7, 9, TABLE_TYPE_TOURNAMENT_A, 4), 1);
    EXPECT_EQ(CGameLink() == CGameLink(0, 0, TABLE_TYPE_NONE, 0), 1);
}

// Builds a date from plain ints, so that test tables need no casts. The time is midnight unless
// given.
TDate Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    TDate d;
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<int16_t>(month);
    d.day = static_cast<int16_t>(day);
    d.hour = static_cast<int16_t>(hour);
    d.minute = static_cast<int16_t>(minute);
    d.second = static_cast<int16_t>(second);
    return d;
}

TEST(Dates, VerifyAndCompare)
{
    // Covers the century rule: 1900 is divisible by 100 but not by 400 and has no 29 February,
    // while 2000 has one.
    struct Case {
        int year, month, day, valid;
    } const cases[] = { { 1900, 2, 29, 0 }, { 2000, 2, 29, 1 }, { 2004, 2, 29, 1 }, { 2001, 2, 29, 0 },
        { 2009, 4, 31, 0 }, { 2009, 4, 30, 1 }, { 2009, 13, 1, 0 }, { 2009, 0, 1, 0 }, { 2009, 12, 0, 0 },
        { 2009, 12, 31, 1 } };
    for (auto const& c : cases) {
        TDate const d = Make(c.year, c.month, c.day);
        EXPECT_EQ(VerifyDate(&d), c.valid) << c.year << "-" << c.month << "-" << c.day;
    }
    EXPECT_EQ(VerifyDate(nullptr), 0);
    EXPECT_EQ(CompareDate(Make(2009, 3, 14, 10), Make(2009, 3, 14, 9)), 1);
    // The year decides first, although both the month and the day of the earlier date are larger.
    EXPECT_EQ(CompareDate(Make(2008, 12, 31), Make(2009, 1, 1)), -1);
    EXPECT_EQ(CompareDate(Make(2009, 1, 1, 1, 1, 1), Make(2009, 1, 1, 1, 1, 1)), 0);
    // The first three letters are matched, with case, and months count from 0. Text after them is
    // ignored, and a shorter text matches nothing.
    EXPECT_EQ(GetMonthIndexFromString("Dec 2009"), 11);
    EXPECT_EQ(GetMonthIndexFromString("mar"), -1);
    EXPECT_EQ(GetMonthIndexFromString("Ma"), -1);
    EXPECT_EQ(GetMonthIndexFromString(nullptr), -1);
}

TEST(Dates, GetDateFromString)
{
    // Every field starts at 1, so the comparison below also shows that the seconds, which the text
    // lacks, are set to 0.
    TDate date = Make(1, 1, 1, 1, 1, 1);
    ASSERT_TRUE(GetDateFromString("Mar 14 2009 10:30 PM", date));
    EXPECT_EQ(CompareDate(date, Make(2009, 3, 14, 22, 30, 0)), 0);
    ASSERT_TRUE(GetDateFromString("Mar 14 2009 12:05 AM", date));
    EXPECT_EQ(date.hour, 12);
    // An unknown month name does not make the call fail; it is reported as month 0, which a caller
    // has to check. An hour of 12 with PM stays 12.
    ASSERT_TRUE(GetDateFromString("Xyz 1 2009 12:05 PM", date));
    EXPECT_EQ(date.month, 0);
    EXPECT_EQ(date.hour, 12);
    TDate const before = date;
    // Without AM or PM the text is refused, and the date keeps its earlier value.
    EXPECT_FALSE(GetDateFromString("Mar 14 2009 10:30", date));
    EXPECT_EQ(CompareDate(date, before), 0);
    EXPECT_FALSE(GetDateFromString("", date));
    // A month word far longer than any buffer is read safely.
    EXPECT_TRUE(GetDateFromString(std::string(5000, 'M') + " 1 2009 1:00 PM", date));
    EXPECT_EQ(date.month, 0);
}

TEST(Dates, BDateAndStreams)
{
    // Eight digits are read and the rest of the text is ignored.
    BDate const parsed("20090314xyz");
    EXPECT_TRUE(parsed.bIsValid());
    // Eight digits and the terminator.
    char text[9];
    parsed.GetDate(text);
    EXPECT_STREQ(text, "20090314");
    BDate changed("20090314");
    // Seven digits are too few. Both refused calls leave the stored date alone, as the year shows.
    EXPECT_FALSE(changed.SetDate("2009031"));
    EXPECT_FALSE(changed.SetDate(nullptr));
    EXPECT_EQ(changed.year, 2009);
    EXPECT_FALSE(BDate("").bIsValid());
    EXPECT_TRUE(BDate("20090313") < parsed);
    EXPECT_FALSE(parsed < BDate("20090314"));

    // A date built without arguments is today's, so it must pass as a valid date.
    BDate const today;
    TDate now;
    GetCurrentDate(&now);
    EXPECT_EQ(VerifyDate(&today), 1);
    EXPECT_GE(now.year, 2024);

    BDateTime stamp;
    // A date and time that was not set prints nothing at all, not a row of zeros.
    std::ostringstream empty;
    empty << stamp;
    EXPECT_EQ(empty.str(), "");
    // Reading takes the compact form with a 'T', whereas writing uses dashes, a blank and colons.
    std::istringstream in("20090314T22:30:05");
    in >> stamp;
    std::ostringstream out;
    out << stamp;
    EXPECT_EQ(out.str(), "2009-03-14 22:30:05");
    BDateTime later = stamp;
    // The two now differ by one second alone, so the comparison must reach the last field.
    later.second = 6;
    EXPECT_TRUE(stamp < later);
    BTime morning;
    BTime evening;
    evening.hour = 20;
    EXPECT_TRUE(morning < evening);
}

TEST(Dates, UniversalToLocalAcrossAMonthEnd)
{
    char const* previous = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer. Afterwards previous is only tested
    // for null and not read.
    std::string const saved = previous != nullptr ? previous : "";
    // A rule spelled out in full needs no time zone files: two hours ahead of UTC, and three from
    // the last Sunday in March to the last Sunday in October.
    setenv("TZ", "EET-2EEST,M3.5.0/3,M10.5.0/4", 1);
    tzset();
    // 22:30 plus two hours passes midnight and also the end of January.
    EXPECT_EQ(ConvertDateTimeStringToLocaltime("2009-01-31 22:30"), "2009-02-01 00:30");
    EXPECT_EQ(ConvertDateTimeStringToLocaltime("2009-02-28 23:15"), "2009-03-01 01:15");
    // July falls in summer time, so three hours are added.
    EXPECT_EQ(ConvertDateTimeStringToLocaltime("2009-07-01 12:00"), "2009-07-01 15:00");
    EXPECT_EQ(ConvertDateTimeStringToLocaltime("not a date"), "");
    EXPECT_EQ(ConvertDateTimeStringToLocaltime("-2147483648-1-1 0:0"), "");
    // An unset variable and an empty one are different states, so the variable is removed if it
    // was absent before.
    if (previous != nullptr)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(Base64, EncodesWithLineBreaks)
{
    std::string out = "old";
    EXPECT_EQ(Base64::Encode(reinterpret_cast<unsigned char const*>("abc"), 3, out), Base64::B64_OK);
    // The output is replaced, not appended to, so "old" is gone.
    EXPECT_EQ(out, "YWJj");
    Base64::Encode(reinterpret_cast<unsigned char const*>("ab"), 2, out);
    EXPECT_EQ(out, "YWI=");
    Base64::Encode(reinterpret_cast<unsigned char const*>("a"), 1, out);
    EXPECT_EQ(out, "YQ==");
    Base64::Encode(nullptr, 0, out);
    EXPECT_EQ(out, "");
    std::string const bytes(58, 'x');
    Base64::Encode(reinterpret_cast<unsigned char const*>(bytes.data()), 57, out);
    // 57 bytes make 19 groups, or 76 characters, and a full line is closed by a newline: 77.
    EXPECT_EQ(out.size(), 77u);
    EXPECT_EQ(out.back(), '\n');
    Base64::Encode(reinterpret_cast<unsigned char const*>(bytes.data()), 58, out);
    // The 58th byte starts a second line, and this short line gets no newline of its own.
    EXPECT_EQ(out.substr(76), "\neA==");
}

TEST(Base64, DecodesAndRefuses)
{
    // Capacity is the room offered to the decoder, and bytes is what it must report as written; a
    // refused text reports none.
    struct Case {
        char const* text;
        unsigned capacity;
        Base64::B64_RETCODE result;
        char const* bytes;
    } const cases[] = {
        { "YWJj", 3, Base64::B64_OK, "abc" },
        { "YWJj", 2, Base64::B64_BUFFER_TOO_SMALL, "" },
        { "YW=", 8, Base64::B64_OK, "a" },
        { "YWI", 8, Base64::B64_OK, "ab" },
        { "Y", 8, Base64::B64_OK, "" },
        { "YW Jj\r\n", 8, Base64::B64_OK, "abc" },
        { "YW=Jj!!", 8, Base64::B64_OK, "a" }, // nothing after '=' is looked at
        { "YW*j", 8, Base64::B64_INVALID_INPUT, "" },
        { "", 8, Base64::B64_OK, "" },
        { "YWJjYQ", 4, Base64::B64_OK, "abca" },
        { "YWJjYWI", 4, Base64::B64_BUFFER_TOO_SMALL, "" },
        { "YWJjYWJj", 5, Base64::B64_BUFFER_TOO_SMALL, "" },
        { "YWJjYWJj", 6, Base64::B64_OK, "abcabc" },
        { "\v\fY W\tJ\rjYWJj\n", 8, Base64::B64_OK, "abcabc" }, // white space inside groups
        { "YWJjYWJjYWJjYWJjYWJj\nYWJj", 16, Base64::B64_BUFFER_TOO_SMALL, "" },
        { "=YWJj", 8, Base64::B64_OK, "" },
        { "YQ==YWJj", 8, Base64::B64_OK, "a" },
        { "YWJjYWJ=", 8, Base64::B64_OK, "abcab" },
        { "YWJj\x80", 8, Base64::B64_INVALID_INPUT, "" },
        { "YWJj-_", 8, Base64::B64_INVALID_INPUT, "" }, // not the URL alphabet
        { "YWJjYWJ.", 8, Base64::B64_INVALID_INPUT, "" },
    };
    for (auto const& c : cases) {
        unsigned char out[16] {};
        // Used in both directions: it goes in as the room available and comes back as the number
        // of bytes decoded.
        unsigned int length = c.capacity;
        EXPECT_EQ(Base64::Decode(c.text, out, length), c.result) << c.text;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.bytes) << c.text;
    }
    unsigned int length = 5;
    // A null buffer counts as having no room, whatever length is claimed, and the length comes
    // back as 0.
    EXPECT_EQ(Base64::Decode("YWJj", nullptr, length), Base64::B64_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 0u);
    length = 8;
    // The explicit size keeps the zero byte inside the string; built from a plain literal, the
    // text would end there.
    EXPECT_EQ(Base64::Decode(std::string("YWJj\0YWJj", 9), nullptr, length), Base64::B64_BUFFER_TOO_SMALL);
    length = 8;
    unsigned char out[8] {};
    EXPECT_EQ(Base64::Decode(std::string("YW\0Jj", 5), out, length), Base64::B64_INVALID_INPUT);
    // A refused text reports no bytes, but what came before the fault is in the buffer.
    length = 8;
    EXPECT_EQ(Base64::Decode("YWJjYW!j", out, length), Base64::B64_INVALID_INPUT);
    EXPECT_EQ(length, 0u);
    // "YWJj" was a complete group and had been written by the time '!' was met.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
}

TEST(Base64, DecodesWhatItEncodes)
{
    // Every length around the line breaks and the three last-group forms.
    std::string bytes;
    for (unsigned int size = 0; size < 200; ++size) {
        std::string encoded;
        Base64::Encode(reinterpret_cast<unsigned char const*>(bytes.data()), size, encoded);
        // One byte more than needed, so the decoder must bring the length down to the true size by
        // itself.
        std::string back(size + 1, '\0');
        unsigned int length = size + 1;
        ASSERT_EQ(Base64::Decode(encoded, reinterpret_cast<unsigned char*>(back.data()), length), Base64::B64_OK);
        EXPECT_EQ(back.substr(0, length), bytes) << size;
        // With one byte less than the data the decoder must refuse. Size 0 cannot be reduced, and
        // decoding nothing into no room succeeds.
        length = size > 0 ? size - 1 : 0;
        EXPECT_EQ(Base64::Decode(encoded, reinterpret_cast<unsigned char*>(back.data()), length),
            size > 0 ? Base64::B64_BUFFER_TOO_SMALL : Base64::B64_OK)
            << size;
        // Grown after the checks, so at the top of each round bytes holds exactly size bytes. The
        // product wraps past 255, which brings in byte values over the whole range.
        bytes.push_back(static_cast<char>(size * 37 + 11));
    }
}

} // namespace
