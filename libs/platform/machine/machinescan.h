#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What the login tells the operator about the player's computer.

// "<system> <release> <machine> <PRETTY_NAME of /etc/os-release>", for
// example "Linux 6.1.0-18-amd64 x86_64 Debian GNU/Linux 12 (bookworm)";
// empty when uname fails.
[[nodiscard]] std::string OperatingSystemText();

// Total and available physical memory in bytes (MemTotal and MemAvailable of
// /proc/meminfo); false when they cannot be read.
[[nodiscard]] bool PhysicalMemory(uint64_t& total, uint64_t& available);

// The local time zone in the sign convention of the system's first platform:
// minutes to add to local time for UTC. Standard time is the smaller UTC
// offset of a January and a July day of the current year.
struct TimeZone {
    enum State : int32_t { Unknown = 0, Standard = 1, Daylight = 2 };

    int32_t bias { 0 }; // minus the standard offset
    std::string standardName; // UTF-8
    int32_t standardBias { 0 }; // always 0
    std::string daylightName; // UTF-8; the standard name in a zone without daylight time
    int32_t daylightBias { 0 }; // minus (daylight offset - standard offset)
    State state { Unknown }; // by the instant; Unknown in a zone without daylight time
};

// The zone of TZ (or the system's) at now, or at the instant a test set.
[[nodiscard]] TimeZone CurrentTimeZone();

// Test hook: the instant (seconds since 1970, UTC) CurrentTimeZone judges by;
// 0 returns to now.
void SetTimeZoneInstantForTesting(int64_t seconds);

} // namespace platform
