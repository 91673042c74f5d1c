/*
 * Checks how CCommBase moves packets, using FakeRemoteClient as a concrete object without a real
 * peer. Outgoing data goes through SendRawData or SendPacket, past the send hooks and into a queue
 * that TakeSent empties. Incoming packets enter through RecvPacketFromRemote, pass type flags,
 * acknowledge mode, hooks and limits, and wait until RecvRawData takes them, while message packets
 * go to registered receivers instead. Refusals are recognised by the return value, the queue
 * counts and the captured log. A second fixture reads the packet log from a temporary folder.
 */
#include "commfakes.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "wirelink/comm/messagereceiverremoteclient.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class CommBase : public ::testing::Test {
protected:
    // Hands a raw packet with `body` to the comm object as if its peer sent it.
    bool Receive(CCommBase& comm, SXPacket* packet) { return comm.RecvPacketFromRemote(packet); }

    std::string TakeRaw(CCommBase& comm)
    {
        char* data = nullptr;
        uint32_t length = 0;
        if (!comm.RecvRawData(data, length))
            return "<none>";
        // The text is built from pointer and length, so it needs no terminating zero and may
        // contain zero bytes. The array belongs to the caller and has to be released with
        // delete[].
        std::string body(data, length);
        delete[] data;
        return body;
    }

    // Members are built in this order and destroyed in reverse, so the host globals exist for as
    // long as the log sink does.
    HostGlobals m_host;
    ox::log::CaptureSink m_log;
};

TEST_F(CommBase, FreshObjectTakesNoRawAndNoNodePackets)
{
    FakeRemoteClient comm;
    // Raw data comes first, node data second. Both are switched off explicitly, since a new
    // FakeRemoteClient takes raw packets, as the next test relies on.
    comm.SetPacketTypes(false, false);
    EXPECT_FALSE(Receive(comm, RawPacket("abc")));
    EXPECT_TRUE(m_log.Contains("CommBase::RecvPacketFromRemote: Rawdata not accepted (acceptRaw is false) "
                               "(classname: FakeRemoteClient objectname: default comm object)"));
    // Registering a node and sending data to one are separate packet types, and the one flag has
    // to stop both.
    EXPECT_FALSE(Receive(comm, NodePacket(PACKET_TYPE_CNODEREG, "X", 1, CNODE_ANY)));
    EXPECT_FALSE(Receive(comm, NodePacket(PACKET_TYPE_CNODE, "X", 1, CNODE_ANY, "d")));
    EXPECT_TRUE(m_log.Contains("Nodedata not accepted (acceptNode == false)"));
    EXPECT_EQ(comm.NumRecvQuePackets(), 0u);
    EXPECT_FALSE(comm.SendRawData("abc", 3, false, true));
    EXPECT_TRUE(m_log.Contains("CommBase::SendRawData: This object doesn't accept raw data"));
    EXPECT_EQ(comm.NumSendQuePackets(), 0u);

    // An unknown packet type is refused whatever the flags say.
    comm.SetPacketTypes(true, true);
    SXPacket* odd = RawPacket("x");
    odd->type = 5;
    EXPECT_FALSE(Receive(comm, odd));
}

TEST_F(CommBase, RawPacketsTravelThroughTheQueuesInOrder)
{
    FakeRemoteClient comm;
    EXPECT_TRUE(comm.SendRawData("one", 3, false, true));
    EXPECT_TRUE(comm.SendRawData("", 0, true, true));
    EXPECT_EQ(comm.NumSendQuePackets(), 2u);
    auto const sent = comm.TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], PacketBytes(RawPacket("one")));
    // An empty body leaves just the packet header, 12 bytes. The same 12 explain the other sizes
    // in these tests: a one-letter packet has 13.
    EXPECT_EQ(sent[1].size(), 12u);

    // This blocks sending only. The flag stays false for the rest of the test, and the packets
    // received below are still taken.
    comm.m_connected = false;
    EXPECT_FALSE(comm.SendRawData("x", 1, false, true));
    EXPECT_TRUE(m_log.Contains("CCommBase::SendRawData: connected is false, this object is not connected"));

    EXPECT_TRUE(Receive(comm, RawPacket("first")));
    EXPECT_TRUE(Receive(comm, RawPacket("")));
    EXPECT_TRUE(Receive(comm, RawPacket("third")));
    EXPECT_TRUE(comm.IsPacketAvailable());
    EXPECT_EQ(TakeRaw(comm), "first");
    // An empty packet is a packet like any other: it keeps its place between its neighbours and is
    // handed out once.
    EXPECT_EQ(TakeRaw(comm), "");
    EXPECT_EQ(TakeRaw(comm), "third");
    EXPECT_EQ(TakeRaw(comm), "<none>");
}

