/*
 * Runs a remote client against an echo server, through a proxy stub or directly, and checks that
 * data, the proxy's target and the forwarded client location arrive as expected. Server, proxy and
 * client each live on a CommThread of their own, so the tests reach them through that thread's
 * Call, Make, OnPass and WaitFor. StartServer has to come first because the client needs the port
 * it returns. After that the client is configured, Connect brings the connection up, and RoundTrip
 * compares the echoed text.
 */
#include "commthread.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/packet/proxylocation.h"
#include "wirelink/socket/socketbase.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/sslsocket.h"
#include "wirelink/testing/proxystub.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// An echo server of remote clients; it remembers the client location each
// connection's proxy location record gave.
struct EchoServer {
    // A client is stored only after Startup and SetConnectFromServer have both succeeded. On
    // failure the unique_ptr destroys it and the server gets false, so `clients` holds nothing but
    // connections that were taken over.
    static bool Accept(CCommRemoteServerBase* server, void* user, int32_t)
    {
        auto* echo = static_cast<EchoServer*>(user);
        auto client = std::make_unique<CCommRemoteClient>();
        // Raw packets without node packets; the clients in the tests below choose the same pair.
        client->SetPacketTypes(true, false);
        if (!client->Startup() || !client->SetConnectFromServer(server))
            return false;
        echo->clients.push_back(std::move(client));
        return true;
    }

    void Pass()
    {
        server.Handler();
        for (auto& client : clients) {
            // The record may still be on its way, so this is asked again on each pass until it
            // yields a location. The first one stays, because later clients find `location` no
            // longer empty.
            if (client->GetClientLocationFromProxyFlag() && location.empty()) {
                std::string host;
                uint16_t port = 0;
                if (client->GetClientLocationFromProxy(host, port))
                    location = host + ":" + std::to_string(port);
            }
            char* data = nullptr;
            uint32_t length = 0;
            // Drains all waiting packets. RecvRawData hands over a buffer that has to be freed
            // with delete[], and its length is passed along explicitly: the 3 bytes "abc" go back
            // as the 8 bytes "echo abc".
            while (client->IsConnected() && client->RecvRawData(data, length)) {
                std::string const answer = "echo " + std::string(data, length);
                client->SendRawData(answer.data(), static_cast<uint32_t>(answer.size()), false, true);
                delete[] data;
            }
        }
    }

    CCommRemoteServer server;
    std::vector<std::unique_ptr<CCommRemoteClient>> clients;
    std::string location;
};

class CommProxy : public ::testing::Test {
protected:
    // One certificate serves the whole suite, so the pointer is static and lives until the last
    // test is over.
    static void SetUpTestSuite() { s_certificate = new ServerCertificate; }
    static void TearDownTestSuite()
    {
        delete s_certificate;
        s_certificate = nullptr;
    }
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test needs to check for the
        // files itself.
        if (!s_certificate->Ready())
            GTEST_SKIP() << "the openssl tool is missing or could not make the test certificate";
    }

    // Clients trust the test authority; servers ask for no client certificate.
    static void TrustTestAuthority(SocketBase* socket)
    {
        // A socket without TLS gives null here and is left as it is, so callers need not know
        // which kind they hold.
        if (auto* secure = dynamic_cast<SSLSocket*>(socket))
            secure->SetCAVerifyFile((*s_certificate)("ca.pem"));
    }

    uint16_t StartServer(bool tls, bool fromProxy = false, std::vector<std::string> trusted = {})
    {
        m_echo = m_serverThread.Make<EchoServer>();
        int32_t const port = m_serverThread.Call([&] {
            // Port 0 lets the system pick a free port, which is why GetPort is asked only once
            // StartListen has succeeded.
            m_echo->server.SetPort(0);
            m_echo->server.SetCallbackFunction(EchoServer::Accept, m_echo, 0);
            m_echo->server.SetEncryption(tls, (*s_certificate)("server.key"), (*s_certificate)("server.pem"));
            if (fromProxy)
                m_echo->server.SetClientLocationFromProxy(true, trusted);
            return m_echo->server.StartListen() ? m_echo->server.GetPort() : -1;
        });
        // The pass captures this copy and not the fixture's m_echo, which a later StartServer call
        // overwrites from the test's own thread.
        EchoServer* echo = m_echo;
        m_serverThread.OnPass([echo] { echo->Pass(); });
        return static_cast<uint16_t>(port);
    }

    // Connects `client` on the client thread; true once the connection is up.
    bool Connect(CCommRemoteClient* client)
    {
        bool const started = m_clientThread.Call([&] {
            if (!client->Startup() || !client->Connect())
                return false;
            // Set before the first ConnectHandler call, so the authority is in place before the
            // connection can be reported as up.
            TrustTestAuthority(client->GetSocket());
            return true;
        });
        if (!started)
            return false;
        bool connected = false;
        bool failed = false;
        // A failure ends the wait at once; `connected` stays false both then and when the time
        // runs out.
        m_clientThread.WaitFor([&] {
            failed = !client->ConnectHandler(connected);
            return failed || connected;
        });
        return connected;
    }

    // Sends `text` and returns the server's answer ("<none>" after 10 s).
    std::string RoundTrip(CCommRemoteClient* client, std::string const& text)
    {
        EXPECT_TRUE(m_clientThread.Call(
            [&] { return client->SendRawData(text.data(), static_cast<uint32_t>(text.size()), false, true); }));
        std::string answer = "<none>";
        m_clientThread.WaitFor([&] {
            char* data = nullptr;
            uint32_t length = 0;
            if (!client->RecvRawData(data, length))
                return false;
            answer.assign(data, length);
            delete[] data;
            return true;
        });
        return answer;
    }

    // Members are destroyed in reverse order, so the three threads end before the log sink and the
    // host globals go away.
    HostGlobals m_host;
    ox::log::CaptureSink m_log;
    CommThread m_serverThread;
    CommThread m_proxyThread;
    CommThread m_clientThread;
    EchoServer* m_echo { nullptr };
    static inline ServerCertificate* s_certificate = nullptr;
};

