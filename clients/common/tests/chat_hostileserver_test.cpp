// The chat against a server that passes the certificate check and then sends
// what no chat server should: the client must stay alive, close the
// connection with one log line and connect again as after any lost
// connection.

#include "chatfixture.h"
#include "hostilexmppserver.h"

#include "common/chat/playerchat.h"
#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using chattest::ClientWatch;
using chattest::HostileXmppServer;
using chattest::Times;

std::string const kMessageStart = "<message from='cashier@localhost/desk' to='player@localhost/Didiru' type='chat'>";

class ChatHostileServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!chattest::Prosody::Find(m_prosody, why) || !HostileXmppServer::FindCertificate(m_certificate, m_key, why))
            GTEST_SKIP() << why;
        m_session.username = "player";
        m_session.uid = "SYS-4";
        m_session.token = "kx:player:SYS-4";
    }

    chattest::Prosody m_prosody;
    std::string m_certificate;
    std::string m_key;
    chattest::ScriptedSession m_session;
    chattest::FakeLoop m_loop;
};

TEST_F(ChatHostileServerTest, AStanzaTooDeepOrEndlessOrABareAmpersandEndsTheConnectionAndTheChatConnectsAgain)
{
    struct Case {
        char const* what;
        HostileXmppServer::Script script;
        char const* line;
    };
    Case const cases[] {
        // About 420 KB; gloox alone overflows its stack on it.
        { "sixty thousand levels",
            { kMessageStart + "<body>deep</body>" + Times("<a>", 60000) + Times("</a>", 60000) + "</message>" },
            "TokenClient::Admit: Closed the chat connection to localhost: a stanza nested deeper than 32 levels" },
        // Without a bound gloox keeps all of it.
        { "a body that never ends", { kMessageStart + "<body>", true },
            "TokenClient::Admit: Closed the chat connection to localhost: a stanza larger than 65536 bytes" },
        // gloox would keep it with the next stanza.
        { "text between stanzas that never ends", { kMessageStart + "<body>hi</body></message>", true },
            "TokenClient::Admit: Closed the chat connection to localhost: a stanza larger than 65536 bytes" },
        // gloox would wait for a ';' for good, holding every later stanza and
        // scanning all it holds again at each read.
        { "a bare '&' and then a normal message",
            { kMessageStart + "<body>&</body></message>" + kMessageStart + "<body>later</body></message>" },
            "TokenClient::Admit: Closed the chat connection to localhost: markup that no XMPP stream holds" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        HostileXmppServer server(m_certificate, m_key, [&c](int connection) {
            if (connection == 1)
                return c.script;
            return HostileXmppServer::Script { kMessageStart + "<body>still here</body></message>" };
        });
        ASSERT_TRUE(server.Listening());
        m_session.port = server.Port();
        m_session.tokenRequests = 0;
        ClientWatch watch;
        chattest::IncomingRecorder incoming;
        common::ChatSettings settings;
        settings.partners = { "cashier" };
        settings.caFile = m_prosody.ca;
        settings.prepareClient = [&watch](common::TokenClient& client) { watch.Attach(client); };
        ox::log::CaptureSink sink;
        auto chat = std::make_unique<common::PlayerChat>(m_session, settings);

        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Lobby.Init"));
        ASSERT_TRUE(m_loop.RunUntil([&] { return watch.logins == 1; }));
        ASSERT_TRUE(m_loop.RunUntil([&] { return watch.ends == 1 && chat->NextReconnectDelay() == 2000; }));
        EXPECT_EQ(watch.lastError, gloox::ConnParseError);
        auto const lines = sink.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("common.tokenclient: ") + c.line), 1) << c.line;
        EXPECT_TRUE(sink.Contains("PlayerChat::onDisconnect(): Client disconnected. Reconnecting..."));
        ASSERT_TRUE(m_loop.RunUntil([&] { return server.ClosedByClient() == 1; }));

        // The lost connection's path: a new token after the back-off, a new login.
        m_loop.Advance(1000);
        EXPECT_EQ(m_session.tokenRequests, 2);
        ASSERT_TRUE(m_loop.RunUntil([&] { return watch.logins == 2; }));
        ASSERT_TRUE(m_loop.RunUntil([&] {
            for (auto const& line : incoming.Lines())
                if (line == std::list<std::string> { "cashier", "still here" })
                    return true;
            return false;
        }));
        EXPECT_TRUE(chat->IsConnected());
        chat.reset();
    }
}

} // namespace
