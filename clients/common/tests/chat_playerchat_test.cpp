// The chat client against the test prosody: the start-up chain, messages
// both ways with a cashier (a plain gloox client), what it drops, the
// certificate checks, the reconnect with its back-off on a fake clock and
// the whitespace ping.

#include "chatfixture.h"

#include "common/chat/playerchat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

using chattest::ClientWatch;
using chattest::FakeLoop;
using chattest::IncomingRecorder;
using chattest::StaffClient;

class ChatPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!chattest::Prosody::Find(m_prosody, why))
            GTEST_SKIP() << why;
        m_user = chattest::Unique("player");
        m_cashier = chattest::Unique("cashier");
        m_support = chattest::Unique("support");
        m_session.port = m_prosody.port;
        m_session.username = m_user;
        m_session.uid = "SYS-4";
        m_session.token = "kx:" + m_user + ":SYS-4";
    }
    void TearDown() override { m_chat.reset(); }

    common::ChatSettings Settings()
    {
        common::ChatSettings settings;
        settings.partners = { m_cashier, m_support };
        settings.caFile = m_prosody.ca;
        settings.prepareClient = [this](common::TokenClient& client) {
            m_watch.Attach(client);
            if (m_prepare)
                m_prepare(client);
        };
        return settings;
    }
    void MakeChat() { m_chat = std::make_unique<common::PlayerChat>(m_session, Settings()); }
    static void Post(std::string const& name, std::list<std::string> const& arguments = {})
    {
        msgcoord::Message message(name);
        message.AddArgumentList(arguments);
        msgcoord::Coordinator::Instance().SendAsync(message);
    }
    bool LogIn(int logins = 1)
    {
        Post("Lobby.Init");
        return m_loop.RunUntil([&] { return m_watch.logins >= logins; });
    }
    gloox::JID Player() const { return gloox::JID(m_user + "@localhost"); }
    gloox::JID PlayerFull() const { return gloox::JID(m_user + "@localhost/" + common::PlayerChat::kResource); }
    // The login is seen before the server has necessarily read the player's
    // presence; a chat message to the bare address in that gap finds no
    // available resource and, with no offline store, is lost. The answer to a
    // ping comes after the presence on the player's connection.
    static bool ServerSeesPlayer(StaffClient& staff, gloox::JID const& player) { return staff.PingAndWait(player); }
    gloox::JID Staff(std::string const& name) const { return gloox::JID(name + "@localhost"); }
    // The staff account's bodies from the player once there are `count`,
    // running the main loop meanwhile.
    std::vector<std::string> WaitBodies(StaffClient& staff, size_t count)
    {
        m_loop.RunUntil([&] { return staff.Bodies(Player()).size() >= count; });
        return staff.Bodies(Player());
    }
    bool HasLine(std::string const& sender, std::string const& body) const
    {
        for (auto const& line : m_incoming.Lines()) {
            if (line == std::list<std::string> { sender, body })
                return true;
        }
        return false;
    }

    chattest::Prosody m_prosody;
    std::string m_user;
    std::string m_cashier;
    std::string m_support;
    chattest::ScriptedSession m_session;
    ClientWatch m_watch;
    std::function<void(common::TokenClient&)> m_prepare;
    FakeLoop m_loop;
    IncomingRecorder m_incoming;
    std::unique_ptr<common::PlayerChat> m_chat;
};

TEST_F(ChatPlayerTest, MessagesBothWaysWithThePartnerWhoWroteLast)
{
    StaffClient cashier(m_prosody, m_cashier);
    StaffClient support(m_prosody, m_support);
    ASSERT_TRUE(cashier.WaitOnline());
    ASSERT_TRUE(support.WaitOnline());
    MakeChat();
    ASSERT_TRUE(LogIn());
    EXPECT_EQ(m_session.configurationRequests, 1);
    EXPECT_EQ(m_session.uidRequests, 1);
    EXPECT_EQ(m_session.tokenRequests, 1);
    ASSERT_TRUE(ServerSeesPlayer(cashier, PlayerFull()));
    ASSERT_TRUE(ServerSeesPlayer(support, PlayerFull()));

    cashier.Say(Player(), "Hello, how can I help?");
    ASSERT_TRUE(m_loop.RunUntil([&] { return HasLine(m_cashier, "Hello, how can I help?"); }));
    Post("PlayerChat.OutgoingMsg", { "My deposit is missing" });
    EXPECT_EQ(WaitBodies(cashier, 1), std::vector<std::string> { "My deposit is missing" });

    // The second partner writes: replies go there now.
    support.Say(Player(), "Support here");
    ASSERT_TRUE(m_loop.RunUntil([&] { return HasLine(m_support, "Support here"); }));
    Post("PlayerChat.OutgoingMsg", { "Thanks" });
    EXPECT_EQ(WaitBodies(support, 1), std::vector<std::string> { "Thanks" });

    // No argument: an empty chat message. Longer texts are cut at 4 KB both ways.
    Post("PlayerChat.OutgoingMsg");
    Post("PlayerChat.OutgoingMsg", { std::string(5000, 'y') });
    EXPECT_EQ(WaitBodies(support, 3), (std::vector<std::string> { "Thanks", "", std::string(4096, 'y') }));
    support.Say(Player(), std::string(5000, 'z'));
    ASSERT_TRUE(m_loop.RunUntil([&] { return HasLine(m_support, std::string(4096, 'z')); }));
    // Back to the first partner when it writes again.
    cashier.Say(Player(), "Found it");
    ASSERT_TRUE(m_loop.RunUntil([&] { return HasLine(m_cashier, "Found it"); }));
    Post("PlayerChat.OutgoingMsg", { "Great" });
    EXPECT_EQ(WaitBodies(cashier, 2), (std::vector<std::string> { "My deposit is missing", "Great" }));

    // The lobby announces itself again while connected: the chain runs, the
    // new token is not used and the connection stays.
    Post("Lobby.Init");
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_session.tokenRequests == 2; }));
    m_loop.Pass();
    EXPECT_EQ(m_watch.attempts, 1);
    EXPECT_TRUE(m_chat->IsConnected());

    // Our own disconnect: no token request, however long we wait.
    m_chat->Exit();
    EXPECT_EQ(m_watch.lastError, gloox::ConnUserDisconnected);
    m_loop.Advance(60000);
    m_loop.Advance(60000);
    EXPECT_EQ(m_session.tokenRequests, 2);
    EXPECT_EQ(m_watch.attempts, 1);
}

