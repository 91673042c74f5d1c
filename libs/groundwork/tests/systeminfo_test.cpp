/*
 * Checks the process helpers: unique ids, the request to quit, host name and address, time texts
 * and the conversion from UTF-8 to wide text. Tests on the fixture run with fresh glb and sglb
 * blocks, while the plain tests rely on those pointers being null, so several helpers are tried
 * both with and without globals. A quit request travels through the shared message coordinator and
 * reaches its subscriber when ProcessQueue runs, which is why that test drains the queue before it
 * counts.
 */
#include "groundwork/core/globals.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/process/systeminfo.h"
#include "groundwork/process/uniqueid.h"
#include "groundwork/random/dynamicrngclient.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

// True when `text` has the shape of `pattern`, where '9' stands for a digit,
// 'x' for a lower-case hex digit, 'A' for a letter, '?' for a digit or blank;
// other characters stand for themselves.
bool HasShape(std::string const& text, std::string const& pattern)
{
    // Equal lengths are settled first, so that pattern[i] below stays in range for every index of
    // text.
    if (text.size() != pattern.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        // The ctype functions need a value in the range of unsigned char; a plain char above 0x7F
        // may be negative, which is undefined behaviour there.
        auto const c = static_cast<unsigned char>(text[i]);
        bool fits = false;
        switch (pattern[i]) {
        case '9':
            fits = std::isdigit(c) != 0;
            break;
        case 'x':
            fits = std::isdigit(c) || (c >= 'a' && c <= 'f');
            break;
        case 'A':
            fits = std::isalpha(c) != 0;
            break;
        case '?':
            fits = std::isdigit(c) || c == ' ';
            break;
        default:
            fits = text[i] == pattern[i];
            break;
        }
        if (!fits)
            return false;
    }
    return true;
}

// Gives a test its own global blocks, so counters and flags start fresh and nothing carries over
// from the test before.
class WithGlobals : public ::testing::Test {
protected:
    void SetUp() override
    {
        glb = new SGlobals;
        sglb = new SSysGlobals;
    }
    void TearDown() override
    {
        delete glb;
        delete sglb;
        // Tests without the fixture run in the same process and must find null here, not the
        // address of a freed block.
        glb = nullptr;
        sglb = nullptr;
    }
};

TEST_F(WithGlobals, UidCountsFromOneAndSkipsZero)
{
    uint32_t a = 0, b = 0, c = 0;
    for (uint32_t expected = 1; expected <= 3; ++expected) {
        xGetUID(a, b, c);
        EXPECT_EQ(a, expected);
        EXPECT_EQ(b, static_cast<uint32_t>(getpid()));
        // The bound works out to 65534 * 1024 + 32768 = 67139584.
        EXPECT_LT(c, (32767u + 32767u) * 1024u + 32768u);
    }
    // Puts the counter at the top of its 32-bit range. Plain counting would give 0 next, so the
    // expected 1 shows that zero is skipped.
    glb->uniqueNumberCounter = 0xFFFFFFFFu;
    xGetUID(a, b, c);
    EXPECT_EQ(a, 1u);
}

// With no counter to draw on, the first word comes from 1 to 32767. Fifty calls are made because a
// single one could miss a zero that turns up now and then.
TEST(UniqueId, UidWithoutGlobalsIsNeverZero)
{
    uint32_t a = 0, b = 0, c = 0;
    for (int i = 0; i < 50; ++i) {
        xGetUID(a, b, c);
        EXPECT_GE(a, 1u);
        EXPECT_LT(a, 32768u);
    }
}

TEST(UniqueId, CreateUidIsThreeHexWords)
{
    std::string first;
    std::string second;
    ASSERT_EQ(xCreateUID(first), 1);
    ASSERT_EQ(xCreateUID(second), 1);
    EXPECT_TRUE(HasShape(first, "xxxxxxxx-xxxxxxxx-xxxxxxxx")) << first;
    // Three words of eight digits and two dashes: 3 * 8 + 2 = 26.
    EXPECT_EQ(first.size(), 26u);
    EXPECT_NE(first, "00000000-00000000-00000000");
    EXPECT_NE(first, second);
}

TEST(UniqueId, PuidIsAddressProcessAndDigits)
{
    char buffer[128];
    // The filler is not a digit, so a byte left unwritten would fail the digit check below. The
    // call gets no size: the array must hold 127 characters and the terminator.
    std::memset(buffer, 'x', sizeof(buffer));
    ASSERT_EQ(xCreatePUID(buffer), 1);
    std::string const prefix = std::string(xGetMachineIP()) + "_" + std::to_string(getpid()) + "_";
    std::string const puid(buffer);
    EXPECT_EQ(puid.size(), 127u);
    EXPECT_EQ(puid.compare(0, prefix.size(), prefix), 0) << puid;
    // Whatever the prefix leaves free is filled with digits, so a longer address or process id
    // means fewer digits, and the total stays 127.
    for (size_t i = prefix.size(); i < puid.size(); ++i)
        ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(puid[i]))) << puid;
}

// Counts the messages and adds up their arguments, so that one comparison with 0 at the end shows
// that no message carried an argument.
struct QuitCounter : msgcoord::Subscriber {
    void HandleMessage(msgcoord::Message const& message) override
    {
        ++count;
        arguments += message.ArgumentCount();
    }
    int count { 0 };
    int arguments { 0 };
};

