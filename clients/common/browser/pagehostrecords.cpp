/*
 * Builds and reads the byte records exchanged with the browser host. Commands start with a header
 * of command and data length, and CommandDataLength is the one table behind it: Header writes its
 * value, the builders append that many bytes, and ParseCommand checks against it. Host records
 * carry no header and are told apart by their size alone.
 */
#include "common/browser/pagehostrecords.h"

#include <cstring>

namespace common::pagehost {

namespace {

    void Put(std::vector<uint8_t>& out, uint32_t value)
    {
        // Lowest byte first on any machine: 0x0401 goes out as 01 04 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<uint8_t>(value >> shift));
    }

    uint32_t Get(uint8_t const* bytes)
    {
        return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    }

    std::vector<uint8_t> Header(uint32_t command)
    {
        std::vector<uint8_t> out;
        out.reserve(8 + CommandDataLength(command));
        Put(out, command);
        Put(out, static_cast<uint32_t>(CommandDataLength(command)));
        return out;
    }

} // namespace

size_t CommandDataLength(uint32_t command)
{
    switch (command) {
    case kCreate:
        return 4 * kCreateValues;
    case kDestroy:
    case kStopAndHide:
        return 4;
    case kShowURL:
        return 4 + kURLField;
    // ParseCommand takes 0 as unknown, so a command without data could not be added this way.
    default:
        return 0;
    }
}

std::vector<uint8_t> CreateRecord(uint32_t mainWindow, uint32_t a, int32_t b, int32_t c, int32_t d, int32_t e)
{
    std::vector<uint8_t> out = Header(kCreate);
    // The order is the one in which ParseCommand fills values[]. Signed numbers keep their bits:
    // -1 travels as FF FF FF FF.
    for (uint32_t const value : { mainWindow, a, static_cast<uint32_t>(b), static_cast<uint32_t>(c),
             static_cast<uint32_t>(d), static_cast<uint32_t>(e) })
        Put(out, value);
    return out;
}

std::vector<uint8_t> WindowRecord(uint32_t command, uint32_t browser)
{
    std::vector<uint8_t> out = Header(command);
    Put(out, browser);
    return out;
}

std::vector<uint8_t> ShowURLRecord(uint32_t browser, std::string const& url)
{
    std::vector<uint8_t> out = Header(kShowURL);
    Put(out, browser);
    size_t const length = url.size() < kURLField ? url.size() : kURLField;
    out.insert(out.end(), url.begin(), url.begin() + static_cast<std::ptrdiff_t>(length));
    // Pads with zeros to 1036 bytes whatever the URL's length, since the header has already
    // promised the full field.
    out.resize(8 + 4 + kURLField, 0);
    return out;
}

bool ParseCommand(uint8_t const* record, size_t size, Command& out)
{
    // Cleared first, so a rejected record leaves no values of an earlier one behind.
    out = Command {};
    if (!record || size < 8)
        return false;
    uint32_t const command = Get(record);
    size_t const expected = CommandDataLength(command);
    // All three must agree exactly: a destroy command has length field 4 and size 12, and a record
    // of 13 bytes is refused. The reads below rely on this.
    if (expected == 0 || Get(record + 4) != expected || size != 8 + expected)
        return false;
    out.command = command;
    uint8_t const* data = record + 8;
    if (command == kCreate) {
        for (size_t i = 0; i < kCreateValues; ++i)
            out.values[i] = Get(data + 4 * i);
        return true;
    }
    out.values[0] = Get(data);
    if (command == kShowURL) {
        char const* text = reinterpret_cast<char const*>(data + 4);
        // The bound matters for a URL that fills the field, which has no NUL to stop at.
        out.url.assign(text, strnlen(text, kURLField));
    }
    return true;
}

bool ParseHostRecord(uint8_t const* record, size_t size, HostRecord& out)
{
    out = HostRecord {};
    if (!record)
        return false;
    // 4 bytes are a reply, 8 an announcement; a reply may hold any value, while an announcement
    // must name a known message.
    if (size == kReplySize) {
        out.kind = HostRecord::Reply;
        out.value = Get(record);
        return true;
    }
    if (size != kAnnouncementSize)
        return false;
    uint32_t const message = Get(record);
    if (message != kHostReady && message != kBrowserCreated)
        return false;
    out.kind = HostRecord::Announcement;
    out.message = message;
    out.value = Get(record + 4);
    return true;
}

std::vector<uint8_t> ReplyRecord(uint32_t value)
{
    std::vector<uint8_t> out;
    Put(out, value);
    return out;
}

std::vector<uint8_t> AnnouncementRecord(uint32_t message, uint32_t id)
{
    std::vector<uint8_t> out;
    Put(out, message);
    Put(out, id);
    return out;
}

} // namespace common::pagehost