TEST_F(ChatPlayerTest, StrangersOtherTypesAndSubscriptionsGetNothing)
{
    StaffClient cashier(m_prosody, m_cashier);
    StaffClient stranger(m_prosody, chattest::Unique("stranger"));
    ASSERT_TRUE(cashier.WaitOnline());
    ASSERT_TRUE(stranger.WaitOnline());
    MakeChat();
    ASSERT_TRUE(LogIn());

    gloox::JID const playerFull = PlayerFull();
    ASSERT_TRUE(ServerSeesPlayer(stranger, playerFull));
    ASSERT_TRUE(ServerSeesPlayer(cashier, playerFull));
    stranger.Say(Player(), "Send me your password");
    stranger.AskSubscription(Player());
    cashier.Say(Player(), "a headline", gloox::Message::Headline);
    cashier.Say(Player(), "a normal message", gloox::Message::Normal);
    // The pings come back after everything sent before them was handled.
    ASSERT_TRUE(stranger.PingAndWait(playerFull));
    ASSERT_TRUE(cashier.PingAndWait(playerFull));
    m_loop.Pass();
    EXPECT_TRUE(m_incoming.Lines().empty());
    EXPECT_TRUE(stranger.Subscriptions().empty());

    cashier.Say(Player(), "the chat line");
    ASSERT_TRUE(m_loop.RunUntil([&] { return !m_incoming.Lines().empty(); }));
    EXPECT_EQ(m_incoming.Lines().size(), 1U);
    EXPECT_TRUE(HasLine(m_cashier, "the chat line"));
    // Not even a refusal went out.
    EXPECT_FALSE(m_watch.Sent("subscribed"));
}

TEST_F(ChatPlayerTest, BeforeAnyPartnerWroteTheFirstOneGetsTheMessage)
{
    StaffClient cashier(m_prosody, m_cashier);
    ASSERT_TRUE(cashier.WaitOnline());
    MakeChat();
    ASSERT_TRUE(LogIn());
    Post("PlayerChat.OutgoingMsg", { "Is anybody there?" });
    EXPECT_EQ(WaitBodies(cashier, 1), std::vector<std::string> { "Is anybody there?" });
}

TEST_F(ChatPlayerTest, DoNotDisturbAskedBeforeTheLoginIsSentWithIt)
{
    MakeChat();
    Post("PlayerChat.SetStatusDND");
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_watch.Sent("<show>dnd</show>"); }));
}

TEST_F(ChatPlayerTest, CertificatesThatDoNotProveTheServerAreRefused)
{
    struct Case {
        char const* what;
        std::string caFile;
        std::string host;
    };
    std::vector<Case> const cases {
        // The certificate names "localhost" only.
        { "wrong host", m_prosody.ca, "127.0.0.1" },
        // Without the test authority the chain ends at a self-signed root nobody trusts.
        { "untrusted self-signed root", "", "localhost" },
    };
    int ends = 0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        common::ChatSettings settings = Settings();
        settings.caFile = c.caFile;
        m_prepare = [host = c.host](common::TokenClient& client) { client.setServer(host); };
        m_chat = std::make_unique<common::PlayerChat>(m_session, settings);
        Post("Lobby.Init");
        ++ends;
        ASSERT_TRUE(m_loop.RunUntil([&] { return m_watch.ends >= ends && m_chat->NextReconnectDelay() == 2000; }));
        EXPECT_EQ(m_watch.lastError, gloox::ConnTlsFailed);
        EXPECT_EQ(m_watch.logins, 0);
        EXPECT_FALSE(m_watch.Sent("<auth"));
        m_chat.reset();
    }
}

