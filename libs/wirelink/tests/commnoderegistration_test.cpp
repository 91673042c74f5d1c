/*
 * Checks which comm objects a node registers with and which of them its messages go to, all
 * without a network or a second thread. Comm creates a registered comm object, InitCommNode makes
 * a node known to those that accept it, and TakeSent then shows which packets were queued.
 * TakeSent also empties the queue, so tests call it after the setup to keep registration packets
 * out of later checks.
 */
#include "commfakes.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Nodes with comm objects of one thread whose connections are fakes: what
// goes to a comm object stays in its send lists.
namespace {

// A fake connection that is not private, which private nodes must not use.
class PublicRemoteClient final : public CCommRemoteClientBase {
public:
    // Both flags matter: a comm object whose second flag is false takes no nodes, as `refusing`
    // shows in the first test.
    PublicRemoteClient() { SetPacketTypes(true, true); }
    // Unregisters while the overrides below still apply; during the base destructor, virtual calls
    // no longer reach them.
    ~PublicRemoteClient() override { UnRegisterRemoteClient(); }

    [[nodiscard]] bool IsPrivate() const override { return false; }
    bool Handler() override { return true; }
    [[nodiscard]] bool IsConnected() const override { return true; }
    bool Startup() override { return true; }
    bool Closedown() override { return true; }
    bool Connect() override { return true; }
    void Disconnect() override { }
    bool ConnectHandler(bool& connected) override
    {
        connected = true;
        return true;
    }
    bool SetConnectFromServer(CCommRemoteServerBase*) override { return false; }
    [[nodiscard]] bool IsFlushed() const override { return true; }
    void SetEncryption(bool) override { }

    std::vector<std::string> TakeSent()
    {
        std::vector<std::string> sent;
        // Runs first so that messages waiting in the send lists reach m_outgoing, which is then
        // emptied until PopFront returns null.
        SendHandler();
        while (SXPacket* packet = m_outgoing.PopFront())
            sent.push_back(PacketBytes(packet));
        return sent;
    }
};

// Keeps the order of the packets, so comparing with a one-element list also proves that nothing
// else was sent.
std::vector<uint8_t> Types(std::vector<std::string> const& packets)
{
    std::vector<uint8_t> types;
    for (auto const& packet : packets)
        types.push_back(PacketType(packet));
    return types;
}

// Stops at the first step that fails, so a node whose SendInit is refused sends nothing.
bool SendText(CCommNode& node, char const* text)
{
    return node.SendInit() && node.sendKCBL.NewItem(text, KEND) && node.SendKCBLPacket(false);
}

class CommNodeRegistration : public ::testing::Test {
protected:
    template<typename T> std::unique_ptr<T> Comm()
    {
        auto comm = std::make_unique<T>();
        EXPECT_TRUE(comm->RegisterRemoteClient());
        return comm;
    }

