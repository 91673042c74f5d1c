/*
 * Feeds hand-built packets into fake remote clients and checks what they remember, deliver to
 * local nodes and pass on to each other. RecvPacketFromRemote plays the part of a client's peer,
 * and TakeSent returns what the client has queued for that peer and empties the queue, so a check
 * sees just the packets since the last call. Clients of one test register on the same thread and
 * route among themselves, so results depend on which of them are alive. Local nodes are plain
 * objects that record the comm objects they joined and the data they received.
 */
#include "commfakes.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/comm/othersidenode.h"
#include "wirelink/socket/commcontext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Comm objects of one thread with fake connections: routing among them is
// what a server with several clients does.
class NodeRouting : public ::testing::Test {
protected:
    // Registration makes the client part of the thread's routing and can already queue packets: a
    // client that joins late finds the known nodes of the others in its first TakeSent.
    std::unique_ptr<FakeRemoteClient> Client(char const* name)
    {
        auto client = std::make_unique<FakeRemoteClient>();
        // The name shows up in log lines as "objectname: a", which some tests look for.
        client->SetObjName(name);
        EXPECT_TRUE(client->RegisterRemoteClient());
        return client;
    }

    HostGlobals m_host;
    ox::log::CaptureSink m_log;
};

TEST_F(NodeRouting, OtherSideRegistrationsAreCounted)
{
    auto comm = Client("a");
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "Table", 4, CNODE_SERVER)));
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "Table", 4, CNODE_SERVER)));
    // Same name and id but another type is a node of its own.
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "Table", 4, CNODE_ANY)));
    // Three packets make two entries: the server node with a count of 2 and the CNODE_ANY node
    // with a count of 1. The lookup by name below returns the server one.
    EXPECT_EQ(comm->NumOtherSideNodes(), 2u);
    ASSERT_NE(comm->OtherSideNodes_Get("Table"), nullptr);
    EXPECT_EQ(comm->OtherSideNodes_Get("Table")->count, 2u);
    EXPECT_EQ(comm->OtherSideNodes_Get(""), nullptr);

    // The first unregistration lowers the count from 2 to 1 and the entry stays; the second
    // removes it. The third finds nothing to remove and still succeeds, because a surplus
    // unregistration is no reason to fail the dispatch. The CNODE_ANY entry is the one left at the
    // end.
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEUNREG, "Table", 4, CNODE_SERVER)));
    EXPECT_TRUE(comm->HasOtherSideNode("Table", 4, CNODE_CLIENT));
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEUNREG, "Table", 4, CNODE_SERVER)));
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEUNREG, "Table", 4, CNODE_SERVER)));
    EXPECT_EQ(comm->NumOtherSideNodes(), 1u);
}

TEST_F(NodeRouting, NodeTypesMatchTheirCounterparts)
{
    auto comm = Client("a");
    struct Case {
        CNODETYPES announced;
        CNODETYPES wanted;
        bool match;
    };
    // A server node pairs with a client node but not with another server node, and the same holds
    // for two clients. CNODE_ANY on either side pairs with everything, itself included.
    Case const cases[] = {
        { CNODE_ANY, CNODE_ANY, true },
        { CNODE_SERVER, CNODE_ANY, true },
        { CNODE_CLIENT, CNODE_ANY, true },
        { CNODE_ANY, CNODE_CLIENT, true },
        { CNODE_SERVER, CNODE_CLIENT, true },
        { CNODE_CLIENT, CNODE_CLIENT, false },
        { CNODE_ANY, CNODE_SERVER, true },
        { CNODE_CLIENT, CNODE_SERVER, true },
        { CNODE_SERVER, CNODE_SERVER, false },
    };
    for (auto const& c : cases) {
        // Each case needs an empty list: the CNODE_ANY node of the first case would otherwise
        // match in the client/client case, which expects no match.
        comm->Cleanup();
        ASSERT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "N", 9, c.announced)));
        EXPECT_EQ(comm->HasOtherSideNode("N", 9, c.wanted), c.match) << c.announced << " " << c.wanted;
        EXPECT_FALSE(comm->HasOtherSideNode("N", 8, c.wanted));
    }
    // The server node of the last case is still registered here, so the name and id fit and the
    // type alone makes the answer false.
    EXPECT_FALSE(comm->HasOtherSideNode("N", 9, static_cast<CNODETYPES>(0)));
    // CNODE_ANY would match that server node, but a comm object that takes no node packets reports
    // no nodes at all. This comes last because it would turn the checks above false as well.
    comm->SetPacketTypes(true, false);
    EXPECT_FALSE(comm->HasOtherSideNode("N", 9, CNODE_ANY));
}

