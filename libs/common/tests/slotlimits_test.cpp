/*
 * Checks the coin value and jackpot index limits of slot games, the credit calculation for an
 * amount, and the start of a new round after a spin. Limits are read from a resource file, written
 * into a node's send KCBL by Send and rebuilt by Recieve from the KCBL the peer received, so both
 * directions are compared against the same file. Messages that don't describe complete limits must
 * be refused and leave the object empty. Where a log line matters, a CaptureSink is created before
 * the call that should write it.
 */
#include "common/slots/slotlimits.h"
#include "common/slots/slotserverbase.h"

#include "casino_test_paths.h"
#include "common/session/gamesessionbase.h"
#include "common/testing/quietservergame.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/tests/nodeserverthread.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string const kLimitsFile = std::string(CASINO_TEST_DATA_DIR) + "/slotlimits.xrs";

TEST(SlotLimits, ReadsTheResourceFile)
{
    HostGlobals host;
    CSlotLimits limits(kLimitsFile.c_str());
    ASSERT_EQ(limits.Read(), 1);
    // Asserted rather than expected, because the index checks below are written for exactly three
    // coins.
    ASSERT_EQ(limits.GetNumCoinValues(), 3u);
    EXPECT_EQ(limits.GetNumJackpotIndexes(), 3u) << "none given: one per coin value";
    EXPECT_EQ(limits.GetCoinValue(0), xmoney("0.05"));
    EXPECT_EQ(limits.GetCoinValue(2), xmoney(1));
    // An index outside the array answers a zero amount, below the start (-1) as well as one past
    // the end (3 with three coins).
    EXPECT_EQ(limits.GetCoinValue(-1), xmoney("0.0"));
    EXPECT_EQ(limits.GetCoinValue(3), xmoney("0.0"));
    EXPECT_EQ(limits.GetJackpotIndex(1), 4);
    EXPECT_EQ(limits.GetDefaultCoinValueIndex(), 0u) << "the file's index is only read from packets";

    // An index past the end is stored as the last valid one, so with three coins both 3 and 1000
    // become 2. The closing 0 shows that a smaller index is still taken afterwards.
    for (auto const& [index, stored] : { std::pair { 2u, 2u }, { 3u, 2u }, { 1000u, 2u }, { 0u, 0u } }) {
        limits.SetDefaultCoinValueIndex(index);
        EXPECT_EQ(limits.GetDefaultCoinValueIndex(), stored) << index;
    }

    ox::log::CaptureSink sink;
    CSlotLimits missing("no/such/limits.xrs");
    EXPECT_EQ(missing.Read(), 0);
    EXPECT_TRUE(sink.Contains("game.general.slotlimits: Unable to read limits file no/such/limits.xrs"));
}

// The server's limits go out in a table message over a real connection and
// the client reads them back from the message it received.
TEST(SlotLimits, SendThenRecieveOverANode)
{
    HostGlobals host;
    NodeServerThread server;
    ASSERT_NE(server.Port(), 0) << "the server could not listen";
    CCommRemoteClient client;
    ASSERT_TRUE(server.Connect(client));
    CCommNode clientNode(false, "TN");
    // Both ends carry the name TN and the id 12, one as client and one as server.
    clientNode.SetId(12);
    ASSERT_TRUE(clientNode.InitCommNode(CNODE_CLIENT));
    CCommNode* const serverNode = server.MakeNode("TN", 12, CNODE_SERVER);
    ASSERT_NE(serverNode, nullptr);
    // Each side must list the other's node before anything is sent, so both lists are polled; the
    // server's one is read through Call.
    ASSERT_TRUE(PumpNodesUntil([&] {
        return client.OtherSideNodes_Get("TN") != nullptr
            && server.Call([&] { return server.Client(0)->OtherSideNodes_Get("TN") != nullptr; });
    }));

    CSlotLimits limits(kLimitsFile.c_str());
    ASSERT_EQ(limits.Read(), 1);
    // Read leaves the default index at 0, so a different value is set here to prove that the index
    // travels in the packet.
    limits.SetDefaultCoinValueIndex(1);
    // An unrelated item goes in ahead of the limits, so Recieve can't rely on its own items coming
    // first.
    ASSERT_TRUE(server.Call([&] {
        return serverNode->SendInit() && serverNode->sendKCBL.NewItem("Other", KLONG, 1, KEND)
            && limits.Send(&serverNode->sendKCBL) == 1 && serverNode->SendKCBLPacket(false) == 1;
    }));
    ASSERT_TRUE(PumpNodesUntil([&] { return clientNode.QueuedPackets() > 0; }));
    ASSERT_EQ(clientNode.RecvKCBLPacket(), 1);
    clientNode.recvKCBL.RestartMode(0); // Recieve must start each look-up itself
    // Moves the read position away from the start; a look-up that merely went on from here could
    // miss items stored earlier.
    clientNode.recvKCBL.FindItem("JACKPOT_INDEXES");

    CSlotLimits received(nullptr);
    ASSERT_EQ(received.Recieve(&clientNode.recvKCBL), 1) << clientNode.recvKCBL.ExportString();
    // The packet is released before the comparisons, so the values must be held by the received
    // object itself.
    clientNode.RecvKCBLFree();
    EXPECT_EQ(received.GetNumCoinValues(), 3u);
    EXPECT_EQ(received.GetNumJackpotIndexes(), 3u);
    EXPECT_EQ(received.GetDefaultCoinValueIndex(), 1u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received.GetCoinValue(i), limits.GetCoinValue(i));
        EXPECT_EQ(received.GetJackpotIndex(i), limits.GetJackpotIndex(i));
    }

    // Copies own their arrays.
    auto copy = std::make_unique<CSlotLimits>(received);
    CSlotLimits assigned(nullptr);
    assigned = *copy;
    // The source is destroyed before the reads below; an array shared by the copy constructor or
    // the assignment would be gone by then.
    copy.reset();
    EXPECT_EQ(assigned.GetCoinValue(2), xmoney(1));
    EXPECT_EQ(assigned.GetJackpotIndex(2), 6);
}

