/*
 * Turns instants and server date texts into display texts in the player's date order, clock and
 * zone, and saves and restores that choice as settings items. A server text is split by Scan,
 * mapped through kLayouts and checked by InRange, while an instant goes straight to a calendar
 * conversion. Both paths then hold a std::tm in the display zone, which AppendFormatted writes. It
 * tries FormatQuickly first, turns to the platform's formatter only when that declines, and puts
 * the translated month name where the layout has its mark. m_current is scratch space, refilled
 * whenever the current time is asked for.
 */
#include "common/datetime/datetimeformat.h"

#include "common/config/configmainxrs.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/strings/stringlistmanager.h"
#include "platform/system/calendar.h"

#include <cctype>
#include <cstring>
#include <string_view>

static ox::log::Log const log("common.datetimeformat");

namespace common {

namespace {

    // Passes through formatting as plain text and is replaced afterwards. FormatQuickly compares
    // and reserves exactly 5 characters for it, so a mark of another length needs a change there
    // too.
    constexpr char const* kMonthPlaceholder = "<MON>";
    // Seconds of 0001-01-01 00:00:00 and of 9999-12-31 23:59:59 UTC.
    constexpr int64_t kFirstSecond = -62135596800;
    constexpr int64_t kLastSecond = 253402300799;
    // Indexed by DateFormat, so the order must follow the enum. The names are also the stored
    // settings values: renaming one makes Restore ignore settings saved before.
    constexpr char const* kDateFormatNames[] = { "MON_DD_YYYY", "DD_MON_YYYY", "YYYY_MON_DD" };

    // What a server text gave: the fields in the order of the layout, and
    // the two letters of the 12-hour marker.
    struct Scanned {
        // Counts the "%2s" marker too, though that has no slot in `fields`: a full read of the
        // AM/PM layout gives 7 with six numbers. Scan stores without a bound check, so a layout
        // may hold at most six "%d".
        int count { 0 };
        int64_t fields[6] {};
        // Scan writes two characters at most; the third stays zero and ends the string for strcmp.
        char letters[3] {};
    };

