// Which stanzas become "PlayerChat.IncomingMsg" lines, and how long texts
// are cut.

#include "common/chat/incomingchat.h"

#include <gloox/message.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Each case builds one stanza and hands it to AcceptIncoming with the same domain and partner
// list, so only the type and the sender address decide whether a line comes back.
TEST(ChatIncoming, OnlyChatLinesOfThePartnersAtTheServersDomain)
{
    std::vector<std::string> const partners { "cashier", "support" };
    struct Case {
        char const* what;
        gloox::Message::MessageType type;
        std::string from;
        std::optional<std::string> sender; // the line's sender, none when dropped
    };
    std::vector<Case> const cases {
        { "the cashier", gloox::Message::Chat, "cashier@chat.example/desk", "cashier" },
        { "support without a resource", gloox::Message::Chat, "support@chat.example", "support" },
        { "names compare after the address is prepared", gloox::Message::Chat, "Cashier@Chat.Example/desk",
            "cashier" },
        { "a stranger", gloox::Message::Chat, "mallory@chat.example/x", std::nullopt },
        { "a partner's name at another domain", gloox::Message::Chat, "cashier@evil.example/desk", std::nullopt },
        { "the domain itself, without an at-sign", gloox::Message::Chat, "chat.example", std::nullopt },
        { "no sender", gloox::Message::Chat, "", std::nullopt },
        { "a normal message", gloox::Message::Normal, "cashier@chat.example/desk", std::nullopt },
        { "a headline", gloox::Message::Headline, "cashier@chat.example/desk", std::nullopt },
        { "a group chat line", gloox::Message::Groupchat, "cashier@chat.example/desk", std::nullopt },
        { "an error", gloox::Message::Error, "cashier@chat.example/desk", std::nullopt },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        gloox::Message message(c.type, gloox::JID("player@chat.example"), "hello %s %n");
        message.setFrom(gloox::JID(c.from));
        std::optional<common::IncomingChat> const line = common::AcceptIncoming(message, "chat.example", partners);
        // This must stay an ASSERT: it ends the test on a mismatch, so c.sender is known to hold a
        // value when it is dereferenced below.
        ASSERT_EQ(line.has_value(), c.sender.has_value());
        if (line) {
            EXPECT_EQ(line->sender, *c.sender);
            // Texts, never formats.
            EXPECT_EQ(line->body, "hello %s %n");
        }
    }
    // Type and sender match the accepted cashier case, so the domain argument alone decides this
    // refusal.
    gloox::Message unknownDomain(gloox::Message::Chat, gloox::JID("player@chat.example"), "x");
    unknownDomain.setFrom(gloox::JID("cashier@chat.example"));
    EXPECT_FALSE(common::AcceptIncoming(unknownDomain, "", partners));
}

// The limit counts bytes, not characters, so a cut text can end up shorter than 4096 bytes but
// never longer.
TEST(ChatIncoming, TextsAreCutAtFourKilobytesOnACharacterBoundary)
{
    EXPECT_EQ(common::CapChatText(std::string(4096, 'a')), std::string(4096, 'a'));
    // One byte over the limit loses just that byte.
    EXPECT_EQ(common::CapChatText(std::string(4097, 'a')), std::string(4096, 'a'));
    // A two-byte character straddling the limit goes whole.
    std::string const straddling = std::string(4095, 'a') + "\xC3\xA9" + "tail";
    // The character fills bytes 4096 and 4097; keeping its first byte would leave broken UTF-8, so
    // 4095 bytes remain.
    EXPECT_EQ(common::CapChatText(straddling), std::string(4095, 'a'));
    // A three-byte one that ends exactly at the limit stays.
    std::string const fitting = std::string(4093, 'a') + "\xE2\x82\xAC" + "tail";
    // Here 4093 + 3 = 4096, so only "tail" is dropped.
    EXPECT_EQ(common::CapChatText(fitting), std::string(4093, 'a') + "\xE2\x82\xAC");
    EXPECT_EQ(common::CapChatText(""), "");
}

} // namespace
