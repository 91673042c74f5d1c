#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The records that travel between the browser host client and the browser
// host program "pagehost" over their local record socket, all numbers 32-bit
// little-endian. Client to host: command, data length, data. Host to client:
// a reply of one value (non-zero: done) to each command, and announcements
// {message, id}: WM_USER with the host's id when it is ready, WM_USER + 1
// with the id of a new browser window, always sent behind the reply to the
// create command that made it.
namespace common::pagehost {

inline constexpr uint32_t kCreate = 1;
inline constexpr uint32_t kDestroy = 2;
inline constexpr uint32_t kShowURL = 3;
inline constexpr uint32_t kStopAndHide = 4;

inline constexpr uint32_t kHostReady = 0x0400; // WM_USER
inline constexpr uint32_t kBrowserCreated = 0x0401; // WM_USER + 1

inline constexpr size_t kCreateValues = 6;
inline constexpr size_t kURLField = 1024;
// The longest command: show URL, the window and the URL field.
inline constexpr size_t kMaxCommandData = 4 + kURLField;
inline constexpr size_t kMaxCommandRecord = 8 + kMaxCommandData;
inline constexpr size_t kReplySize = 4;
inline constexpr size_t kAnnouncementSize = 8;

// The data length each command carries; 0 for an unknown command.
[[nodiscard]] size_t CommandDataLength(uint32_t command);

[[nodiscard]] std::vector<uint8_t> CreateRecord(
    uint32_t mainWindow, uint32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
// Commands 2 and 4.
[[nodiscard]] std::vector<uint8_t> WindowRecord(uint32_t command, uint32_t browser);
// The URL fills a 1024-byte field, NUL bytes behind it; a URL of 1024
// characters or more is cut to the field, leaving no NUL.
[[nodiscard]] std::vector<uint8_t> ShowURLRecord(uint32_t browser, std::string const& url);

// A command as the host reads it.
struct Command {
    uint32_t command { 0 };
    // The six values of create; the window of the others.
    uint32_t values[kCreateValues] {};
    // Show URL: the text up to its first NUL, never past the field.
    std::string url;
};
// False for a record whose command is unknown or whose length field does not
// match the command's data or the record's size.
[[nodiscard]] bool ParseCommand(uint8_t const* record, size_t size, Command& out);

// What the host sent, as the client reads it.
struct HostRecord {
    enum Kind { Reply, Announcement } kind { Reply };
    uint32_t value { 0 };
    // Announcement: kHostReady or kBrowserCreated.
    uint32_t message { 0 };
};
// False for any other size, or an announcement of another message.
[[nodiscard]] bool ParseHostRecord(uint8_t const* record, size_t size, HostRecord& out);

[[nodiscard]] std::vector<uint8_t> ReplyRecord(uint32_t value);
[[nodiscard]] std::vector<uint8_t> AnnouncementRecord(uint32_t message, uint32_t id);

} // namespace common::pagehost
