/*
 * Gathers facts that tell one Linux machine from another: a disk serial, volume UUID digits, an
 * adapter address, the host name and an IPv4 address. Both disk functions start from the mount
 * table, which yields the device number of '/'. One follows that number through sysfs to the
 * serial of the whole disk; the other turns it into a file system UUID, by probing the device and,
 * if that yields nothing, by udev's links. The public functions share no state, can be called in
 * any order, and write to the caller's variables only when they return true.
 */
#include "platform/machine/machineidentity.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <arpa/inet.h>
#include <blkid/blkid.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <limits.h>
#include <net/if.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

    // Strips whitespace and NUL bytes from both ends and keeps blanks inside. The first loop
    // already empties a text of nothing but blanks.
    std::string Trim(std::string text)
    {
        // The parameter is unsigned because isspace is undefined for negative values, which a
        // plain char above 0x7F can become.
        auto const blank = [](unsigned char c) { return std::isspace(c) != 0 || c == 0; };
        while (!text.empty() && blank(static_cast<unsigned char>(text.back())))
            text.pop_back();
        size_t start = 0;
        while (start < text.size() && blank(static_cast<unsigned char>(text[start])))
            ++start;
        return text.substr(start);
    }

    // Reads at most 4096 bytes. A file that opens but yields nothing still returns true with an
    // empty text, so callers have to look at the text as well.
    bool ReadSmallFile(std::string const& path, std::string& text)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return false;
        char buffer[4096];
        file.read(buffer, sizeof(buffer));
        // A file shorter than the buffer puts the stream in a failed state, so the byte count
        // decides what was read, not the stream's state.
        text.assign(buffer, static_cast<size_t>(file.gcount()));
        return true;
    }

    // The block device that holds '/': the device number from the mount table
    // (its source device when the file system reports an anonymous one, as btrfs
    // does), or 0 when '/' lives on no block device (overlays, tmpfs).
    dev_t RootDevice(std::string& source)
    {
        std::ifstream mounts("/proc/self/mountinfo");
        std::string line;
        dev_t device = 0;
        while (std::getline(mounts, line)) {
            std::istringstream fields(line);
            std::string id, parent, numbers, root, mountPoint;
            fields >> id >> parent >> numbers >> root >> mountPoint;
            if (mountPoint != "/")
                continue;
            // A varying number of optional fields precedes this separator, so the file system type
            // and source cannot be found by counting from the start of the line.
            size_t const separator = line.find(" - ");
            std::string fsType, mountSource;
            if (separator != std::string::npos) {
                std::istringstream tail(line.substr(separator + 3));
                tail >> fsType >> mountSource;
            }
            unsigned major = 0, minor = 0;
            if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2)
                continue;
            // Later lines mount over earlier ones, so the last "/" wins.
            device = makedev(major, minor);
            source = mountSource;
            // Major number 0 marks an anonymous device. The source's st_rdev is then used, the
            // number of the device node itself; st_dev would name the file system that contains
            // the node.
            if (major == 0) {
                struct stat info { };
                device
                    = (source.compare(0, 5, "/dev/") == 0 && stat(source.c_str(), &info) == 0 && S_ISBLK(info.st_mode))
                    ? info.st_rdev
                    : 0;
            }
        }
        return device;
    }

    // Maps a device number to the sysfs folder of its whole disk. For example, 8:1 may resolve to
    // ".../block/sda/sda1"; that folder has a "partition" entry, so the last part is cut and
    // ".../block/sda" is returned. A device without that entry keeps its own folder.
    std::string SysBlockFolder(dev_t device)
    {
        char path[64];
        std::snprintf(path, sizeof(path), "/sys/dev/block/%u:%u", major(device), minor(device));
        char resolved[PATH_MAX];
        // The entry is a symbolic link, and it must be resolved before the parent is taken:
        // cutting the unresolved path would only give "/sys/dev/block".
        if (!realpath(path, resolved))
            return {};
        std::string folder(resolved);
        // A partition's folder sits inside the folder of its disk.
        struct stat info { };
        if (stat((folder + "/partition").c_str(), &info) == 0)
            folder = folder.substr(0, folder.rfind('/'));
        return folder;
    }

    // Takes the first eight hex digits and skips everything else, so "1234-ABCD" gives 0x1234ABCD.
    // Eight digits just fill 32 bits; with fewer, the result is false and `serial` keeps its
    // value.
    bool ParseVolumeSerial(std::string const& uuid, uint32_t& serial)
    {
        std::string digits;
        for (char const c : uuid)
            if (std::isxdigit(static_cast<unsigned char>(c)) && digits.size() < 8)
                digits += c;
        if (digits.size() < 8)
            return false;
        serial = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
        return true;
    }

    // Reads the UUID from the device's own superblock, which needs read access to the device node.
    bool UuidByProbe(std::string const& device, std::string& uuid)
    {
        blkid_probe probe = blkid_new_probe_from_filename(device.c_str());
        if (!probe)
            return false;
        bool found = false;
        blkid_probe_enable_superblocks(probe, 1);
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
        char const* value = nullptr;
        // Any result but 0 counts as no UUID, including the one for a device on which several
        // conflicting signatures are found.
        if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0 && value) {
            // The value lies in memory owned by the probe, so it has to be copied before the probe
            // is freed.
            uuid = value;
            found = !uuid.empty();
        }
        blkid_free_probe(probe);
        return found;
    }

    // Without the right to read the device, udev's links still tell its UUID.
    bool UuidByLinks(dev_t device, std::string& uuid)
    {
        char const* const folder = "/dev/disk/by-uuid";
        DIR* links = opendir(folder);
        if (!links)
            return false;
        bool found = false;
        while (dirent const* entry = readdir(links)) {
            if (entry->d_name[0] == '.')
                continue;
            struct stat info { };
            std::string const link = std::string(folder) + '/' + entry->d_name;
            // stat follows the link, so st_rdev is the number of the device it points to.
            // Comparing numbers works whatever name the device has, and the link's own name is the
            // UUID.
            if (stat(link.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device) {
                uuid = entry->d_name;
                found = true;
                break;
            }
        }
        closedir(links);
        return found;
    }

} // namespace