    // The fields of `text` by a scanf layout of "%d", "%2s", blanks and
    // literal characters, read as the C library's sscanf does but bounded:
    // numbers saturate far outside every range instead of overflowing.
    Scanned Scan(std::string_view text, std::string_view layout)
    {
        // Small enough that one more step, value * 10 + 9, stays far inside 64 bits, and large
        // enough that InRange refuses a number that reached it.
        constexpr int64_t kSaturated = 1000000000000;
        Scanned result;
        size_t at = 0;
        auto skipBlanks = [&] {
            while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
                ++at;
        };
        for (size_t i = 0; i < layout.size(); ++i) {
            char const c = layout[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                // One blank in the layout matches a run of blanks of any length, including none.
                skipBlanks();
            } else if (c == '%' && layout.substr(i, 2) == "%d") {
                ++i;
                skipBlanks();
                bool negative = false;
                // A dash is a sign only where a number starts. In "2024-03-05" the first number
                // stops at the dash and the layout's literal consumes it; "2024--3-05" would read
                // the month as -3, which InRange refuses.
                if (at < text.size() && (text[at] == '-' || text[at] == '+'))
                    negative = text[at++] == '-';
                size_t const digits = at;
                int64_t value = 0;
                while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
                    value = std::min(kSaturated, value * 10 + (text[at] - '0'));
                    ++at;
                }
                // Stopping early is the only error signal: the fields read so far stay counted,
                // and Convert compares the count with the layout's expected one.
                if (at == digits)
                    return result;
                result.fields[result.count++] = negative ? -value : value;
            } else if (c == '%' && layout.substr(i, 3) == "%2s") {
                i += 2;
                skipBlanks();
                size_t n = 0;
                while (n < 2 && at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])))
                    result.letters[n++] = text[at++];
                if (n == 0)
                    return result;
                ++result.count;
            } else {
                // A mismatch shows only through the fields it leaves unread. The "Z" closing the
                // ISO layout comes after the sixth field, so it does not affect the count.
                if (at >= text.size() || text[at] != c)
                    return result;
                ++at;
            }
        }
        return result;
    }

    struct Layout {
        char const* scan;
        int expected;
        // Where year, month, day, hour, minute and second stand among the
        // fields; -1 for none.
        int year, month, day, hour, minute, second;
        bool dateOnly;
    };

    // Indexed by InputFormat, so the rows must stay in the order of that enum. The six numbers are
    // positions among the scanned fields: for "3/5/2024 ..." the second row finds the year in
    // field 2, the month in field 0 and the day in field 1.
    constexpr Layout kLayouts[] = {
        { "%d.%d.%d %d:%d", 5, 0, 1, 2, 3, 4, -1, false },
        { "%d/%d/%d %d:%d:%d %2s", 7, 2, 0, 1, 3, 4, 5, false },
        { "%d-%d-%d %d:%d:%d", 6, 2, 0, 1, 3, 4, 5, false },
        { "%d.%d.%d", 3, 0, 1, 2, -1, -1, -1, true },
        { "%d-%d-%dT%d:%d:%dZ", 6, 0, 1, 2, 3, 4, 5, false },
        { "%d-%d-%d %d:%d", 5, 0, 1, 2, 3, 4, -1, false },
        { "%d-%d-%d", 3, 0, 1, 2, -1, -1, -1, true },
    };

    bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

    // `month` must be 1 to 12, since it indexes the table.
    int64_t DaysIn(int64_t year, int64_t month)
    {
        constexpr int kDays[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
        return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
    }

    // The order of the tests matters: the month is checked before DaysIn uses it as an index. Year
    // 1900 has no 29 February, year 2000 has one.
    bool InRange(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute, int64_t second)
    {
        return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month)
            && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    }

    // std::tm counts years from 1900 and months from 0, so March 2024 becomes tm_year 124 and
    // tm_mon 2.
    std::tm ToTm(platform::CalendarTime const& time)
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

    // The inverse of ToTm, except that a negative tm_isdst (unknown) becomes plain false.
    platform::CalendarTime ToCalendar(std::tm const& tm)
    {
        platform::CalendarTime time;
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

    // The instant the GMT fields name, broken down in the local zone.
    void GMT2Local(std::tm& time)
    {
        int64_t seconds = 0;
        // When the fields cannot be turned into an instant, `time` keeps its value, so the caller
        // still has something to format.
        if (platform::FromUniversalCalendar(ToCalendar(time), seconds))
            time = ToTm(platform::LocalCalendar(seconds));
    }

    // The instant the local fields name (daylight saving as the zone has it
    // on that day), broken down as GMT.
    void Local2GMT(std::tm& time)
    {
        int64_t seconds = 0;
        if (platform::FromLocalCalendar(ToCalendar(time), seconds))
            time = ToTm(platform::UniversalCalendar(seconds));
    }

} // namespace

DateTimeFormat& DateTimeFormat::Instance()
{
    static DateTimeFormat instance;
    return instance;
}

DateTimeFormat::DateTimeFormat() = default;
DateTimeFormat::~DateTimeFormat() = default;

void DateTimeFormat::Store(CKCBL& settings) const
{
    // SetDFormat takes any value, so the index is checked here. Outside the table no item is
    // written, and a later Restore leaves its date choice as it is.
    if (m_dateFormat >= DATE_MONTH_FIRST && m_dateFormat <= DATE_YEAR_FIRST)
        settings.NewItem("DateFormat", KSTRING, kDateFormatNames[m_dateFormat], KEND);
    settings.NewItem("TimeLocalOrGMT", KSTRING, m_local ? "LOCAL" : "GMT", KEND);
    // Stores the hours of the clock, not the enum value: TIME_24H is 1 but is written as 24, and
    // Restore maps it back.
    settings.NewItem("TimeFormat12Or24h", KLONG, int32_t { m_timeFormat > TIME_12H ? 24 : 12 }, KEND);
}

void DateTimeFormat::Restore(CKCBL& settings)
{
    // One byte longer than the 64 passed to GetItem and zeroed, so that a text of 64 bytes still
    // ends for strcmp.
    char text[65] {};
    // Each of the three lookups starts from the first item again, so none depends on where the one
    // before left the position.
    settings.FirstItem();
    if (settings.GetItem("DateFormat", KSTRING, 64, text, KEND))
        for (int32_t i = 0; i < 3; ++i)
            if (std::strcmp(text, kDateFormatNames[i]) == 0)
                m_dateFormat = static_cast<DateFormat>(i);
    settings.FirstItem();
    char zone[65] {};
    if (settings.GetItem("TimeLocalOrGMT", KSTRING, 64, zone, KEND)) {
        if (std::strcmp(zone, "LOCAL") == 0)
            m_local = true;
        else if (std::strcmp(zone, "GMT") == 0)
            m_local = false;
    }
    settings.FirstItem();
    int32_t hours = 0;
    if (settings.GetItem("TimeFormat12Or24h", KLONG, &hours, KEND)) {
        if (hours == 12)
            m_timeFormat = TIME_12H;
        else if (hours == 24)
            m_timeFormat = TIME_24H;
    }
    // Set before the message goes out, so a receiver that asks IsLoaded gets true. It is set even
    // when no item was found and the defaults stand.
    m_loaded = true;
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("DateTimeFormat.Loaded"));
}

