/*
 * Runs a client table and the server's side of its nodes on one thread, so a test can play the
 * server by hand and watch what the client does. A test calls Start to build the game, then Join
 * or its own sequence of Pass, Send and Received; the client advances inside Pass, while packets
 * wait in the nodes between passes. Calls the base makes on the game end up as text in a list or
 * in counters and fields, which the test reads afterwards. Coordinator messages can be collected
 * in the same way by a separate subscriber, and the window resources are generated as text into
 * the fixture's folder.
 */
#pragma once

#include "dialogfixture.h"

#include "common/table/clienttablebase.h"
#include "common/table/tableprotocol.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "wirelink/node/commnode.h"
#include "wirelink/node/timediffserver.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// A game as a module derives it from the client base: it records the calls
// the base makes and opens the base's fields to the tests.
class TestClientGame : public CClientTableBase {
public:
    explicit TestClientGame(int32_t slots = 6)
        : m_slots(slots)
    {
    }

    int32_t GetSlotCount() override { return m_slots; }
    char const* GetTableName() override { return "Roulette"; }
    int32_t CreateGamePlayer(int32_t slot, int32_t user) override
    {
        // An entry is the method name and its arguments in order, parted by single spaces: slot 2
        // and user 7 give "CreateGamePlayer 2 7". Tests compare this text, so changing the form
        // breaks them.
        Record("CreateGamePlayer " + std::to_string(slot) + " " + std::to_string(user));
        return 1;
    }
    void DeleteGamePlayer(int32_t slot) override { Record("DeleteGamePlayer " + std::to_string(slot)); }
    void InitNewRound() override { Record("InitNewRound"); }
    // Start builds a new game object, which puts this result back to 1; a value set on an earlier
    // object does not carry over.
    int32_t InitClient() override { return m_initClientResult; }
    int32_t ExitClient() override
    {
        Record("ExitClient");
        return 1;
    }
    int32_t GameOperation1() override { return 0; }
    int32_t GameOperation2() override { return 0; }
    int32_t GameOperation3() override { return 0; }
    int32_t GameOperation4() override { return 0; }
    int32_t GameOperation5() override { return 0; }
    int32_t GameOperation6() override { return 0; }
    int32_t GameOperation7() override { return 0; }
    int32_t GameOperation8() override { return 0; }
    void HandleNewRoundTime(int32_t total, int32_t elapsed) override
    {
        Record("HandleNewRoundTime " + std::to_string(total) + " " + std::to_string(elapsed));
    }
    // Counted and not recorded, so repeated notifications don't fill the call list.
    void PlayerStatusChanged() override { ++m_statusChanges; }
    int32_t GameStateHandler() override
    {
        Record("GameStateHandler");
        return 1;
    }
    int32_t WaitingHandler() override
    {
        ++m_waiting;
        return 1;
    }
    void BetTimeout() override { Record("BetTimeout"); }
    int32_t RecvTableInfo() override
    {
        Record("RecvTableInfo");
        return 1;
    }
    int32_t ParseGameSpec() override { return 1; }
    void SlotDeallocated(int32_t slot, int32_t user, int32_t reason) override
    {
        Record("SlotDeallocated " + std::to_string(slot) + " " + std::to_string(user) + " " + std::to_string(reason));
    }
    void HandleAlloc(int32_t slot, int32_t user, int32_t answer) override
    {
        Record("HandleAlloc " + std::to_string(slot) + " " + std::to_string(user) + " " + std::to_string(answer));
    }
    int32_t HandleBet() override
    {
        ++m_betHandlerCalls;
        return 1;
    }
    void TimeLeftTick(int32_t) override { }
    int32_t CheckBetData() override { return 1; }
    void ReconnectEnded() override { Record("ReconnectEnded"); }
    // Seating is answered by the base's own slot state, so it follows the allocation messages a
    // test sends and needs no separate switch.
    int32_t IsSeated() override { return HaveSlot(); }
    int32_t EnableSlotAllocButtons() override
    {
        Record("EnableSlotAllocButtons");
        return 1;
    }
    void DisableSlotAllocButtons() override { Record("DisableSlotAllocButtons"); }
    void ShowGameWindow(bool show) override { m_windowShown = show; }
    void MsgBoxButtonPressed() override { Record("MsgBoxButtonPressed"); }
    xmoney GetClientPlayerTotalBet() override { return m_totalBet; }
    void ExitGame() override
    {
        // Recorded before the base runs, so this entry stands ahead of anything the base's exit
        // triggers in turn.
        Record("ExitGame");
        CClientTableBase::ExitGame();
    }
    void ChangePlayerIcon(int32_t user, int32_t avatar) override
    {
        Record("ChangePlayerIcon " + std::to_string(user) + " " + std::to_string(avatar));
        // Copied at the moment of the call, because the node's receive buffer may hold another
        // packet by the time the test looks. The player node must exist here.
        m_restartModeAtIcon = m_pPlayerNode->recvKCBL.GetRestartMode();
    }