    HostGlobals m_host;
};

TEST_F(CommNodeRegistration, InitRegistersAndDestructionUnregistersEverywhere)
{
    auto first = Comm<FakeRemoteClient>();
    auto second = Comm<FakeRemoteClient>();
    auto refusing = Comm<FakeRemoteClient>();
    // Set before the node exists, because InitCommNode is the moment at which comm objects take or
    // refuse it.
    refusing->SetPacketTypes(true, false);
    {
        // The inner scope destroys the node while the comm objects live on to record it. The name
        // "Info_2" comes from the constructor's 2, not from the id 9.
        CCommNode node(true, "Info", 2, 0, 0);
        node.SetId(9);
        ASSERT_TRUE(node.InitCommNode(CNODE_CLIENT));
        for (FakeRemoteClient* comm : { first.get(), second.get() }) {
            EXPECT_EQ(comm->ThisSideNodes_Get("Info_2"), &node);
            EXPECT_EQ(Types(comm->TakeSent()), std::vector<uint8_t> { PACKET_TYPE_CNODEREG });
        }
        EXPECT_EQ(refusing->ThisSideNodes_Get("Info_2"), nullptr);

        // A comm object that connects later takes the node too.
        auto late = Comm<FakeRemoteClient>();
        // `late` registered after InitCommNode had run, so registering a comm object must also
        // pick up nodes that already exist.
        EXPECT_EQ(late->ThisSideNodes_Get("Info_2"), &node);
    }
    for (FakeRemoteClient* comm : { first.get(), second.get() }) {
        EXPECT_EQ(comm->ThisSideNodes_Get("Info_2"), nullptr);
        EXPECT_EQ(Types(comm->TakeSent()), std::vector<uint8_t> { PACKET_TYPE_CNODEUNREG });
    }
}

TEST_F(CommNodeRegistration, PrivateNodesUseOnlyPrivateConnectedCommObjects)
{
    auto privateComm = Comm<FakeRemoteClient>();
    auto publicComm = Comm<PublicRemoteClient>();
    auto down = Comm<FakeRemoteClient>();
    CCommNode node(false, "N");
    node.SetId(1);
    ASSERT_TRUE(node.InitCommNode(CNODE_SERVER));
    privateComm->TakeSent();
    publicComm->TakeSent();
    down->TakeSent();
    // Disconnected only after the node has registered with it, so the missing connection is what
    // keeps the message away, not an unknown node.
    down->m_connected = false;

    // SetPrivate has not been called yet: a node is private from the start and passes over
    // publicComm until line "Two" is sent.
    ASSERT_TRUE(SendText(node, "One"));
    EXPECT_EQ(Types(privateComm->TakeSent()), std::vector<uint8_t> { PACKET_TYPE_CNODE });
    EXPECT_TRUE(publicComm->TakeSent().empty());
    EXPECT_TRUE(down->TakeSent().empty());

    node.SetPrivate(false);
    ASSERT_TRUE(SendText(node, "Two"));
    EXPECT_EQ(privateComm->TakeSent().size(), 1u);
    auto const sent = publicComm->TakeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(PacketNodeName(sent[0]), "N");
    EXPECT_NE(sent[0].find("Two"), std::string::npos);
}

TEST_F(CommNodeRegistration, LoopBackAsksNoCommObject)
{
    auto comm = Comm<FakeRemoteClient>();
    CCommNode node(false, "Echo");
    node.SetId(1);
    ASSERT_TRUE(node.InitCommNode(CNODE_ANY));
    comm->TakeSent();
    node.SetLoopBackMode(true);
    ASSERT_TRUE(SendText(node, "Ping"));
    EXPECT_TRUE(comm->TakeSent().empty());
    // The message lands in the sending node's own receive queue instead.
    EXPECT_EQ(node.QueuedPackets(), 1u);
}

TEST_F(CommNodeRegistration, ARefusingCommObjectFailsInitAndTheSend)
{
    auto comm = Comm<FakeRemoteClient>();
    ox::log::CaptureSink sink;
    CCommNode node(false, "N");
    node.SetId(1);
    node.SetOnlyRegisterWith(comm.get());
    ASSERT_TRUE(node.InitCommNode(CNODE_CLIENT));
    comm->TakeSent();

    // The comm object fails the send once its bound is reached.
    CommLimits limits;
    // With room for one packet, "One" fills the queue and "Two" is refused. The queue was drained
    // above, so the registration packet does not use up that room.
    limits.maxQueuePackets = 1;
    comm->SetLimits(limits);
    ASSERT_TRUE(SendText(node, "One"));
    // Starting a message still succeeds with the queue full; only SendPacket reaches the bound and
    // returns 0.
    EXPECT_EQ(node.SendInit(), 1);
    char text[] = "Two";
    EXPECT_EQ(node.SendPacket(text, 3, false), 0);
    EXPECT_TRUE(sink.Contains("CCommNode::SendPacket:Unable to send data to comm object (id:1 name:N type:3"));
    EXPECT_EQ(node.SendInit(), 0) << "the refused message stays pending";
}

} // namespace