TEST(SlotLimits, RecieveRefusesWhatIsNoLimits)
{
    struct Case {
        char const* text;
        // Whether the refusal must log the limit of 1024 entries; the other refusals must not log
        // that text.
        bool logged;
    };
    // 1025 is one above the limit, and 4000000000 would turn negative as a signed 32-bit number.
    // The later rows give one coin value where two are announced, no jackpot indexes, and a coin
    // value that is no number.
    Case const cases[] = {
        { "COIN_VALUES = {1}\n", false }, { "NUM_COIN_VALUES = 1025\nCOIN_VALUE_INDEX = 0\n", true },
        { "NUM_COIN_VALUES = 1\nNUM_JACKPOT_INDEXES = 4000000000\n", true },
        { "NUM_COIN_VALUES = 2\nCOIN_VALUES = {1}\nJACKPOT_INDEXES = {1, 2}\nCOIN_VALUE_INDEX = 0\n", false },
        { "NUM_COIN_VALUES = 1\nCOIN_VALUES = {1}\nCOIN_VALUE_INDEX = 0\n", false },
        { "NUM_COIN_VALUES = 1\nCOIN_VALUES = {x}\nJACKPOT_INDEXES = {1}\nCOIN_VALUE_INDEX = 0\n", false },
        { "NUM_COIN_VALUES = 0\nNUM_JACKPOT_INDEXES = 0\n", false }, // no default index
    };
    for (auto const& c : cases) {
        HostGlobals host;
        ox::log::CaptureSink sink;
        CKCBL message;
        ASSERT_EQ(message.Import(c.text, static_cast<int32_t>(std::strlen(c.text))), 1);
        CSlotLimits limits(nullptr);
        EXPECT_EQ(limits.Recieve(&message), 0) << c.text;
        // The count is 0 even where the message held a good one, such as the 2 in the fourth row,
        // so a refusal leaves no half-filled limits.
        EXPECT_EQ(limits.GetNumCoinValues(), 0u);
        EXPECT_EQ(sink.Contains("at most 1024 each"), c.logged) << c.text;
    }
    CSlotLimits limits(nullptr);
    EXPECT_EQ(limits.Recieve(nullptr), 0);
    EXPECT_EQ(limits.Send(nullptr), 0);
}

TEST(SlotLimits, CreditsOfAnAmount)
{
    struct Case {
        char const* amount;
        char const* coin;
        uint32_t credits;
        bool logged;
    };
    // Credits are whole coins rounded down: 1.99 at 0.05 is 39.8 and gives 39. Exact quotients
    // such as 1 at 0.01 must not lose a credit to rounding. The 0.03 coin is logged but still
    // gives 33, zero and negative coins are logged and give 0, and a negative amount gives 0
    // without the log line.
    Case const cases[] = {
        { "1.99", "0.05", 39, false },
        { "3", "2", 1, false },
        { "1", "0.01", 100, false },
        { "7.5", "0.25", 30, false },
        { "250", "100", 2, false },
        { "0.99", "1", 0, false },
        { "1", "0.03", 33, true },
        { "1", "0", 0, true },
        { "1", "-0.05", 0, true },
        { "-5", "1", 0, false },
    };
    for (auto const& c : cases) {
        ox::log::CaptureSink sink;
        EXPECT_EQ(CSlotLimits::GetCalculateCredits(xmoney(c.amount), xmoney(c.coin)), c.credits)
            << c.amount << " at " << c.coin;
        EXPECT_EQ(sink.Contains("game.general.slotlimits: GetCalculateCredits: We cant calculate with"), c.logged)
            << c.amount << " at " << c.coin;
    }
}

// A slot game that only spins.
class SpinningGame : public QuietServerGame<CSlotServerBase> {
public:
    using CSlotServerBase::HandleSpinFinished;

    char const* GetTableName() override { return "Slots"; }
};

// Writes down its customer each time a round starts.
class RecordingSession : public GameSessionBase {
public:
    RecordingSession(uint32_t customer, std::vector<uint32_t>& rounds)
        : GameSessionBase(nullptr, nullptr, customer, 40, 12, 0, 0, false)
        , m_rounds(rounds)
    {
    }
    void NewRound() override { m_rounds.push_back(GetCustomerId()); }

    // One list shared by the sessions of a test, so the order of rounds across customers can be
    // compared.
    std::vector<uint32_t>& m_rounds;
};

TEST(SlotServer, AFinishedSpinStartsANewRoundInTheSpinnersSession)
{
    HostGlobals host;
    SpinningGame game;
    std::vector<uint32_t> rounds;
    ASSERT_NE(game.AdoptGameSession(7, std::make_unique<RecordingSession>(7, rounds)), nullptr);
    ASSERT_NE(game.AdoptGameSession(8, std::make_unique<RecordingSession>(8, rounds)), nullptr);
    // Spins finish in another order than the sessions were adopted, and customer 8 twice, so the
    // list shows that the customer number picks the session.
    game.HandleSpinFinished(8);
    game.HandleSpinFinished(9); // no session: nothing
    game.HandleSpinFinished(7);
    game.HandleSpinFinished(8);
    EXPECT_EQ(rounds, (std::vector<uint32_t> { 8, 7, 8 }));
}

} // namespace