    // The base never makes the deposit box; a module makes it as the
    // max-round box, on the same buttons.
    int32_t ShowDepositMsg()
    {
        // A second call replaces the earlier box. The resource check comes first in the condition,
        // so Create is not reached without resources, and window number 20 must stay equal to
        // IDW_MAXROUND in MessageResources.
        m_depositBox = std::make_unique<CDialog>();
        if (!m_messageRes
            || m_depositBox->Create(m_messageRes.get(), 20, &CClientTableBase::MaxRoundCallback, 0, this) != 1) {
            // A box that could not be created is dropped, so a non-null m_depositBox means that
            // Create succeeded.
            m_depositBox.reset();
            return 0;
        }
        return 1;
    }

    void Record(std::string const& call) { m_calls.push_back(call); }
    // Whether `call` was recorded; the record is kept.
    bool Called(std::string const& call) const
    {
        // The whole entry has to match, arguments included: "SlotDeallocated" alone does not find
        // "SlotDeallocated 2 7 1".
        for (std::string const& each : m_calls)
            if (each == call)
                return true;
        return false;
    }

    using CClientTableBase::InitExitHandler;
    using CClientTableBase::m_animation;
    using CClientTableBase::m_balance;
    using CClientTableBase::m_clientState;
    using CClientTableBase::m_createMode;
    using CClientTableBase::m_defaultMoneyMissing;
    using CClientTableBase::m_depositBox;
    using CClientTableBase::m_exitState;
    using CClientTableBase::m_gameState;
    using CClientTableBase::m_hadBet;
    using CClientTableBase::m_icon;
    using CClientTableBase::m_iconFlags;
    using CClientTableBase::m_joinFlag;
    using CClientTableBase::m_joinRequestBox;
    using CClientTableBase::m_joinRequestId;
    using CClientTableBase::m_lossLimit;
    using CClientTableBase::m_maxIdle;
    using CClientTableBase::m_maxRoundBox;
    using CClientTableBase::m_messageMode;
    using CClientTableBase::m_money;
    using CClientTableBase::m_names;
    using CClientTableBase::m_packetLog;
    using CClientTableBase::m_pendingRequestAnswer;
    using CClientTableBase::m_playerIdsReceived;
    using CClientTableBase::m_pPlayerNode;
    using CClientTableBase::m_practiceMoneyBox;
    using CClientTableBase::m_practiceMoneyState;
    using CClientTableBase::m_pReconnectNode;
    using CClientTableBase::m_pSlotAllocNode;
    using CClientTableBase::m_pTableNode;
    using CClientTableBase::m_reconnectEnded;
    using CClientTableBase::m_reconnectMode;
    using CClientTableBase::m_restoreMode;
    using CClientTableBase::m_seatAnswer;
    using CClientTableBase::m_seatRequestState;
    using CClientTableBase::m_seatWanted;
    using CClientTableBase::m_slotStatus;
    using CClientTableBase::m_tableMode;
    using CClientTableBase::m_thinkBubble;
    using CClientTableBase::m_timeDiffDone;
    using CClientTableBase::m_tournamentMoneyState;
    using CClientTableBase::m_wagerLimit;
    using CClientTableBase::ReadMaxAutoTestPlayTime;
    using CClientTableBase::UseDelayedExit;

