#pragma once

#include <functional>
#include <string>
#include <vector>

namespace common {

class TokenClient;

// What the chat client is told besides the player session's data.
struct ChatSettings {
    // Local parts of the staff accounts, at the chat server's domain, whose
    // chat messages reach the player. The player's messages go to the one
    // that wrote last, to the first before any has written.
    std::vector<std::string> partners { "cashier", "support" };
    // PEM file of further authorities the server's certificate may chain to;
    // the system's are always trusted.
    std::string caFile;
    // Called with each new client before it connects (a log handler, or
    // another host to connect to than the address's domain).
    std::function<void(TokenClient&)> prepareClient;
};

} // namespace common
