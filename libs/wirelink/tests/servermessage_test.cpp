#include "groundwork/log/capturesink.h"
#include "wirelink/node/servermessage.h"
#include "wirelink/node/servermessagemarshaller.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string const kSep(1, '\1');

TEST(ServerMessage, MarshallsADefaultMessageByteForByte)
{
    ServerMessage message;
    ServerMessageMarshaller marshaller(message);
    EXPECT_EQ(std::string(marshaller.Marshall()),
        "Msg" + kSep + kSep + kSep + kSep + "1l" + kSep + "0l" + kSep + "0l" + kSep + "0l" + kSep + "0l" + kSep + "0l"
            + kSep);
}

TEST(ServerMessage, UnmarshallRestoresEveryFieldButTheId)
{
    ServerMessage sent(77, "Welcome", "Your bonus, 10 EUR", "URL:http://x/", 4, 0xFFFFFFFFu, 3, 1, 42, 3600);
    ServerMessageMarshaller out(sent);
    std::string const text = out.Marshall();

    ServerMessage received;
    ServerMessageMarshaller in(received);
    ASSERT_TRUE(in.Unmarshall(text.c_str()));
    EXPECT_EQ(received.GetMessageId(), 0u);
    EXPECT_EQ(received.GetTitle(), "Welcome");
    EXPECT_EQ(received.GetMessageA(), "Your bonus, 10 EUR");
    EXPECT_EQ(received.GetAction(), "URL:http://x/");
    EXPECT_EQ(received.GetIcon(), 4u);
    EXPECT_EQ(received.GetFilterId(), 0xFFFFFFFFu);
    EXPECT_EQ(received.GetFilterValue(), 3u);
    EXPECT_EQ(received.GetToTableChatFlag(), 1u);
    EXPECT_EQ(received.GetProductId(), 42u);
    EXPECT_EQ(received.GetLifeTime(), 3600u);
}

TEST(ServerMessage, FullConstructorCutsTextsAndDefaultsTheAction)
{
    std::string const long300(300, 't');
    std::string const long600(600, 'm');
    ServerMessage message(1, long300.c_str(), long600.c_str(), nullptr, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(message.GetTitle(), long300.substr(0, 256));
    EXPECT_EQ(message.GetMessageA(), long600.substr(0, 512));
    EXPECT_EQ(message.GetAction(), "NONE:");
    EXPECT_TRUE(message.HasAction());
    EXPECT_TRUE(message == 1u);
    EXPECT_FALSE(ServerMessage().HasAction());

    ServerMessage nulls(2, nullptr, nullptr, long300.c_str(), 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(nulls.GetTitle(), "");
    EXPECT_EQ(nulls.GetAction().size(), 256u);
}

TEST(ServerMessage, RefusesBrokenTexts)
{
    std::string const good = "Msg" + kSep + "t" + kSep + "m" + kSep + "a" + kSep + "1l" + kSep + "2l" + kSep + "3l"
        + kSep + "4l" + kSep + "5l" + kSep + "6l";
    struct Case {
        std::string text;
        char const* line;
    };
    Case const cases[] = {
        { good, "ServerMessage::Unmarshall: Unmarshalling failed." }, // no final separator
        { std::string(1054, 'M'), "ServerMessage::Unmarshall: String too long." },
        { "Mxg" + kSep + "t" + kSep, "ServerMessage::Unmarshall: Wrong header." },
        { "Ms", "ServerMessage::Unmarshall: Wrong header." },
        { "Msg", "ServerMessage::Unmarshall:Unmarshalling failed ." },
        { "Msg" + kSep + "title only", "ServerMessage::Unmarshall:Unmarshalling failed ." },
        { "Msg" + kSep + "t" + kSep + "m", "ServerMessage::Unmarshall: Unmarshalling failed." },
    };
    for (Case const& c : cases) {
        ox::log::CaptureSink sink;
        ServerMessage message;
        ServerMessageMarshaller marshaller(message);
        EXPECT_FALSE(marshaller.Unmarshall(c.text.c_str())) << c.text;
        EXPECT_TRUE(sink.Contains(c.line)) << c.text;
    }
    ox::log::CaptureSink sink;
    ServerMessage message;
    ServerMessageMarshaller marshaller(message);
    EXPECT_FALSE(marshaller.Unmarshall(nullptr));
    EXPECT_TRUE(sink.Contains("ServerMessage::Unmarshall: Call with NULL pointer."));

    // The longest text taken: 1053 characters.
    std::string const tail
        = kSep + kSep + kSep + "1" + kSep + "2" + kSep + "3" + kSep + "4" + kSep + "5" + kSep + "6" + kSep;
    std::string const longest = "Msg" + kSep + std::string(1053 - 4 - tail.size(), 'x') + tail;
    ASSERT_EQ(longest.size(), 1053u);
    EXPECT_TRUE(marshaller.Unmarshall(longest.c_str()));
    EXPECT_EQ(message.GetLifeTime(), 6u);
}

TEST(ServerMessage, ReadsNumbersUpToTheFirstOtherCharacterAndIgnoresTrailingText)
{
    std::string const text = "Msg?" + std::string("t") + kSep + kSep + kSep + "-1" + kSep + "+7x" + kSep + "99999999999"
        + kSep + "" + kSep + "12 " + kSep + "5l" + kSep + "ignored";
    ServerMessage message;
    ServerMessageMarshaller marshaller(message);
    ASSERT_TRUE(marshaller.Unmarshall(text.c_str()));
    EXPECT_EQ(message.GetTitle(), "t");
    EXPECT_EQ(message.GetIcon(), 0xFFFFFFFFu);
    EXPECT_EQ(message.GetFilterId(), 7u);
    EXPECT_EQ(message.GetFilterValue(), 0xFFFFFFFFu);
    EXPECT_EQ(message.GetToTableChatFlag(), 0u);
    EXPECT_EQ(message.GetProductId(), 12u);
    EXPECT_EQ(message.GetLifeTime(), 5u);
}

TEST(ServerMessage, AssignedMarshallerCopiesContentAndBuffer)
{
    ServerMessage a(5, "A", "text", "NONE:", 2, 0, 0, 0, 0, 9);
    ServerMessage b;
    ServerMessageMarshaller ma(a);
    ServerMessageMarshaller mb(b);
    std::string const text = ma.Marshall();
    mb = ma;
    EXPECT_EQ(b.GetTitle(), "A");
    EXPECT_EQ(b.GetLifeTime(), 9u);
    EXPECT_EQ(b.GetMessageId(), 5u);
    ServerMessageMarshaller& self = mb;
    mb = self;
    EXPECT_EQ(std::string(mb.Marshall()), text);
}

} // namespace