TEST_F(ChatPlayerTest, TheServerGoesAndComesBackWithBackOff)
{
    chattest::LoopbackRelay relay(m_prosody.port);
    ASSERT_TRUE(relay.Start());
    m_session.port = relay.Port();
    MakeChat();
    ASSERT_TRUE(LogIn());

    relay.Stop();
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_chat->NextReconnectDelay() == 2000; }));
    EXPECT_FALSE(m_chat->IsConnected());
    EXPECT_EQ(m_session.tokenRequests, 1);
    m_loop.Advance(999);
    EXPECT_EQ(m_session.tokenRequests, 1);
    m_loop.Advance(1);
    EXPECT_EQ(m_session.tokenRequests, 2);
    EXPECT_EQ(m_watch.attempts, 2);

    // Still gone: the next try waits twice as long.
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_chat->NextReconnectDelay() == 4000; }));
    m_loop.Advance(1999);
    EXPECT_EQ(m_session.tokenRequests, 2);
    ASSERT_TRUE(relay.Start());
    m_loop.Advance(1);
    EXPECT_EQ(m_session.tokenRequests, 3);
    ASSERT_TRUE(m_loop.RunUntil([&] { return m_watch.logins == 2; }));
    EXPECT_EQ(m_watch.attempts, 3);

    // A good login starts the series again.
    relay.Stop();
    ASSERT_TRUE(m_loop.RunUntil([&] { return !m_chat->IsConnected() && m_chat->NextReconnectDelay() == 2000; }));
    m_loop.Advance(1000);
    EXPECT_EQ(m_session.tokenRequests, 4);
}

TEST_F(ChatPlayerTest, WhitespacePingEveryTenSeconds)
{
    MakeChat();
    ASSERT_TRUE(LogIn());
    m_loop.Advance(9999);
    EXPECT_EQ(m_watch.pings, 0);
    m_loop.Advance(1);
    EXPECT_EQ(m_watch.pings, 1);
    m_loop.Advance(10000);
    EXPECT_EQ(m_watch.pings, 2);
}

// No server needed: the reasons a connection ended, as the chat thread reports them.
TEST(ChatReconnect, OnlyDisconnectsWeDidNotCauseAskForAToken)
{
    struct Case {
        gloox::ConnectionError reason;
        int tokenRequestsAfterOneSecond;
    };
    for (Case const c : { Case { gloox::ConnUserDisconnected, 0 }, Case { gloox::ConnStreamClosed, 1 },
             Case { gloox::ConnAuthenticationFailed, 1 }, Case { gloox::ConnTlsFailed, 1 } }) {
        SCOPED_TRACE(c.reason);
        chattest::ScriptedSession session;
        session.tokenFails = true;
        FakeLoop loop;
        common::PlayerChat chat(session);
        chat.onDisconnect(c.reason);
        loop.Pass();
        loop.Advance(999);
        EXPECT_EQ(session.tokenRequests, 0);
        loop.Advance(1);
        EXPECT_EQ(session.tokenRequests, c.tokenRequestsAfterOneSecond);
        loop.Advance(60000);
        EXPECT_EQ(session.tokenRequests, c.tokenRequestsAfterOneSecond);
    }
}

TEST(ChatReconnect, TheBackOffDoublesUpToAMinute)
{
    chattest::ScriptedSession session;
    session.tokenFails = true;
    FakeLoop loop;
    common::PlayerChat chat(session);
    std::vector<uint32_t> delays;
    for (int i = 0; i < 9; ++i) {
        uint32_t const delay = chat.NextReconnectDelay();
        delays.push_back(delay);
        chat.onDisconnect(gloox::ConnIoError);
        loop.Pass();
        loop.Advance(delay - 1);
        EXPECT_EQ(session.tokenRequests, i);
        loop.Advance(1);
        EXPECT_EQ(session.tokenRequests, i + 1);
    }
    EXPECT_EQ(delays, (std::vector<uint32_t> { 1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000 }));
}

TEST(ChatStartUp, AFailedTokenRequestConnectsNothing)
{
    chattest::ScriptedSession session;
    session.tokenFails = true;
    FakeLoop loop;
    common::PlayerChat chat(session);
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Lobby.Init"));
    loop.Pass();
    loop.Pass();
    loop.Pass();
    EXPECT_EQ(session.tokenRequests, 1);
    EXPECT_FALSE(chat.IsConnected());
    // Nothing to send to and no client: dropped quietly.
    msgcoord::Message outgoing("PlayerChat.OutgoingMsg");
    outgoing.AddArgument("hello");
    msgcoord::Coordinator::Instance().SendAsync(outgoing);
    loop.Pass();
}

} // namespace
