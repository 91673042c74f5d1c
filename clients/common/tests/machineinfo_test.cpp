/*
 * Checks the machine record that a scan produces: system, memory, screen and time zone. DoScan
 * gathers the values and FillInfo copies them into a plain record, which holds initial values if
 * no scan came before. The expected values come from separate reads of the system or from a screen
 * size, TZ and instant set by the tests. Those settings belong to the process, so the fixture puts
 * them back after each test.
 */
#include "common/player/machineinfo.h"

#include "platform/machine/machinescan.h"
#include "platform/window/windowsurface.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// MemTotal and MemAvailable of /proc/meminfo in MiB, read apart from the scan.
void Meminfo(uint32_t& total, uint32_t& available)
{
    std::ifstream info("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    // The loop ends at the first entries that do not fit name, number and unit, such as counts
    // without a unit; the two wanted lines stand near the top, before those.
    while (info >> key >> kib >> unit) {
        // The file counts in KiB, and shifting by 10 divides by 1024, rounding down: 2047 KiB
        // gives 1 MiB.
        if (key == "MemTotal:")
            total = static_cast<uint32_t>(kib >> 10);
        if (key == "MemAvailable:")
            available = static_cast<uint32_t>(kib >> 10);
    }
}

class MachineInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char const* zone = std::getenv("TZ");
        // Kept apart from the text, because an unset TZ and an empty one are different states to
        // restore.
        m_hadZone = zone != nullptr;
        m_zone = zone ? zone : "";
        platform::SetScreenSizeForTesting(1920, 1080);
    }
    void TearDown() override
    {
        if (m_hadZone)
            setenv("TZ", m_zone.c_str(), 1);
        else
            unsetenv("TZ");
        platform::SetTimeZoneInstantForTesting(0);
        platform::SetScreenSizeForTesting(0, 0);
    }

    bool m_hadZone { false };
    std::string m_zone;
};

} // namespace

TEST_F(MachineInfoTest, BeforeAScanTheRecordHoldsTheInitialValues)
{
    common::MachineInfo info;
    c2dbMachineInfo record;
    // Filled with a visible byte, so that a field FillInfo leaves unwritten does not pass for an
    // empty one.
    std::memset(&record, 'x', sizeof record);
    info.FillInfo(record);
    EXPECT_STREQ(record.operatingSystem, "");
    EXPECT_STREQ(record.directX, "");
    EXPECT_STREQ(record.processor, "");
    EXPECT_STREQ(record.screen, "0*0*0");
    EXPECT_EQ(record.totalMemory, 0u);
    EXPECT_EQ(record.bias, 0);
    EXPECT_STREQ(record.timeZoneState, "unknown");
    EXPECT_EQ(record.daylightName[35], '\0');
}

TEST_F(MachineInfoTest, TheScanFillsEveryFieldOfTheRecord)
{
    setenv("TZ", "UTC", 1);
    common::MachineInfo info;
    ASSERT_TRUE(info.DoScan());
    c2dbMachineInfo record;
    info.FillInfo(record);

    utsname name {};
    ASSERT_EQ(uname(&name), 0);
    std::string const system = std::string(name.sysname) + " " + name.release + " " + name.machine;
    // The record may go on after this text, so only its beginning is compared. The expected text
    // is cut to 99 characters, the most the field is expected to hold.
    EXPECT_EQ(std::string(record.operatingSystem).substr(0, system.size()), system.substr(0, 99));
    EXPECT_STREQ(record.directX, "x.x"); // no version numbers here
    EXPECT_NE(std::string(record.processor), "");
    EXPECT_STREQ(record.screen, "1920*1080*32");
    uint32_t total = 0;
    uint32_t available = 0;
    Meminfo(total, available);
    EXPECT_EQ(record.totalMemory, total);
    // Available memory changes between two reads, so it is only held to a range, while the total
    // must match exactly.
    EXPECT_GT(record.availableMemory, 0u);
    EXPECT_LE(record.availableMemory, record.totalMemory);
    EXPECT_EQ(record.bias, 0);
    EXPECT_EQ(record.daylightBias, 0);
    EXPECT_STREQ(record.timeZoneState, "unknown");
}

TEST_F(MachineInfoTest, TheTimeZoneInTheSignConventionOfTheRecord)
{
    struct Row {
        char const* zone;
        int64_t instant; // seconds since 1970
        // Minutes to add to local time to reach UTC, with daylight saving included: Berlin in July
        // is two hours ahead, so -60 and the daylightBias of -60 make -120.
        int32_t bias;
        char const* state;
        char const* standardName;
        char const* daylightName;
        int32_t daylightBias;
    };
    // Two instants half a year apart cover both states in both hemispheres: July is daylight time
    // in Berlin and standard time in Sydney.
    int64_t const july = 1752580800; // 2025-07-15 12:00 UTC
    int64_t const january = 1736942400; // 2025-01-15 12:00 UTC
    Row const rows[] = {
        { "UTC", july, 0, "unknown", "UTC", "UTC", 0 },
        { "Europe/Berlin", july, -120, "daylight", "CET", "CEST", -60 },
        { "Europe/Berlin", january, -60, "standard", "CET", "CEST", -60 },
        { "Australia/Sydney", january, -660, "daylight", "AEST", "AEDT", -60 },
        { "Australia/Sydney", july, -600, "standard", "AEST", "AEDT", -60 },
        { "Asia/Kolkata", july, -330, "unknown", "IST", "IST", 0 },
    };
    for (Row const& row : rows) {
        setenv("TZ", row.zone, 1);
        // Zone and instant are set before the scan; with the real clock the expected state would
        // depend on the day of the run.
        platform::SetTimeZoneInstantForTesting(row.instant);
        common::MachineInfo info;
        ASSERT_TRUE(info.DoScan());
        c2dbMachineInfo record;
        info.FillInfo(record);
        EXPECT_EQ(record.bias, row.bias) << row.zone;
        EXPECT_STREQ(record.timeZoneState, row.state) << row.zone;
        EXPECT_STREQ(record.standardName, row.standardName) << row.zone;
        EXPECT_STREQ(record.daylightName, row.daylightName) << row.zone;
        EXPECT_EQ(record.standardBias, 0) << row.zone;
        EXPECT_EQ(record.daylightBias, row.daylightBias) << row.zone;
    }
}
