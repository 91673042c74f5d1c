/*
 * Exercises nodes across a live connection, where a packet sent at one end shows up at the other
 * only after both sides have been pumped. A test gets linked nodes from Pair, sends through one of
 * them, and then waits with WaitQueued or WaitServer before it checks anything. Server nodes are
 * reached through lambdas handed to m_server, which keeps their use on the server thread, while
 * client nodes are used directly. Where a test must show that a packet was dropped, a second pair
 * of nodes sends a marker behind it.
 */
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "nodeserverthread.h"
#include "nodetext.h"
#include "wirelink/node/timediffclient.h"
#include "wirelink/node/timediffserver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

// Nodes at both ends of a real loopback connection: the server end in a
// thread of its own, the client end in the test's thread.
namespace {

class NodeLoopback : public ::testing::Test {
protected:
    // GoogleTest skips the test body after a failed ASSERT here but still runs TearDown, which
    // therefore has to cope with an m_client that was never created.
    void SetUp() override
    {
        ASSERT_NE(m_server.Port(), 0) << "the server could not listen";
        m_client = std::make_unique<CCommRemoteClient>();
        m_client->SetObjName("client");
        ASSERT_TRUE(m_server.Connect(*m_client));
    }

    void TearDown() override
    {
        // The nodes go before the client they registered with, and both go while the server thread
        // is still running.
        m_nodes.clear();
        m_client.reset();
    }

    // A node of this thread, and its counterpart on the server thread, each
    // known to the other side's comm object before the test sends.
    std::pair<CCommNode*, CCommNode*> Pair(
        char const* name, uint32_t id, CNODETYPES here, CNODETYPES there, bool serializedHere = false)
    {
        auto node = std::make_unique<CCommNode>(serializedHere, name);
        node->SetId(id);
        // ASSERT needs a function that returns void, so the checks here are EXPECTs: a failed step
        // is reported, but the pair is returned all the same.
        EXPECT_TRUE(node->InitCommNode(here));
        CCommNode* const remote = m_server.MakeNode(name, id, there);
        EXPECT_NE(remote, nullptr);
        // Each side learns of the other's node separately, so both lookups must succeed. The
        // server is asked only once the client's own lookup has.
        EXPECT_TRUE(PumpNodesUntil([&] {
            return m_client->OtherSideNodes_Get(name) != nullptr
                && m_server.Call([&] { return m_server.Client(0)->OtherSideNodes_Get(name) != nullptr; });
        }));
        // The fixture owns the local node. The vector holds pointers, so a second Pair call may
        // grow it without invalidating the nodes already handed out.
        m_nodes.push_back(std::move(node));
        return { m_nodes.back().get(), remote };
    }

    // Pumps this thread until `node` holds `count` packets.
    static bool WaitQueued(CCommNode& node, size_t count)
    {
        // More than `count` packets also ends the wait, so a test that needs an exact number
        // checks QueuedPackets afterwards.
        return PumpNodesUntil([&] { return node.QueuedPackets() >= count; });
    }
    // Lets the server thread run until `done` holds there.
    bool WaitServer(std::function<bool()> const& done)
    {
        // `done` may run many times before it holds, so a condition that receives a message has to
        // keep the result itself.
        return PumpNodesUntil([&] { return m_server.Call(done); });
    }

