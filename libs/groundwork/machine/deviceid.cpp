/*
 * Builds a machine number by collecting hardware texts in members and running a CRC-32 over them
 * joined together. GetDeviceId drives the steps: it clears what an earlier call left, takes the
 * disk serial or else the volume serial, adds the adapter address and computes the checksum last.
 * A step that fails there leaves its text empty, so the number rests on whatever could be read.
 */
#include "groundwork/machine/deviceid.h"

#include "groundwork/checksum/crc32.h"
#include "platform/machine/machineidentity.h"

#include <cstdio>
#include <cstring>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

} // namespace

uint32_t DeviceId::GetDeviceId()
{
    // Every step appends, so a second call must not build on the first.
    m_volumeSerial.clear();
    m_diskSerial.clear();
    m_adapterAddress.clear();
    std::memset(m_adapterBytes, 0, sizeof(m_adapterBytes));
    m_deviceId = 0;
    if (!ReadPhysicalDriveInNT())
        GetDriveInfo();
    GetMACaddress();
    if (!CalcDeviceId())
        m_deviceId = 0;
    return m_deviceId;
}

bool DeviceId::ReadPhysicalDriveInNT()
{
    // The disk's serial reaches us as plain text, already decoded.
    std::string serial;
    if (!platform::RootDiskSerial(serial) || serial.empty())
        return false;
    m_diskSerial += serial;
    return true;
}

bool DeviceId::GetDriveInfo()
{
    uint32_t serial = 0;
    if (!platform::RootVolumeSerial(serial))
        return false;
    char text[16];
    // The high half comes first: 0x1234ABCD becomes "1234-ABCD".
    std::snprintf(
        text, sizeof(text), "%04X-%04X", static_cast<unsigned>(serial >> 16), static_cast<unsigned>(serial & 0xFFFFu));
    m_volumeSerial = text;
    return true;
}

bool DeviceId::GetMACaddress()
{
    uint8_t address[8] {};
    uint32_t length = 0;
    if (!platform::FirstPhysicalAdapterAddress(address, length))
        return false;
    std::memcpy(m_adapterBytes, address, sizeof(m_adapterBytes));
    char text[32];
    std::snprintf(text, sizeof(text), "%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X", address[0], address[1], address[2],
        address[3], address[4], address[5], address[6], address[7]);
    m_adapterAddress += text;
    return true;
}

bool DeviceId::CalcDeviceId()
{
    // The order of the parts belongs to the identity: joined differently, the same machine would
    // get another number.
    std::string const text = m_diskSerial + m_volumeSerial + m_adapterAddress;
    if (text.empty())
        return false;
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(text.data()), static_cast<uint32_t>(text.size()), crc, 1,
        XCRC32_POLYNOMIAL);
    m_deviceId = crc;
    return true;
}

void DeviceId::DecodeHDNumber(char const* text)
{
    if (!text)
        return;
    size_t const length = std::strlen(text);
    auto const at = [&](size_t i) { return i < length ? text[i] : '0'; };
    // Four digits hold two bytes, and the second is appended first: "4241" yields 0x41, then 0x42,
    // which is "AB". Digits missing from the last group read as '0'.
    for (size_t group = 0; group < length; group += 4) {
        for (size_t const pair : { group + 2, group }) {
            int const byte = HexValue(at(pair)) * 16 + HexValue(at(pair + 1));
            if (byte != 0)
                m_diskSerial += static_cast<char>(byte);
        }
    }
}