std::string DateTimeFormat::GetCurrentDateMDY() { return CurrentIn(m_dateLayouts[DATE_MONTH_FIRST]); }
std::string DateTimeFormat::GetCurrentDateDMY() { return CurrentIn(m_dateLayouts[DATE_DAY_FIRST]); }
std::string DateTimeFormat::GetCurrentDateYMD() { return CurrentIn(m_dateLayouts[DATE_YEAR_FIRST]); }
std::string DateTimeFormat::GetCurrentTime12h() { return CurrentIn(m_timeLayouts[0]); }
std::string DateTimeFormat::GetCurrentTime24h() { return CurrentIn(m_timeLayouts[1]); }

// Reads the clock anew at each call, which is why the GetCurrent... methods are not const.
std::string DateTimeFormat::CurrentIn(char const* layout)
{
    GetCurrent();
    return Format(&m_current, layout);
}

void DateTimeFormat::GetCurrent()
{
    int64_t const now = platform::CurrentSeconds();
    if (now == -1)
        log.Error("time failed: %s", "the clock gave no time");
    // The zone is applied at the reading, so a change by SetLocal shows with the next call.
    m_current = ToTm(m_local ? platform::LocalCalendar(now) : platform::UniversalCalendar(now));
}

// Null for a choice outside the three; AppendFormatted then adds nothing for the date.
char const* DateTimeFormat::DateLayout() const
{
    return m_dateFormat >= DATE_MONTH_FIRST && m_dateFormat <= DATE_YEAR_FIRST ? m_dateLayouts[m_dateFormat] : nullptr;
}

char const* DateTimeFormat::TimeLayout(bool withSeconds) const
{
    // The table holds the 12- and 24-hour layouts without seconds, then the same pair with them: a
    // 24-hour clock with seconds gives 2 + 1 = 3, "%H:%M:%S".
    return m_timeLayouts[(withSeconds ? 2 : 0) + (m_timeFormat > TIME_12H ? 1 : 0)];
}

std::string DateTimeFormat::Convert(int64_t seconds, bool withSeconds)
{
    // Both bounds are inclusive, and are tested before the calendar conversion so that it gets no
    // instant outside them.
    if (seconds < kFirstSecond || seconds > kLastSecond) {
        log.Error("Convert: Time out of range: %lld", static_cast<long long>(seconds));
        return {};
    }
    std::tm const time = ToTm(m_local ? platform::LocalCalendar(seconds) : platform::UniversalCalendar(seconds));
    return DateAndTime(time, withSeconds);
}