    HostGlobals m_host;
    // What the tests read: it goes after m_server, whose thread logs until
    // the server ends, the client's departure included.
    ox::log::CaptureSink m_logged;
    NodeServerThread m_server;
    std::unique_ptr<CCommRemoteClient> m_client;
    std::vector<std::unique_ptr<CCommNode>> m_nodes;
};

TEST_F(NodeLoopback, KcblDocumentsTravelBothWays)
{
    CCommNode* client = nullptr;
    CCommNode* server = nullptr;
    std::tie(client, server) = Pair("Table", 4, CNODE_CLIENT, CNODE_SERVER);
    ASSERT_TRUE(SendText(*client, "Join", "seat 3"));
    std::string received;
    ASSERT_TRUE(WaitServer([&] {
        received = ReceiveText(*server);
        return received != "<none>";
    }));
    EXPECT_EQ(received, "Join=seat 3");

    ASSERT_TRUE(m_server.Call([&] {
        if (!server->SendInit())
            return false;
        server->sendKCBL.NewChunk(KSTRING, "Seats", KEND);
        // Seats 1 to 300 make 300 items in the chunk, and the count on the client must come to the
        // same number.
        for (uint32_t seat = 1; seat <= 300; ++seat)
            server->sendKCBL.NewItem("Seat", KULONG, seat, KSTRING, "free", KEND);
        return server->SendKCBLPacket(false) == 1;
    }));
    ASSERT_TRUE(WaitQueued(*client, 1));
    ASSERT_EQ(client->RecvKCBLPacket(), 1);
    ASSERT_TRUE(client->recvKCBL.EnterChunk("Seats", false));
    uint32_t seats = 0;
    for (client->recvKCBL.FirstItem(); client->recvKCBL.ItemExists(); client->recvKCBL.NextItem(0))
        ++seats;
    EXPECT_EQ(seats, 300u);
    // The node holds the received packet until this call, and refuses to receive another before
    // it.
    client->RecvKCBLFree();
}

TEST_F(NodeLoopback, SessionIndexesTravelAndOldSessionsAreDropped)
{
    CCommNode* client = nullptr;
    CCommNode* server = nullptr;
    std::tie(client, server) = Pair("Info", 1, CNODE_CLIENT, CNODE_SERVER);
    CCommNode* marker = nullptr;
    CCommNode* serverMarker = nullptr;
    std::tie(marker, serverMarker) = Pair("Marker", 1, CNODE_CLIENT, CNODE_SERVER);
    m_server.Call([&] { server->SetUseSessionIndex(1); });
    ASSERT_TRUE(m_server.Call([&] { return SendText(*server, "Hello", "1"); }));
    ASSERT_TRUE(WaitQueued(*client, 1));
    // The index is checked before the message is read: it is taken over on arrival, not by
    // ReceiveText.
    EXPECT_EQ(client->GetSessionIndex(), 1u) << "the client takes the server's session index";
    EXPECT_EQ(ReceiveText(*client), "Hello=1");

    // A new session: what the client still sends with index 1 is dropped.
    m_server.Call([&] { server->NewSessionIndex(); });
    EXPECT_EQ(m_server.Call([&] { return server->GetSessionIndex(); }), 2u);
    // The client learns of index 2 only from the server's next message, so this one still carries
    // index 1.
    ASSERT_TRUE(SendText(*client, "Old", "1"));
    // Both pairs share one connection, so once the marker has arrived the older packet has been
    // dealt with too. Without it, an empty queue could just mean that "Old" was still on its way.
    ASSERT_TRUE(SendText(*marker, "After", "old"));
    ASSERT_TRUE(WaitServer([&] { return serverMarker->QueuedPackets() == 1; }));
    EXPECT_EQ(m_server.Call([&] { return server->QueuedPackets(); }), 0u);

    ASSERT_TRUE(m_server.Call([&] { return SendText(*server, "Again", "2"); }));
    ASSERT_TRUE(WaitQueued(*client, 1));
    EXPECT_EQ(client->GetSessionIndex(), 2u);
    EXPECT_EQ(ReceiveText(*client), "Again=2");
    ASSERT_TRUE(SendText(*client, "New", "2"));
    std::string received;
    ASSERT_TRUE(WaitServer([&] {
        received = ReceiveText(*server);
        return received != "<none>";
    }));
    EXPECT_EQ(received, "New=2");

    // A new session also drops what waits in the queue.
    ASSERT_TRUE(SendText(*client, "Waiting", "2"));
    // The packet must be in the queue before the session changes, or it would be dropped on
    // arrival as above and the queue would go untested.
    ASSERT_TRUE(WaitServer([&] { return server->QueuedPackets() == 1; }));
    m_server.Call([&] { server->NewSessionIndex(); });
    EXPECT_EQ(m_server.Call([&] { return server->QueuedPackets(); }), 0u);
}

TEST_F(NodeLoopback, SerializedNodesWaitForEachOther)
{
    CCommNode* a = nullptr;
    CCommNode* serverA = nullptr;
    std::tie(a, serverA) = Pair("A", 1, CNODE_CLIENT, CNODE_SERVER, true);
    CCommNode* b = nullptr;
    CCommNode* serverB = nullptr;
    std::tie(b, serverB) = Pair("B", 1, CNODE_CLIENT, CNODE_SERVER, true);
    ASSERT_TRUE(m_server.Call([&] { return SendText(*serverA, "First", "a") && SendText(*serverB, "Second", "b"); }));
    ASSERT_TRUE(WaitQueued(*a, 1));
    ASSERT_TRUE(WaitQueued(*b, 1));
    // Both packets are already queued, so the 0 comes from the order between the nodes: b is held
    // back until a's earlier message has been received.
    EXPECT_EQ(b->IsDataAvailable(false), 0);
    EXPECT_EQ(a->IsDataAvailable(false), 1);
    EXPECT_EQ(ReceiveText(*a), "First=a");
    EXPECT_EQ(b->IsDataAvailable(false), 1);
    EXPECT_EQ(ReceiveText(*b), "Second=b");
}

TEST_F(NodeLoopback, SnoopingAndOneMessageAtATime)
{
    CCommNode* client = nullptr;
    CCommNode* server = nullptr;
    std::tie(client, server) = Pair("Chat", 2, CNODE_CLIENT, CNODE_SERVER);
    ASSERT_TRUE(m_server.Call([&] { return SendText(*server, "Line", "one") && SendText(*server, "Line", "two"); }));
    ASSERT_TRUE(WaitQueued(*client, 2));

    EXPECT_EQ(client->SnoopIsDataAvailable(), 1);
    EXPECT_EQ(client->IsDataAvailable(false), 0) << "nobody peeked yet";
    EXPECT_EQ(client->IsDataAvailable(true), 1);
    // Snooping reads the front message without taking it: after SnoopFreeKCBL it is still there
    // for RecvKCBLPacket, with "two" behind it.
    ASSERT_EQ(client->SnoopRecvKCBLPacket(), 1);
    EXPECT_STREQ(client->recvKCBL.GetString(0), "one");
    client->SnoopFreeKCBL();
    EXPECT_EQ(client->IsDataAvailable(false), 1);

    ASSERT_EQ(client->RecvKCBLPacket(), 1);
    // The second receive returns 0 because the first packet is still held. It must leave the queue
    // alone, as "Line=two" is read after the free.
    EXPECT_EQ(client->RecvKCBLPacket(), 0);
    EXPECT_TRUE(m_logged.Contains("CCommNode::RecvPacketInternal:Trying to receive new packet before the old packet is "
                              "freed (id:2 name:Chat type:3"));
    client->RecvKCBLFree();
    EXPECT_EQ(ReceiveText(*client), "Line=two");
}

TEST_F(NodeLoopback, AFullQueueRefusesWhatArrives)
{
    CCommNode* client = nullptr;
    CCommNode* server = nullptr;
    std::tie(client, server) = Pair("Flood", 3, CNODE_CLIENT, CNODE_SERVER);
    CCommNode* marker = nullptr;
    CCommNode* serverMarker = nullptr;
    std::tie(marker, serverMarker) = Pair("Marker", 3, CNODE_CLIENT, CNODE_SERVER);
    // The first bound is far above these short texts, so the limit of 2 packets decides: "1" and
    // "2" fit and "3" is refused.
    client->SetReceiveQueueLimits(1024 * 1024, 2);
    // The marker is sent last over the same connection, so its arrival means that all three N
    // packets have been accepted or refused.
    ASSERT_TRUE(m_server.Call([&] {
        return SendText(*server, "N", "1") && SendText(*server, "N", "2") && SendText(*server, "N", "3")
            && SendText(*serverMarker, "Done", "1");
    }));
    ASSERT_TRUE(WaitQueued(*marker, 1));
    EXPECT_EQ(client->QueuedPackets(), 2u);
    EXPECT_TRUE(m_logged.Contains("CCommNode::InsertNodePacket:Receive queue is full, packet refused (2 packets"));
    EXPECT_TRUE(m_client->IsConnected()) << "a refusal does not end the connection";
    EXPECT_EQ(ReceiveText(*client), "N=1");
    EXPECT_EQ(ReceiveText(*client), "N=2");
    EXPECT_EQ(ReceiveText(*client), "<none>");
}

TEST_F(NodeLoopback, MeasuresTheTimeDifference)
{
    std::unique_ptr<CTimeDiffServer> server;
    bool serverOk = true;
    // The server object is created, run and destroyed on the server thread; the test's thread only
    // holds the pointer.
    m_server.Call([&] {
        server = std::make_unique<CTimeDiffServer>("Table", ":timeDiff", 5, 0, 0, false);
        server->SetId(5);
        serverOk = server->Init();
    });
    ASSERT_TRUE(serverOk);
    // Handler comes first in the expression, so it runs on each pass even after a failure, while
    // serverOk, once false, stays false.
    m_server.SetOnPass([&] { serverOk = server->Handler() && serverOk; });

    CTimeDiffClient client("Table", ":timeDiff", 5, 0, 0, false);
    client.SetId(5);
    ASSERT_TRUE(client.Init());
    // The lookup name joins "Table", ":timeDiff" and the number 5 with an underscore before it.
    ASSERT_TRUE(PumpNodesUntil([&] { return m_client->OtherSideNodes_Get("Table:timeDiff_5") != nullptr; }));
    ASSERT_TRUE(WaitServer([&] { return m_server.Client(0)->OtherSideNodes_Get("Table:timeDiff_5") != nullptr; }));

    bool clientOk = true;
    ASSERT_TRUE(PumpNodesUntil([&] {
        clientOk = client.Handler();
        // A failure ends the wait as well, so it is reported by the next check with the client's
        // error message.
        return !clientOk || client.IsClientDone();
    }));
    ASSERT_TRUE(clientOk) << client.GetErrorMsg();
    ASSERT_TRUE(WaitServer([&] { return server->IsClientDone(); }));
    // One clock on both ends: the offset is at most the round trip.
    EXPECT_LT(client.GetLagObj().GetOffset(), 1000u);
    // The callback uses `server`, so it is removed before the object is reset; a later pass would
    // otherwise call Handler through a null pointer.
    m_server.SetOnPass(nullptr);
    EXPECT_TRUE(m_server.Call([&] { return serverOk; }));
    m_server.Call([&] { server.reset(); });
}

} // namespace
