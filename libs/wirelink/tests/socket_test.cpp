#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "loopback.h"
#include "platform/system/clock.h"
#include "wirelink/packet/proxylocation.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/compressedsocket.h"
#include "wirelink/socket/socket.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/socketmultiplexbase.h"
#include "wirelink/socket/sslsocket.h"
#include "wirelink/socket/wsaerrortext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <typeinfo>
#include <vector>

namespace {

class SocketLayer : public ::testing::Test {
protected:
    HostGlobals m_host;
    ox::log::CaptureSink m_log;
};

TEST(SocketAddress, DottedTextAndNumbersConvertBothWays)
{
    struct Case {
        char const* text;
        bool ok;
        uint32_t address;
    };
    Case const cases[] = {
        { "1.2.3.4", true, 0x01020304u },
        { "255.255.255.255", true, 0xFFFFFFFFu },
        { "0.0.0.0", true, 0u },
        { "1.2.3", false, 0 },
        { "256.1.1.1", false, 0 },
        { "1.2.3.4000", false, 0 },
        { "a.b.c.d", false, 0 },
        { "", false, 0 },
    };
    for (auto const& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(SocketBase::IPToAddress(c.text, address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address, c.address) << c.text;
        }
    }
    EXPECT_EQ(SocketBase::AddressToIP(0x01020304u), "1.2.3.4");
    EXPECT_EQ(SocketBase::AddressToIP(0xC0A800FFu), "192.168.0.255");

    uint32_t address = 0;
    EXPECT_TRUE(SocketBase::GetAddress(std::string("255.255.255.255"), address));
    EXPECT_EQ(address, 0xFFFFFFFFu);
    EXPECT_TRUE(SocketBase::GetAddress(std::string("127.0.0.1"), address));
    EXPECT_EQ(address, 0x7F000001u);
}

TEST(SocketErrorText, KnownRowsAndUnknownCodes)
{
    EXPECT_EQ(
        WSAErrorText(10004), "WSAEINTR: A blocking operation was interrupted by a call to WSACancelBlockingCall.");
    EXPECT_EQ(
        WSAErrorText(10035), "WSAEWOULDBLOCK: A non-blocking socket operation could not be completed immediately.");
    EXPECT_EQ(WSAErrorText(10047), "WSAEAFNOSUPPORT:An address incompatible with the requested protocol was used.");
    EXPECT_EQ(WSAErrorText(11031).rfind("WSA_QOS_RESERVED_PETYPE: ", 0), 0u);
    EXPECT_EQ(WSAErrorText(12345), "Unknown error");
    EXPECT_EQ(WSAErrorText(0), "Unknown error");

    struct Case {
        int system;
        int socket;
    };
    Case const errors[] = { { EAGAIN, 10035 }, { EINTR, 10004 }, { ECONNRESET, 10054 }, { ECONNREFUSED, 10061 },
        { EINPROGRESS, 10036 }, { EMFILE, 10024 } };
    for (auto const& e : errors)
        EXPECT_EQ(platform::SocketErrorFromErrno(e.system), e.socket) << e.system;
}

TEST_F(SocketLayer, DataFlowsBothWaysOverLoopback)
{
    SocketPtr listener(SocketFactory(false, false));
    ASSERT_TRUE(listener->Listen(0, true, 5));
    SocketPtr client(SocketFactory(false, false));
    SocketPtr server = AcceptOne(*listener, *client);
    ASSERT_TRUE(server);
    EXPECT_EQ(Transfer(*client, *server, "hello server"), "hello server");
    EXPECT_EQ(Transfer(*server, *client, "hello client"), "hello client");

    uint32_t address = 0;
    uint16_t port = 0;
    ASSERT_TRUE(client->GetAddressPort(address, port, false));
    EXPECT_EQ(address, 0x7F000001u);
    EXPECT_EQ(port, LocalPort(*listener));
}

TEST_F(SocketLayer, PeerCloseClosesTheSocketThenRecvReportsNotConnected)
{
    SocketPtr listener(SocketFactory(false, false));
    ASSERT_TRUE(listener->Listen(0, true, 5));
    SocketPtr client(SocketFactory(false, false));
    SocketPtr server = AcceptOne(*listener, *client);
    ASSERT_TRUE(server);
    ASSERT_EQ(Transfer(*client, *server, "x"), "x");

    server->Close(true);
    char buffer[16];
    uint32_t length = 0;
    ASSERT_TRUE(PumpUntil([&] { return client->Recv(buffer, length, sizeof buffer) && !client->Connected(); }));
    EXPECT_EQ(length, 0u);
    m_log.Clear();
    EXPECT_FALSE(client->Recv(buffer, length, sizeof buffer));
    EXPECT_TRUE(m_log.Contains("SocketBase::Recv: Not connected."));
}

TEST_F(SocketLayer, ConnectToAClosedPortIsReportedByTheTicker)
{
    uint16_t port = 0;
    {
        SocketPtr probe(SocketFactory(false, false));
        ASSERT_TRUE(probe->Listen(0, true, 1));
        port = LocalPort(*probe);
    }
    SocketPtr client(SocketFactory(false, false));
    ASSERT_TRUE(client->Connect("127.0.0.1", port));
    ASSERT_TRUE(PumpUntil([&] { return !client->Connecting(); }));
    EXPECT_FALSE(client->Connected());
    char handle[64];
    std::snprintf(
        handle, sizeof handle, "SocketTicker: Error in socket %u.", static_cast<unsigned>(client->GetMux()->m_socket));
    EXPECT_TRUE(m_log.Contains(handle));
    char buffer[4];
    uint32_t length = 0;
    EXPECT_FALSE(client->Recv(buffer, length, sizeof buffer));
    EXPECT_TRUE(m_log.Contains("SocketBase::Recv: Not connected."));
}

TEST_F(SocketLayer, InvalidConnectArgumentsAndUnknownHostsFail)
{
    SocketPtr client(SocketFactory(false, false));
    EXPECT_FALSE(client->Connect("", 80));
    EXPECT_FALSE(client->Connect("127.0.0.1", 0));
    EXPECT_TRUE(m_log.Contains("SocketBase::Connect: Invalid parameters (127.0.0.1:0)."));
    EXPECT_FALSE(client->Connect("no-such-host.invalid", 80));
    EXPECT_TRUE(m_log.Contains("SocketBase::Connect: Failed to get address of 'no-such-host.invalid'."));
}

TEST_F(SocketLayer, LargeSendToASlowReaderResumesAfterTheWriteWait)
{
    SocketPtr listener(SocketFactory(false, false));
    ASSERT_TRUE(listener->Listen(0, true, 5));
    SocketPtr client(SocketFactory(false, false));
    SocketPtr server = AcceptOne(*listener, *client);
    ASSERT_TRUE(server);

    // Blocks of 100,000 bytes go out until the system's buffers are full and
    // a send would block; then the reader drains them a little at a time.
    std::string block(100000, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 7 + i / 251);
    uint32_t blocks = 1;
    uint32_t sent = 0;
    while (!client->GetMux()->m_writeWait && blocks < 400) {
        ASSERT_TRUE(client->Send(block.data(), sent, static_cast<uint32_t>(block.size())));
        if (sent == block.size()) {
            sent = 0;
            ++blocks;
        }
    }
    ASSERT_TRUE(client->GetMux()->m_writeWait);
    EXPECT_FALSE(client->GetMux()->m_writeEvent);

    std::string received(block.size(), '\0');
    uint32_t got = 0;
    uint32_t blocksReceived = 0;
    ASSERT_TRUE(PumpUntil([&] {
        if (sent < block.size()) {
            EXPECT_TRUE(client->Send(block.data(), sent, static_cast<uint32_t>(block.size())));
        }
        EXPECT_TRUE(
            server->Recv(received.data(), got, std::min<uint32_t>(got + 4096, static_cast<uint32_t>(block.size()))));
        if (got == block.size()) {
            EXPECT_EQ(received, block);
            got = 0;
            ++blocksReceived;
        }
        return blocksReceived == blocks;
    }));
    EXPECT_EQ(sent, block.size());
}

TEST_F(SocketLayer, ProxyTargetRecordGoesFirst)
{
    SocketPtr listener(SocketFactory(false, false));
    ASSERT_TRUE(listener->Listen(0, true, 5));
    SocketPtr client(SocketFactory(false, false));
    client->SetProxyConnect("game.example.com", 4711);
    SocketPtr server = AcceptOne(*listener, *client);
    ASSERT_TRUE(server);

    std::string const arrived = Transfer(*client, *server, "payload", ProxyLocation::kSize + 7);
    ASSERT_EQ(arrived.size(), ProxyLocation::kSize + 7);
    ProxyLocation record;
    std::memcpy(record.Data(), arrived.data(), ProxyLocation::kSize);
    std::string host;
    uint16_t port = 0;
    ASSERT_TRUE(record.GetLocation(host, port));
    EXPECT_EQ(host, "game.example.com");
    EXPECT_EQ(port, 4711);
    EXPECT_EQ(arrived.substr(ProxyLocation::kSize), "payload");
}

TEST_F(SocketLayer, DestroyingAnOpenSocketRecyclesItsRecordUnderANewId)
{
    SocketPtr listener(SocketFactory(false, false));
    ASSERT_TRUE(listener->Listen(0, true, 5));
    auto* leaked = new Socket;
    ASSERT_TRUE(leaked->Connect("127.0.0.1", LocalPort(*listener)));
    SocketMultiplexBase* record = leaked->GetMux();
    uint32_t const oldId = record->m_id;
    delete leaked;
    EXPECT_EQ(record->m_socket, platform::kInvalidSocket);
    EXPECT_FALSE(record->m_inUse);

    Socket next;
    EXPECT_EQ(next.GetMux(), record);
    EXPECT_TRUE(record->m_inUse);
    EXPECT_NE(record->m_id, oldId);
}

TEST_F(SocketLayer, FactoryMakesTheFourKinds)
{
    SocketPtr plain(SocketFactory(false, false));
    SocketPtr tls(SocketFactory(true, false));
    SocketPtr compressed(SocketFactory(false, true));
    SocketPtr both(SocketFactory(true, true));
    SocketBase& plainSocket = *plain;
    SocketBase& tlsSocket = *tls;
    SocketBase& compressedSocket = *compressed;
    SocketBase& bothSocket = *both;
    EXPECT_EQ(typeid(plainSocket), typeid(Socket));
    EXPECT_EQ(typeid(tlsSocket), typeid(SSLSocket));
    EXPECT_EQ(typeid(compressedSocket), typeid(CompressedSocket<Socket>));
    EXPECT_EQ(typeid(bothSocket), typeid(CompressedSocket<SSLSocket>));
}

// Sleeps are recorded instead of taken, so the ticker's time rules show.
class TickerTiming : public SocketLayer {
protected:
    TickerTiming() { platform::SetSleepForTesting(&Record); }
    ~TickerTiming() override
    {
        platform::SetSleepForTesting(nullptr);
        s_sleeps.clear();
    }
    static void Record(uint32_t ms) { s_sleeps.push_back(ms); }
    static inline std::vector<uint32_t> s_sleeps;
};

TEST_F(TickerTiming, WithNothingWaitingTheTickerSleepsTheWholeTime)
{
    SocketTicker(0);
    EXPECT_TRUE(s_sleeps.empty());
    SocketTicker(50);
    EXPECT_EQ(s_sleeps, std::vector<uint32_t> { 50 });
}

TEST_F(TickerTiming, OneWaitingSocketEndsTheWaitWhenReadable)
{
    SocketPtr listener(SocketFactory(false, false));
    ASSERT_TRUE(listener->Listen(0, true, 5));
    SocketPtr client(SocketFactory(false, false));
    SocketPtr server = AcceptOne(*listener, *client);
    ASSERT_TRUE(server);
    s_sleeps.clear();
    uint32_t sent = 0;
    ASSERT_TRUE(client->Send("ping", sent, 4));
    Tick const start(true);
    SocketTicker(5000);
    EXPECT_LT(start.Elapsed(), 4000u);
    EXPECT_TRUE(server->GetReadEvent());
    EXPECT_TRUE(s_sleeps.empty());
}

TEST_F(TickerTiming, AFullFirstBatchSleepsASixteenthThenOnlyLooks)
{
    SocketPtr listener(SocketFactory(false, false));
    ASSERT_TRUE(listener->Listen(0, true, 80));
    std::vector<SocketPtr> clients;
    for (int i = 0; i < 64; ++i) {
        clients.emplace_back(SocketFactory(false, false));
        ASSERT_TRUE(clients.back()->Connect("127.0.0.1", LocalPort(*listener)));
    }
    // 64 connecting sockets and the listener wait for something: 65.
    s_sleeps.clear();
    SocketTicker(160);
    EXPECT_EQ(s_sleeps, std::vector<uint32_t> { 10 });
}

TEST_F(SocketLayer, DescriptorsAbove1024Work)
{
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < 1200)
        GTEST_SKIP() << "the hard open-file limit is below 1200";
    rlimit const saved = limit;
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, 1200);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<std::FILE*> fillers;
    for (int i = 0; i < 1030; ++i)
        if (std::FILE* file = std::fopen("/dev/null", "r"))
            fillers.push_back(file);
    {
        SocketPtr listener(SocketFactory(false, false));
        ASSERT_TRUE(listener->Listen(0, true, 5));
        SocketPtr client(SocketFactory(false, false));
        SocketPtr server = AcceptOne(*listener, *client);
        ASSERT_TRUE(server);
        EXPECT_GT(server->GetMux()->m_socket, 1024);
        EXPECT_EQ(Transfer(*client, *server, "high descriptor"), "high descriptor");
        EXPECT_EQ(Transfer(*server, *client, "answer"), "answer");
    }
    for (std::FILE* file : fillers)
        std::fclose(file);
    setrlimit(RLIMIT_NOFILE, &saved);
}

} // namespace
