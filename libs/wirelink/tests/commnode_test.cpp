/*
 * Exercises CCommNode by itself: sending and receiving documents, hooks, session indexes, queue
 * limits, the shared serial order, snooping and logging. Messages go in either by SendText or
 * SendInit on another local node, or as a built packet given to RecvIncomingFromComm, and come out
 * through ReceiveText or the receive calls. Both directions are a small protocol: SendInit must
 * come before a send, and a received message must be freed before the next one is taken. Nodes
 * find each other through shared state, so each test uses its own short-lived nodes.
 */
#include "nodetext.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"
#include "wirelink/node/nodeserialorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// One thread, no comm object: nodes reach each other by local delivery, and
// packets are handed to RecvIncomingFromComm as a comm object would.
namespace {

// Lets a unique_ptr release packets through DeletePacket, the counterpart of BuildPacket, instead
// of plain delete.
struct PacketDeleter {
    void operator()(SXPacket* packet) const { DeletePacket(packet); }
};
using PacketPtr = std::unique_ptr<SXPacket, PacketDeleter>;

PacketPtr NodePacket(char const* name, uint32_t id, CNODETYPES type, uint32_t sessionIndex, std::string const& payload)
{
    return PacketPtr(BuildPacket(
        PACKET_TYPE_CNODE, id, name, type, sessionIndex, payload.data(), static_cast<uint32_t>(payload.size()), false));
}

// The id has to be set before InitCommNode, which fails without one. The name comes in through the
// constructor.
std::unique_ptr<CCommNode> MakeNode(
    char const* name, uint32_t id, CNODETYPES type, bool isPrivate = true, bool serialized = false)
{
    auto node = std::make_unique<CCommNode>(serialized, name);
    node->SetId(id);
    node->SetPrivate(isPrivate);
    EXPECT_TRUE(node->InitCommNode(type));
    return node;
}

class CommNodeTest : public ::testing::Test {
protected:
    HostGlobals m_globals;
};

// Client and server reach each other, two of the same kind do not, and CNODE_ANY reaches its own
// kind. In these cases privacy matters only when the sender is CNODE_ANY: a private one reaches
// the private target but neither public one, while a public one reaches both.
TEST_F(CommNodeTest, LocalDeliveryFollowsTheNodeTypes)
{
    struct Case {
        CNODETYPES sender;
        bool senderPrivate;
        CNODETYPES target;
        bool targetPrivate;
        bool reaches;
    };
    Case const cases[] = {
        { CNODE_CLIENT, true, CNODE_SERVER, true, true },
        { CNODE_SERVER, true, CNODE_CLIENT, true, true },
        { CNODE_SERVER, true, CNODE_SERVER, true, false },
        { CNODE_CLIENT, true, CNODE_CLIENT, true, false },
        { CNODE_CLIENT, true, CNODE_ANY, false, true },
        { CNODE_ANY, true, CNODE_ANY, true, true },
        { CNODE_ANY, true, CNODE_ANY, false, false },
        { CNODE_ANY, true, CNODE_SERVER, false, false },
        { CNODE_ANY, false, CNODE_ANY, true, true },
        { CNODE_ANY, false, CNODE_CLIENT, false, true },
    };
    for (Case const& c : cases) {
        // The nodes are made anew for each case, so no packet or registration carries over. The
        // extra two differ from the target in just the id or just the name, and must get nothing.
        auto target = MakeNode("X", 5, c.target, c.targetPrivate);
        auto sender = MakeNode("X", 5, c.sender, c.senderPrivate);
        auto otherId = MakeNode("X", 6, c.target, c.targetPrivate);
        auto otherName = MakeNode("Y", 5, c.target, c.targetPrivate);
        ASSERT_TRUE(SendText(*sender, "Hello", "there"));
        EXPECT_EQ(ReceiveText(*target), c.reaches ? "Hello=there" : "<none>")
            << c.sender << " " << c.senderPrivate << " -> " << c.target << " " << c.targetPrivate;
        EXPECT_EQ(ReceiveText(*sender), "<none>");
        EXPECT_EQ(otherId->QueuedPackets(), 0u);
        EXPECT_EQ(otherName->QueuedPackets(), 0u);
    }
}

TEST_F(CommNodeTest, KcblDocumentsTravelBothWays)
{
    auto server = MakeNode("Table", 1, CNODE_SERVER);
    auto client = MakeNode("Table", 1, CNODE_CLIENT);
    ASSERT_TRUE(client->SendInit());
    // Each value follows its type tag, and KEND ends the list. The comma and quotes inside the
    // string check that separators in a value survive the trip through text.
    client->sendKCBL.NewItem("Join", KULONG, 7u, KSTRING, "seat, \"window\"", KEND);
    // Items added after NewChunk land inside the chunk, so the reader has to enter "Stakes" before
    // it can find "Small".
    client->sendKCBL.NewChunk(KSTRING, "Stakes", KEND);
    client->sendKCBL.NewItem("Small", KLONG, -5, KEND);
    ASSERT_TRUE(client->SendKCBLPacket(false));
    EXPECT_FALSE(client->sendKCBL.ItemExists()) << "the send empties the document";

    ASSERT_EQ(server->IsDataAvailable(false), 1);
    ASSERT_EQ(server->RecvKCBLPacket(), 1);
    uint32_t seat = 0;
    ASSERT_EQ(server->recvKCBL.FindItem("Join"), 1);
    EXPECT_TRUE(server->recvKCBL.GetULong(0, &seat));
    EXPECT_EQ(seat, 7u);
    EXPECT_STREQ(server->recvKCBL.GetString(1), "seat, \"window\"");
    ASSERT_TRUE(server->recvKCBL.EnterChunk("Stakes", false));
    int32_t small = 0;
    ASSERT_EQ(server->recvKCBL.FindItem("Small"), 1);
    EXPECT_TRUE(server->recvKCBL.GetLong(0, &small));
    EXPECT_EQ(small, -5);
    // Gives the received document back; until then the node refuses to receive another.
    server->RecvKCBLFree();

    // An empty document travels as one zero byte and arrives empty.
    ASSERT_TRUE(server->SendInit());
    ASSERT_TRUE(server->SendKCBLPacket(false));
    ASSERT_EQ(client->RecvKCBLPacket(), 1);
    EXPECT_FALSE(client->recvKCBL.ItemExists());
    client->RecvKCBLFree();
}

// SendInit opens a message and a send closes it. A second SendInit before the send fails, and so
// does a send without a SendInit, each with its own log line.
TEST_F(CommNodeTest, SendInitGuardsOneMessageAtATime)
{
    auto node = MakeNode("X", 1, CNODE_SERVER);
    ox::log::CaptureSink sink;
    EXPECT_EQ(node->SendInit(), 1);
    EXPECT_EQ(node->SendInit(), 0);
    EXPECT_TRUE(sink.Contains("CCommNode::SendInit:sendAllocated is true, there is a initialized packet that has not "
                              "been sent (id:1 name:X type:2 objectname:default commnode object name"));
    EXPECT_EQ(node->SendKCBLPacket(false), 1);
    EXPECT_EQ(node->SendInit(), 1);
    EXPECT_EQ(node->SendKCBLPacket(false), 1);
    EXPECT_EQ(node->SendKCBLPacket(false), 0);
    EXPECT_TRUE(sink.Contains("CCommNode::SendKCBLPacket: sendAllocated is false."));

    // This node never went through InitCommNode, so sending, asking for data and receiving all
    // answer 0.
    CCommNode uninitialised(false, "X");
    EXPECT_EQ(uninitialised.SendInit(), 0);
    char byte = 'x';
    EXPECT_EQ(uninitialised.SendPacket(&byte, 1, false), 0);
    EXPECT_EQ(uninitialised.IsDataAvailable(true), 0);
    EXPECT_EQ(uninitialised.RecvKCBLPacket(), 0);
    EXPECT_TRUE(sink.Contains("CCommNode::RecvPacketInternal:comm node not initialized (Init not called)"));
}

// The send hook gets no user pointer, so its count is kept in a global. The receive test borrows
// the same counter through its user pointer. Both tests set it to zero before counting.
int32_t g_sendHookCalls = 0;

TEST_F(CommNodeTest, SendHookCanStopOrFailAPacket)
{
    auto server = MakeNode("X", 1, CNODE_SERVER);
    auto client = MakeNode("X", 1, CNODE_CLIENT);
    g_sendHookCalls = 0;
    // Setting send to 0 while returning 1 stops the packet quietly: the sender sees success and
    // nothing is queued at the server.
    client->SetPacketCallbackSend([](CCommNode*, char*&, uint32_t&, int32_t& send) -> int32_t {
        ++g_sendHookCalls;
        send = 0;
        return 1;
    });
    EXPECT_TRUE(SendText(*client, "A", "1"));
    EXPECT_EQ(g_sendHookCalls, 1);
    EXPECT_EQ(server->QueuedPackets(), 0u);
    EXPECT_EQ(client->SendInit(), 1) << "a stopped packet counts as sent";
    client->sendKCBL.Free();

    ox::log::CaptureSink sink;
    // Returning 0 is a failure, unlike the quiet stop above. The message opened by the SendInit a
    // few lines up therefore stays pending, and the next SendInit answers 0.
    client->SetPacketCallbackSend([](CCommNode*, char*&, uint32_t&, int32_t&) -> int32_t { return 0; });
    char byte = 'x';
    EXPECT_EQ(client->SendPacket(&byte, 1, false), 0);
    EXPECT_TRUE(sink.Contains("CCommNode::SendPacket:sendPacketCallback failed"));
    EXPECT_EQ(client->SendInit(), 0) << "a failed raw send leaves the message pending";

    // A hook may replace what goes out.
    static char replacement[] = "Swapped = yes";
    server->SetPacketCallbackSend([](CCommNode*, char*& data, uint32_t& length, int32_t&) -> int32_t {
        data = replacement;
        length = static_cast<uint32_t>(std::strlen(replacement));
        return 1;
    });
    EXPECT_TRUE(SendText(*server, "Original", "1"));
    EXPECT_EQ(ReceiveText(*client), "Swapped=yes");
}

// The hook has three outcomes. Returning 1 with insert at 0 drops the packet but reports success,
// returning 0 makes the delivery fail, and changing data and length queues the new text. The same
// packet is delivered three times, as the node does not take ownership of it.
TEST_F(CommNodeTest, ReceiveHookCanDropRefuseOrReplace)
{
    auto node = MakeNode("X", 1, CNODE_SERVER);
    ox::log::CaptureSink sink;
    node->SetPacketCallbackRecv(
        [](CCommNode*, char*&, uint32_t&, int32_t& insert, void* user) -> int32_t {
            ++*static_cast<int*>(user);
            insert = 0;
            return 1;
        },
        &g_sendHookCalls);
    g_sendHookCalls = 0;
    auto packet = NodePacket("X", 1, CNODE_CLIENT, 0, "A = 1");
    EXPECT_TRUE(node->RecvIncomingFromComm(packet.get()));
    EXPECT_EQ(g_sendHookCalls, 1);
    EXPECT_EQ(node->QueuedPackets(), 0u);

    node->SetPacketCallbackRecv([](CCommNode*, char*&, uint32_t&, int32_t&, void*) -> int32_t { return 0; }, nullptr);
    EXPECT_FALSE(node->RecvIncomingFromComm(packet.get()));
    EXPECT_TRUE(sink.Contains(
        "CCommNode::RecvIncomingFromComm:recvPacketCallback function failed (the callback returned error) (id:1"));

    static char replacement[] = "B = 2";
    node->SetPacketCallbackRecv(
        [](CCommNode*, char*& data, uint32_t& length, int32_t&, void*) -> int32_t {
            data = replacement;
            // Counts the five characters of "B = 2" without the closing zero.
            length = 5;
            return 1;
        },
        nullptr);
    EXPECT_TRUE(node->RecvIncomingFromComm(packet.get()));
    EXPECT_EQ(ReceiveText(*node), "B=2");
}

// With loopback on, a node receives its own message, which it otherwise does not. The final
// SendInit shows that such a send also closes the message.
TEST_F(CommNodeTest, LoopBackModeFillsTheSendersOwnQueue)
{
    auto node = MakeNode("Echo", 3, CNODE_ANY);
    node->SetLoopBackMode(true);
    ASSERT_TRUE(SendText(*node, "Ping", "1"));
    EXPECT_EQ(ReceiveText(*node), "Ping=1");
    EXPECT_EQ(node->SendInit(), 1);
}

TEST_F(CommNodeTest, NamesChannelsAndObjectNames)
{
    ox::log::CaptureSink sink;
    // Numbers are joined to the name with underscores, and zeros are left out: 1, 0, 3 gives
    // "Node_1_3", and 12, 0, 0 gives just "_12" after the suffix.
    CCommNode numbered(false, "Node", 1, 0, 3);
    EXPECT_STREQ(numbered.GetName(), "Node_1_3");
    CCommNode suffixed(false, "Table", ":timeDiff", 12, 0, 0);
    EXPECT_STREQ(suffixed.GetName(), "Table:timeDiff_12");
    CCommNode joined(false, "A", "B");
    EXPECT_STREQ(joined.GetName(), "AB");

    numbered.SetId(4);
    ASSERT_TRUE(numbered.InitCommNode(CNODE_ANY));
    char text[] = "Hi = 1";
    ASSERT_TRUE(numbered.SendInit());
    ASSERT_TRUE(numbered.SendPacket(text, 6, false));
    // The log channel keeps the zero that the node name drops, so the three numbers appear there
    // as 1.0.3.
    EXPECT_TRUE(sink.Contains("log.commnode.Node.1.0.3: SEND:\nHi = 1"));

    struct Case {
        void (*set)(CCommNode&);
        char const* objectName;
    };
    // The cases run in order on one node, and each call replaces the name set by the one before. A
    // null name brings back the default text.
    Case const cases[] = {
        { [](CCommNode& n) { n.SetObjName(nullptr); }, "default commnode object name" },
        { [](CCommNode& n) { n.SetObjName("Table", 7u); }, "Table7" },
        { [](CCommNode& n) { n.SetObjName("Table", "Chat"); }, "TableChat" },
        { [](CCommNode& n) { n.SetObjName("Table", "Chat", 12u); }, "TableChat12" },
        { [](CCommNode& n) { n.SetObjName("Lobby"); }, "Lobby" },
    };
    for (Case const& c : cases) {
        c.set(joined);
        EXPECT_STREQ(joined.GetObjName(), c.objectName);
    }
}

TEST_F(CommNodeTest, InitNeedsAnIdAndExitDropsTheName)
{
    ox::log::CaptureSink sink;
    CCommNode node(false, "X");
    // The name is already set by the constructor; it is the id that is still 0, and SetId below
    // makes the same call succeed.
    EXPECT_FALSE(node.InitCommNode(CNODE_SERVER));
    EXPECT_TRUE(sink.Contains("CommNode::InitCommNode:SetName not called before this function (id:0 name:X type:0 "
                              "objectname:default commnode object name"));
    EXPECT_FALSE(node.IsInitialized());
    node.SetId(2);
    ASSERT_TRUE(node.InitCommNode(CNODE_SERVER));
    node.ExitCommNode();
    EXPECT_STREQ(node.GetName(), "");
    // The earlier failure logged the same text, so the sink is emptied to make sure the next check
    // sees a new line. After ExitCommNode the name is gone and the node cannot be initialized
    // again as it stands.
    sink.Clear();
    EXPECT_FALSE(node.InitCommNode(CNODE_SERVER));
    EXPECT_TRUE(sink.Contains("CommNode::InitCommNode:SetName not called before this function"));
}

// A true result does not mean that the packet was queued. A foreign name or another packet kind is
// passed over with true, while the right name with a wrong id is an error and gives false.
TEST_F(CommNodeTest, PacketsForOtherNodesOrOfOtherKindsAreNotQueued)
{
    auto node = MakeNode("X", 5, CNODE_SERVER);
    ox::log::CaptureSink sink;
    auto otherName = NodePacket("Y", 5, CNODE_CLIENT, 0, "A = 1");
    EXPECT_TRUE(node->RecvIncomingFromComm(otherName.get()));
    auto otherId = NodePacket("X", 6, CNODE_CLIENT, 0, "A = 1");
    EXPECT_FALSE(node->RecvIncomingFromComm(otherId.get()));
    EXPECT_TRUE(sink.Contains("CCommNode::RecvIncomingFromComm:idOut != nodeId"));
    PacketPtr raw(BuildPacket(PACKET_TYPE_RAW, 5, "X", CNODE_CLIENT, 0, "A", 1, false));
    EXPECT_TRUE(node->RecvIncomingFromComm(raw.get()));
    EXPECT_EQ(node->QueuedPackets(), 0u);

    // A name length that passes the packet's end is refused unread.
    auto good = NodePacket("X", 5, CNODE_CLIENT, 0, "A = 1");
    std::vector<char> bad(reinterpret_cast<char*>(good.get()), reinterpret_cast<char*>(good.get()) + good->RawSize());
    // Byte 27 holds the name length and the name starts at byte 28. A length of 100 would end the
    // name at byte 128, far beyond this short packet.
    bad[27] = 100;
    EXPECT_FALSE(node->RecvIncomingFromComm(reinterpret_cast<SXPacket*>(bad.data())));
    EXPECT_EQ(node->QueuedPackets(), 0u);
}

TEST_F(CommNodeTest, AFullQueueRefusesWithItsLine)
{
    auto node = MakeNode("X", 5, CNODE_SERVER);
    // The limits are bytes first, then packets. Each "A = 1" is 5 bytes, so the third packet meets
    // the packet limit with 10 bytes queued.
    node->SetReceiveQueueLimits(1000, 2);
    auto packet = NodePacket("X", 5, CNODE_CLIENT, 0, "A = 1");
    EXPECT_TRUE(node->RecvIncomingFromComm(packet.get()));
    EXPECT_TRUE(node->RecvIncomingFromComm(packet.get()));
    ox::log::CaptureSink sink;
    EXPECT_FALSE(node->RecvIncomingFromComm(packet.get()));
    EXPECT_TRUE(
        sink.Contains("CCommNode::InsertNodePacket:Receive queue is full, packet refused (2 packets, 10 bytes)"));
    EXPECT_TRUE(sink.Contains("CCommNode::RecvIncomingFromComm:InsertNodePacket function failed (id:5"));
    EXPECT_EQ(node->QueuedPackets(), 2u);

    // Now the byte limit decides: 10 queued bytes plus 3 make 13, more than 12, so the insert
    // fails. Reading one packet leaves 5, and 5 + 3 = 8 fits.
    node->SetReceiveQueueLimits(12, 100);
    EXPECT_FALSE(node->InsertNodePacket("123", 3));
    EXPECT_EQ(ReceiveText(*node), "A=1");
    EXPECT_TRUE(node->InsertNodePacket("123", 3));
}

TEST_F(CommNodeTest, SessionIndexesKeepOldSessionsOut)
{
    auto server = MakeNode("S", 1, CNODE_SERVER);
    // Turning the index on starts the server at session 1, and two new sessions lead to 3. A
    // client packet marked 2 is then dropped, yet the call returns true, because a late packet is
    // not an error. Packets from a CNODE_ANY sender are not held to the index, so 9 gets in.
    server->SetUseSessionIndex(1);
    server->NewSessionIndex();
    server->NewSessionIndex();
    EXPECT_EQ(server->GetSessionIndex(), 3u);
    auto old = NodePacket("S", 1, CNODE_CLIENT, 2, "A = 1");
    EXPECT_TRUE(server->RecvIncomingFromComm(old.get()));
    EXPECT_EQ(server->QueuedPackets(), 0u);
    auto current = NodePacket("S", 1, CNODE_CLIENT, 3, "A = 1");
    EXPECT_TRUE(server->RecvIncomingFromComm(current.get()));
    EXPECT_EQ(server->QueuedPackets(), 1u);
    auto fromAny = NodePacket("S", 1, CNODE_ANY, 9, "A = 1");
    EXPECT_TRUE(server->RecvIncomingFromComm(fromAny.get()));
    EXPECT_EQ(server->QueuedPackets(), 2u);

    // A client does not start sessions but takes over the index the server sends. An index of 0
    // means that the packet carries none, so it leaves the 7 in place.
    auto client = MakeNode("C", 1, CNODE_CLIENT);
    client->NewSessionIndex();
    EXPECT_EQ(client->GetSessionIndex(), 0u);
    auto fromServer = NodePacket("C", 1, CNODE_SERVER, 7, "A = 1");
    EXPECT_TRUE(client->RecvIncomingFromComm(fromServer.get()));
    EXPECT_EQ(client->GetSessionIndex(), 7u);
    auto withoutIndex = NodePacket("C", 1, CNODE_SERVER, 0, "A = 1");
    EXPECT_TRUE(client->RecvIncomingFromComm(withoutIndex.get()));
    EXPECT_EQ(client->GetSessionIndex(), 7u);
    client->NewSessionIndex();
    EXPECT_EQ(client->GetSessionIndex(), 7u) << "only server nodes start sessions";
}

TEST_F(CommNodeTest, NewSessionIndexWrapsToOneAndEmptiesTheQueue)
{
    auto server = MakeNode("S", 1, CNODE_SERVER, true, true);
    server->SetUseSessionIndex(1);
    auto packet = NodePacket("S", 1, CNODE_CLIENT, 1, "A = 1");
    ASSERT_TRUE(server->RecvIncomingFromComm(packet.get()));
    ASSERT_TRUE(server->RecvIncomingFromComm(packet.get()));
    // The two packets got consecutive numbers in the serial order, next and next + 1. Both must
    // vanish with the queue, or other serialized nodes would wait for packets nobody can read any
    // more.
    uint32_t const next = NodeSerialOrder::Instance().First();
    // The largest value wraps to 1 and skips 0, which stands for no index.
    EXPECT_EQ(CCommNode::NextSessionIndex(0xFFFFFFFFu), 1u);
    EXPECT_EQ(CCommNode::NextSessionIndex(1), 2u);

    server->NewSessionIndex();
    EXPECT_EQ(server->GetSessionIndex(), 2u);
    EXPECT_EQ(server->QueuedPackets(), 0u);
    EXPECT_FALSE(NodeSerialOrder::Instance().Contains(next));
    EXPECT_FALSE(NodeSerialOrder::Instance().Contains(next + 1));
}

// Serialized nodes share one arrival order. While the older packet for a is unread, b reports no
// data and cannot receive, although its own queue holds one. Reading a's packet lets b go on.
TEST_F(CommNodeTest, SerializedNodesDeliverInArrivalOrder)
{
    auto a = MakeNode("A", 1, CNODE_CLIENT, true, true);
    auto b = MakeNode("B", 1, CNODE_CLIENT, true, true);
    auto toA = NodePacket("A", 1, CNODE_SERVER, 0, "First = 1");
    auto toB = NodePacket("B", 1, CNODE_SERVER, 0, "Second = 2");
    ASSERT_TRUE(a->RecvIncomingFromComm(toA.get()));
    ASSERT_TRUE(b->RecvIncomingFromComm(toB.get()));
    ox::log::CaptureSink sink;
    EXPECT_EQ(b->IsDataAvailable(false), 0);
    EXPECT_EQ(b->RecvKCBLPacket(), 0);
    EXPECT_TRUE(sink.Contains("GetNextPacket:No packets in que, not correct read index (id:1 name:B"));
    EXPECT_EQ(ReceiveText(*a), "First=1");
    EXPECT_EQ(ReceiveText(*b), "Second=2");

    // A destroyed node leaves nothing behind in the serial order.
    ASSERT_TRUE(a->RecvIncomingFromComm(toA.get()));
    ASSERT_TRUE(b->RecvIncomingFromComm(toB.get()));
    // Destroying a with a packet still queued must also remove its place in the order, otherwise b
    // would stay blocked behind it.
    a.reset();
    EXPECT_EQ(ReceiveText(*b), "Second=2");
}

TEST_F(CommNodeTest, OneReceivedPacketAtATime)
{
    auto node = MakeNode("X", 5, CNODE_SERVER);
    auto packet = NodePacket("X", 5, CNODE_CLIENT, 0, "A = 1");
    ASSERT_TRUE(node->RecvIncomingFromComm(packet.get()));
    ASSERT_TRUE(node->RecvIncomingFromComm(packet.get()));
    ASSERT_EQ(node->RecvKCBLPacket(), 1);
    ox::log::CaptureSink sink;
    EXPECT_EQ(node->IsDataAvailable(true), 0);
    EXPECT_EQ(node->RecvKCBLPacket(), 0);
    EXPECT_TRUE(sink.Contains("CCommNode::RecvPacketInternal:Trying to receive new packet before the old packet is "
                              "freed (id:5 name:X type:2 objectname:default commnode object name"));
    node->RecvKCBLFree();

    char* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(node->RecvPacket(data, length), 1);
    // The buffer becomes the caller's to delete. RecvFree is still needed to tell the node that
    // the message is done with.
    std::unique_ptr<char[]> owned(data);
    EXPECT_EQ(std::string(data, length), "A = 1");
    node->RecvFree();
    EXPECT_EQ(node->RecvPacket(data, length), 0);
    EXPECT_TRUE(sink.Contains("CCommNode::GetNextPacket:No packets in que (id:5"));

    // A payload that is no KCBL text is used up and frees the node again.
    auto broken = NodePacket("X", 5, CNODE_CLIENT, 0, "B = \"ab\ncd\"");
    ASSERT_TRUE(node->RecvIncomingFromComm(broken.get()));
    EXPECT_EQ(node->RecvKCBLPacket(), 0);
    EXPECT_TRUE(sink.Contains("CCommNode::RecvKCBLPacket:recvKCBL.Import failed"));
    EXPECT_EQ(node->QueuedPackets(), 0u);
    ASSERT_TRUE(node->RecvIncomingFromComm(packet.get()));
    EXPECT_EQ(node->IsDataAvailable(false), 1);
}

// Once a snooper has asked for data, the normal reader is held back from packets the snooper has
// not looked at yet. IsDataAvailable(true) looks past that hold, but it too answers 0 while a
// snooped message is out.
TEST_F(CommNodeTest, SnoopingSeesEveryPacketFirst)
{
    auto node = MakeNode("X", 5, CNODE_SERVER);
    auto first = NodePacket("X", 5, CNODE_CLIENT, 0, "First = 1");
    auto second = NodePacket("X", 5, CNODE_CLIENT, 0, "Second = 2");
    ASSERT_TRUE(node->RecvIncomingFromComm(first.get()));
    node->SnoopSetSnooping(1);
    EXPECT_EQ(node->IsDataAvailable(false), 1) << "SnoopSetSnooping changes nothing";

    EXPECT_EQ(node->SnoopIsDataAvailable(), 1);
    EXPECT_EQ(node->IsDataAvailable(false), 0);
    EXPECT_EQ(node->IsDataAvailable(true), 1);
    ASSERT_EQ(node->SnoopRecvKCBLPacket(), 1);
    EXPECT_STREQ(node->recvKCBL.GetKeyword(), "First");
    EXPECT_EQ(node->IsDataAvailable(true), 0) << "the snooped message is out";
    // Ends the snooper's turn with this packet without removing it, so the normal reader can now
    // have it.
    node->SnoopFreeKCBL();
    EXPECT_EQ(node->IsDataAvailable(false), 1);
    EXPECT_EQ(node->IsDataAvailable(true), 1);

    ASSERT_TRUE(node->RecvIncomingFromComm(second.get()));
    EXPECT_EQ(node->SnoopIsDataAvailable(), 1);
    // Steps over the first packet, so the read below gets the second. At the end of the queue the
    // call answers 0, and it does so again when repeated.
    EXPECT_EQ(node->SnoopNextPacket(), 1);
    char* data = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(node->SnoopRecvPacket(data, length), 1);
    EXPECT_EQ(std::string(data, length), "Second = 2");
    node->SnoopFree();
    EXPECT_EQ(node->SnoopNextPacket(), 0);
    EXPECT_EQ(node->SnoopNextPacket(), 0);

    EXPECT_EQ(node->SnoopIsDataAvailable(), 1);
    // After running off the end the snooper is back at the front, so this deletes "First". What
    // remains is the second packet, which was already seen and is free for the normal reader.
    node->SnoopDeletePacket();
    EXPECT_EQ(node->QueuedPackets(), 1u);
    EXPECT_EQ(node->IsDataAvailable(false), 1) << "the snooper looked at the second packet before";
    EXPECT_EQ(ReceiveText(*node), "Second=2");
    ox::log::CaptureSink sink;
    EXPECT_EQ(node->SnoopIsDataAvailable(), 0);
    // Deleting from an empty queue changes nothing.
    node->SnoopDeletePacket();
    EXPECT_EQ(node->QueuedPackets(), 0u);
}

// The second value of a Login item must not reach the log in either direction, while the first
// may. Both flags are needed as well: a node that logged nothing at all would pass the search for
// the secret.
TEST_F(CommNodeTest, NodeLogsMaskPasswordsBothWaysForEveryNodeType)
{
    for (CNODETYPES type : { CNODE_ANY, CNODE_SERVER, CNODE_CLIENT }) {
        ox::log::CaptureSink sink;
        {
            auto node = MakeNode("Info", 1, type);
            char text[] = "Login = bob, secret";
            ASSERT_TRUE(node->SendInit());
            ASSERT_TRUE(node->SendPacket(text, static_cast<uint32_t>(std::strlen(text)), false));
            // The simulated sender must be of a type the node accepts data from: a server for a
            // client node, a client for the other two.
            auto packet = NodePacket("Info", 1, type == CNODE_CLIENT ? CNODE_SERVER : CNODE_CLIENT, 0, text);
            ASSERT_TRUE(node->RecvIncomingFromComm(packet.get()));
        }
        // The node is already gone here, so anything it logged while being destroyed is searched
        // too.
        bool sent = false;
        bool received = false;
        for (std::string const& line : sink.Lines()) {
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
            sent = sent || line.find("SEND:\nLogin = bob, ") != std::string::npos;
            received = received || line.find("RECV:\nLogin = bob, ") != std::string::npos;
        }
        EXPECT_TRUE(sent) << type;
        EXPECT_TRUE(received) << type;
    }
}

} // namespace
