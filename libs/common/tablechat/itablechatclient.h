#pragma once

#include <cstdint>

// The chat window of a game: what the table chat shows the player.
class ITableChatClient {
public:
    virtual ~ITableChatClient() = default;

    // ---- virtual operations, in slot order ----

    virtual void ShowChatLine(char const* line) = 0;
    // The server held a line back: kind 0 for flooding, 1 for silence, with
    // the number it sent.
    virtual void ShowChatBlocked(int kind, int32_t number) = 0;
    // Only seated players may chat.
    virtual void ShowNotSeated() = 0;
};
