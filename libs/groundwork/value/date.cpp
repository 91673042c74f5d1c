/*
 * Converts dates between the 16-bit fields of TDate, text in several layouts and the platform
 * clock, and puts them in order. Fixed-width digit text goes through ReadNumber slice by slice, in
 * BDate::SetDate and in the stream reader, while looser text goes through sscanf. DateKey supplies
 * the order shared by BDateTime and CompareDate; BTime and BDate compare shorter keys. Parsing
 * into a TDate does not check ranges, so a caller who needs a real day follows it with VerifyDate.
 */
#include "groundwork/value/date.h"

#include "platform/system/calendar.h"

#include <cstdio>
#include <cstring>
#include <istream>
#include <ostream>
#include <tuple>

namespace {

// The standard text-to-int reading of the first `length` characters:
// leading blanks, a sign, digits; whatever follows is ignored.
int16_t ReadNumber(char const* text, size_t length)
{
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    // Callers pass slices of 2 or 4 characters, so the value stays at or below 9999 and fits both
    // int and int16_t. A slice without digits gives 0, and "3x" gives 3.
    int value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return static_cast<int16_t>(negative ? -value : value);
}

// Ties references, not copies, so the key must not outlive the date. weekDay and yearDay stay out:
// the parsers here do not compute them, and equal dates could otherwise compare unequal.
auto DateKey(TDate const& d) { return std::tie(d.year, d.month, d.day, d.hour, d.minute, d.second); }

} // namespace

bool BDateTime::operator<(BDateTime const& other) const { return DateKey(*this) < DateKey(other); }

bool BTime::operator<(BTime const& other) const
{
    // The date fields are ignored: 23:00 on one day sorts after 01:00 on the next.
    return std::tie(hour, minute, second) < std::tie(other.hour, other.minute, other.second);
}

BDate::BDate() { GetCurrentDate(this); }

// The fields start at zero from TDate, so a refused text leaves a date for which bIsValid is
// false.
BDate::BDate(char const* text) { SetDate(text); }

bool BDate::bIsValid() const { return year != 0 && month != 0 && day != 0; }

bool BDate::SetDate(char const* text)
{
    // The length is checked before slicing, since the slices reach up to index 7. "20090314" gives
    // 2009, 3 and 14; characters after the eighth are ignored.
    if (text == nullptr || std::strlen(text) < 8)
        return false;
    year = ReadNumber(text, 4);
    month = ReadNumber(text + 4, 2);
    day = ReadNumber(text + 6, 2);
    return true;
}

bool BDate::operator<(BDate const& other) const
{
    // Time of day plays no part, so two values of the same day are equivalent even when default
    // construction gave them different hours.
    return std::tie(year, month, day) < std::tie(other.year, other.month, other.day);
}

void BDate::GetDate(char* buffer) const
{
    if (buffer == nullptr)
        return;
    // The bound of 9 keeps the write inside the promised size: longer output, as from a five-digit
    // year, is cut off. A year below 1000 is padded with blanks, not zeros.
    if (std::snprintf(buffer, 9, "%4d%02d%02d", year, month, day) < 0)
        buffer[0] = '\0';
}

void GetCurrentDate(TDate* date)
{
    if (date == nullptr)
        return;
    platform::CalendarTime const now = platform::LocalCalendar(platform::CurrentSeconds());
    date->second = static_cast<int16_t>(now.second);
    date->minute = static_cast<int16_t>(now.minute);
    date->hour = static_cast<int16_t>(now.hour);
    date->day = static_cast<int16_t>(now.day);
    date->month = static_cast<int16_t>(now.month);
    date->year = static_cast<int16_t>(now.year);
    date->weekDay = static_cast<int16_t>(now.weekDay);
    date->yearDay = static_cast<int16_t>(now.yearDay);
}

