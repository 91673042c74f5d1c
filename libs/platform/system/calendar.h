#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A broken-down calendar time. month is 1 to 12, weekDay 0 (Sunday) to 6,
// yearDay 0-based.
struct CalendarTime {
    int32_t year { 1970 };
    int32_t month { 1 };
    int32_t day { 1 };
    int32_t hour { 0 };
    int32_t minute { 0 };
    int32_t second { 0 };
    int32_t weekDay { 4 };
    int32_t yearDay { 0 };
    bool daylightSaving { false };
};

// Seconds since 1970-01-01 00:00:00 UTC, now.
[[nodiscard]] int64_t CurrentSeconds();
// The local (time zone of the process) and universal calendar times of an instant.
[[nodiscard]] CalendarTime LocalCalendar(int64_t seconds);
[[nodiscard]] CalendarTime UniversalCalendar(int64_t seconds);
// The instant of a universal calendar time; fields out of range carry over
// (minute 60 is the next hour). False when it cannot be represented.
[[nodiscard]] bool FromUniversalCalendar(CalendarTime const& time, int64_t& seconds);
// The instant of a calendar time of the process's time zone, whose daylight
// saving the zone's rules decide (daylightSaving is not read); fields out of
// range carry over. False when it cannot be represented.
[[nodiscard]] bool FromLocalCalendar(CalendarTime const& time, int64_t& seconds);
// strftime of the layout in the "C" locale whatever the process locale is
// (so "%p" is always AM or PM and "%b" English); the length written, 0 when
// the text with its NUL does not fit in `size` bytes.
size_t FormatCalendar(char* buffer, size_t size, char const* layout, CalendarTime const& time);

} // namespace platform
