/*
 * Reports the machine's name and address, breaks down and formats times, and converts UTF-8 text
 * to wide characters. Functions that need the current time get it from LocalNow. Ownership
 * differs: the address stays in a shared static buffer, while the date text and the wide text are
 * new arrays that the caller must release.
 */
#include "groundwork/process/systeminfo.h"

#include "groundwork/log/log.h"
#include "platform/machine/machineidentity.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

ox::log::Log const timeLog("system.time");

char s_machineAddress[30];

constexpr size_t kMaxWideCharacters = 1023;

// Both results come from a single clock reading, so the milliseconds belong to the second in
// `out`: 1700 ms since the epoch split into second 1 and 700 ms.
bool LocalNow(tm& out, unsigned& milliseconds)
{
    auto const now = std::chrono::system_clock::now();
    auto const sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    time_t const seconds = static_cast<time_t>(sinceEpoch / 1000);
    milliseconds = static_cast<unsigned>(sinceEpoch % 1000);
    return localtime_r(&seconds, &out) != nullptr;
}

// Decodes one UTF-8 sequence at `at`; malformed, overlong and surrogate
// sequences give U+FFFD and consume one byte.
char32_t DecodeUtf8(unsigned char const* text, size_t length, size_t& at)
{
    unsigned char const lead = text[at];
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    size_t extra = 0;
    char32_t value = 0;
    // Smallest code point that needs a sequence of this length. C0 AF would decode to 0x2F, which
    // is below 0x80, and is therefore refused as overlong.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++at;
        return 0xFFFD;
    }
    // at + extra is the index of the last byte needed, so a sequence cut off by the end of the
    // text is refused before anything beyond it is read.
    if (at + extra >= length) {
        ++at;
        return 0xFFFD;
    }
    for (size_t i = 1; i <= extra; ++i) {
        if ((text[at + i] & 0xC0) != 0x80) {
            ++at;
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: for E2 82 AC the value goes from 0x2 to 0x82 to
        // 0x20AC.
        value = (value << 6) | (text[at + i] & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return 0xFFFD;
    }
    at += extra + 1;
    return value;
}

} // namespace

void xGetMachineName(std::string& name)
{
    std::string host;
    if (!platform::HostName(host))
        return;
    name = host.substr(0, 199);
}

char* xGetMachineIP()
{
    std::memset(s_machineAddress, 0, sizeof(s_machineAddress));
    uint8_t address[4] {};
    if (platform::FirstIPv4Address(address))
        std::snprintf(
            s_machineAddress, sizeof(s_machineAddress), "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    return s_machineAddress;
}

std::string xGetLocalTime()
{
    static char const* const days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static char const* const months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    tm now {};
    unsigned milliseconds = 0;
    if (!LocalNow(now, milliseconds)) {
        timeLog.Error("xGetLocalTime: Unable to read the local time: %s", "localtime");
        return {};
    }
    char text[64];
    // The day is padded with a blank and not a zero, which keeps the date part at a fixed width.
    std::snprintf(text, sizeof(text), "%s %s %2d %02d:%02d:%02d.%u", days[now.tm_wday % 7], months[now.tm_mon % 12],
        now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, milliseconds);
    return text;
}

void xLocalTime(int64_t time, tm& out)
{
    time_t const value = static_cast<time_t>(time);
    if (!localtime_r(&value, &out))
        timeLog.Error("xLocalTime: Time out of range: %lld", static_cast<long long>(time));
}

void xGmtTime(int64_t time, tm& out)
{
    time_t const value = static_cast<time_t>(time);
    if (!gmtime_r(&value, &out))
        timeLog.Error("xGmtTime: Time out of range: %lld", static_cast<long long>(time));
}

char* xGetDateString()
{
    // The parentheses zero the array, so when the local time cannot be read the caller gets an
    // empty text, which still has to be released.
    char* text = new char[128]();
    tm now {};
    unsigned milliseconds = 0;
    if (LocalNow(now, milliseconds))
        std::strftime(text, 128, "%Y-%m-%d", &now);
    return text;
}

int32_t xGetDateInfo(int32_t& seconds, int32_t& minutes, int32_t& hours, int32_t& day, int32_t& month, int32_t& year,
    int32_t& weekday, int32_t& dayOfYear, int32_t& daylightSaving)
{
    tm now {};
    unsigned milliseconds = 0;
    // The nine results are written only after this check, so a failure leaves them as they were.
    if (!LocalNow(now, milliseconds))
        return timeLog.Error("xGetDateInfo: Unable to read the local time: %s", "localtime");
    seconds = now.tm_sec;
    minutes = now.tm_min;
    hours = now.tm_hour;
    day = now.tm_mday;
    month = now.tm_mon;
    year = now.tm_year;
    weekday = now.tm_wday;
    dayOfYear = now.tm_yday;
    daylightSaving = now.tm_isdst;
    return 1;
}

wchar_t* ConvertMbToWcString(char const* text)
{
    std::vector<wchar_t> wide;
    if (text) {
        auto const* bytes = reinterpret_cast<unsigned char const*>(text);
        size_t const length = std::strlen(text);
        // Runs one character past the limit so that the check below can tell a text of exactly
        // 1023 characters, which is kept, from a longer one, which is dropped whole instead of
        // being cut. DecodeUtf8 moves `at` on by at least one byte, so the loop ends.
        for (size_t at = 0; at < length && wide.size() <= kMaxWideCharacters;)
            wide.push_back(static_cast<wchar_t>(DecodeUtf8(bytes, length, at)));
        if (wide.size() > kMaxWideCharacters)
            wide.clear();
    }
    // The extra element holds the terminator, so null or overlong input still yields a valid empty
    // text.
    auto* result = new wchar_t[wide.size() + 1];
    std::copy(wide.begin(), wide.end(), result);
    result[wide.size()] = L'\0';
    return result;
}