TEST_F(CommBase, AcknowledgeModesHoldTheNextPacket)
{
    FakeRemoteClient in;
    in.SetInAckMode(true);
    // As on the send side the flag starts false: nothing is taken before
    // the owner acknowledges once.
    EXPECT_FALSE(Receive(in, RawPacket("0")));
    in.AckInData();
    EXPECT_TRUE(Receive(in, RawPacket("1")));
    // Packet "1" used up the acknowledgement, so "2" is refused until AckInData is called again.
    // One call lets one packet in.
    EXPECT_FALSE(Receive(in, RawPacket("2")));
    EXPECT_TRUE(m_log.Contains("CommBase::RecvPacketFromRemote: Old data not acknoledged"));
    EXPECT_EQ(in.NumRecvQuePackets(), 1u);
    in.AckInData();
    EXPECT_TRUE(Receive(in, RawPacket("3")));
    // Acknowledging does not take anything out of the queue: "1" is still there when "3" joins it.
    EXPECT_EQ(in.NumRecvQuePackets(), 2u);
    // Message packets are never held back.
    MessageReceiverRemoteClient receiver(&in);
    // Packet "3" has used up the last acknowledgement, so a raw packet would be refused at this
    // point.
    EXPECT_TRUE(Receive(in, MessagePacket("m")));

    FakeRemoteClient out;
    out.SetOutAckMode(true);
    // The send side follows the same pattern: refused at first, then one packet for each
    // AckOutData. The refused packets are not queued, which leaves two at the end.
    EXPECT_FALSE(out.SendRawData("a", 1, false, true));
    EXPECT_TRUE(m_log.Contains("CCommBase::SendRawData: outAckFlag is true but outDataAcked is false"));
    out.AckOutData();
    EXPECT_TRUE(out.SendRawData("a", 1, false, true));
    EXPECT_FALSE(out.SendRawData("b", 1, false, true));
    out.AckOutData();
    EXPECT_TRUE(out.SendRawData("b", 1, false, true));
    EXPECT_EQ(out.NumSendQuePackets(), 2u);
}

// Records which hooks ran and sets what UserHook answers. keep is handed back through pass, and
// false drops the packet quietly; result is the return value, and false refuses the packet.
struct HookLog {
    std::vector<std::string> calls;
    bool result { true };
    bool keep { true };
};

bool UserHook(SXPacket* packet, SXPacketCNode* node, bool& pass, void* user)
{
    auto* hooks = static_cast<HookLog*>(user);
    // Both parameters point at the same packet, seen as two types, so the addresses are compared
    // as void pointers.
    EXPECT_EQ(static_cast<void*>(packet), static_cast<void*>(node));
    // Each hook has to find the flag set. A hook that clears it must not make a later one start
    // with false.
    EXPECT_TRUE(pass);
    hooks->calls.push_back("user");
    pass = hooks->keep;
    return hooks->result;
}

// PlainHook has no user pointer, so it finds its record here. The pointer must be set before the
// first packet is sent and cleared before the record, a local of the test, goes away.
HookLog* s_plainHooks = nullptr;

bool PlainHook(SXPacket*, SXPacketCNode*, bool& pass)
{
    EXPECT_TRUE(pass);
    s_plainHooks->calls.push_back("plain");
    return true;
}

TEST_F(CommBase, SendHooksRunInOrderAndMayDropOrRefuse)
{
    HookLog hooks;
    s_plainHooks = &hooks;
    FakeRemoteClient comm;
    comm.SetPacketCallbackSend(PlainHook);
    comm.SetPacketCallbackSend(UserHook, &hooks);
    // The same hook with the same user pointer is registered twice on purpose. It is not merged
    // into one entry and runs twice for each packet.
    comm.SetPacketCallbackSend(UserHook, &hooks);

    EXPECT_TRUE(comm.SendRawData("a", 1, false, true));
    // Hooks with a user pointer run before the plain one, although the plain one was set first.
    EXPECT_EQ(hooks.calls, (std::vector<std::string> { "user", "user", "plain" }));
    EXPECT_EQ(comm.NumSendQuePackets(), 1u);

    hooks.keep = false;
    // Dropping counts as success for the sender: the call returns true, yet the queue still holds
    // only packet "a".
    EXPECT_TRUE(comm.SendRawData("b", 1, false, true));
    EXPECT_EQ(comm.NumSendQuePackets(), 1u);

    hooks.keep = true;
    hooks.result = false;
    hooks.calls.clear();
    SXPacket* packet = RawPacket("c");
    // SendPacket is used here because the test keeps the pointer and can look at the packet after
    // the refusal. It is still whole, 12 bytes of header and 1 of data.
    EXPECT_FALSE(comm.SendPacket(packet));
    // The first refusal ends the walk and the packet stays with the caller.
    EXPECT_EQ(hooks.calls, (std::vector<std::string> { "user" }));
    EXPECT_TRUE(m_log.Contains("CommBase::SendPacket: Callback returned false"));
    EXPECT_EQ(PacketBytes(packet).size(), 13u);
    EXPECT_EQ(comm.NumSendQuePackets(), 1u);
    s_plainHooks = nullptr;
}

