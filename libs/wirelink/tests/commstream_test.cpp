#include "commfakes.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "loopback.h"
#include "platform/net/socket.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/packet/proxylocation.h"
#include "wirelink/socket/socket.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/socketmultiplexbase.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// A remote client on the accepting end of a loopback pair, driven byte by
// byte from a plain socket on the other end. Both ends live on this thread:
// the plain socket is no comm object, so nothing routes between them.
class RemoteClientStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_listener.reset(new Socket);
        ASSERT_TRUE(m_listener->Listen(0, true, 5));
    }

    // A fresh connection taken over by a fresh remote client.
    bool Connect(bool fromProxy = false, std::vector<std::string> const& trusted = {})
    {
        m_client.reset();
        m_peer.reset(new Socket);
        SocketPtr accepted = AcceptOne(*m_listener, *m_peer);
        if (!accepted || !PumpUntil([&] { return m_peer->Connected(); }))
            return false;
        m_client = std::make_unique<CCommRemoteClient>();
        m_client->SetPacketTypes(true, true);
        m_client->SetLimits(m_limits);
        SocketBase* socket = accepted.release();
        bool const taken = m_client->SetConnectFromSocket(socket, fromProxy, trusted);
        EXPECT_EQ(socket, nullptr);
        return taken;
    }

    void Write(std::string const& bytes)
    {
        uint32_t sent = 0;
        auto const size = static_cast<uint32_t>(bytes.size());
        EXPECT_TRUE(PumpUntil([&] { return !m_peer->Send(bytes.data(), sent, size) || sent == size; }));
    }

    // Waits until the client's socket has something to read, then runs one pass.
    bool OnePass()
    {
        SocketTicker(200, *m_client->GetSocket());
        return m_client->Handler();
    }

    std::string TakeRaw()
    {
        char* data = nullptr;
        uint32_t length = 0;
        if (!m_client->RecvRawData(data, length))
            return "<none>";
        std::string body(data, length);
        delete[] data;
        return body;
    }

    static std::string Header(char const* magic, uint8_t type, uint32_t size)
    {
        std::string header(12, '\0');
        std::memcpy(header.data(), magic, 4);
        header[4] = static_cast<char>(type);
        for (int i = 0; i < 4; ++i)
            header[8 + i] = static_cast<char>(size >> (24 - 8 * i));
        return header;
    }

    HostGlobals m_host;
    ox::log::CaptureSink m_log;
    CommLimits m_limits;
    SocketPtr m_listener;
    SocketPtr m_peer;
    std::unique_ptr<CCommRemoteClient> m_client;
};