    int32_t m_slots;
    int32_t m_initClientResult { 1 };
    int32_t m_statusChanges { 0 };
    int32_t m_waiting { 0 };
    int32_t m_betHandlerCalls { 0 };
    // Stays -1 until ChangePlayerIcon is called, which lets a test tell "not called" from a
    // restart mode of 0.
    int32_t m_restartModeAtIcon { -1 };
    bool m_windowShown { false };
    xmoney m_totalBet { 0 };
    // In call order, and not emptied by this class; a test that wants only later calls clears it
    // itself.
    std::vector<std::string> m_calls;
};

// The coordinator messages posted, by name, with their arguments.
class Posted {
public:
    // The hookup keeps working on this very object, so a Posted must stay where it was made while
    // it is subscribed.
    explicit Posted(std::vector<std::string> names)
        : m_hookup(this)
    {
        for (std::string const& name : names)
            m_hookup.SubscribeMessage(name, &Posted::Take);
    }
    // Kept as text, so the entry doesn't depend on the message object after the handler returns.
    void Take(msgcoord::Message const& message) { m_seen.push_back(message.ToString()); }
    std::vector<std::string> m_seen;

private:
    // Declared after m_seen, so it is built later and destroyed earlier: the list exists for as
    // long as the subscriptions do.
    msgcoord::SubscriptionHookup<Posted> m_hookup;
};

// The message resources the base loads: the max-round box (20), the
// practice window (200), the practice money box (350) and the join-request
// box (351).
inline std::string MessageResources(char const* defaultMoney)
{
    // The defines give the numbers behind the names used in the windows below, so a name used
    // there needs an entry here.
    std::string text = "{ = Defines\nIDW_MAXROUND = 20\nIDW_FORFUNMONEY = 200\nIDW_PRACTICE = 350\n"
                       "IDW_JOIN = 351\nIDC_OK = 101\nIDC_CANCEL = 106\nIDC_YES = 352\nIDC_NO = 353\n"
                       "IDC_JOINTEXT = 355\nIDC_NOTE = 1\nIDS_MONEY = 900\n}\n";
    // Null leaves the whole strings block out, so no default money is defined; an empty string
    // still writes the entry, with an empty value. The text goes in unescaped, so it must not
    // contain a quote.
    if (defaultMoney)
        text += std::string("{ = Strings\nFORPRACTICE_DEFAULT_MONEY = 900, \"") + defaultMoney + "\"\n}\n";
    // The controls go in before the closing brace, which nests them in the window. An x of 400
    // gives "Create = 0, 400, 300, 200, 100, 0".
    auto box = [](char const* id, int x, std::string const& controls) {
        return std::string("{ = Window, ") + id + "\nCreate = 0, " + std::to_string(x) + ", 300, 200, 100, 0\n"
            + controls + "}\n";
    };
    auto button = [](char const* id, int x) {
        return std::string("{ = Button, ") + id + "\nCreate = \"b\", " + std::to_string(x) + ", 50, 60, 24\n}\n";
    };
    text += box("IDW_MAXROUND", 0, button("IDC_OK", 10) + button("IDC_CANCEL", 100));
    text += box("IDW_FORFUNMONEY", 200, button("IDC_OK", 10));
    text += box("IDW_PRACTICE", 400, button("IDC_OK", 10));
    text += box("IDW_JOIN", 0,
        "{ = Static, IDC_JOINTEXT\nCreate = \"\", 10, 10, 180, 20\n}\n" + button("IDC_YES", 10)
            + button("IDC_NO", 100));
    return text;
}