TEST_F(CommBase, ReceiveHooksMayDropOrRefuse)
{
    HookLog hooks;
    FakeRemoteClient comm;
    comm.AddPacketCallbackRecv(UserHook, &hooks);
    EXPECT_TRUE(Receive(comm, RawPacket("a")));
    hooks.keep = false;
    // As on the send side, a dropped packet is reported as received but not queued, while a
    // refused one returns false. Only "a" is left to read.
    EXPECT_TRUE(Receive(comm, RawPacket("b")));
    hooks.result = false;
    EXPECT_FALSE(Receive(comm, RawPacket("c")));
    EXPECT_TRUE(m_log.Contains("CommBase::RecvPacketFromRemote: receive callback returned false"));
    EXPECT_EQ(comm.NumRecvQuePackets(), 1u);
    EXPECT_EQ(TakeRaw(comm), "a");
}

TEST_F(CommBase, MessagePacketsGoOnlyToReceivers)
{
    FakeRemoteClient comm;
    // Without a receiver the message is accepted and thrown away. It must not land in the queue,
    // where RecvRawData would not take it.
    EXPECT_TRUE(Receive(comm, MessagePacket("nobody listens")));
    EXPECT_EQ(comm.NumRecvQuePackets(), 0u);

    // Held by pointer so that it can be destroyed in the middle of the test. The constructor
    // already registers the receiver with comm, as second shows, which is never added by hand.
    auto first = std::make_unique<MessageReceiverRemoteClient>(&comm);
    MessageReceiverRemoteClient second(&comm);
    comm.AddMessageReceiver(first.get());
    EXPECT_TRUE(Receive(comm, MessagePacket("hello")));
    EXPECT_TRUE(Receive(comm, RawPacket("raw")));
    EXPECT_EQ(comm.NumRecvQuePackets(), 1u);
    // Added twice, listed once: one copy each.
    ASSERT_EQ(first->NumPackets(), 1u);
    EXPECT_EQ(second.NumPackets(), 1u);
    EXPECT_EQ(PacketBytes(first->TakePacket()), PacketBytes(MessagePacket("hello")));
    EXPECT_FALSE(first->HasNewPacket());
    // RecvRawData passes over nothing but raw packets.
    EXPECT_EQ(TakeRaw(comm), "raw");

    // Destroying a receiver has to take it off the list, or the next message would be delivered
    // through a dangling pointer.
    first.reset();
    EXPECT_TRUE(Receive(comm, MessagePacket("again")));
    EXPECT_EQ(second.NumPackets(), 2u);

    // A receiver that outlives its supplier forgets it.
    auto shortLived = std::make_unique<FakeRemoteClient>();
    MessageReceiverRemoteClient orphan(shortLived.get());
    shortLived.reset();
    EXPECT_EQ(orphan.GetSupplier(), nullptr);
}

TEST_F(CommBase, QueuesStopAtTheirBounds)
{
    FakeRemoteClient comm;
    CommLimits limits;
    // Whichever limit is reached first counts: three packets of 13 bytes make only 39 bytes, so
    // here it is the number of packets that stops the fourth.
    limits.maxQueuePackets = 3;
    limits.maxQueueBytes = 100;
    comm.SetLimits(limits);

    // Send side: three packets, then no more; the refused packet stays with the caller.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(comm.SendRawData("x", 1, false, true));
    SXPacket* fourth = RawPacket("x");
    EXPECT_FALSE(comm.SendPacket(fourth));
    // Adding to the queue directly is held to the same limit, so SendPacket cannot be bypassed.
    // After both refusals the caller still owns the packet and deletes it.
    EXPECT_FALSE(comm.SendQueAdd(fourth));
    EXPECT_TRUE(m_log.Contains("CCommBase::SendPacket: Send queue is full (3 packets, 39 bytes waiting)"));
    DeletePacket(fourth);
    comm.TakeSent();
    // And by bytes: 12 + 80 fits beside nothing, a second does not.
    EXPECT_TRUE(comm.SendRawData(std::string(80, 'y').data(), 80, false, true));
    // 92 bytes are waiting and this packet needs 13, which makes 105 and exceeds 100, although
    // only one of three places is taken. Emptying the queue makes room again.
    EXPECT_FALSE(comm.SendRawData("z", 1, false, true));
    comm.TakeSent();
    EXPECT_TRUE(comm.SendRawData("z", 1, false, true));

    // Receive side: an owner that never reads.
    EXPECT_TRUE(Receive(comm, RawPacket("1")));
    EXPECT_TRUE(Receive(comm, RawPacket("2")));
    EXPECT_TRUE(Receive(comm, RawPacket("3")));
    EXPECT_FALSE(Receive(comm, RawPacket("4")));
    EXPECT_TRUE(m_log.Contains("Receive queue is full"));
    EXPECT_EQ(comm.NumRecvQuePackets(), 3u);

    // Message receivers are held to the same bound.
    MessageReceiverRemoteClient receiver(&comm);
    // The queue of comm is still full with three raw packets, and messages are accepted all the
    // same: each receiver counts its own packets.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(Receive(comm, MessagePacket("m")));
    EXPECT_FALSE(Receive(comm, MessagePacket("m")));
    EXPECT_EQ(receiver.NumPackets(), 3u);
}