TEST_F(NodeRouting, TooManyAnnouncedNodesFailTheDispatch)
{
    auto comm = Client("a");
    CommLimits limits;
    // The limit counts entries and not registrations. A, B and B again are three packets but two
    // entries, so they pass; C would be the third entry and is refused, which leaves the count at
    // 2.
    limits.maxOtherSideNodes = 2;
    comm->SetLimits(limits);
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "A", 1, CNODE_ANY)));
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "B", 1, CNODE_ANY)));
    // A repeated registration only counts up.
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "B", 1, CNODE_ANY)));
    EXPECT_FALSE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "C", 1, CNODE_ANY)));
    EXPECT_TRUE(m_log.Contains("Too many nodes announced (2)"));
    EXPECT_EQ(comm->NumOtherSideNodes(), 2u);
}

TEST_F(NodeRouting, LocalNodesRegisterOnceAndHearTheirPeers)
{
    auto comm = Client("a");
    FakeNode node("Info", 3, CNODE_CLIENT);
    EXPECT_TRUE(comm->RegisterCommNode(&node));
    // Registering again succeeds without doing anything: the node lists the comm object once, and
    // a single announcement goes to the peer.
    EXPECT_TRUE(comm->RegisterCommNode(&node));
    EXPECT_EQ(comm->ThisSideNodes_Get("Info"), &node);
    EXPECT_EQ(node.m_comms, (std::vector<CCommBase*> { comm.get() }));
    auto sent = comm->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], PacketBytes(NodePacket(PACKET_TYPE_CNODEREG, "Info", 3, CNODE_CLIENT)));

    // Node data for a registered peer node reaches the local node of that name and id.
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "Info", 3, CNODE_SERVER)));
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODE, "Info", 3, CNODE_SERVER, "payload")));
    EXPECT_EQ(node.m_received, (std::vector<std::string> { "payload" }));
    // A peer node nobody here has is logged and passed over.
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "Other", 1, CNODE_ANY)));
    EXPECT_TRUE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODE, "Other", 1, CNODE_ANY, "x")));
    // A node the peer never announced, and nobody can route, fails the dispatch.
    EXPECT_FALSE(comm->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODE, "Ghost", 2, CNODE_ANY, "x")));
    EXPECT_TRUE(m_log.Contains("CommBase::RecvPacketFromRemote: Remote node not found (classname: FakeRemoteClient "
                               "objectname: a) Node(Name:Ghost Id:2)"));
    // Node data whose name never ends is refused with the field that could not be read.
    SXPacket* unterminated = NodePacket(PACKET_TYPE_CNODE, "Info", 3, CNODE_SERVER, "payload");
    reinterpret_cast<char*>(unterminated)[SXPacketCNode::kNodeHeaderSize + 3] = 'X';
    EXPECT_FALSE(comm->RecvPacketFromRemote(unterminated));
    EXPECT_TRUE(m_log.Contains("SXPacketCNode::GetNodeName: Node name is not correctly NULL terminated."));
    EXPECT_TRUE(m_log.Contains("CommBase::RecvPacketFromRemote: Unable to get nodename (classname: FakeRemoteClient "
                               "objectname: a)"));
    // Still the one payload from before: neither the data for other nodes nor the refused packet
    // got through to this node.
    EXPECT_EQ(node.m_received, (std::vector<std::string> { "payload" }));

    // Sending: only registered local nodes may send.
    EXPECT_TRUE(comm->SendCommNodeData("Info", 3, CNODE_CLIENT, 0, "out", 3, false));
    // The id alone differs from the call above, which is enough for a refusal. The single packet
    // taken below shows that the refused call queued nothing.
    EXPECT_FALSE(comm->SendCommNodeData("Info", 4, CNODE_CLIENT, 0, "out", 3, false));
    EXPECT_TRUE(m_log.Contains("CommBase::SendCommNodeData: Sending node does not exists"));
    sent = comm->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], PacketBytes(NodePacket(PACKET_TYPE_CNODE, "Info", 3, CNODE_CLIENT, "out")));

    // The first call removes the entry on both sides and tells the peer. The second finds no
    // entry, returns false and sends nothing, hence one packet below.
    EXPECT_TRUE(comm->UnregisterCommNode(&node));
    EXPECT_FALSE(comm->UnregisterCommNode(&node));
    EXPECT_TRUE(node.m_comms.empty());
    sent = comm->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(PacketType(sent[0]), PACKET_TYPE_CNODEUNREG);
}