TEST_F(WithGlobals, QuitRequestHonoursTheEnabledByte)
{
    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    // The coordinator is shared by the whole process. Draining it before the subscription keeps
    // messages queued by earlier tests out of the count.
    coordinator.ProcessQueue();
    QuitCounter counter;
    counter.AddSubscription("UserWantToQuit");

    EXPECT_EQ(xIsEnableUserWantToQuit(), 1);
    xEnableUserWantToQuit(0);
    // While requests are disabled, a request neither sets the flag nor leaves a message that would
    // show up once the queue is processed.
    xSetUserWantToQuit(1);
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    coordinator.ProcessQueue();
    EXPECT_EQ(counter.count, 0);

    xEnableUserWantToQuit(1);
    xSetUserWantToQuit(1);
    xSetUserWantToQuit(1);
    EXPECT_EQ(xDoUserWantToQuit(), 1);
    // Taking the request back clears the flag but sends nothing: three calls were made since
    // enabling, and the two with 1 account for the count of 2.
    xSetUserWantToQuit(0);
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    coordinator.ProcessQueue();
    EXPECT_EQ(counter.count, 2);
    EXPECT_EQ(counter.arguments, 0);
}

// Without a global block there is nowhere to keep the flags, so the setters have no effect and
// both queries answer 0, even straight after enabling.
TEST(QuitRequest, WithoutGlobalsNothingHappens)
{
    xSetUserWantToQuit(1);
    xEnableUserWantToQuit(1);
    EXPECT_EQ(xDoUserWantToQuit(), 0);
    EXPECT_EQ(xIsEnableUserWantToQuit(), 0);
}

TEST(SystemInfo, MachineNameAndAddress)
{
    std::string name = "unchanged";
    xGetMachineName(name);
    // The array is zeroed and one byte is held back from gethostname, so the text stays terminated
    // even when the name is cut.
    char host[256] {};
    gethostname(host, sizeof(host) - 1);
    // The helper returns at most 199 characters, so a longer host name is compared by its
    // beginning.
    EXPECT_EQ(name, std::string(host).substr(0, 199));
    std::string const address = xGetMachineIP();
    int points = 0;
    for (char const c : address) {
        points += c == '.';
        EXPECT_TRUE(c == '.' || std::isdigit(static_cast<unsigned char>(c))) << address;
    }
    EXPECT_TRUE(address.empty() || points == 3) << address;
    // Searching backwards from position 0 can match only at the start, so a result of 0 would mean
    // a loopback address. An empty address gives npos and passes.
    EXPECT_NE(address.rfind("127.", 0), 0u);
}

TEST(SystemInfo, TimeTexts)
{
    std::string const now = xGetLocalTime();
    // The fixed part is 20 characters long, as in "Wed Mar  4 09:05:07.", where a one-digit day is
    // padded with a blank.
    EXPECT_TRUE(HasShape(now.substr(0, 20), "AAA AAA ?9 99:99:99.")) << now;
    // One to three characters may follow the point, so the fraction has no fixed width.
    EXPECT_TRUE(now.size() >= 21 && now.size() <= 23) << now;
    // The text comes back as a new array that the caller must free with delete[].
    std::unique_ptr<char[]> const date(xGetDateString());
    EXPECT_TRUE(HasShape(date.get(), "9999-99-99")) << date.get();

    tm out {};
    xGmtTime(int64_t { 4102444800 }, out); // after 2038: 2100-01-01 00:00:00 UTC
    // tm_year counts from 1900 and tm_mon from 0, hence 200 and 0 for January 2100.
    EXPECT_EQ(out.tm_year, 200);
    EXPECT_EQ(out.tm_mon, 0);
    EXPECT_EQ(out.tm_mday, 1);

    int32_t seconds, minutes, hours, day, month, year, weekday, dayOfYear, daylightSaving;
    ASSERT_EQ(xGetDateInfo(seconds, minutes, hours, day, month, year, weekday, dayOfYear, daylightSaving), 1);
    // Years are counted from 1900 here too, so 126 means 2026.
    EXPECT_GE(year, 126);
    EXPECT_LE(month, 11);
    EXPECT_LE(weekday, 6);
}

TEST(SystemInfo, Utf8ToWideText)
{
    struct Case {
        char const* text;
        std::wstring wide;
    };
    // Each byte that belongs to no valid sequence becomes one U+FFFD: the cut "\xE2\x82" gives
    // two, and the surrogate form "\xED\xA0\x80" three. The literal with \xFF is split because a
    // following b would be read as part of the hex escape.
    Case const cases[] = {
        { "", L"" },
        { "abc", L"abc" },
        { "\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9" },
        { "\xF0\x9F\x82\xA1", L"\U0001F0A1" },
        { "a\xFF"
          "b",
            L"a\uFFFDb" },
        { "\xE2\x82", L"\uFFFD\uFFFD" },
        { "\xC0\xAF", L"\uFFFD\uFFFD" },
        { "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD" },
    };
    for (auto const& c : cases) {
        std::unique_ptr<wchar_t[]> const wide(ConvertMbToWcString(c.text));
        EXPECT_EQ(std::wstring(wide.get()), c.wide) << c.text;
    }
    std::unique_ptr<wchar_t[]> const fits(ConvertMbToWcString(std::string(1023, 'a').c_str()));
    EXPECT_EQ(std::wcslen(fits.get()), 1023u);
    // One character above the limit gives an empty text and not a shortened one: 1023 characters
    // pass whole, 1024 give length 0.
    std::unique_ptr<wchar_t[]> const tooLong(ConvertMbToWcString(std::string(1024, 'a').c_str()));
    EXPECT_EQ(std::wcslen(tooLong.get()), 0u);
    // Null input still yields an array holding a terminator, so the result can be read and freed
    // like the others.
    std::unique_ptr<wchar_t[]> const none(ConvertMbToWcString(nullptr));
    EXPECT_EQ(none[0], L'\0');
}

} // namespace