// With the default choices, "3/5/2024 2:07:09 PM" in the AM/PM layout scans to 3, 5, 2024, 2, 7, 9
// and "PM", a count of 7. The hour becomes 14, and for a local text without seconds the result is
// "05 <MON> 2024 14:07" with the month's name in place of the mark.
std::string DateTimeFormat::Convert(std::string const& text, InputFormat format, bool isGmt, bool withSeconds)
{
    if (format < INPUT_YMD_DOTS_HM || format > INPUT_YMD_DASHES) {
        log.Error("Unknown date format %d", static_cast<int>(format));
        return text;
    }
    Layout const& layout = kLayouts[format];
    // An overlong text gets an empty scan. Its count of 0 matches no layout, so it takes the same
    // way out as a text of the wrong form.
    Scanned const scanned = text.size() > kMaxInputLength ? Scanned() : Scan(text, layout.scan);
    if (scanned.count != layout.expected) {
        log.Error("Incorrect date format!");
        return text;
    }
    auto field = [&scanned](int index) { return index < 0 ? int64_t { 0 } : scanned.fields[index]; };
    int64_t hour = field(layout.hour);
    // The limit of 12 keeps noon in place: 1 PM becomes 13, while 12 PM stays 12 instead of
    // becoming 24, which InRange would refuse.
    if (format == INPUT_MDY_SLASHES_HMS_AMPM && std::strcmp(scanned.letters, "PM") == 0 && hour < 12)
        hour += 12;
    int64_t const year = field(layout.year);
    int64_t const month = field(layout.month);
    int64_t const day = field(layout.day);
    int64_t const minute = field(layout.minute);
    int64_t const second = field(layout.second);
    // mktime would carry 31 February into March: a server text never means that.
    if (!InRange(year, month, day, hour, minute, second)) {
        log.Error("Convert: Date out of range: %.64s", text.c_str());
        return {};
    }
    std::tm time {};
    // The casts to int lose nothing only because InRange has passed; before it a field can be as
    // large as 1000000000000.
    time.tm_sec = static_cast<int>(second);
    time.tm_min = static_cast<int>(minute);
    time.tm_hour = static_cast<int>(hour);
    time.tm_mday = static_cast<int>(day);
    time.tm_mon = static_cast<int>(month - 1);
    time.tm_year = static_cast<int>(year - 1900);
    time.tm_isdst = 0;
    // Only a text whose zone differs from the display zone is moved; in the two other cases the
    // fields are already right.
    if (isGmt && m_local)
        GMT2Local(time);
    else if (!isGmt && !m_local)
        Local2GMT(time);
    if (layout.dateOnly)
        return Format(&time, DateLayout());
    return DateAndTime(time, withSeconds);
}

std::string DateTimeFormat::DateAndTime(std::tm const& time, bool withSeconds) const
{
    std::string text;
    text.reserve(40);
    AppendFormatted(text, time, DateLayout());
    text += ' ';
    AppendFormatted(text, time, TimeLayout(withSeconds));
    return text;
}

std::string DateTimeFormat::ConvertLobbyTime(std::tm& time)
{
    ConfigMainXrs::ClockFormat const clock = ConfigMainXrs::Instance().GetLobbyClockFormat();
    // Format 2 counts as local only while the display is local; with GMT display it converts like
    // the remaining formats. Since `time` is overwritten, passing the same tm again would convert
    // it a second time.
    if (!(clock == ConfigMainXrs::ClockFormat2 && m_local) && clock != ConfigMainXrs::ClockFormat0)
        Local2GMT(time);
    return Format(&time, "%H:%M");
}

std::string DateTimeFormat::Format(std::tm const* time, char const* layout) const
{
    std::string result;
    if (time && layout)
        AppendFormatted(result, *time, layout);
    return result;
}

// FormatQuickly's result has three cases: a positive length is text to append, 0 means it did not
// fit and appends nothing, and -1 hands the whole layout to the platform's formatter.
void DateTimeFormat::AppendFormatted(std::string& out, std::tm const& time, char const* layout) const
{
    if (!layout || !*layout)
        return;
    char buffer[kFormatBuffer];
    int month = -1;
    int length = FormatQuickly(buffer, time, layout, month);
    if (length >= 0) {
        if (month < 0) {
            out.append(buffer, size_t(length));
        } else {
            // For 5 March 2024, "%d <MON> %Y" gives "05 <MON> 2024" with length 13 and month 3:
            // the first 3 characters go out, then the name, then the 5 characters after the mark.
            out.append(buffer, size_t(month));
            out += MonthName(time.tm_mon + 1);
            size_t const rest = size_t(month) + std::strlen(kMonthPlaceholder);
            out.append(buffer + rest, size_t(length) - rest);
        }
        return;
    }
    // The search starts at this call's own text, so a mark in what `out` held before is left
    // alone.
    size_t const start = out.size();
    out.append(buffer, platform::FormatCalendar(buffer, sizeof buffer, layout, ToCalendar(time)));
    size_t const at = out.find(kMonthPlaceholder, start);
    if (at != std::string::npos)
        out.replace(at, std::strlen(kMonthPlaceholder), MonthName(time.tm_mon + 1));
}