TEST_F(NodeRouting, RegistrationHonoursOnlyRegisterWithAndRefusals)
{
    auto comm = Client("a");
    auto other = Client("b");
    FakeNode pinned("P", 1, CNODE_ANY);
    pinned.m_only = other.get();
    // A node pinned to another comm object is passed over without an error: both calls return
    // true, yet there is no entry and no packet. Compare the test above, where unregistering a
    // node that is not pinned and has no entry returns false.
    EXPECT_TRUE(comm->RegisterCommNode(&pinned));
    EXPECT_TRUE(comm->UnregisterCommNode(&pinned));
    EXPECT_EQ(comm->ThisSideNodes_Get("P"), nullptr);
    EXPECT_TRUE(comm->TakeSent().empty());

    // A node that refuses the comm object leaves no entry behind to dangle.
    FakeNode refusing("R", 1, CNODE_ANY);
    refusing.m_acceptComms = false;
    // Unlike the pinned node, a refusal is reported as a failure. The peer must not hear of the
    // node either, as nothing here could take its data.
    EXPECT_FALSE(comm->RegisterCommNode(&refusing));
    EXPECT_EQ(comm->ThisSideNodes_Get("R"), nullptr);
    EXPECT_TRUE(comm->TakeSent().empty());

    comm->SetPacketTypes(true, false);
    FakeNode plain("Q", 1, CNODE_ANY);
    EXPECT_FALSE(comm->RegisterCommNode(&plain));
    EXPECT_TRUE(m_log.Contains("CCommRemoteClient:: RegisterCommNode: Unable to register commnode"));
}

TEST_F(NodeRouting, DestroyedCommObjectsLeaveTheirNodes)
{
    // The node is declared outside the block so that it outlives the comm object. The destructor
    // has to take the comm object out of m_comms, or the node would keep a pointer to freed
    // memory.
    FakeNode node("N", 1, CNODE_ANY);
    {
        auto comm = Client("a");
        ASSERT_TRUE(comm->RegisterCommNode(&node));
        EXPECT_EQ(node.m_comms.size(), 1u);
    }
    EXPECT_TRUE(node.m_comms.empty());
}

TEST_F(NodeRouting, ThreadLocalNodesJoinNewRemoteClients)
{
    xCommCtx* context = xGetContext();
    ASSERT_NE(context, nullptr);
    FakeNode node("Info", 1, CNODE_CLIENT);
    // Added before the client exists, because a client picks up the thread's local nodes while it
    // registers.
    context->m_localNodes.push_back(&node);
    {
        auto comm = Client("a");
        EXPECT_EQ(comm->ThisSideNodes_Get("Info"), &node);
        EXPECT_EQ(node.m_comms.size(), 1u);
        // Unregistering alone, with the object still alive, has to detach it from the node and
        // from the context.
        comm->UnRegisterRemoteClient();
        EXPECT_TRUE(node.m_comms.empty());
        EXPECT_EQ(context->m_remoteClients.count(comm.get()), 0u);
    }
    // The list holds a pointer to a node on this test's stack, so it must be emptied before the
    // test returns.
    context->m_localNodes.clear();
}

TEST_F(NodeRouting, NodeDataAndRegistrationsReachTheOtherClients)
{
    // A remote client like the other two; the name says that its peer is a, the one that announces
    // the server node.
    auto server = Client("server side of a");
    auto b = Client("b");
    auto c = Client("c");

    // a's peer announces a server node: b and c each tell their peers.
    ASSERT_TRUE(server->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "Table", 1, CNODE_SERVER)));
    auto const regB = b->TakeSent();
    ASSERT_EQ(regB.size(), 1u);
    // The announcement is passed on unchanged, type included, and the sender gets no copy of it.
    EXPECT_EQ(regB[0], PacketBytes(NodePacket(PACKET_TYPE_CNODEREG, "Table", 1, CNODE_SERVER)));
    EXPECT_EQ(c->TakeSent().size(), 1u);
    EXPECT_TRUE(server->TakeSent().empty());

    // Only c's peer has the client node, so only c carries a's data.
    ASSERT_TRUE(c->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "Table", 1, CNODE_CLIENT)));
    // The registration at c was passed on to the other two as well. Emptying their queues leaves
    // just the routed data for the checks that follow.
    server->TakeSent();
    b->TakeSent();
    ASSERT_TRUE(server->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODE, "Table", 1, CNODE_SERVER, "deal")));
    EXPECT_TRUE(b->TakeSent().empty());
    auto const routed = c->TakeSent();
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0], PacketBytes(NodePacket(PACKET_TYPE_CNODE, "Table", 1, CNODE_SERVER, "deal")));
    // And back: c's client data reaches a's peer, whose server node matches.
    ASSERT_TRUE(c->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODE, "Table", 1, CNODE_CLIENT, "bet")));
    EXPECT_EQ(server->TakeSent().size(), 1u);
    EXPECT_TRUE(b->TakeSent().empty());

    // A full target is skipped and logged; the sender's dispatch still succeeds.
    CommLimits tight;
    // With room for no packets, the very next one finds the queue of c full.
    tight.maxQueuePackets = 0;
    c->SetLimits(tight);
    EXPECT_TRUE(server->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODE, "Table", 1, CNODE_SERVER, "x")));
    EXPECT_TRUE(m_log.Contains("SendCommNodeToAllComm: comm->SendPacket function failed"));
    c->SetLimits(CommLimits());

    // A new client hears every node the others' peers announced.
    auto d = Client("d");
    auto const announced = d->TakeSent();
    // One is the server node announced through `server`, the other the client node announced
    // through c. They share the name but are separate entries because their types differ.
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(PacketType(announced[0]), PACKET_TYPE_CNODEREG);
    EXPECT_EQ(PacketNodeName(announced[0]), "Table");
}

