/*
 * Converts between seconds since the Unix epoch and calendar fields, through the C library's
 * reentrant calls. A time the library cannot convert gives a default CalendarTime.
 */
#include "platform/calendar.h"

#include <ctime>
#include <initializer_list>

namespace platform {

namespace {

CalendarTime FromTm(std::tm const& tm)
{
    CalendarTime time;
    // The C library counts years from 1900 and months from 0, so 124 and 2 mean March 2024. Week
    // day and year day stay zero-based.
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

} // namespace

int64_t CurrentSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

CalendarTime LocalCalendar(int64_t seconds)
{
    std::time_t const t = static_cast<std::time_t>(seconds);
    std::tm tm {};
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
    // The bound keeps the offsets below from overflowing int.
    for (int32_t field : { time.year, time.month, time.day, time.hour, time.minute, time.second })
        if (field < -1000000 || field > 1000000)
            return false;
    std::tm tm {};
    tm.tm_year = time.year - 1900;
    tm.tm_mon = time.month - 1;
    tm.tm_mday = time.day;
    tm.tm_hour = time.hour;
    tm.tm_min = time.minute;
    tm.tm_sec = time.second;
    tm.tm_isdst = 0;
    std::time_t const t = timegm(&tm);
    // A result of -1 is also the valid second before the epoch, so timegm's normalised date tells
    // that case from an error.
    if (t == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
        return false;
    seconds = static_cast<int64_t>(t);
    return true;
}

} // namespace platform