TEST_F(CommBase, NamesAndCleanup)
{
    FakeRemoteClient comm;
    EXPECT_STREQ(comm.GetObjName(), "default comm object");
    // Text parts and a trailing number are joined without a separator. A null name brings back the
    // default.
    comm.SetObjName("Table", 7u);
    EXPECT_STREQ(comm.GetObjName(), "Table7");
    comm.SetObjName("A", "B", 12u);
    EXPECT_STREQ(comm.GetObjName(), "AB12");
    comm.SetObjName("A", "B");
    EXPECT_STREQ(comm.GetObjName(), "AB");
    comm.SetObjName(nullptr);
    EXPECT_STREQ(comm.GetObjName(), "default comm object");

    EXPECT_TRUE(comm.SendRawData("a", 1, false, true));
    EXPECT_TRUE(Receive(comm, RawPacket("b")));
    // A registration is not data to be read. It adds to the nodes known from the other side, which
    // Cleanup has to forget as well.
    EXPECT_TRUE(Receive(comm, NodePacket(PACKET_TYPE_CNODEREG, "N", 1, CNODE_ANY)));
    comm.Cleanup();
    EXPECT_EQ(comm.NumSendQuePackets(), 0u);
    EXPECT_EQ(comm.NumRecvQuePackets(), 0u);
    EXPECT_EQ(comm.NumOtherSideNodes(), 0u);
    // Cleanup empties queues and node lists but leaves the object able to accept raw data.
    EXPECT_TRUE(comm.GetAcceptRaw());
}

// Joins all matching files into one text, in whatever order the directory is walked, so tests
// should only search it for the presence or absence of a string. No matching file gives an empty
// text.
class CommLog : public TempFolder {
protected:
    // Everything written below the temporary folder into files whose name holds `part`.
    std::string Written(std::string const& part) const
    {
        std::string all;
        for (auto const& entry : std::filesystem::recursive_directory_iterator(m_root))
            if (entry.is_regular_file() && entry.path().filename().string().find(part) != std::string::npos)
                all += Get(entry.path().string());
        return all;
    }

    HostGlobals m_host;
};

TEST_F(CommLog, PayloadsReachTheLogWithCredentialsMasked)
{
    FakeRemoteClient comm;
    comm.SetObjName("masked");
    comm.SetLogFileName("packets.log");
    comm.SetLog(true);
    // The user name should stay readable and the part after the comma should not, whether the
    // packet was sent or received.
    std::string const login = "Login = bob, secret";
    EXPECT_TRUE(comm.SendRawData(login.data(), static_cast<uint32_t>(login.size()), false, true));
    EXPECT_TRUE(comm.RecvPacketFromRemote(RawPacket(login)));

    std::string const text = Written("packets");
    EXPECT_NE(text.find(">Sending packet< | Object name: masked | Class name: FakeRemoteClient"), std::string::npos);
    EXPECT_NE(text.find(">RECV:RawData<"), std::string::npos);
    EXPECT_NE(text.find("Login = bob, "), std::string::npos);
    // One search covers both directions, as the sent and the received packet are written to the
    // same file.
    EXPECT_EQ(text.find("secret"), std::string::npos);

    // Without the flag nothing is written; a null name restores the default file.
    comm.SetLog(false);
    // The default file has "comm" in its name, which is what the searches below rely on.
    comm.SetLogFileName(nullptr);
    EXPECT_TRUE(comm.SendRawData("quiet", 5, false, true));
    // This also holds if no default file exists yet. The "loud" packet afterwards proves that the
    // file is the right one and that only the flag kept "quiet" out.
    EXPECT_EQ(Written("comm").find("quiet"), std::string::npos);
    comm.SetLog(true);
    EXPECT_TRUE(comm.SendRawData("loud", 4, false, true));
    EXPECT_NE(Written("comm").find("loud"), std::string::npos);
}

} // namespace