TEST_F(NodeRouting, NeverRouteFlagsAndRoutingRefusalsStopTraffic)
{
    struct Case {
        char const* what;
        // A plain function pointer is enough since the lambdas capture nothing; each gets both
        // clients and changes the one its case is about.
        void (*set)(CCommBase& from, CCommBase& to);
        CNODETYPES type;
        bool routed;
    };
    // A flag looks at the type of the packet and not at the connection. Blocking client packets at
    // the source lets server packets through, and a target closed to server packets still takes
    // CNODE_ANY.
    Case const cases[] = {
        { "nothing set", [](CCommBase&, CCommBase&) {}, CNODE_CLIENT, true },
        { "from client", [](CCommBase& f, CCommBase&) { f.SetNeverRouteNode_From_Client(true); }, CNODE_CLIENT, false },
        { "from client, server packet", [](CCommBase& f, CCommBase&) { f.SetNeverRouteNode_From_Client(true); },
            CNODE_SERVER, true },
        { "from server", [](CCommBase& f, CCommBase&) { f.SetNeverRouteNode_From_Server(true); }, CNODE_SERVER, false },
        { "to client", [](CCommBase&, CCommBase& t) { t.SetNeverRouteNode_To_Client(true); }, CNODE_CLIENT, false },
        { "to server", [](CCommBase&, CCommBase& t) { t.SetNeverRouteNode_To_Server(true); }, CNODE_SERVER, false },
        { "to server, any packet", [](CCommBase&, CCommBase& t) { t.SetNeverRouteNode_To_Server(true); }, CNODE_ANY,
            true },
        { "no routing from others", [](CCommBase&, CCommBase& t) { t.SetAcceptNodeRoutingFromOtherComm(false); },
            CNODE_CLIENT, false },
        { "target takes no nodes", [](CCommBase&, CCommBase& t) { t.SetPacketTypes(true, false); }, CNODE_CLIENT,
            false },
    };
    for (auto const& c : cases) {
        // Both clients are new in every round, so no flag or node carries over. The setting is
        // applied before any packet moves, so it governs the registration as well as the data.
        auto from = Client("from");
        auto to = Client("to");
        c.set(*from, *to);
        // The target's peer announces a node that talks to anything.
        if (to->AcceptNodes()) {
            // CNODE_ANY pairs with every type in the table, so data that fails to arrive was
            // stopped by the case's setting and not by a type mismatch. The last case takes no
            // node packets and skips this.
            ASSERT_TRUE(to->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "T", 1, CNODE_ANY)));
        }
        from->TakeSent();
        ASSERT_TRUE(from->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODEREG, "T", 1, c.type)));
        EXPECT_EQ(to->TakeSent().size(), c.routed ? 1u : 0u) << c.what << " (registration)";
        // Data is delivered or routed somewhere, or refused as unknown; here
        // the peer announced it, so the dispatch succeeds either way.
        EXPECT_TRUE(from->RecvPacketFromRemote(NodePacket(PACKET_TYPE_CNODE, "T", 1, c.type, "d"))) << c.what;
        EXPECT_EQ(to->TakeSent().size(), c.routed ? 1u : 0u) << c.what << " (data)";
    }
}

} // namespace