// The client table of player 7 at table 12 on this thread, and the server's
// ends of its six nodes beside it: what one sends the other receives by
// local delivery. The server's replies are written by the tests.
class ClientTableTest : public DialogFixture {
protected:
    // Join spells this number out in its reconnect answer, so both must change together.
    static constexpr int32_t kPlayer = 7;
    static constexpr int32_t kOther = 8;
    // The node names in SetUp end in the same 12 and have to follow any change here.
    static constexpr int32_t kTableId = 12;

    // The values index m_peers, so their order must match the list of names in SetUp.
    enum Peer { PlayerNode, TableNode, SlotStatusNode, SlotAllocNode };

    void SetUp() override
    {
        DialogFixture::SetUp();
        WriteMessageResources(nullptr);
        char const* const names[]
            = { "Roulette:playerNode_12", "Roulette_12", "Roulette:slotStatusNode_12", "Roulette:slotAllocNode_12" };
        for (char const* name : names) {
            auto node = std::make_unique<CCommNode>(false, name);
            node->SetId(0);
            // A failure leaves SetUp at once with fewer peers in the list; the test body is then
            // skipped, but TearDown still runs.
            ASSERT_TRUE(node->InitCommNode(CNODE_SERVER));
            m_peers.push_back(std::move(node));
        }
    }
    void TearDown() override
    {
        // The client leaves while the server's ends still exist, and the base fixture goes last.
        // The table is null when a test never called Start or released it itself.
        if (m_table) {
            m_table->ExitTable();
            m_table.reset();
        }
        m_timeServer.reset();
        m_reconnectPeer.reset();
        m_peers.clear();
        DialogFixture::TearDown();
    }

    void WriteMessageResources(char const* defaultMoney)
    {
        platform::CreateFolder(m_folder.Path() + "/xrs");
        Put("xrs/game_common_message.xrs", MessageResources(defaultMoney));
    }

    // InitializeCasinoClient with `flags`; its result.
    int Start(int32_t flags = 0, int32_t slots = 6)
    {
        // The table is kept whatever the result, so a test can inspect it after a failed start,
        // and TearDown still calls ExitTable on it.
        m_table = std::make_unique<TestClientGame>(slots);
        TGameParameters params;
        params.playerId = kPlayer;
        params.gameLink = CGameLink(kTableId, 40, TABLE_TYPE_PLAYABLE_FIRST, 0);
        params.userName = "alice";
        return m_table->InitializeCasinoClient(params, flags);
    }

    // One pass of the game module's loop, with the coordinator's queue.
    int32_t Pass()
    {
        msgcoord::Coordinator::Instance().ProcessQueue();
        // The result is held back so that the time server gets its turn too. Running it after the
        // client lets it answer a request from this same pass, for the client to find in the next
        // one.
        int32_t const result = m_table->ClientHandler();
        if (m_timeServer)
            m_timeServer->Handler();
        return result;
    }

    void Send(Peer peer, std::function<void(CKCBL&)> const& build)
    {
        CCommNode& node = *m_peers[peer];
        // The packet is opened before `build` fills it and sent after. A failed assertion returns
        // only from this helper, so the calling test goes on unless it checks for fatal failures.
        ASSERT_TRUE(node.SendInit());
        build(node.sendKCBL);
        ASSERT_TRUE(node.SendKCBLPacket(false));
    }
    void SendItems(Peer peer, std::string const& text)
    {
        // The assertion leaves only the lambda: after a failed import the test is marked failed,
        // but Send still sends the packet.
        Send(peer, [&](CKCBL& kcbl) { ASSERT_EQ(kcbl.Import(text.c_str(), -1), 1) << text; });
    }

