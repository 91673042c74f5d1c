/*
 * Describes the running system: a text from uname and the distribution's release file, memory
 * sizes from /proc/meminfo, and the time zone worked out from local-time conversions. The zone is
 * found by comparing the UTC offsets of a January day, a July day and the present instant. Only
 * that part uses shared state, an atomic instant that replaces the clock while it is not zero.
 */
#include "platform/machine/machinescan.h"

#include <atomic>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/utsname.h>

namespace platform {

namespace {

    std::atomic<int64_t> s_instant { 0 };

    // PRETTY_NAME of /etc/os-release without its quotes.
    std::string PrettyName()
    {
        std::ifstream release("/etc/os-release");
        std::string line;
        while (std::getline(release, line)) {
            if (line.rfind("PRETTY_NAME=", 0) != 0)
                continue;
            std::string value = line.substr(12);
            // Quotes go only as a matching pair. The length check keeps a lone quote character
            // from being taken for both ends.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
        return {};
    }

    // Seconds east of UTC at `when`, and whether daylight time is in force.
    bool OffsetAt(time_t when, int32_t& offset, bool& daylight)
    {
        tm local {};
        if (!localtime_r(&when, &local))
            return false;
        offset = static_cast<int32_t>(local.tm_gmtoff);
        daylight = local.tm_isdst > 0;
        return true;
    }

} // namespace

std::string OperatingSystemText()
{
    utsname name {};
    if (uname(&name) != 0)
        return {};
    std::string text = std::string(name.sysname) + " " + name.release + " " + name.machine;
    std::string const pretty = PrettyName();
    if (!pretty.empty())
        text += " " + pretty;
    return text;
}

bool PhysicalMemory(uint64_t& total, uint64_t& available)
{
    std::ifstream info("/proc/meminfo");
    std::string line;
    bool haveTotal = false;
    bool haveAvailable = false;
    while (std::getline(info, line)) {
        std::istringstream fields(line);
        std::string key;
        uint64_t kib = 0;
        // Lines without a number as second field are passed over. The reads go straight into the
        // caller's variables, so one of them may be set even when the result is false.
        if (!(fields >> key >> kib))
            continue;
        if (key == "MemTotal:") {
            total = kib * 1024u;
            haveTotal = true;
        } else if (key == "MemAvailable:") {
            available = kib * 1024u;
            haveAvailable = true;
        }
    }
    return haveTotal && haveAvailable;
}

TimeZone CurrentTimeZone()
{
    // localtime_r need not look at TZ by itself; this call picks up a changed zone and fills the
    // `tzname` entries read below.
    tzset();
    int64_t const set = s_instant.load();
    time_t const now = set != 0 ? static_cast<time_t>(set) : time(nullptr);
    TimeZone zone;
    tm today {};
    if (!gmtime_r(&now, &today))
        return zone;
    // Mid-January and mid-July at noon: one of them lies in daylight time
    // wherever the zone has any, on either half of the globe.
    tm january {};
    january.tm_year = today.tm_year;
    january.tm_mon = 0;
    january.tm_mday = 15;
    january.tm_hour = 12;
    tm july = january;
    july.tm_mon = 6;
    int32_t januaryOffset = 0;
    int32_t julyOffset = 0;
    int32_t nowOffset = 0;
    bool januaryDaylight = false;
    bool julyDaylight = false;
    bool nowDaylight = false;
    if (!OffsetAt(timegm(&january), januaryOffset, januaryDaylight)
        || !OffsetAt(timegm(&july), julyOffset, julyDaylight) || !OffsetAt(now, nowOffset, nowDaylight))
        return zone;
    // The smaller offset is standard time in either hemisphere. Berlin has 3600 in January and
    // 7200 in July, giving bias -60 and daylightBias -60; Sydney has 39600 and 36000, giving bias
    // -600 and daylightBias -60.
    int32_t const standard = januaryOffset < julyOffset ? januaryOffset : julyOffset;
    int32_t const daylight = januaryOffset < julyOffset ? julyOffset : januaryOffset;
    zone.bias = -standard / 60;
    zone.standardName = tzname[0] ? tzname[0] : "";
    zone.daylightName = tzname[1] ? tzname[1] : zone.standardName;
    zone.daylightBias = -(daylight - standard) / 60;
    // Equal offsets alone do not suffice for Unknown; neither day may be flagged as daylight time
    // either.
    if (daylight == standard && !januaryDaylight && !julyDaylight)
        zone.state = TimeZone::Unknown;
    else
        zone.state = nowDaylight ? TimeZone::Daylight : TimeZone::Standard;
    return zone;
}

void SetTimeZoneInstantForTesting(int64_t seconds) { s_instant.store(seconds); }

} // namespace platform
