/*
 * Turns a received gloox stanza into a bounded sender-and-body line, or into nothing when its
 * type, domain or sender does not match.
 */
#include "common/chat/incomingchat.h"

#include <gloox/message.h>

#include <algorithm>

namespace common {

std::string CapChatText(std::string text)
{
    if (text.size() <= kChatTextLimit)
        return text;
    // The byte at the limit is the first one cut off. If a three-byte character starts at 4095,
    // byte 4096 is a continuation byte, so the loop steps to 4095 and the whole character goes.
    size_t end = kChatTextLimit;
    // Step back over continuation bytes to the start of the cut sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::optional<IncomingChat> AcceptIncoming(
    gloox::Message const& message, std::string const& domain, std::vector<std::string> const& partners)
{
    if (message.subtype() != gloox::Message::Chat)
        return std::nullopt;
    gloox::JID const& from = message.from();
    if (!from || domain.empty() || from.server() != domain)
        return std::nullopt;
    if (std::find(partners.begin(), partners.end(), from.username()) == partners.end())
        return std::nullopt;
    std::string const full = from.full();
    IncomingChat line;
    line.sender = full.substr(0, full.find('@'));
    line.body = CapChatText(message.body("default"));
    return line;
}

} // namespace common
