#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace gloox {
class Message;
}

namespace common {

// The longest message text, in bytes, that goes over the bus or the wire.
inline constexpr size_t kChatTextLimit = 4096;

// The text cut to kChatTextLimit bytes, never inside a UTF-8 sequence.
[[nodiscard]] std::string CapChatText(std::string text);

// An incoming chat line as the bus carries it.
struct IncomingChat {
    std::string sender; // the sender's address up to its first at-sign
    std::string body;
};

// The line a stanza carries when it is a chat message from one of the
// partners (local parts, lower case) at `domain`; nothing for any other
// stanza: other types, strangers, other domains.
[[nodiscard]] std::optional<IncomingChat> AcceptIncoming(
    gloox::Message const& message, std::string const& domain, std::vector<std::string> const& partners);

} // namespace common