// A compressed socket writes a packet's last block on later passes: with only
// the frame's ticker running and a peer that sends nothing, the client keeps
// being handled until that block is out, and counts as flushed only then.
TEST(RemoteClientCompressedStream, TheLastBlockLeavesWithOnlyTheTickerRunning)
{
    HostGlobals host;
    // A loopback pair with small kernel buffers, so that each block takes
    // many writes and the last one is still inside the client's socket when
    // its packet counts as sent.
    int const small = 64 * 1024;
    uint32_t address = 0;
    ASSERT_TRUE(platform::ResolveIPv4("127.0.0.1", address));
    platform::SocketHandle const listening = platform::OpenStreamSocket();
    ASSERT_TRUE(platform::BindSocket(listening, address, 0) && platform::ListenSocket(listening, 1));
    ASSERT_EQ(::setsockopt(listening, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    uint16_t port = 0;
    ASSERT_TRUE(platform::SocketAddress(listening, true, address, port));
    platform::SocketHandle const connecting = platform::OpenStreamSocket();
    ASSERT_EQ(::setsockopt(connecting, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    // The handles are non-blocking: the connect completes while the
    // listening end accepts.
    bool const connectedAtOnce = platform::ConnectSocket(connecting, address, port);
    ASSERT_TRUE(connectedAtOnce || platform::LastSocketError() == 10035);
    platform::SocketHandle accepted = platform::kInvalidSocket;
    for (int i = 0; i < 1000 && accepted == platform::kInvalidSocket; ++i) {
        accepted = platform::AcceptSocket(listening);
        if (accepted == platform::kInvalidSocket)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    platform::CloseSocket(listening);
    ASSERT_NE(accepted, platform::kInvalidSocket);
    // Taken over as an accepting listener takes its connections.
    SocketPtr const kind(SocketFactory(false, true));
    auto const adopt = [&](platform::SocketHandle handle) {
        SocketBase* socket = kind->NewInstance(handle);
        if (SocketMultiplexBase* record = socket ? socket->GetMux() : nullptr) {
            record->SetReadWait(true);
            record->m_writeEvent = true;
        }
        return socket;
    };
    SocketPtr peer(adopt(connecting));
    ASSERT_TRUE(peer);
    CCommRemoteClient client;
    client.SetPacketTypes(true, true);
    SocketBase* socket = adopt(accepted);
    ASSERT_TRUE(client.SetConnectFromSocket(socket, false, {}));

    // Bytes that do not compress; packets of 1,024,000 bytes with their
    // header, which the client hands to its socket in one block each, so
    // that the last block is far larger than the kernel's buffers.
    constexpr uint32_t kPacket = 1024000 - 12;
    constexpr int kPackets = 20;
    std::string payload(kPacket, '\0');
    std::mt19937 random(7);
    for (char& c : payload)
        c = static_cast<char>(random());
    for (int i = 0; i < kPackets; ++i)
        ASSERT_TRUE(client.SendRawData(payload.data(), kPacket, true, true));

    size_t const total = size_t(kPackets) * (kPacket + 12);
    std::vector<char> received(total);
    uint32_t got = 0;
    bool tickerStopped = false;
    // Once the client says it is flushed, only the peer is served: whatever
    // was still inside the client's socket would never arrive.
    EXPECT_TRUE(PumpUntil(
        [&] {
            if (!tickerStopped && client.IsFlushed()) {
                tickerStopped = true;
                SocketBase::SetTickRemoteClients(false);
            }
            EXPECT_TRUE(peer->Recv(received.data(), got, static_cast<uint32_t>(total)));
            return got == total;
        },
        10000))
        << got << " of " << total << " bytes";
    SocketBase::SetTickRemoteClients(true);
    EXPECT_TRUE(client.IsFlushed());
    EXPECT_EQ(std::memcmp(received.data() + total - kPacket, payload.data(), kPacket), 0);
}

TEST_F(RemoteClientStream, APacketArrivingOneBytePerPassIsReassembled)
{
    ASSERT_TRUE(Connect());
    std::string const packet = PacketBytes(RawPacket("one byte at a time"));
    for (size_t i = 0; i < packet.size(); ++i) {
        Write(packet.substr(i, 1));
        ASSERT_TRUE(OnePass()) << i;
        if (i + 1 < packet.size()) {
            EXPECT_EQ(m_client->NumRecvQuePackets(), 0u) << i;
            EXPECT_TRUE(m_client->NeedProcessing()) << i;
        }
    }
    EXPECT_EQ(TakeRaw(), "one byte at a time");

    // A header-only packet completes within one pass.
    Write(Header("PCKT", PACKET_TYPE_RAW, 12));
    ASSERT_TRUE(OnePass());
    EXPECT_EQ(m_client->NumRecvQuePackets(), 1u);
    EXPECT_EQ(TakeRaw(), "");
    EXPECT_FALSE(m_client->NeedProcessing());
}

TEST_F(RemoteClientStream, PacketsWrittenInOneBurstArriveWholeAndInOrder)
{
    ASSERT_TRUE(Connect());
    // Small packets share one receive; the large one outgrows what a receive takes ahead.
    std::vector<std::string> const bodies { "a", "", std::string(40000, 'L'), "bb", std::string(3000, 'm'), "c" };
    std::string burst;
    for (auto const& body : bodies)
        burst += PacketBytes(RawPacket(body));
    Write(burst);
    ASSERT_TRUE(PumpUntil([&] { return !OnePass() || m_client->NumRecvQuePackets() == bodies.size(); }));
    for (auto const& body : bodies)
        EXPECT_EQ(TakeRaw(), body);
    EXPECT_FALSE(m_client->NeedProcessing());
}

TEST_F(RemoteClientStream, BadHeadersCloseTheConnection)
{
    struct Case {
        char const* what;
        std::string bytes;
        char const* error;
    };
    Case const cases[] = {
        { "bad magic", Header("PCKX", PACKET_TYPE_RAW, 20), "This is not a valid packet" },
        { "bad type", Header("PCKT", 5, 20), "This is not a valid packet" },
        { "size below the header", Header("PCKT", PACKET_TYPE_RAW, 11), "This is not a valid packet" },
        { "4 GB", Header("PCKT", PACKET_TYPE_RAW, 0xFFFFFFFFu),
            "Packet of 4294967295 bytes is larger than the largest allowed (16777216 bytes)" },
        { "just above the cap", Header("PCKT", PACKET_TYPE_RAW, 16u * 1024u * 1024u + 1u),
            "Packet of 16777217 bytes is larger" },
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(Connect()) << c.what;
        m_log.Clear();
        Write(c.bytes);
        EXPECT_FALSE(OnePass()) << c.what;
        EXPECT_FALSE(m_client->IsConnected()) << c.what;
        EXPECT_TRUE(m_log.Contains(c.error)) << c.what;
    }
    // A packet exactly at the cap is taken.
    m_limits.maxPacketSize = 64;
    ASSERT_TRUE(Connect());
    Write(PacketBytes(RawPacket(std::string(52, 'c'))));
    EXPECT_TRUE(PumpUntil([&] { return m_client->IsPacketAvailable(); }));
    EXPECT_EQ(TakeRaw(), std::string(52, 'c'));
}

TEST_F(RemoteClientStream, APeerThatNeverReadsStopsTheSenderAtTheBound)
{
    m_limits.maxQueueBytes = 1u << 20;
    ASSERT_TRUE(Connect());
    std::string const chunk(64 * 1024, 's');
    bool refused = false;
    for (int i = 0; i < 10000 && !refused; ++i) {
        refused = !m_client->SendRawData(chunk.data(), static_cast<uint32_t>(chunk.size()), false, true);
        SocketTicker(1);
        ASSERT_TRUE(m_client->IsConnected());
        ASSERT_LE(m_client->QueuedSendBytes(), m_limits.maxQueueBytes);
    }
    EXPECT_TRUE(refused);
    EXPECT_TRUE(m_log.Contains("CCommBase::SendPacket: Send queue is full"));
    // Half a packet sits in the socket: nothing is flushed.
    EXPECT_FALSE(m_client->IsFlushed());
    EXPECT_TRUE(m_client->NeedProcessing());

    // Once the peer reads, everything goes out.
    std::string sink(1 << 20, '\0');
    EXPECT_TRUE(PumpUntil(
        [&] {
            uint32_t got = 0;
            m_peer->Recv(sink.data(), got, static_cast<uint32_t>(sink.size()));
            return m_client->IsFlushed();
        },
        30000));
}

TEST_F(RemoteClientStream, AFloodToAnOwnerThatNeverReadsDisconnectsThePeer)
{
    m_limits.maxQueuePackets = 50;
    ASSERT_TRUE(Connect());
    std::string flood;
    for (int i = 0; i < 200; ++i)
        flood += PacketBytes(RawPacket(std::string(100, 'f')));
    uint32_t sent = 0;
    EXPECT_TRUE(PumpUntil([&] {
        m_peer->Send(flood.data(), sent, static_cast<uint32_t>(flood.size()));
        return !m_client->IsConnected();
    }));
    EXPECT_EQ(m_client->NumRecvQuePackets(), 50u);
    EXPECT_TRUE(m_log.Contains("PacketTransferHandler: The receive side is full (50 packets"));
}

TEST_F(RemoteClientStream, ClientLocationComesOnlyFromTrustedProxies)
{
    ProxyLocation record;
    ASSERT_TRUE(record.SetLocation("10.0.0.7", 4242));
    std::string const recordBytes(record.Data(), ProxyLocation::kSize);

    ASSERT_TRUE(Connect(true, { "10.1.1.1", "127.0.0.1" }));
    std::string host;
    uint16_t port = 0;
    EXPECT_FALSE(m_client->GetClientLocationFromProxy(host, port));
    Write(recordBytes.substr(0, 20));
    EXPECT_FALSE(m_client->GetClientLocationFromProxy(host, port));
    Write(recordBytes.substr(20) + PacketBytes(RawPacket("after the record")));
    EXPECT_TRUE(PumpUntil([&] { return m_client->GetClientLocationFromProxy(host, port); }));
    EXPECT_EQ(host, "10.0.0.7");
    EXPECT_EQ(port, 4242);
    EXPECT_TRUE(PumpUntil([&] { return m_client->IsPacketAvailable(); }));
    EXPECT_EQ(TakeRaw(), "after the record");

    // A peer that is not listed, or no list at all, is refused at once.
    EXPECT_FALSE(Connect(true, { "10.1.1.1" }));
    EXPECT_TRUE(m_log.Contains("CCommRemoteClient::SetConnectFromSocket: Proxy location from a peer that is not a "
                               "trusted proxy refused (127.0.0.1)"));
    EXPECT_FALSE(m_client->IsConnected());
    EXPECT_FALSE(Connect(true));

    // A broken record closes the connection.
    ASSERT_TRUE(Connect(true, { "127.0.0.1" }));
    std::string broken = recordBytes;
    broken[41] = 'x';
    Write(broken);
    EXPECT_TRUE(PumpUntil([&] { return !m_client->IsConnected(); }));
    EXPECT_TRUE(m_log.Contains("Trying to get client ip/port from proxyserver: Header is invalid."));
}

TEST_F(RemoteClientStream, ARecordThatNeverArrivesFailsAfterFifteenSeconds)
{
    FakeClock clock;
    ASSERT_TRUE(Connect(true, { "127.0.0.1" }));
    EXPECT_TRUE(m_client->Handler());
    clock.Advance(14990);
    EXPECT_TRUE(m_client->Handler());
    clock.Advance(20);
    EXPECT_FALSE(m_client->Handler());
    EXPECT_FALSE(m_client->IsConnected());
    EXPECT_TRUE(m_log.Contains("CCommRemoteClient::SetConnectFromServer: Timeout when trying to get client ip/port "
                               "from proxyserver."));
}

} // namespace
