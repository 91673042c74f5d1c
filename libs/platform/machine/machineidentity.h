#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The serial number that the disk holding the root file system reports
// (surrounding blanks removed); false when '/' lies on no block device or the
// disk reports none.
[[nodiscard]] bool RootDiskSerial(std::string& serial);

// A 32-bit serial of the root file system's volume: the first eight hex
// digits of its UUID (for FAT volumes exactly their serial number).
[[nodiscard]] bool RootVolumeSerial(uint32_t& serial);

// The hardware address of the first physical network adapter (lowest index;
// loopback and virtual devices do not count) in the first bytes of `address`,
// the rest zero; `length` is how many bytes the adapter's address has.
[[nodiscard]] bool FirstPhysicalAdapterAddress(uint8_t (&address)[8], uint32_t& length);

// The machine's host name; false when the system has none.
[[nodiscard]] bool HostName(std::string& name);

// The first IPv4 address of an interface that is up and not loopback.
[[nodiscard]] bool FirstIPv4Address(uint8_t (&address)[4]);

} // namespace platform
