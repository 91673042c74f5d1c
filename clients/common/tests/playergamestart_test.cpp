/*
 * Checks how a session player starts games, what it tells the game executer about the server's
 * answer, and how it reports the end of a game. A start test first sets the packet with Answer,
 * which also clears the recorded messages, then calls StartGame or StartInstantGame and collects
 * the outcome with ExecuterMessages. That order matters: an Answer after the start could wipe the
 * very message awaited. The last tests leave the script aside and look at GameFinished, which
 * takes one way to a user process and another to a user handler.
 */
#include "sessionfixture.h"

#include "groundwork/log/capturesink.h"
#include "wirelink/node/commnode.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace sessionfixture;
using SessionTest = SessionFixture<SessionPlayer>;

using common::RequestKind;
using Strings = std::vector<std::string>;

// Answers every start with the packet set last.
class PlayerGameStartTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SetScript([this](std::string const& request) -> Strings {
            std::lock_guard lock(m_mutex);
            // Holds compares whole item names, so "StartGame" doesn't match a StartInstantGame
            // request and both have to be asked for. Other requests get no answer.
            if (Holds(request, "StartGame") || Holds(request, "StartInstantGame"))
                return { m_answer };
            return {};
        });
    }
    // To be called before each start. Messages of the previous start are dropped, so that
    // ExecuterMessages doesn't return at once with an old one.
    void Answer(std::string answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = std::move(answer);
        m_messages.Clear();
    }
    // The game executer's messages once one arrived.
    Strings ExecuterMessages()
    {
        // The result of Run is not looked at: if nothing arrives within its passes, the returned
        // list is empty and the caller's comparison fails. The further passes let an unwanted
        // second message show up too.
        Run([this] { return m_messages.Count("GameExecuter.") > 0; });
        Passes(5);
        Strings found;
        for (auto const& message : m_messages.Messages())
            if (message.rfind("GameExecuter.", 0) == 0)
                found.push_back(message);
        return found;
    }

    // Guards m_answer, which the test sets and the script reads.
    std::mutex m_mutex;
    std::string m_answer;
};

} // namespace

TEST_F(PlayerGameStartTest, NormalStartAnswers)
{
    Start();
    struct Row {
        char const* answer;
        std::string expected;
    };
    // A failure carries the code and three texts. Missing texts stay empty but keep their
    // separating spaces: "OK, one" ends in two spaces, and an answer without values gives
    // "unknown" and three. An OK is therefore no success by itself; the values after it must be
    // there.
    Row const rows[] = {
        { "StartGame = OK, a, b, c, t1, t2\n", "GameExecuter.StartGameSuccess" },
        { "StartGame = Closed, one, two, three, t1, t2\n", "GameExecuter.StartGameFailed Closed one two three" },
        { "StartGame = OK, one\n", "GameExecuter.StartGameFailed OK one  " },
        { "StartGame\n", "GameExecuter.StartGameFailed unknown   " },
        { "StartGame = PPLimitExceededOnLoad, a, b, c, t1, t2\n",
            "GameExecuter.StartGameFailed PPLimitExceededOnLoad a b c" }, // no reconnect
    };
    for (Row const& row : rows) {
        Answer(row.answer);
        ASSERT_TRUE(m_player->StartGame(31, 0, xmoney("2.50"), true));
        EXPECT_TRUE(m_player->StartGame(32, 0, xmoney("2.50"), true)); // waiting: nothing sent
        EXPECT_EQ(ExecuterMessages(), Strings { row.expected }) << row.answer;
    }
    // Two calls per row but one request per row: the start of 32 returns true while 31 is waiting,
    // yet sends nothing. The amount 2.50 doesn't appear in the request either, as this is no PLX
    // client.
    EXPECT_EQ(Sent("StartGame").size(), std::size(rows));
    EXPECT_EQ(Sent("StartGame").front(), (Items { { "StartGame", "31" }, { "TournamentId", "0" } }));
    // The ignored start of 32 has not moved ahead of 31 in the recent games.
    EXPECT_EQ(m_player->GetRecentGames().front(), 31);
}

