#include "common/business/notewire/notewirefile.h"

#include "common/business/notewire/notewiredocument.h"
#include "groundwork/log/log.h"
#include "groundwork/value/base64.h"
#include "platform/file/privatefile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace common::notewirefile {

namespace {

    ox::log::Log const log("common.notewire");

    char const* const kPriorities[] = { "normal", "medium", "high", "critical" };

    // Text written into an element: markup characters become entities so
    // that any topic reads back as it was stored.
    std::string Escaped(std::string const& text)
    {
        std::string out;
        out.reserve(text.size());
        for (char c : text) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c; break;
            }
        }
        return out;
    }

    // XORs byte i with key byte i modulo the key's length (its zero included),
    // a word at a time against the key repeated to a run of at least 64 bytes.
    void XorWithKey(uint8_t* data, size_t size, std::string const& key)
    {
        size_t const period = key.size() + 1;
        // The run sits on the stack for any key shorter than 128 bytes: a file is
        // small, and building the run must not cost more than XOR-ing it.
        constexpr size_t kStackRun = 128;
        size_t const runSize = (64 + period - 1) / period * period;
        std::vector<uint8_t> heapRun;
        uint8_t stackRun[kStackRun];
        uint8_t* run = stackRun;
        if (runSize > kStackRun) {
            heapRun.resize(runSize);
            run = heapRun.data();
        }
        for (size_t at = 0; at < runSize; at += period) {
            std::memcpy(run + at, key.data(), key.size());
            run[at + key.size()] = 0;
        }
        size_t const words = runSize / 8 * 8;
        size_t start = 0;
        for (; start + runSize <= size; start += runSize) {
            uint8_t* const at = data + start;
            for (size_t i = 0; i < words; i += 8) {
                uint64_t value = 0;
                uint64_t mask = 0;
                std::memcpy(&value, at + i, 8);
                std::memcpy(&mask, run + i, 8);
                value ^= mask;
                std::memcpy(at + i, &value, 8);
            }
            for (size_t i = words; i < runSize; ++i)
                at[i] ^= run[i];
        }
        for (size_t i = 0; start + i < size; ++i)
            data[start + i] ^= run[i];
    }

} // namespace

bool IsPlainId(std::string const& text)
{
    if (text.empty() || text.size() > 10)
        return false;
    int value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && text[0] != '-' && text[0] != '+';
}

bool ParseMessageData(std::string const& xml, std::string const& folder, Notewire& message)
{
    NotewireDocument document;
    document.Read(xml);
    std::string id;
    if (!document.ReadAttribute("message", "id", id) || !IsPlainId(id))
        return log.Error("ParseMessageData: Could not read id in message.");
    message.id = std::stoi(id);
    if (!document.Read("message", "dateTime", message.dateTime))
        return log.Error("ParseMessageData: Could not read date&time in message.");
    message.timestamp.clear();
    message.expireTime.clear();
    document.Read("message", "timestamp", message.timestamp);
    document.Read("message", "expireTime", message.expireTime);
    if (!document.Read("message", "topic", message.topic))
        return log.Error("ParseMessageData: Could not read topic in message.");
    std::string encoded;
    if (!document.Read("message", "body", encoded))
        return log.Error("ParseMessageData: Could not read body in message.");
    // Room for what the text can decode to, never more than one byte past
    // the limit, so that a longer body is refused by the codec.
    size_t const room = std::min(encoded.size() / 4 * 3 + 3, kMostBodyBytes + 1);
    std::string body(room, '\0');
    unsigned int length = static_cast<unsigned int>(body.size());
    if (Base64::Decode(encoded, reinterpret_cast<unsigned char*>(body.data()), length) != Base64::B64_OK)
        return log.Error("ParseMessageData: Could not read body in message.");
    body.resize(length);
    // The stored form carries the body's terminating zero.
    body.resize(std::min(body.find('\0'), body.size()));
    if (body.size() > kMostBodyBytes)
        return log.Error("ParseMessageData: Could not read body in message.");
    message.body = std::move(body);
    std::string priority;
    document.Read("message", "priority", priority);
    message.priority = 0;
    for (int level = 1; level < 4; ++level)
        if (priority == kPriorities[level])
            message.priority = level;
    std::string read;
    document.Read("message", "read", read);
    message.read = read == "yes";
    message.freeGameId = -1;
    if (!document.Read("message", "freeGameId", message.freeGameId))
        log.Error("ParseMessageData: Could not read freeGameID in message.");
    // The number, not the text as sent: "04" and "4" are one message with one file.
    message.file = folder + std::to_string(message.id) + ".dat";
    return true;
}

std::string FormatMessage(Notewire const& message)
{
    std::string body = message.body;
    body.push_back('\0');
    std::string encoded;
    Base64::Encode(reinterpret_cast<unsigned char const*>(body.data()), static_cast<unsigned int>(body.size()), encoded);
    if (!encoded.empty() && encoded.back() == '\n')
        encoded.pop_back();
    char const* const priority
        = message.priority >= 0 && message.priority < 4 ? kPriorities[message.priority] : kPriorities[0];
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    text += "<message id=\"" + std::to_string(message.id) + "\">\r\n";
    auto const line = [&text](char const* element, std::string const& value) {
        text += std::string("\t<") + element + ">" + value + "</" + element + ">\r\n";
    };
    line("dateTime", Escaped(message.dateTime));
    line("timestamp", Escaped(message.timestamp));
    line("topic", Escaped(message.topic));
    line("body", encoded);
    line("priority", priority);
    line("read", message.read ? "yes" : "no");
    line("freeGameId", std::to_string(message.freeGameId));
    text += "</message>\r\n";
    return text;
}

std::vector<uint8_t> Scramble(std::string const& text, std::string const& key)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    XorWithKey(bytes.data(), bytes.size(), key);
    return bytes;
}

bool Unscramble(std::span<uint8_t const> bytes, std::string const& key, std::string& text)
{
    text.assign(reinterpret_cast<char const*>(bytes.data()), bytes.size());
    XorWithKey(reinterpret_cast<uint8_t*>(text.data()), text.size(), key);
    size_t const zero = text.find('\0');
    if (zero == std::string::npos || zero + 1 != text.size())
        return false;
    text.pop_back();
    return true;
}

bool ReadStoredFile(std::string const& path, std::vector<uint8_t>& buffer, size_t& size)
{
    // One byte more than the largest file we write tells a larger one apart.
    if (buffer.size() < kMostFileBytes + 1)
        buffer.resize(kMostFileBytes + 1);
    // Anything but a plain file among the messages (a FIFO would hold the
    // inbox's load for ever, a link may lead anywhere) is not read at all.
    return platform::ReadRegularFile(path, buffer.data(), kMostFileBytes + 1, size) && size > 0
        && size <= kMostFileBytes;
}

int64_t ConvertDateString(std::string const& text)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d", &year, &month, &day, &hour, &minute) != 5)
        return 0;
    std::tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    return static_cast<int64_t>(timegm(&parts));
}

} // namespace common::notewirefile