    // Everything the client sent to `peer` since the last call, as KCBL text.
    std::vector<std::string> Received(Peer peer)
    {
        std::vector<std::string> texts;
        CCommNode& node = *m_peers[peer];
        // Reading takes the packets out, so the same packet is not returned twice. Each one is
        // exported before its buffer is freed for the next.
        while (node.IsDataAvailable(true) && node.RecvKCBLPacket()) {
            texts.push_back(node.recvKCBL.ExportString());
            node.RecvKCBLFree();
        }
        return texts;
    }
    // How many of the received texts hold `word`.
    int Count(std::vector<std::string> const& texts, std::string const& word)
    {
        int count = 0;
        // Adds one per text, however often the word occurs in it. It is a substring search, so
        // "RequestTimeDiff" also matches a text with "RequestTimeDiffAnswer".
        for (std::string const& text : texts)
            count += text.find(word) != std::string::npos;
        return count;
    }

    void AnswerTimeDiff(int32_t id, int32_t answer, int32_t tableType)
    {
        // Only an acceptance for the client's own player needs a server to measure against, and
        // only one is made. It is up before the answer goes out, so the client finds it when it
        // starts measuring. An answer for kOther, or a refusal, is just sent.
        if (id == kPlayer && answer == 1 && !m_timeServer) {
            m_timeServer = std::make_unique<CTimeDiffServer>("Roulette", ":timeDiff", kTableId, 0, 0, false);
            m_timeServer->SetId(kPlayer);
            ASSERT_TRUE(m_timeServer->Init());
        }
        SendItems(SlotAllocNode,
            "RequestTimeDiffAnswer\nId = " + std::to_string(id) + "\nAnswer = " + std::to_string(answer)
                + "\nTableType = " + std::to_string(tableType) + "\n");
    }

    // Passes until `done` holds, at most `passes`; `done` is asked once
    // before each pass and may consume what it looks at.
    bool PassUntil(std::function<bool()> const& done, int passes = 200)
    {
        // With 200 passes `done` is asked up to 201 times; the last time, after the loop, sees the
        // effect of the final pass. With 0 passes it is asked once and nothing runs.
        for (int i = 0; i < passes; ++i) {
            if (done())
                return true;
            Pass();
        }
        return done();
    }

    // Runs the join: time difference with the mode `tableType`, the
    // reconnect answer and its end. The slot allocation node's traffic is
    // dropped.
    void Join(int32_t tableType = 1)
    {
        // Needs a table from Start. The check empties the node while it looks, so whatever arrived
        // along with the request is gone afterwards.
        ASSERT_TRUE(PassUntil([&] { return Count(Received(SlotAllocNode), "RequestTimeDiff") > 0; }));
        AnswerTimeDiff(kPlayer, 1, tableType);
        // Each stage waits for the client's own flag before the next message is sent, so a failure
        // names the stage that got stuck.
        ASSERT_TRUE(PassUntil([&] { return m_table->m_timeDiffDone != 0; })) << "time difference";
        ASSERT_TRUE(PassUntil([&] { return Count(Received(SlotAllocNode), "RequestReconnect") > 0; }));
        SendItems(SlotAllocNode, "RequestReconnectAnswer\nId = 7\nAnswer = 1\n");
        ASSERT_TRUE(PassUntil([&] { return m_table->m_joinFlag != 0; })) << "reconnect answer";
        // The end of the reconnect travels over the table node, unlike the two answers before it.
        SendItems(TableNode, "ReconnectEnd\n");
        ASSERT_TRUE(PassUntil([&] { return m_table->m_reconnectEnded != 0; })) << "reconnect end";
        // Drained so that a test counting slot allocation packets after Join starts from nothing.
        Received(SlotAllocNode);
    }

    ox::log::CaptureSink m_log;
    std::vector<std::unique_ptr<CCommNode>> m_peers;
    std::unique_ptr<CTimeDiffServer> m_timeServer;
    // Left empty by the fixture's own methods; a test may fill it, and TearDown releases it along
    // with the other server ends.
    std::unique_ptr<CCommNode> m_reconnectPeer;
    std::unique_ptr<TestClientGame> m_table;
};