bool RootDiskSerial(std::string& serial)
{
    std::string source;
    dev_t const device = RootDevice(source);
    if (device == 0)
        return false;
    std::string const folder = SysBlockFolder(device);
    if (folder.empty())
        return false;
    std::string text;
    // The first file with a text that is not blank wins. The order is part of the result: on a
    // disk that offers several of these files, changing it would change the reported serial.
    for (char const* name : { "/device/serial", "/serial", "/device/wwid" }) {
        if (ReadSmallFile(folder + name, text) && !(text = Trim(text)).empty()) {
            serial = text;
            return true;
        }
    }
    return false;
}

bool RootVolumeSerial(uint32_t& serial)
{
    std::string source;
    dev_t const device = RootDevice(source);
    if (device == 0)
        return false;
    std::string uuid;
    // The name is allocated by libblkid and must be freed here. The probe's result needs no test,
    // since an empty `uuid` afterwards covers both a failed probe and a device without a name.
    if (char* name = blkid_devno_to_devname(device)) {
        UuidByProbe(name, uuid);
        std::free(name);
    }
    if (uuid.empty() && !UuidByLinks(device, uuid))
        return false;
    return ParseVolumeSerial(uuid, serial);
}

// Works in two steps: it scans the folder for the adapter with the lowest interface index, then
// parses that adapter's address text. If that address cannot be read or parsed, the call fails and
// does not try the next adapter.
bool FirstPhysicalAdapterAddress(uint8_t (&address)[8], uint32_t& length)
{
    char const* const folder = "/sys/class/net";
    DIR* adapters = opendir(folder);
    if (!adapters)
        return false;
    std::string best;
    long bestIndex = 0;
    while (dirent const* entry = readdir(adapters)) {
        std::string const name = entry->d_name;
        if (name.empty() || name[0] == '.' || name == "lo")
            continue;
        std::string const base = std::string(folder) + '/' + name;
        struct stat info { };
        // Virtual devices (bridges, tunnels, veth pairs, ...) have no backing device.
        if (stat((base + "/device").c_str(), &info) != 0)
            continue;
        std::string text;
        if (!ReadSmallFile(base + "/ifindex", text))
            continue;
        long const index = std::strtol(text.c_str(), nullptr, 10);
        // Directory order is arbitrary, so the index decides. The empty `best` marks the first
        // candidate, which keeps the initial index of 0 from taking part in the comparison.
        if (best.empty() || index < bestIndex) {
            best = name;
            bestIndex = index;
        }
    }
    closedir(adapters);
    if (best.empty())
        return false;
    std::string text;
    if (!ReadSmallFile(std::string(folder) + '/' + best + "/address", text))
        return false;
    text = Trim(text);
    uint8_t bytes[8] {};
    uint32_t count = 0;
    size_t at = 0;
    // Each round reads one hex group and steps over the colon after it. For "02:1a:ff", strtoul
    // stops at the first colon with 2 characters used, so 0x02 is stored and the next round starts
    // at "1a"; `count` ends at 3. An empty group, one longer than two characters or another
    // separator rejects the whole address.
    while (at < text.size() && count < 8) {
        char* end = nullptr;
        unsigned long const value = std::strtoul(text.c_str() + at, &end, 16);
        size_t const used = static_cast<size_t>(end - (text.c_str() + at));
        if (used == 0 || used > 2 || value > 0xFF)
            return false;
        bytes[count++] = static_cast<uint8_t>(value);
        at += used;
        if (at < text.size() && text[at] != ':')
            return false;
        ++at;
    }
    if (count == 0)
        return false;
    std::memcpy(address, bytes, sizeof(bytes));
    length = count;
    return true;
}

bool HostName(std::string& name)
{
    // The buffer is zeroed and its last byte is withheld from gethostname, so the text is
    // terminated even if a long name is cut without a terminator.
    char buffer[HOST_NAME_MAX + 1] {};
    if (gethostname(buffer, sizeof(buffer) - 1) != 0 || buffer[0] == '\0')
        return false;
    name = buffer;
    return true;
}

bool FirstIPv4Address(uint8_t (&address)[4])
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs const* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before the
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP))
            continue;
        // Copying avoids reading the generic address structure through a pointer to another type.
        sockaddr_in address4 {};
        std::memcpy(&address4, entry->ifa_addr, sizeof(address4));
        uint32_t const host = ntohl(address4.sin_addr.s_addr);
        // Skips 127.x.x.x addresses that are assigned to an interface without the loopback flag.
        if ((host >> 24) == 127)
            continue;
        address[0] = static_cast<uint8_t>(host >> 24);
        address[1] = static_cast<uint8_t>(host >> 16);
        address[2] = static_cast<uint8_t>(host >> 8);
        address[3] = static_cast<uint8_t>(host);
        found = true;
    }
    freeifaddrs(list);
    return found;
}

} // namespace platform
