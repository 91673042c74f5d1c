#pragma once

#include <cstdint>

// The machine description the login sends as the values of the item
// "MachineInfo", in this order. Texts are zero-terminated; each width counts
// the terminator.
struct c2dbMachineInfo {
    char operatingSystem[100];
    char directX[21];
    char processor[50];
    char processorFeatures[20];
    char screen[21]; // "width*height*bits per pixel"
    uint32_t totalMemory; // MiB
    uint32_t availableMemory; // MiB
    int32_t bias; // minutes to add to local time for UTC, now
    char standardName[36];
    int32_t standardBias;
    char daylightName[36];
    int32_t daylightBias;
    char timeZoneState[12]; // "standard", "daylight" or "unknown"
};
