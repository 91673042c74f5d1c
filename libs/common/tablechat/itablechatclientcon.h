#pragma once

#include <cstdint>

// What the chat connection hands on from the chat server.
class ITableChatClientCon {
public:
    virtual ~ITableChatClientCon() = default;

    // ---- virtual operations, in slot order ----

    virtual void ReceivedChatLine(char const* line) = 0;
    // Seconds; -1 for ever, 0 lifts the ban.
    virtual void ReceivedBanTime(int32_t seconds) = 0;
    virtual void ReceivedFlood(int32_t number) = 0;
    virtual void ReceivedSilence(int32_t number) = 0;
    virtual void ReceivedNotSeated() = 0;
};
