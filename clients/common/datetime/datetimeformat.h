#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

class CKCBL;

namespace common {

// The player's choice of date layout, 12- or 24-hour clock and local time or
// GMT, kept in the settings items "DateFormat" ("MON_DD_YYYY", "DD_MON_YYYY",
// "YYYY_MON_DD"), "TimeLocalOrGMT" ("LOCAL", "GMT") and "TimeFormat12Or24h"
// (12, 24), and the formatting of times from the servers in that choice.
// Layouts are strftime layouts in the "C" locale plus "<MON>", the month's
// short name from the resource string "STR_ABBREVIATED_MONTH_<n>" (n 1 to
// 12), so dates read in the player's language. Times are 64-bit seconds
// since 1970. One per process, main thread only.
class DateTimeFormat {
public:
    enum DateFormat : int32_t { DATE_MONTH_FIRST = 0, DATE_DAY_FIRST = 1, DATE_YEAR_FIRST = 2 };
    enum TimeFormat : int32_t { TIME_12H = 0, TIME_24H = 1 };
    // The server texts Convert reads.
    enum InputFormat : int32_t {
        INPUT_YMD_DOTS_HM = 0, // "%d.%d.%d %d:%d"          year, month, day, hour, minute
        INPUT_MDY_SLASHES_HMS_AMPM = 1, // "%d/%d/%d %d:%d:%d %2s" month, day, year, h, m, s, "AM"/"PM"
        INPUT_MDY_DASHES_HMS = 2, // "%d-%d-%d %d:%d:%d"       month, day, year, hour, minute, second
        INPUT_YMD_DOTS = 3, // "%d.%d.%d"                year, month, day
        INPUT_ISO_UTC = 4, // "%d-%d-%dT%d:%d:%dZ"      year, month, day, hour, minute, second
        INPUT_YMD_DASHES_HM = 5, // "%d-%d-%d %d:%d"          year, month, day, hour, minute
        INPUT_YMD_DASHES = 6, // "%d-%d-%d"                year, month, day
    };

    // Texts of more than this many characters are never read.
    static constexpr size_t kMaxInputLength = 256;

    static DateTimeFormat& Instance();
    DateTimeFormat();
    virtual ~DateTimeFormat();
    DateTimeFormat(DateTimeFormat const&) = default;
    DateTimeFormat& operator=(DateTimeFormat const&) = default;

    [[nodiscard]] DateFormat GetDFormat() const { return m_dateFormat; }
    void SetDFormat(DateFormat format) { m_dateFormat = format; }
    [[nodiscard]] TimeFormat GetTFormat() const { return m_timeFormat; }
    void SetTFormat(TimeFormat format) { m_timeFormat = format; }
    [[nodiscard]] bool IsLocal() const { return m_local; }
    void SetLocal(bool local) { m_local = local; }
    [[nodiscard]] bool IsLoaded() const { return m_loaded; }

    // Appends the three settings items to the current chunk.
    void Store(CKCBL& settings) const;
    // Reads the three items of the current chunk: each known value sets its
    // choice, an unknown or missing one leaves it. Then posts
    // "DateTimeFormat.Loaded".
    void Restore(CKCBL& settings);

    // Now, in the date layout named (whatever the choice) or in the clock named.
    std::string GetCurrentDateMDY();
    std::string GetCurrentDateDMY();
    std::string GetCurrentDateYMD();
    std::string GetCurrentTime12h();
    std::string GetCurrentTime24h();

    // The instant as local time or GMT by the choice: date, one space, time.
    // Empty (logged) for an instant before year 1 or after year 9999.
    std::string Convert(int64_t seconds, bool withSeconds);
    // Reads a server text in `format` (GMT when `isGmt`, else local time),
    // moves it to the chosen zone and gives date, one space, time (the date
    // alone for the date-only layouts). A text that does not match the layout
    // comes back unchanged; one whose fields are out of range (month 13,
    // 31 February, minute 60) gives an empty text. Both are logged.
    std::string Convert(std::string const& text, InputFormat format, bool isGmt, bool withSeconds);
    // The lobby clock ("%H:%M") of a local time, in GMT unless the main
    // configuration's lobby clock format says local (2, with local display)
    // or leaves the time as given (0). `time` receives the conversion.
    std::string ConvertLobbyTime(std::tm& time);

    // Formats with a layout of the kind above; empty for a null time or
    // layout, or when the strftime part does not fit in 63 characters.
    [[nodiscard]] std::string Format(std::tm const* time, char const* layout) const;

private:
    std::string CurrentIn(char const* layout);
    [[nodiscard]] std::string DateAndTime(std::tm const& time, bool withSeconds) const;
    // Appends the formatted layout, or nothing when it does not fit.
    void AppendFormatted(std::string& out, std::tm const& time, char const* layout) const;
    static constexpr size_t kFormatBuffer = 64;
    static int FormatQuickly(char (&buffer)[kFormatBuffer], std::tm const& time, char const* layout, int& month);
    static std::string MonthName(int month);
    void GetCurrent();
    [[nodiscard]] char const* TimeLayout(bool withSeconds) const;
    [[nodiscard]] char const* DateLayout() const;

    DateFormat m_dateFormat { DATE_DAY_FIRST };
    TimeFormat m_timeFormat { TIME_24H };
    bool m_local { true };
    std::tm m_current {};
    std::array<char const*, 3> m_dateLayouts { "<MON> %d %Y", "%d <MON> %Y", "%Y <MON> %d" };
    std::array<char const*, 4> m_timeLayouts { "%I:%M %p", "%H:%M", "%I:%M:%S %p", "%H:%M:%S" };
    bool m_loaded { false };
};

} // namespace common
