#pragma once

#include <cstdint>
#include <string>

// A 32-bit identity of the machine: the CRC-32 of the root disk's serial
// number (or, when the disk reports none, the root volume's serial
// "%04X-%04X") followed by the first physical network adapter's address
// ("%02X-" for bytes 0 to 6, "%02X" for byte 7).
class DeviceId {
public:
    DeviceId() = default;
    virtual ~DeviceId() = default;

    // Works the identity out anew on each call; 0 when the machine offers
    // nothing to build it from.
    uint32_t GetDeviceId();

    // The steps. Each sets its own part of the text.
    bool ReadPhysicalDriveInNT();
    bool GetDriveInfo();
    bool GetMACaddress();
    bool CalcDeviceId();
    // Appends to the disk serial the text that a disk descriptor reports as
    // hexadecimal digits with the bytes of each 16-bit word swapped; zero
    // bytes are left out.
    void DecodeHDNumber(char const* text);

    [[nodiscard]] std::string const& GetVolumeSerial() const { return m_volumeSerial; }
    [[nodiscard]] std::string const& GetDiskSerial() const { return m_diskSerial; }
    [[nodiscard]] std::string const& GetAdapterAddress() const { return m_adapterAddress; }

private:
    std::string m_volumeSerial;
    std::string m_diskSerial;
    std::string m_adapterAddress;
    uint8_t m_adapterBytes[8] {};
    uint32_t m_deviceId { 0 };
};
