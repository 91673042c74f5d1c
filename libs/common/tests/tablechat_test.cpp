/*
 * Drives the table chat client against a scripted chat server and records what it shows in its
 * window. ServerSends delivers one packet and lets the chat's ticker handle it; ServerReceived
 * collects what the chat sent back. Through these the tests cover the ignore switch, timed and
 * permanent bans, the order of private and public commands, and broken packets. The chat runs on
 * the test's thread, so the server's node is used only inside Call once it has been made.
 */
#include "common/tablechat/itablechatclient.h"
#include "common/tablechat/tablechatclient.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/tests/nodeserverthread.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both chat nodes must be made with the same id to find each other.
constexpr uint32_t kNodeId = 4711;
// The user this chat belongs to; private chunks are addressed to him, and public lines carrying
// his number are his own.
constexpr int32_t kPlayer = 7;

// Puts the different callbacks into one list, so their order can be checked along with their
// content.
class RecordingWindow : public ITableChatClient {
public:
    void ShowChatLine(char const* line) override { m_shown.push_back(std::string("line ") + line); }
    void ShowChatBlocked(int kind, int32_t number) override
    {
        m_shown.push_back("blocked " + std::to_string(kind) + " " + std::to_string(number));
    }
    void ShowNotSeated() override { m_shown.push_back("not seated"); }

    std::vector<std::string> m_shown;
};

// The chat on this thread against a scripted chat server node on another,
// joined over a loopback connection.
class TableChatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server = std::make_unique<NodeServerThread>();
        ASSERT_NE(m_server->Port(), 0) << "the server could not listen";
        m_client = std::make_unique<CCommRemoteClient>();
        ASSERT_TRUE(m_server->Connect(*m_client));
        m_chatServer = m_server->MakeNode("CN", kNodeId, CNODE_ANY);
        ASSERT_NE(m_chatServer, nullptr);
        ASSERT_EQ(m_chat.Init(kNodeId, kPlayer, &m_window), 1);
        // The chat's node has to be known to the server before a test may send.
        ASSERT_TRUE(PumpNodesUntil(
            [&] { return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get("CN") != nullptr; }); }));
    }
    void TearDown() override
    {
        // The chat leaves while its connection still exists; then the client goes, and the server
        // last.
        m_chat.Exit();
        m_client.reset();
        m_server.reset();
    }

    // The chat server sends one packet; the chat's ticker takes it. The
    // ticker's result.
    int ServerSends(std::function<void(CKCBL&)> const& build)
    {
        // A failed assertion in here ends only the lambda, so the wait below would then run out
        // and report the missing packet.
        m_server->Call([&] {
            ASSERT_TRUE(m_chatServer->SendInit());
            build(m_chatServer->sendKCBL);
            ASSERT_TRUE(m_chatServer->SendKCBLPacket(false));
        });
        CCommNode* node = m_chat.GetConnection().GetChatNode();
        if (!node || !PumpNodesUntil([&] { return node->QueuedPackets() > 0; }, 5000)) {
            // ASSERT macros need a function returning void, so the failure is added by hand and -1
            // is returned, which is not a result the tests expect.
            ADD_FAILURE() << "the packet did not arrive";
            return -1;
        }
        // A single call must use up the packet even when it gives up on the content, as the empty
        // queue below proves.
        int const result = m_chat.Ticker();
        EXPECT_EQ(node->QueuedPackets(), 0u);
        return result;
    }
    void Private(CKCBL& kcbl, int32_t command, char const* data, int32_t user = kPlayer)
    {
        // The chunk is opened with the user's number and closed again at the end; items added
        // afterwards are public ones.
        kcbl.NewChunk(KSTRING, "PrivatePlayerData", KSTRING, "ChatCmd", KLONG, user, KEND);
        kcbl.NewItem("ChatCmd", KLONG, command, KSTRING, data, KEND);
        kcbl.ExitChunk();
    }

    // What the chat server received since the last call, as KCBL text.
    std::vector<std::string> ServerReceived()
    {
        std::vector<std::string> texts;
        // A fixed number of passes, because some tests expect nothing to arrive and there would be
        // no event to wait for.
        for (int pass = 0; pass < 20; ++pass) {
            SocketTicker(1);
            m_server->Call([&] {
                while (m_chatServer->IsDataAvailable(true) && m_chatServer->RecvKCBLPacket()) {
                    texts.push_back(m_chatServer->recvKCBL.ExportString());
                    m_chatServer->RecvKCBLFree();
                }
            });
        }
        return texts;
    }

    // The first member, so it captures from before the others are made until after they are gone.
    ox::log::CaptureSink m_log;
    HostGlobals m_host;
    std::unique_ptr<NodeServerThread> m_server;
    std::unique_ptr<CCommRemoteClient> m_client;
    CCommNode* m_chatServer { nullptr };
    // Declared before the chat and so destroyed after it, since the chat is given a pointer to it.
    RecordingWindow m_window;
    CTableChatClient m_chat;
};

