/*
 * Converts between seconds since 1970 and calendar fields, in UTC or the process's time zone, and
 * formats those fields as text. FromTm and ToTm translate to and from the C library's struct tm,
 * which does the calendar arithmetic. Both conversions back to seconds check the field ranges
 * first and leave `seconds` untouched on failure.
 */
#include "platform/system/calendar.h"

#include <ctime>
#include <initializer_list>
#include <locale.h>

namespace platform {

namespace {

    CalendarTime FromTm(std::tm const& tm)
    {
        CalendarTime time;
        // struct tm counts years from 1900 and months from 0: March 2024 is tm_year 124 and tm_mon
        // 2.
        time.year = tm.tm_year + 1900;
        time.month = tm.tm_mon + 1;
        time.day = tm.tm_mday;
        time.hour = tm.tm_hour;
        time.minute = tm.tm_min;
        time.second = tm.tm_sec;
        time.weekDay = tm.tm_wday;
        time.yearDay = tm.tm_yday;
        time.daylightSaving = tm.tm_isdst > 0;
        return time;
    }

    std::tm ToTm(CalendarTime const& time)
    {
        std::tm tm {};
        tm.tm_year = time.year - 1900;
        tm.tm_mon = time.month - 1;
        tm.tm_mday = time.day;
        tm.tm_hour = time.hour;
        tm.tm_min = time.minute;
        tm.tm_sec = time.second;
        tm.tm_wday = time.weekDay;
        tm.tm_yday = time.yearDay;
        tm.tm_isdst = time.daylightSaving ? 1 : 0;
        return tm;
    }

    // The bound keeps the offsets taken in ToTm far from int overflow, yet leaves room for fields
    // that carry over. weekDay and yearDay are not checked, as timegm and mktime ignore them on
    // input.
    bool InRange(CalendarTime const& time)
    {
        for (int32_t field : { time.year, time.month, time.day, time.hour, time.minute, time.second })
            if (field < -1000000 || field > 1000000)
                return false;
        return true;
    }

    // Made once and never changed: the C locale for formatting.
    locale_t CLocale()
    {
        static locale_t const locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        return locale;
    }

} // namespace

int64_t CurrentSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

CalendarTime LocalCalendar(int64_t seconds)
{
    std::time_t const t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    // On failure the caller gets the default CalendarTime, midnight of 1970-01-01.
    if (localtime_r(&t, &tm) == nullptr)
        return {};
    return FromTm(tm);
}

CalendarTime UniversalCalendar(int64_t seconds)
{
    std::time_t const t = static_cast<std::time_t>(seconds);
    std::tm tm {};
    if (gmtime_r(&t, &tm) == nullptr)
        return {};
    return FromTm(tm);
}

bool FromUniversalCalendar(CalendarTime const& time, int64_t& seconds)
{
    if (!InRange(time))
        return false;
    std::tm tm = ToTm(time);
    tm.tm_isdst = 0;
    std::time_t const t = timegm(&tm);
    // -1 is both the error value and the valid instant 1969-12-31 23:59:59. timegm normalises the
    // fields on success, so that date (year 69, month 11, day 31) tells the two apart.
    if (t == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
        return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

bool FromLocalCalendar(CalendarTime const& time, int64_t& seconds)
{
    if (!InRange(time))
        return false;
    std::tm tm = ToTm(time);
    // A negative value makes mktime decide from the zone's rules whether daylight saving applies.
    tm.tm_isdst = -1;
    // -1 is also the second before 1970 in UTC: only a success fills in the weekday.
    tm.tm_wday = -1;
    std::time_t const t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) && tm.tm_wday == -1)
        return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

size_t FormatCalendar(char* buffer, size_t size, char const* layout, CalendarTime const& time)
{
    if (!buffer || size == 0 || !layout)
        return 0;
    std::tm const tm = ToTm(time);
    locale_t const locale = CLocale();
    // The layout is the caller's by design, as strftime's is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    size_t const length
        = locale ? strftime_l(buffer, size, layout, &tm, locale) : std::strftime(buffer, size, layout, &tm);
#pragma GCC diagnostic pop
    // strftime leaves the buffer's contents undefined when it returns 0, so it is ended here.
    if (length == 0)
        buffer[0] = '\0';
    return length;
}

} // namespace platform
