#pragma once

#include "common/player/c2dbmachineinfo.h"

#include <cstdint>
#include <string>

namespace common {

// What kind of computer the player uses: operating system, processor,
// memory, screen and time zone, scanned once by the host before the login
// (DoScan) and handed to the login as a c2dbMachineInfo (FillInfo). Texts
// longer than their record field are cut. Main thread only.
class MachineInfo {
public:
    static MachineInfo& Instance();
    MachineInfo();
    MachineInfo(MachineInfo const&) = default;
    MachineInfo& operator=(MachineInfo const&) = default;
    virtual ~MachineInfo() = default;

    // Scans everything; false when the operating system cannot be
    // identified or there is no display (what was scanned until then stays).
    bool DoScan();
    // Zeroes `record` and fills it from the last scan (the constructor's
    // values before any: empty texts, zero sizes, "unknown" time zone).
    void FillInfo(c2dbMachineInfo& record) const;
    // The browser plug-in this check was made for does not exist here.
    static bool CheckFlashInstalled() { return false; }

private:
    bool ScanOperatingSystem();
    void ScanProcessor();
    bool ScanScreenSize();
    void ScanDirectX();
    void ScanTimeZone();

    std::string m_operatingSystem;
    std::string m_directX;
    // Platform id, major, minor, build, service-pack major and minor: none of
    // them exist here, so they stay -1.
    int32_t m_version[6] { -1, -1, -1, -1, -1, -1 };
    std::string m_processor;
    std::string m_processorFeatures;
    uint32_t m_totalMemory { 0 }; // MiB
    uint32_t m_availableMemory { 0 }; // MiB
    int32_t m_screenWidth { 0 };
    int32_t m_screenHeight { 0 };
    int32_t m_bitsPerPixel { 0 };
    int32_t m_bias { 0 };
    std::string m_standardName;
    int32_t m_standardBias { 0 };
    std::string m_daylightName;
    int32_t m_daylightBias { 0 };
    int32_t m_timeZoneState { 0 }; // 1 standard, 2 daylight, else unknown
};

} // namespace common