TEST_F(CommProxy, PlainTlsAndCompressedConnectionsPassThroughAProxy)
{
    struct Case {
        char const* what;
        bool tls;
        bool compressed;
    };
    // TLS and compression are each tried alone, never together.
    Case const cases[] = { { "plain", false, false }, { "TLS", true, false }, { "compressed", false, true } };
    for (auto const& c : cases) {
        uint16_t const serverPort = StartServer(c.tls);
        auto* stub = m_proxyThread.Make<ProxyStub>();
        ASSERT_TRUE(m_proxyThread.Call([&] {
            stub->m_trust = TrustTestAuthority;
            return stub->Listen(c.tls, c.compressed, *s_certificate);
        })) << c.what;
        uint16_t const proxyPort = m_proxyThread.Call([&] { return stub->Port(); });
        m_proxyThread.OnPass([stub] { stub->Pass(); });

        auto* client = m_clientThread.Make<CCommRemoteClient>();
        m_clientThread.Call([&] {
            client->SetPacketTypes(true, false);
            client->SetRemoteLocation("127.0.0.1", serverPort);
            client->SetProxy("127.0.0.1", proxyPort, c.compressed);
            client->SetEncryption(c.tls);
        });
        ASSERT_TRUE(Connect(client)) << c.what << ::testing::PrintToString(m_log.Lines());
        // For "plain" this makes 19 + 5 + 3000 = 3024 bytes, and the echo is 5 bytes longer.
        std::string const text = std::string("through the proxy, ") + c.what + std::string(3000, '.');
        EXPECT_EQ(RoundTrip(client, text), "echo " + text) << c.what;
        // A direct connection would echo the text just as well; the target recorded by the stub
        // shows that the request went through it.
        EXPECT_EQ(m_proxyThread.Call([&] { return stub->m_host + ":" + std::to_string(stub->m_port); }),
            "127.0.0.1:" + std::to_string(serverPort))
            << c.what;

        m_clientThread.Call([&] { client->Disconnect(); });
        // The empty function replaces the pass that captured this round's stub before the next
        // case makes another.
        m_proxyThread.OnPass({});
    }
}

TEST_F(CommProxy, AForwardLocationReachesAServerThatTrustsTheSender)
{
    uint16_t const port = StartServer(false, true, { "127.0.0.1" });
    auto* client = m_clientThread.Make<CCommRemoteClient>();
    m_clientThread.Call([&] {
        client->SetPacketTypes(true, false);
        client->SetRemoteLocation("127.0.0.1", port);
        client->SetForwardLocation("10.0.0.7", 4242);
    });
    ASSERT_TRUE(Connect(client));
    EXPECT_EQ(RoundTrip(client, "after the record"), "echo after the record");
    // Asked only after the round trip, since `location` stays empty until the record has reached
    // the server.
    EXPECT_EQ(m_serverThread.Call([&] { return m_echo->location; }), "10.0.0.7:4242");
}

TEST_F(CommProxy, AServerRefusesLocationsFromPeersItDoesNotTrust)
{
    uint16_t const port = StartServer(false, true, { "10.9.9.9" });
    auto* client = m_clientThread.Make<CCommRemoteClient>();
    m_clientThread.Call([&] {
        client->SetPacketTypes(true, false);
        client->SetRemoteLocation("127.0.0.1", port);
        client->SetForwardLocation("10.0.0.7", 4242);
    });
    // The result is ignored because the connection may come up briefly before the server drops it;
    // what counts is that it ends.
    Connect(client);
    EXPECT_TRUE(m_clientThread.WaitFor([&] { return !client->IsConnected(); }));
    EXPECT_TRUE(m_log.Contains("Proxy location from a peer that is not a trusted proxy refused (127.0.0.1)"));
    EXPECT_EQ(m_serverThread.Call([&] { return m_echo->clients.size(); }), 0u);
}

} // namespace
