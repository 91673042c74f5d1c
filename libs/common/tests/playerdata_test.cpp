/*
 * Checks how player-data chunks, and the messages built on them, travel from a server table to a
 * client table, and what the receiving side reports for absent, corrupt or incomplete data.
 * Deliver fills the server node's sendKCBL, sends it and receives it into the client node's
 * recvKCBL. The test then reads from there and frees it with RecvKCBLFree before the next
 * delivery. The last test sends nothing and compares the text in the send buffer instead.
 */
#include "testtable.h"

#include "common/table/tableprotocol.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/testing/hostglobals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace tableprotocol;

// A server table and a client table of the same name in one thread: their
// nodes pair up and hand packets to each other directly.
class PlayerData : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_server.InitTable(CGameLink(5, 1, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
        ASSERT_EQ(m_client.InitTable(CGameLink(5, 1, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
    }
    void TearDown() override
    {
        m_client.ExitTable();
        m_server.ExitTable();
    }

    // Sends what `write` put in the server's table node and takes it into the
    // client's; false when it did not arrive.
    template<typename Write> bool Deliver(Write write)
    {
        CCommNode& from = *m_server.m_pTableNode;
        CCommNode& to = *m_client.m_pTableNode;
        // The chain stops at the first step that fails, so a `write` that returns false sends
        // nothing.
        return from.SendInit() && write(from) && from.SendKCBLPacket(false) && to.IsDataAvailable(true)
            && to.RecvKCBLPacket();
    }
    bool DeliverText(char const* text)
    {
        return Deliver([&](CCommNode& node) { return node.sendKCBL.Import(text, -1) == 1; });
    }

    HostGlobals m_host;
    TestTable m_server { CNODE_SERVER };
    TestTable m_client { CNODE_CLIENT };
};

TEST_F(PlayerData, PublicAndPrivateChunksRoundTrip)
{
    ASSERT_TRUE(Deliver([](CCommNode& node) {
        // Both chunks are closed before "After" is written, so that item stands at the top level
        // behind them.
        return CTableBase::SendEnterPlayerData(&node, 0, 31, "GetNickname")
            && node.sendKCBL.NewItem(kNick, KSTRING, "Ann", KEND) && CTableBase::SendExitPlayerData(&node)
            && CTableBase::SendEnterPrivatePlayerData(&node, 3, 32, "GameSpec")
            && node.sendKCBL.NewItem(kMaxIdle, KLONG, 4, KEND) && CTableBase::SendExitPrivatePlayerData(&node)
            && node.sendKCBL.NewItem("After", KLONG, 1, KEND);
    }));
    CCommNode* const node = m_client.m_pTableNode.get();
    // Neither 99 is an expected number, so the checks below prove that the call stored both.
    int32_t a = 99;
    int32_t b = 99;
    // The chunk was written as "GetNickname": names are found whatever their case.
    ASSERT_EQ(CTableBase::RecvEnterPlayerData(node, a, b, "getnickname"), 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 31);
    char nick[31] = {};
    // This 31 is the size of the nick buffer and has nothing to do with the 31 received in b.
    EXPECT_EQ(node->recvKCBL.GetItem(kNick, KSTRING, 31, nick, KEND), 1);
    EXPECT_STREQ(nick, "Ann");
    EXPECT_EQ(CTableBase::RecvExitPlayerData(node), 1);

    // A public chunk is not a private one of the same name.
    EXPECT_EQ(CTableBase::RecvEnterPrivatePlayerData(node, a, b, "GetNickname"), 1);
    // Absence is told by -1 in the first number while the result is still 1, so a caller has to
    // look at both. Nothing was entered, so no exit call follows.
    EXPECT_EQ(a, -1);

    ASSERT_EQ(CTableBase::RecvEnterPrivatePlayerData(node, a, b, "GameSpec"), 1);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 32);
    int32_t idle = 0;
    EXPECT_EQ(node->recvKCBL.GetItem(kMaxIdle, KLONG, &idle, KEND), 1);
    EXPECT_EQ(idle, 4);
    EXPECT_EQ(CTableBase::RecvExitPrivatePlayerData(node), 1);
    node->RecvKCBLFree();
}

TEST_F(PlayerData, AnAbsentNameEntersNothingAndAnUnreadableNumberFails)
{
    // The name is followed by the second number and then the first. "x7" therefore spoils b of the
    // private chunk, and "zero" spoils a of the public one.
    ASSERT_TRUE(
        DeliverText("Top = 1\n{ = PrivatePlayerData, PlNode, x7, 0\n T\n}\n{ = PlayerData, Seat, 8, zero\n}\n"));
    CCommNode* const node = m_client.m_pTableNode.get();
    int32_t a = 5;
    int32_t b = 6;
    EXPECT_EQ(CTableBase::RecvEnterPlayerData(node, a, b, "Missing"), 1);
    EXPECT_EQ(a, -1);
    // Only the first number is set for an absent name; b keeps the 6 it had.
    EXPECT_EQ(b, 6);
    EXPECT_EQ(node->recvKCBL.ExitChunk(), 0) << "still at the top level";
    int32_t top = 0;
    EXPECT_EQ(node->recvKCBL.GetItem("Top", KLONG, &top, KEND), 1) << "the other items are still found";

    ox::log::CaptureSink sink;
    EXPECT_EQ(CTableBase::RecvEnterPrivatePlayerData(node, a, b, "PlNode"), 0);
    EXPECT_TRUE(sink.Contains("CTableBase::RecvEnterPrivatePlayerData: KCBL data was corrupt"));
    EXPECT_EQ(CTableBase::RecvEnterPlayerData(node, a, b, "Seat"), 0);
    EXPECT_TRUE(sink.Contains("CTableBase::RecvEnterPlayerData: KCBL data was corrupt"));
    // The 8 is read and stored before "zero" fails, so a failed call can leave b changed while a
    // is -1.
    EXPECT_EQ(a, -1);
    EXPECT_EQ(b, 8);
    node->RecvKCBLFree();

    // A null node and a null name are refused with 0 instead of being used.
    EXPECT_EQ(CTableBase::SendEnterPlayerData(nullptr, 0, 1, "X"), 0);
    EXPECT_EQ(CTableBase::RecvEnterPlayerData(node, a, b, nullptr), 0);
}

TEST_F(PlayerData, EnableButton)
{
    // The lambda ignores its node because Server_SendEnableButton writes to the server's own table
    // node, which is the one Deliver sends.
    ASSERT_TRUE(Deliver([&](CCommNode&) { return m_server.Server_SendEnableButton(0, 17, 3) == 1; }));
    int32_t a = 9;
    int32_t b = 0;
    int32_t value = 0;
    EXPECT_EQ(m_client.Client_RecvEnableButton(a, b, value), 1);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 17);
    EXPECT_EQ(value, 3);
    m_client.m_pTableNode->RecvKCBLFree();

    // A corrupt chunk counts as read and leaves the value alone.
    ASSERT_TRUE(DeliverText("{ = PrivatePlayerData, EnableButton, 17, ?\n EnableButton = 5\n}\n"));
    value = 42;
    // The "?" makes the chunk's first number unreadable. The result is 1 all the same and the 5
    // inside is not taken, so the result alone does not tell a caller that value was set.
    EXPECT_EQ(m_client.Client_RecvEnableButton(a, b, value), 1);
    EXPECT_EQ(value, 42);
    m_client.m_pTableNode->RecvKCBLFree();

    // A chunk without its item fails, the value untouched.
    ASSERT_TRUE(DeliverText("{ = PrivatePlayerData, EnableButton, 17, 0\n Other = 5\n}\n"));
    EXPECT_EQ(m_client.Client_RecvEnableButton(a, b, value), 0);
    EXPECT_EQ(value, 42);
    m_client.m_pTableNode->RecvKCBLFree();
}

TEST_F(PlayerData, AccountSumCarriesMoneyExactly)
{
    // Twenty significant digits, the smallest negative step of ten decimals and a short fraction.
    // A double holds about 16 digits, so the first amount would not survive a detour through one.
    for (char const* text : { "9999999999.9999999999", "-0.0000000001", "1234.5" }) {
        SCOPED_TRACE(text);
        xmoney const sent(text);
        ASSERT_TRUE(Deliver([&](CCommNode&) { return m_server.Server_SendAccountSum(0, 21, sent) == 1; }));
        int32_t a = 0;
        int32_t b = 0;
        xmoney received;
        EXPECT_EQ(m_client.Client_RecvAccountSum(a, b, received), 1);
        EXPECT_EQ(b, 21);
        EXPECT_TRUE(received == sent) << received.ToString(-1, -1, xmoney::ROUND_TRUNCATE);
        m_client.m_pTableNode->RecvKCBLFree();
    }
}

TEST_F(PlayerData, HelpersWriteTheTextOfTheProtocol)
{
    // Nothing is delivered here: the text is read straight from the send buffer of the player
    // node.
    CCommNode& node = *m_server.m_pPlayerNode;
    ASSERT_EQ(node.SendInit(), 1);
    // A "PlNode" block for user 7 holding the think flags of three slots.
    ASSERT_EQ(CTableBase::SendEnterPrivatePlayerData(&node, 0, 7, kPlNode), 1);
    ASSERT_EQ(node.sendKCBL.NewItem(kThinkList, KEND), 1);
    for (int32_t flag : { 1, 0, 1 })
        ASSERT_EQ(node.sendKCBL.NewItem(kListItem, KLONG, flag, KEND), 1);
    ASSERT_EQ(CTableBase::SendExitPrivatePlayerData(&node), 1);
    // The same list for everybody stands at the top level.
    ASSERT_EQ(node.sendKCBL.NewItem(kPlayerIdList, KEND), 1);
    for (int32_t user : { 7, 0, 12 })
        ASSERT_EQ(node.sendKCBL.NewItem(kListItem, KLONG, user, KEND), 1);
    // Each open chunk indents its items by one space. The user 7 comes before the leading 0
    // although the call takes them the other way round, and a list is its bare name followed by
    // one D line per entry, without a count.
    EXPECT_EQ(node.sendKCBL.ExportString(),
        "{ = PrivatePlayerData, PlNode, 7, 0\n T\n D = 1\n D = 0\n D = 1\n}\nPI\nD = 7\nD = 0\nD = 12\n");
    // No packet was sent, so the test empties the buffer itself.
    node.sendKCBL.Free();
}

} // namespace