TEST_F(TableChatTest, LinesGoToTheServerInAPrivateChunk)
{
    ASSERT_EQ(m_chat.SendText("hello table"), 1);
    auto const received = ServerReceived();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_NE(received[0].find("PrivatePlayerData, ChatCmd, 7"), std::string::npos) << received[0];
    EXPECT_NE(received[0].find("ChatCmd = 1, \"hello table\""), std::string::npos) << received[0];
    // The chat doesn't show the sender's line by itself.
    EXPECT_TRUE(m_window.m_shown.empty());
}

TEST_F(TableChatTest, IgnoreKeepsServerLinesOnly)
{
    m_chat.SetIgnore(1);
    // Counts as handled although nothing is sent; the window gets the "Ignore is active" line
    // instead.
    ASSERT_EQ(m_chat.SendText("quiet"), 1);
    EXPECT_TRUE(ServerReceived().empty());
    // With ignore on, a line passes only when a number other than zero follows its <C> tag.
    // "hello" has no tag, and 0 and x don't count, while 007 passes even without a closing tag.
    for (char const* line : { "hello", "<Server> closing soon<C>1</C>", "<Bob> hi<C>0</C>", "<C>x</C>", "<C>007" })
        ServerSends([&](CKCBL& kcbl) { Private(kcbl, 129, line); });
    EXPECT_EQ(m_window.m_shown,
        (std::vector<std::string> {
            "line <Server> Ignore is active<C>1</C>", "line <Server> closing soon<C>1</C>", "line <C>007" }));
    m_chat.SetIgnore(0);
    ServerSends([&](CKCBL& kcbl) { Private(kcbl, 129, "hello"); });
    EXPECT_EQ(m_window.m_shown.back(), "line hello");
}

TEST_F(TableChatTest, TemporaryAndPermanentBans)
{
    FakeClock clock;
    Tick mainLoop(true); // the host's clock, updated once per pass
    // Command 130 carries the ban in seconds, and the chat keeps it in milliseconds: 30 becomes
    // 30000.
    ServerSends([&](CKCBL& kcbl) { Private(kcbl, 130, "30"); });
    EXPECT_EQ(m_chat.GetBanLength(), 30000u);
    clock.Advance(29000);
    // Moving the fake clock is not enough; the chat sees the new time only after this update.
    mainLoop.Update();
    ASSERT_EQ(m_chat.SendText("too early"), 1);
    EXPECT_EQ(m_window.m_shown.back(), "line <Server> You have been temporarily banned from the chat<C>1</C>");
    EXPECT_TRUE(ServerReceived().empty());
    // 29000 and 1001 make 30001, just past the ban of 30000.
    clock.Advance(1001);
    mainLoop.Update();
    ASSERT_EQ(m_chat.SendText("let me in"), 1);
    // The expired ban is cleared by the attempt to send, not by the passing of time alone.
    EXPECT_EQ(m_chat.GetBanLength(), 0u);
    EXPECT_EQ(ServerReceived().size(), 1u);

    ServerSends([&](CKCBL& kcbl) { Private(kcbl, 130, "-1"); });
    // Far longer than the first ban, but -1 never runs out; only the 0 sent below lifts it.
    clock.Advance(1000000);
    mainLoop.Update();
    m_chat.SendText("still?");
    EXPECT_EQ(m_window.m_shown.back(), "line <Server> You have been permanently banned from the chat<C>1</C>");
    ServerSends([&](CKCBL& kcbl) { Private(kcbl, 130, "0"); });
    m_chat.SendText("back");
    EXPECT_EQ(ServerReceived().size(), 1u);
}

