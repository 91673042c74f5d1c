#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "loopback.h"
#include "wirelink/packet/proxylocation.h"
#include "wirelink/socket/compressedsocket.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/socketmultiplexbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class CompressedLoopback : public ::testing::Test {
protected:
    void Connect(bool ssl = false)
    {
        m_listener.reset(SocketFactory(ssl, true));
        ASSERT_TRUE(m_listener->Listen(0, true, 5));
        m_client.reset(SocketFactory(ssl, true));
        m_server = AcceptOne(*m_listener, *m_client);
        ASSERT_TRUE(m_server);
    }

    HostGlobals m_host;
    ox::log::CaptureSink m_log;
    SocketPtr m_listener;
    SocketPtr m_client;
    SocketPtr m_server;
};

std::string Message(int seed)
{
    std::string text;
    while (text.size() < 1000)
        text += "table " + std::to_string(seed) + " seat " + std::to_string(text.size() % 9) + "; ";
    text.resize(1000);
    return text;
}

TEST_F(CompressedLoopback, RepeatedMessagesShrinkAndArriveIntact)
{
    Connect();
    for (int i = 0; i < 10; ++i) {
        std::string const message = Message(i % 2);
        EXPECT_EQ(Transfer(*m_client, *m_server, message), message) << i;
    }
    EXPECT_EQ(Transfer(*m_server, *m_client, Message(5)), Message(5));
}

TEST_F(CompressedLoopback, SmallReadsHandOutEveryBlockInOrder)
{
    Connect();
    std::string const messages = Message(1) + Message(2);
    uint32_t firstSent = 0;
    uint32_t secondSent = 0;
    std::string received;
    ASSERT_TRUE(PumpUntil([&] {
        // The second block is taken only once the first is out.
        EXPECT_TRUE(m_client->Send(messages.data(), firstSent, 1000));
        if (firstSent == 1000) {
            EXPECT_TRUE(m_client->Send(messages.data() + 1000, secondSent, 1000));
        }
        char buffer[10];
        uint32_t length = 0;
        EXPECT_TRUE(m_server->Recv(buffer, length, sizeof buffer));
        EXPECT_LE(length, 10u);
        received.append(buffer, length);
        return received.size() == messages.size();
    }));
    EXPECT_EQ(received, messages);
}

TEST_F(CompressedLoopback, LaterBlocksReferBackToEarlierOnes)
{
    m_listener.reset(SocketFactory(false, false));
    ASSERT_TRUE(m_listener->Listen(0, true, 5));
    m_client.reset(SocketFactory(false, true));
    m_server = AcceptOne(*m_listener, *m_client);
    ASSERT_TRUE(m_server);
    // Words drawn at random: the first block shrinks a little, the repeats a lot.
    std::string message;
    uint32_t state = 12345;
    while (message.size() < 1000) {
        state = state * 1103515245u + 12345u;
        message += 'w';
        message += std::to_string((state >> 16) % 300);
        message += ' ';
    }
    message.resize(1000);
    std::vector<size_t> wireSizes;
    for (int i = 0; i < 10; ++i) {
        uint32_t sent = 0;
        ASSERT_TRUE(m_client->Send(message.data(), sent, 1000));
        std::string wire;
        PumpUntil(
            [&] {
                uint32_t none = 0;
                EXPECT_TRUE(m_client->Send(message.data(), none, 0));
                char buffer[2048];
                uint32_t length = 0;
                EXPECT_TRUE(m_server->Recv(buffer, length, sizeof buffer));
                wire.append(buffer, length);
                return false;
            },
            30);
        wireSizes.push_back(wire.size());
    }
    ASSERT_GT(wireSizes[0], 300u);
    for (size_t i = 1; i < wireSizes.size(); ++i)
        EXPECT_LT(wireSizes[i] * 4, wireSizes[0]) << i << ": " << wireSizes[i] << " after " << wireSizes[0];
}

