#pragma once

#include <string>

namespace common {

// One player message.
struct Notewire {
    int id { 0 };
    // 0 normal, 1 medium, 2 high, 3 critical.
    int priority { 0 };
    std::string topic;
    // Base64-decoded.
    std::string body;
    // Path of its stored file: the messages folder, the decimal id and ".dat".
    std::string file;
    // As sent; shown in lists.
    std::string dateTime;
    // "year-month-day hour:minute" in UTC; may be empty. Not stored.
    std::string expireTime;
    // Decimal number; the sort key.
    std::string timestamp;
    bool read { false };
    // The free-game offer the message belongs to; -1 for none.
    int freeGameId { -1 };
};

} // namespace common