TEST(TableChatBan, LongBansStayBelowThePermanentMark)
{
    HostGlobals host;
    CTableChatClient chat;
    struct Case {
        int32_t seconds;
        uint32_t length;
    };
    // 4294967 seconds are 4294967000 ms and still fit into 32 bits; one second more would overflow
    // and is held at 0xFFFFFFFE. The value above that is kept for the permanent ban, which only -1
    // sets. Other negative values mean no ban.
    Case const cases[] = { { 30, 30000u }, { 4294967, 4294967000u }, { 4294968, 0xFFFFFFFEu },
        { 2147483647, 0xFFFFFFFEu }, { -1, 0xFFFFFFFFu }, { -5, 0u }, { 0, 0u } };
    for (auto const& c : cases) {
        chat.ReceivedBanTime(c.seconds);
        EXPECT_EQ(chat.GetBanLength(), c.length) << c.seconds;
    }
    // Reading stops at the first character that is no digit, text without a number gives 0, and
    // values out of range are held at the 32-bit limits.
    EXPECT_EQ(CTableChatClientCon::Number("12abc"), 12);
    EXPECT_EQ(CTableChatClientCon::Number("x"), 0);
    EXPECT_EQ(CTableChatClientCon::Number("99999999999"), INT32_MAX);
    EXPECT_EQ(CTableChatClientCon::Number("-99999999999"), INT32_MIN);
}

TEST_F(TableChatTest, PublicLinesOfOthersOnlyAfterThePrivateCommands)
{
    ServerSends([&](CKCBL& kcbl) {
        // The public line is first in the packet but must be shown last, because the private
        // commands are handled before the public ones.
        kcbl.NewItem("ChatCmd", KLONG, 129, KSTRING, "<Ann> public", KLONG, 3, KEND);
        Private(kcbl, 131, "12");
        Private(kcbl, 132, "12");
    });
    EXPECT_EQ(m_window.m_shown, (std::vector<std::string> { "blocked 0 12", "blocked 1 12", "line <Ann> public" }));

    // A public line with the player's own number is not shown again, while one without a sender
    // is.
    ServerSends([&](CKCBL& kcbl) { kcbl.NewItem("ChatCmd", KLONG, 129, KSTRING, "<Me> mine", KLONG, kPlayer, KEND); });
    ServerSends([&](CKCBL& kcbl) { kcbl.NewItem("ChatCmd", KLONG, 129, KSTRING, "<?> no sender", KEND); });
    ServerSends([&](CKCBL& kcbl) { Private(kcbl, 133, ""); });
    EXPECT_EQ(m_window.m_shown,
        (std::vector<std::string> {
            "blocked 0 12", "blocked 1 12", "line <Ann> public", "line <?> no sender", "not seated" }));
}

TEST_F(TableChatTest, BrokenCommandsAreLoggedAndStopThePacket)
{
    ServerSends([&](CKCBL& kcbl) {
        // An unknown command is logged and skipped, and the next private chunk is still handled.
        Private(kcbl, 200, "x");
        Private(kcbl, 129, "after the unknown one");
    });
    EXPECT_TRUE(m_log.Contains("game.chat.tablechatclientcon: CTableChatClientCon::HandleCommand: Invalid command id"));
    EXPECT_EQ(m_window.m_shown, std::vector<std::string> { "line after the unknown one" });

    // A line command without its text ends the whole packet with 0, so the public line behind it
    // is not read.
    EXPECT_EQ(ServerSends([&](CKCBL& kcbl) {
        kcbl.NewChunk(KSTRING, "PrivatePlayerData", KSTRING, "ChatCmd", KLONG, kPlayer, KEND);
        kcbl.NewItem("ChatCmd", KLONG, 129, KEND);
        kcbl.ExitChunk();
        kcbl.NewItem("ChatCmd", KLONG, 129, KSTRING, "never read", KLONG, 3, KEND);
    }),
        0);
    EXPECT_TRUE(m_log.Contains("game.chat.tablechatclientcon: Couldn't get cmd data"));
    EXPECT_EQ(ServerSends([&](CKCBL& kcbl) {
        kcbl.NewChunk(KSTRING, "PrivatePlayerData", KSTRING, "ChatCmd", KLONG, kPlayer, KEND);
        kcbl.NewItem("Other", KLONG, 1, KEND);
        kcbl.ExitChunk();
    }),
        0);
    EXPECT_TRUE(m_log.Contains("game.chat.tablechatclientcon: Couldn't get chatcmd"));
    // The public command's id is text where a number is expected.
    EXPECT_EQ(ServerSends([&](CKCBL& kcbl) { kcbl.NewItem("ChatCmd", KSTRING, "x", KEND); }), 0);
    EXPECT_TRUE(m_log.Contains("game.chat.tablechatclientcon: Couldn't get public cmd id"));
    EXPECT_EQ(m_window.m_shown, std::vector<std::string> { "line after the unknown one" });

    // After Exit nothing is sent and the ticker has nothing to do.
    m_chat.Exit();
    EXPECT_EQ(m_chat.SendText("gone"), 1);
    EXPECT_EQ(m_chat.Ticker(), 1);
}

} // namespace
