/*
 * Gathers a description of the computer from the platform layer and writes it into a fixed-width
 * record. DoScan runs the steps in order and stops at the first that fails, so later members keep
 * their earlier values. FillInfo only converts what the members hold; it scans nothing, so the
 * available memory it reports is that of the last scan.
 */
#include "common/player/machineinfo.h"

#include "platform/machine/cpu.h"
#include "platform/machine/machinescan.h"
#include "platform/window/windowsurface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace common {

namespace {

    // Copies at most the field's width less the terminator, cutting a UTF-8
    // text only before a lead byte.
    template<size_t N> void Put(char (&field)[N], std::string const& text)
    {
        // With a 12-byte field the limit is 11. If a three-byte character lies at offsets 10 to
        // 12, text[11] is a continuation byte, so the length steps back to 10 and the character is
        // left out whole.
        size_t length = std::min(text.size(), N - 1);
        if (length < text.size())
            while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
                --length;
        std::memcpy(field, text.data(), length);
        field[length] = '\0';
    }

} // namespace

MachineInfo& MachineInfo::Instance()
{
    static MachineInfo instance;
    return instance;
}

MachineInfo::MachineInfo() = default;

bool MachineInfo::DoScan()
{
    if (!ScanOperatingSystem())
        return false;
    ScanProcessor();
    if (!ScanScreenSize())
        return false;
    ScanDirectX();
    ScanTimeZone();
    return true;
}

bool MachineInfo::ScanOperatingSystem()
{
    std::string const text = platform::OperatingSystemText();
    if (text.empty())
        return false;
    m_operatingSystem = text;
    uint64_t total = 0;
    uint64_t available = 0;
    // Failing to read the memory sizes does not fail the scan; the earlier values stay.
    if (platform::PhysicalMemory(total, available)) {
        // Shifting by 20 turns bytes into MiB: 8589934592 bytes become 8192.
        m_totalMemory = static_cast<uint32_t>(total >> 20);
        m_availableMemory = static_cast<uint32_t>(available >> 20);
    }
    return true;
}

void MachineInfo::ScanProcessor()
{
    m_processor = platform::ProcessorBrand();
    // The features text is kept only where the brand has to be guessed.
    // Built step by step: g++ 12 at -O3 sees a false overlap in assigning these literals.
    m_processorFeatures.clear();
    // The features text is thus a single blank without CPUID and empty with it.
    if (!platform::HasCpuId())
        m_processorFeatures.push_back(' ');
    if (m_processor.empty())
        m_processor.assign("Unknown");
}

bool MachineInfo::ScanScreenSize()
{
    int width = 0;
    int height = 0;
    int bits = 0;
    // The members are set only after success, so a failed query leaves the last known screen in
    // place.
    if (!platform::GetScreenMode(width, height, bits))
        return false;
    m_screenWidth = width;
    m_screenHeight = height;
    m_bitsPerPixel = bits;
    return true;
}

void MachineInfo::ScanDirectX()
{
    // Without the version numbers the probe cannot even start.
    for (int32_t const number : m_version) {
        if (number == -1) {
            m_directX = "x.x";
            return;
        }
    }
}

void MachineInfo::ScanTimeZone()
{
    platform::TimeZone const zone = platform::CurrentTimeZone();
    m_bias = zone.bias;
    m_standardName = zone.standardName;
    m_standardBias = zone.standardBias;
    m_daylightName = zone.daylightName;
    m_daylightBias = zone.daylightBias;
    m_timeZoneState = zone.state;
}

void MachineInfo::FillInfo(c2dbMachineInfo& record) const
{
    // Put writes only the text and one terminator, so this is what makes the rest of each field
    // zero.
    std::memset(&record, 0, sizeof record);
    Put(record.operatingSystem, m_operatingSystem);
    Put(record.directX, m_directX);
    Put(record.processor, m_processor);
    Put(record.processorFeatures, m_processorFeatures);
    // A usual mode such as "1920*1080*32" takes 12 characters; snprintf cuts anything too long for
    // the field and still terminates it.
    std::snprintf(record.screen, sizeof record.screen, "%d*%d*%d", static_cast<int>(m_screenWidth),
        static_cast<int>(m_screenHeight), static_cast<int>(m_bitsPerPixel));
    record.totalMemory = m_totalMemory;
    record.availableMemory = m_availableMemory;
    record.bias = m_bias;
    Put(record.standardName, m_standardName);
    record.standardBias = m_standardBias;
    Put(record.daylightName, m_daylightName);
    record.daylightBias = m_daylightBias;
    if (m_timeZoneState == platform::TimeZone::Standard) {
        Put(record.timeZoneState, "standard");
        // The record's bias includes the part for the current season: a base of 300 with a
        // daylight bias of -60 gives 240. The sum is made in the record and not in m_bias, so
        // filling twice does not add it twice. In the unknown state the base bias stands alone.
        record.bias += m_standardBias;
    } else if (m_timeZoneState == platform::TimeZone::Daylight) {
        Put(record.timeZoneState, "daylight");
        record.bias += m_daylightBias;
    } else {
        Put(record.timeZoneState, "unknown");
    }
}

} // namespace common