TEST_F(CompressedLoopback, ServerGoesPlainWhenTheStreamStartsWithALocationRecord)
{
    m_listener.reset(SocketFactory(false, true));
    ASSERT_TRUE(m_listener->Listen(0, true, 5));
    m_client.reset(SocketFactory(false, false));
    m_client->SetProxyConnect("10.1.2.3", 8080);
    m_server = AcceptOne(*m_listener, *m_client);
    ASSERT_TRUE(m_server);

    std::string const arrived = Transfer(*m_client, *m_server, "plain bytes", ProxyLocation::kSize + 11);
    ASSERT_EQ(arrived.size(), ProxyLocation::kSize + 11);
    EXPECT_EQ(std::memcmp(arrived.data(), "PLOC", 5), 0);
    EXPECT_EQ(arrived.substr(ProxyLocation::kSize), "plain bytes");
    // A short trailing piece is handed out too, not held back for a header.
    EXPECT_EQ(Transfer(*m_client, *m_server, "abc"), "abc");
    // The answers go back uncompressed.
    EXPECT_EQ(Transfer(*m_server, *m_client, "uncompressed answer"), "uncompressed answer");
}

TEST_F(CompressedLoopback, ProxyRecordTravelsAsACompressedBlock)
{
    m_listener.reset(SocketFactory(false, true));
    ASSERT_TRUE(m_listener->Listen(0, true, 5));
    m_client.reset(SocketFactory(false, true));
    m_client->SetProxyConnect("proxy.target", 9000);
    m_server = AcceptOne(*m_listener, *m_client);
    ASSERT_TRUE(m_server);
    // A client-side record is compressed, so the server stays compressed.
    std::string const arrived = Transfer(*m_client, *m_server, Message(3), ProxyLocation::kSize + 1000);
    ASSERT_EQ(arrived.size(), ProxyLocation::kSize + 1000);
    ProxyLocation record;
    std::memcpy(record.Data(), arrived.data(), ProxyLocation::kSize);
    std::string host;
    uint16_t port = 0;
    ASSERT_TRUE(record.GetLocation(host, port));
    EXPECT_EQ(host, "proxy.target");
    EXPECT_EQ(port, 9000);
    EXPECT_EQ(arrived.substr(ProxyLocation::kSize), Message(3));
    EXPECT_EQ(Transfer(*m_server, *m_client, Message(4)), Message(4));
}

TEST_F(CompressedLoopback, BrokenBlocksFailTheStream)
{
    struct Case {
        char const* name;
        std::string bytes;
    };
    // Long-header blocks: flags, framed size, plain size (little-endian).
    auto header = [](uint8_t flags, uint32_t size, uint32_t plain) {
        std::string h(9, '\0');
        h[0] = static_cast<char>(flags);
        for (int i = 0; i < 4; ++i) {
            h[1 + i] = static_cast<char>(size >> (8 * i));
            h[5 + i] = static_cast<char>(plain >> (8 * i));
        }
        return h;
    };
    Case const cases[] = {
        { "claims 9 bytes", header(0x4B, 9, 100) },
        { "claims 5 bytes", header(0x4B, 5, 100) },
        { "too large", header(0x4B, 0x7FFFFFFF, 100) },
        { "plain too large", header(0x4B, 100, 0x7FFFFFF0) },
        { "garbage body", header(0x4B, 20, 500) + std::string(11, '\x55') },
        { "plain size mismatch", header(0x4A, 19, 99) + std::string(10, 'a') },
    };
    for (auto const& c : cases) {
        m_listener.reset(SocketFactory(false, true));
        ASSERT_TRUE(m_listener->Listen(0, true, 5));
        m_client.reset(SocketFactory(false, false));
        m_server = AcceptOne(*m_listener, *m_client);
        ASSERT_TRUE(m_server);
        uint32_t sent = 0;
        ASSERT_TRUE(PumpUntil([&] {
            EXPECT_TRUE(m_client->Send(c.bytes.data(), sent, static_cast<uint32_t>(c.bytes.size())));
            return sent == c.bytes.size();
        }));
        bool failed = false;
        PumpUntil(
            [&] {
                char buffer[64];
                uint32_t length = 0;
                failed = !m_server->Recv(buffer, length, sizeof buffer);
                return failed;
            },
            3000);
        EXPECT_TRUE(failed) << c.name;
        EXPECT_FALSE(m_server->Connected()) << c.name;
    }
}

} // namespace
