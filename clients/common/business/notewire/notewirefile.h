#pragma once

#include "common/business/notewire/notewire.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The message XML of the messaging server and the stored message files:
// the same XML, followed by one zero byte, every byte XOR-ed with a key.
namespace common::notewirefile {

// The key of the stored files when the configuration names none; files
// written with it stay readable.
constexpr char const* kDefaultKey = "nW0te!Wire#k3y5";
// A body larger than this is refused.
constexpr size_t kMostBodyBytes = 64 * 1024;
// A stored file larger than this cannot hold a message we wrote.
constexpr uint32_t kMostFileBytes = 256 * 1024;

// True for a plain decimal number (digits only) that fits an int: the only
// ids that may name a file.
[[nodiscard]] bool IsPlainId(std::string const& text);

// Reads one message; `folder` makes its file name. Logs and returns false
// when a required field is missing or unreadable.
bool ParseMessageData(std::string const& xml, std::string const& folder, Notewire& message);

// The stored form of the message, before scrambling (the expiry is not kept).
[[nodiscard]] std::string FormatMessage(Notewire const& message);

// The text and its zero byte, XOR-ed with the key and the key's zero byte.
[[nodiscard]] std::vector<uint8_t> Scramble(std::string const& text, std::string const& key);
// The text of scrambled bytes; false when they do not end in the zero byte
// that every stored file ends with (a truncated file) or hold another one.
bool Unscramble(std::span<uint8_t const> bytes, std::string const& key, std::string& text);

// Reads a stored file whole into `buffer` (kept between calls, so that an
// inbox loads without an allocation per file); false when it cannot be read,
// is not a regular file (a link, a FIFO, a device), is empty or is larger
// than kMostFileBytes.
bool ReadStoredFile(std::string const& path, std::vector<uint8_t>& buffer, size_t& size);

// "year-month-day hour:minute" as UTC seconds since 1970; 0 unless all five
// numbers read.
[[nodiscard]] int64_t ConvertDateString(std::string const& text);

} // namespace common::notewirefile