TEST_F(PlayerGameStartTest, ALimitExceededOnLoadDuringAReconnectIsTakenOnce)
{
    // Differs from the usual accepted login in the seventh value, 1 instead of 0, which makes
    // HasReconnect true.
    Start(nullptr, "Success = 42, 150.5, Nick, DE, 1, 3, 1, 0");
    ASSERT_TRUE(m_player->HasReconnect());
    Answer("StartGame = PPLimitExceededOnLoad, a, b, c, t1, t2\n");
    ASSERT_TRUE(m_player->StartGame(31, 0, xmoney("1"), false));
    EXPECT_EQ(ExecuterMessages(), Strings { "GameExecuter.StartGameSuccess" });
    EXPECT_TRUE(m_player->IsReconnectLimitExceededDone());
    // The same answer again. The exception was used up by the first start, so this time the code
    // is reported as a failure.
    Answer("StartGame = PPLimitExceededOnLoad, a, b, c, t1, t2\n");
    ASSERT_TRUE(m_player->StartGame(31, 0, xmoney("1"), false));
    EXPECT_EQ(ExecuterMessages(), Strings { "GameExecuter.StartGameFailed PPLimitExceededOnLoad a b c" });
}

TEST_F(PlayerGameStartTest, APlxClientSendsItsBuyInOutsideTournaments)
{
    Configure("PLX_CLIENT = 1\n");
    Start();
    Answer("StartGame = Full, a, b, c, t1, t2\n");
    ASSERT_TRUE(m_player->StartGame(31, 5, xmoney("2.50"), true));
    // A tournament start (id 5) doesn't set the current PLX game, and the request below has no
    // buy-in items.
    EXPECT_EQ(m_player->GetPlxCurrentGameId(), 0);
    EXPECT_EQ(ExecuterMessages(), Strings { "GameExecuter.StartGameFailed Full a b c" });
    EXPECT_EQ(Sent("StartGame").back(), (Items { { "StartGame", "31" }, { "TournamentId", "5" } }));

    // Accepted, but without the balance the start stands on: refused.
    Answer("StartGame = OK, a, b, c, t1, t2\n");
    ASSERT_TRUE(m_player->StartGame(33, 0, xmoney("2.50"), true));
    // Set as soon as the start is sent, before any answer; the refusal then puts it back to 0.
    EXPECT_EQ(m_player->GetPlxCurrentGameId(), 33);
    EXPECT_EQ(ExecuterMessages(), Strings { "GameExecuter.StartGameFailed OK a b c" });
    EXPECT_EQ(m_player->GetPlxCurrentGameId(), 0);
    EXPECT_TRUE(m_logged.Contains("WaitingForStartGame(): missing items in response"));
    // The amount 2.50 is sent as 2.5, and the word after it follows the last argument of
    // StartGame.
    EXPECT_EQ(Sent("StartGame").back(),
        (Items { { "StartGame", "33" }, { "TournamentId", "0" }, { "PLX.BuyinAmount", "2.5", "TRUE" },
            { "PLX.GetMaxBuyinFlag", "TRUE" } }));
}

TEST_F(PlayerGameStartTest, InstantStartAnswers)
{
    Configure("PLX_CLIENT = 1\n");
    Start();
    struct Row {
        char const* answer;
        std::string expected;
    };
    // Success needs both ServerConfig and PLX.BuyinAmount; with either one missing the start fails
    // as "unknown", even though the code is OK. On success the message lists the game, the six
    // server values, the amount with ten decimals and the token. Other codes are passed on as they
    // are, with empty texts.
    Row const rows[] = {
        { "StartInstantGame = 12, OK\nServerConfig = host, 443, path, 7, x, y\nPLX.BuyinAmount = 20.5\nToken = tok\n",
            "GameExecuter.StartInstantGame 12 host 443 path 7 x y 20.5000000000 tok " },
        { "StartInstantGame = 12, OK\nPLX.BuyinAmount = 20\n", "GameExecuter.StartGameFailed unknown   " },
        { "StartInstantGame = 12, OK\nServerConfig = host, 443, path, 7, x, y\n",
            "GameExecuter.StartGameFailed unknown   " },
        { "StartInstantGame = 12, GameDisabled\n", "GameExecuter.StartGameFailed GameDisabled   " },
        { "StartInstantGame = 12, Busy\n", "GameExecuter.StartGameFailed Busy   " },
        { "StartInstantGame = twelve\n", "GameExecuter.StartGameFailed unknown   " },
    };
    // With a session to reconnect to, the request names that session and leaves out the buy-in.
    // Cleared further down, the same call sends the buy-in instead.
    std::string session = "sess-1";
    for (Row const& row : rows) {
        Answer(row.answer);
        ASSERT_TRUE(m_player->StartInstantGame(12, xmoney("5"), false, session));
        EXPECT_EQ(m_player->GetPlxCurrentGameId(), 12);
        EXPECT_EQ(ExecuterMessages(), Strings { row.expected }) << row.answer;
        if (row.expected.find("Failed") != std::string::npos) {
            EXPECT_EQ(m_player->GetPlxCurrentGameId(), 0) << row.answer;
        }
    }
    EXPECT_EQ(
        Sent("StartInstantGame").front(), (Items { { "StartInstantGame", "12" }, { "ReconnectSessionId", "sess-1" } }));
    session.clear();
    Answer("StartInstantGame = 12, Busy\n");
    ASSERT_TRUE(m_player->StartInstantGame(12, xmoney("5"), false, session));
    // Called only to wait: once the failure is posted, the request has surely reached the user
    // process and can be read.
    ExecuterMessages();
    EXPECT_EQ(Sent("StartInstantGame").back(),
        (Items {
            { "StartInstantGame", "12" }, { "PLX.BuyinAmount", "5", "FALSE" }, { "PLX.GetMaxBuyinFlag", "TRUE" } }));
}