int VerifyDate(TDate const* date)
{
    // The month is checked before it indexes the table below.
    if (date == nullptr || date->month < 1 || date->month > 12 || date->day < 1)
        return 0;
    static constexpr int lengths[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    int const year = date->year;
    // 29 February passes for 2000, which 400 divides, and fails for 1900.
    bool const leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    int const length = date->month == 2 && leap ? 29 : lengths[date->month - 1];
    return date->day <= length ? 1 : 0;
}

int GetMonthIndexFromString(char const* text)
{
    static char const* const names[12]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (text == nullptr)
        return -1;
    for (int i = 0; i < 12; ++i)
        if (std::strncmp(text, names[i], 3) == 0)
            return i;
    return -1;
}

bool GetDateFromString(std::string const& text, TDate& date)
{
    // The month name is a word of any length, read without a fixed buffer.
    size_t const begin = text.find_first_not_of(" \t\n\r\f\v");
    if (begin == std::string::npos)
        return false;
    size_t end = text.find_first_of(" \t\n\r\f\v", begin);
    if (end == std::string::npos)
        end = text.size();
    std::string const monthName = text.substr(begin, end - begin);
    int day = 0;
    int year = 0;
    int hour = 0;
    int minute = 0;
    char suffix[3] {};
    // sscanf does not count the separator taken by %*c, so five conversions mean a full match. For
    // "Mar 14 2009 10:30 PM" the scan starts after "Mar" and yields 14, 2009, 10, 30 and "PM"; two
    // characters and the NUL fill suffix exactly.
    if (std::sscanf(text.c_str() + end, "%d %d %d %*c %d %2s", &day, &year, &hour, &minute, suffix) != 5)
        return false;
    date = TDate {};
    date.year = static_cast<int16_t>(year);
    date.day = static_cast<int16_t>(day);
    date.month = static_cast<int16_t>(GetMonthIndexFromString(monthName.c_str()) + 1);
    // 10 PM becomes 22, while 12 PM is already noon in 24-hour form and stays 12.
    if (std::strcmp(suffix, "PM") == 0 && hour < 12)
        hour += 12;
    date.hour = static_cast<int16_t>(hour);
    date.minute = static_cast<int16_t>(minute);
    return true;
}

int CompareDate(TDate const& a, TDate const& b)
{
    auto const left = DateKey(a);
    auto const right = DateKey(b);
    return left < right ? -1 : (right < left ? 1 : 0);
}

std::ostream& operator<<(std::ostream& stream, BDateTime const& date)
{
    if (date.year == 0 || date.month == 0 || date.day == 0)
        return stream;
    char buffer[48]; // room for six fields of any 16-bit value
    std::snprintf(buffer, sizeof(buffer), "%4d-%02d-%02d %02d:%02d:%02d", date.year, date.month, date.day, date.hour,
        date.minute, date.second);
    return stream << buffer;
}

std::istream& operator>>(std::istream& stream, BDateTime& date)
{
    std::string word;
    if (!(stream >> word))
        return stream;
    char const* text = word.c_str();
    // Words are judged by length alone. In "20090314T22:30:00" the separators sit at 8, 11 and 14,
    // so the time is read at 9, 12 and 15. A word of 8 to 16 characters leaves the old time in
    // place, and a shorter one changes nothing.
    if (word.size() >= 8) {
        date.year = ReadNumber(text, 4);
        date.month = ReadNumber(text + 4, 2);
        date.day = ReadNumber(text + 6, 2);
    }
    if (word.size() >= 17) {
        date.hour = ReadNumber(text + 9, 2);
        date.minute = ReadNumber(text + 12, 2);
        date.second = ReadNumber(text + 15, 2);
    }
    return stream;
}

std::string ConvertDateTimeStringToLocaltime(std::string const& text)
{
    platform::CalendarTime universal;
    // Text after the minutes, such as seconds, is ignored.
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &universal.year, &universal.month, &universal.day, &universal.hour,
            &universal.minute)
        != 5)
        return {};
    universal.second = 0;
    int64_t seconds = 0;
    if (!platform::FromUniversalCalendar(universal, seconds))
        return {};
    platform::CalendarTime const local = platform::LocalCalendar(seconds);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%4d-%02d-%02d %02d:%02d", local.year, local.month, local.day, local.hour,
        local.minute);
    return buffer;
}
