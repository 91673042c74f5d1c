// Incoming stanzas as the chat server could send them after the stream
// opened: gloox parses them on a token client and hands every message to the
// chat's filter, which must keep only partners' chat lines and cap their text.
#include "common/chat/incomingchat.h"
#include "common/chat/tokenclient.h"

#include <gloox/message.h>
#include <gloox/messagehandler.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class Filter : public gloox::MessageHandler {
public:
    void handleMessage(gloox::Message const& message, gloox::MessageSession*) override
    {
        static std::vector<std::string> const partners { "cashier", "support" };
        std::optional<common::IncomingChat> const line = common::AcceptIncoming(message, "chat.example", partners);
        if (!line)
            return;
        if (line->body.size() > common::kChatTextLimit || message.subtype() != gloox::Message::Chat
            || (line->sender != "cashier" && line->sender != "support"))
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    common::TokenJid jid;
    jid.setServer("chat.example");
    jid.setUsername("player");
    jid.setResource("Didiru");
    common::TokenClient client(jid, "token", 5222);
    Filter filter;
    client.registerMessageHandler(&filter);
    std::string stream = "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
                         "from='chat.example' id='s1' version='1.0'>";
    stream.append(reinterpret_cast<char const*>(data), size);
    client.handleReceivedData(nullptr, stream);
    return 0;
}