// strftime's own output for the directives of the layouts above, written
// without its general machinery: the length, 0 when it does not fit in 63
// characters as for strftime, and `month` where the first "<MON>" stands
// (-1 for none). -1 for any other directive or for fields out of their
// ranges, which strftime then writes.
int DateTimeFormat::FormatQuickly(char (&buffer)[kFormatBuffer], std::tm const& time, char const* layout, int& month)
{
    // The year limits keep `%Y` at exactly the four digits written below. Second 60 is let
    // through, as std::tm allows a leap second.
    if (time.tm_sec < 0 || time.tm_sec > 60 || time.tm_min < 0 || time.tm_min > 59 || time.tm_hour < 0
        || time.tm_hour > 23 || time.tm_mday < 1 || time.tm_mday > 31 || time.tm_mon < 0 || time.tm_mon > 11
        || time.tm_year < 1000 - 1900 || time.tm_year > 9999 - 1900)
        return -1;
    // One character less than the buffer, as strftime needs that place for its terminating null.
    // The text here is not terminated; callers must use the length.
    constexpr int kLimit = int(kFormatBuffer) - 1;
    int n = 0;
    // Takes values from 0 to 99. `n` advances even when nothing is written, which is how an
    // overflow is noticed later.
    auto two = [&buffer, &n](int value) {
        if (n + 2 <= kLimit) {
            buffer[n] = static_cast<char>('0' + value / 10);
            buffer[n + 1] = static_cast<char>('0' + value % 10);
        }
        n += 2;
    };
    month = -1;
    for (char const* c = layout; *c; ++c) {
        if (*c != '%') {
            // The mark's characters are still copied one by one below; only its position is noted,
            // and only if all five fit.
            if (month < 0 && *c == '<' && std::strncmp(c, kMonthPlaceholder, 5) == 0 && n + 5 <= kLimit)
                month = n;
            if (n < kLimit)
                buffer[n] = *c;
            ++n;
            continue;
        }
        // A lone '%' at the end of the layout reads the terminating null here and returns through
        // the default case, before the loop could step past the end.
        switch (*++c) {
        case 'd':
            two(time.tm_mday);
            break;
        case 'm':
            two(time.tm_mon + 1);
            break;
        case 'H':
            two(time.tm_hour);
            break;
        case 'M':
            two(time.tm_min);
            break;
        case 'S':
            two(time.tm_sec);
            break;
        case 'I':
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            two(time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12);
            break;
        case 'Y':
            two((time.tm_year + 1900) / 100);
            two((time.tm_year + 1900) % 100);
            break;
        case 'p':
        case '%':
            if (n + (*c == 'p' ? 2 : 1) <= kLimit) {
                if (*c == 'p') {
                    buffer[n] = time.tm_hour < 12 ? 'A' : 'P';
                    buffer[n + 1] = 'M';
                } else {
                    buffer[n] = '%';
                }
            }
            n += *c == 'p' ? 2 : 1;
            break;
        default:
            return -1;
        }
        // Plain characters bypass this test through `continue`; the one after the loop catches
        // them, and each write has its own bound.
        if (n > kLimit)
            break;
    }
    // Must be 0 and not -1, which would send the caller to the platform's formatter. Clearing
    // `month` keeps the caller from cutting at a mark.
    if (n > kLimit) {
        month = -1;
        return 0;
    }
    return n;
}

std::string DateTimeFormat::MonthName(int month)
{
    static std::string const kKeys[] = { "STR_ABBREVIATED_MONTH_1", "STR_ABBREVIATED_MONTH_2",
        "STR_ABBREVIATED_MONTH_3", "STR_ABBREVIATED_MONTH_4", "STR_ABBREVIATED_MONTH_5", "STR_ABBREVIATED_MONTH_6",
        "STR_ABBREVIATED_MONTH_7", "STR_ABBREVIATED_MONTH_8", "STR_ABBREVIATED_MONTH_9", "STR_ABBREVIATED_MONTH_10",
        "STR_ABBREVIATED_MONTH_11", "STR_ABBREVIATED_MONTH_12" };
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    // The quick path refuses such months, but the platform path can still bring one here from a tm
    // with odd fields. The key is then built on the spot, as the table has no entry for it.
    if (month < 1 || month > 12)
        return strings.GetString("STR_ABBREVIATED_MONTH_" + std::to_string(month), std::string());
    std::string const& key = kKeys[month - 1];
    // A default text without references is what the manager's expansion
    // gives back: only the others need the whole lookup.
    if (ResourceStrings::StringList const* defaults = strings.DefaultList()) {
        std::string text = defaults->GetString(key);
        if (!text.empty() && text.find('<') == std::string::npos)
            return text;
    }
    return strings.GetString(key, std::string());
}

} // namespace common