TEST_F(PlayerGameStartTest, TheEndOfAGameAndStartsWhileLoggedOut)
{
    Start();
    ASSERT_TRUE(m_player->GameFinished());
    ASSERT_TRUE(SentCount("Navigator", 1));
    EXPECT_EQ(Sent("Navigator").front(), (Items { { "Navigator", "0", "6", "0" } }));

    // A player that never logged in, on a connection that was never opened. Both kinds of start
    // are refused with a log entry, and the end of a game has nowhere to go.
    TestConnection connection;
    SessionPlayer player(connection);
    std::string session;
    EXPECT_FALSE(player.StartGame(1, 0, xmoney("1"), false));
    EXPECT_FALSE(player.StartInstantGame(1, xmoney("1"), false, session));
    EXPECT_TRUE(m_logged.Contains("StartGame(): not logged in"));
    EXPECT_TRUE(m_logged.Contains("StartInstantGame(): not logged in"));
    EXPECT_FALSE(player.GameFinished()); // no info node
}

namespace {

// A connection whose info node is one end of a pair in this process.
class UserHandlerConnection : public common::Connection {
public:
    UserHandlerConnection() = default;
    void UseNode(std::unique_ptr<CCommNode> node) { UseInfoNode(std::move(node)); }
};

} // namespace

TEST_F(PlayerGameStartTest, AUserHandlerIsToldThatTheGameFinished)
{
    // The search names a user handler (server type 2); the connection stops
    // there and takes an info node whose other end the test holds.
    ScriptedAppServer proxy(
        [](ScriptedAppServer::Request const&) {
            return ScriptedAppServer::Reply { { ScriptedAppServer::Answer {
                "<DEDEVOUser.AllowLogin><Result>1</Result><ServerType>2</ServerType></DEDEVOUser.AllowLogin>" } } };
        },
        nullptr, 0, true, 0, "127.0.0.2");
    UserHandlerConnection connection;
    connection.SetGoOnToUserProcess(false);
    common::ProxyConfig proxies;
    proxies.SetMainServerProxy(false, false, "127.0.0.2", proxy.Port(), false);
    ASSERT_TRUE(connection.InitRemote("127.0.0.1", 1, "", 4001, proxies));
    // The fixture's Run ticks its own m_connection, not this local one, so the waits here need a
    // pass of their own.
    auto const pass = [&] {
        m_clock.Advance(20);
        connection.Tick();
    };
    ASSERT_TRUE(PassUntil([this] { return m_messages.Has("Connection.ConnectedToAppServer"); }, kNoCount, pass));
    ASSERT_TRUE(connection.ToUserHandler());
    auto client = std::make_unique<CCommNode>(false, "InfoNode");
    // Both ends get the name InfoNode and the id 7 but opposite roles, client and server; the
    // connection takes the client end, and the test reads from the other.
    client->SetId(7);
    ASSERT_TRUE(client->InitCommNode(CNODE_CLIENT));
    connection.UseNode(std::move(client));
    CCommNode handler(false, "InfoNode");
    handler.SetId(7);
    ASSERT_TRUE(handler.InitCommNode(CNODE_SERVER));

    // This player isn't logged in. An info node to a user handler is enough for GameFinished,
    // which here sends a bare GameFinished item instead of the Navigator item of the test above.
    SessionPlayer player(connection);
    ASSERT_TRUE(player.GameFinished());
    ASSERT_TRUE(PassUntil([&] { return handler.IsDataAvailable(true); }, kNoCount, pass));
    ASSERT_TRUE(handler.RecvKCBLPacket());
    // The items are copied out as text before the received packet is freed.
    EXPECT_EQ(ItemsOf(handler.recvKCBL.ExportString()), (Items { { "GameFinished" } }));
    handler.RecvKCBLFree();
    // Ends the connection while the handler still exists: declared later, the handler is destroyed
    // before the connection.
    connection.Exit();
}
