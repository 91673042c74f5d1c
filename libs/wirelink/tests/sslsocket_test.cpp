#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "loopback.h"
#include "wirelink/packet/proxylocation.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/compressedsocket.h"
#include "wirelink/socket/socketfactory.h"
#include "wirelink/socket/sslsocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A throwaway certificate authority with server and client certificates,
// made once for the suite with the openssl tool.
class Certificates {
public:
    Certificates()
    {
        if (std::system("command -v openssl > /dev/null 2>&1") != 0)
            return;
        std::string const dir = m_folder.Path();
        auto run = [&](std::string const& command) {
            return std::system(("cd '" + dir + "' && " + command + " > /dev/null 2>&1").c_str()) == 0;
        };
        std::string const key = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        auto ca = [&](std::string const& name) {
            return run("openssl req -x509 " + key + " -keyout " + name + ".key -out " + name
                + ".pem -days 2 -subj '/CN=" + name + " authority/O=Casino Test'");
        };
        auto leaf = [&](std::string const& name, std::string const& subject, std::string const& names,
                        std::string const& issuer) {
            std::ofstream(m_folder / (name + ".ext")) << "subjectAltName=" << names << "\n";
            return run("openssl req " + key + " -keyout " + name + ".key -out " + name + ".csr -subj '" + subject + "'")
                && run("openssl x509 -req -in " + name + ".csr -CA " + issuer + ".pem -CAkey " + issuer
                    + ".key -set_serial " + std::to_string(++m_serial) + " -days 2 -extfile " + name + ".ext -out "
                    + name + ".pem");
        };
        m_ready = ca("ca") && ca("otherca")
            && leaf("server", "/CN=localhost/O=Casino Test", "DNS:localhost,IP:127.0.0.1", "ca")
            && leaf("client", "/CN=player/O=Casino Test", "DNS:player", "ca")
            && leaf("elsewhere", "/CN=elsewhere.example/O=Casino Test", "DNS:elsewhere.example", "ca")
            && leaf("rogue", "/CN=localhost/O=Casino Test", "DNS:localhost,IP:127.0.0.1", "otherca");
    }

    bool Ready() const { return m_ready; }
    std::string operator()(std::string const& file) const { return m_folder / file; }

private:
    ScratchFolder m_folder;
    bool m_ready { false };
    int m_serial { 0 };
};

class TlsLoopback : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_certificates = new Certificates; }
    static void TearDownTestSuite()
    {
        delete s_certificates;
        s_certificates = nullptr;
    }

    void SetUp() override
    {
        if (!s_certificates->Ready())
            GTEST_SKIP() << "the openssl tool is missing or could not make the test certificates";
    }

    static std::string File(std::string const& name) { return (*s_certificates)(name); }

    // A listening socket that serves with the certificate `name`.
    SocketPtr Listener(std::string const& name, bool compressed = false)
    {
        SocketPtr listener(SocketFactory(true, compressed));
        auto* tls = dynamic_cast<SSLSocket*>(listener.get());
        tls->SetKeyFile(File(name + ".key"));
        tls->SetCertificateFile(File(name + ".pem"));
        EXPECT_TRUE(listener->Listen(0, true, 5));
        return listener;
    }

    SocketPtr Client(std::string const& caFile, bool compressed = false)
    {
        SocketPtr client(SocketFactory(true, compressed));
        dynamic_cast<SSLSocket*>(client.get())->SetCAVerifyFile(caFile.empty() ? "" : File(caFile));
        return client;
    }

    // True when the client's first bytes reach the server through TLS.
    bool Handshakes(SocketBase& listener, SocketBase& client, std::string const& host)
    {
        SocketPtr server = AcceptOne(listener, client, host);
        if (!server)
            return false;
        return Transfer(client, *server, "hello", SIZE_MAX, 5000) == "hello";
    }

    HostGlobals m_host;
    ox::log::CaptureSink m_log;
    static inline Certificates* s_certificates = nullptr;
};

TEST_F(TlsLoopback, OurClientAndServerTalkBothWays)
{
    SocketPtr listener = Listener("server");
    SocketPtr client = Client("ca.pem");
    SocketPtr server = AcceptOne(*listener, *client, "localhost");
    ASSERT_TRUE(server);
    // Nothing has been sent yet, so the client has not begun its handshake.
    char buffer[8];
    uint32_t length = 0;
    EXPECT_TRUE(client->Recv(buffer, length, sizeof buffer));
    EXPECT_EQ(length, 0u);

    std::string big(70000, 'q');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 23);
    EXPECT_EQ(Transfer(*client, *server, "to the server"), "to the server");
    EXPECT_EQ(Transfer(*server, *client, big), big);

    // A clean close reaches the peer as a closed socket.
    client->Close(true);
    ASSERT_TRUE(PumpUntil([&] {
        uint32_t got = 0;
        EXPECT_TRUE(server->Recv(buffer, got, sizeof buffer));
        return !server->Connected();
    }));
}

// A server that accepts and then says nothing fails the client's handshake
// once its time is up, instead of holding the socket for ever.
TEST_F(TlsLoopback, AMuteServerFailsTheHandshakeInTime)
{
    SocketPtr listener(SocketFactory(false, false));
    ASSERT_TRUE(listener->Listen(0, true, 5));
    SocketPtr client = Client("ca.pem");
    dynamic_cast<SSLSocket*>(client.get())->SetHandshakeTimeout(200);
    SocketPtr server = AcceptOne(*listener, *client, "localhost");
    ASSERT_TRUE(server);
    uint32_t sent = 0;
    EXPECT_TRUE(PumpUntil([&] { return !client->Send("hello", sent, 5); }));
    EXPECT_EQ(sent, 0u);
    EXPECT_TRUE(m_log.Contains("SSLSocket::Send: TLS handshake not done after 200 ms."));
}

TEST_F(TlsLoopback, ClientsRefuseServersTheyCannotTrust)
{
    struct Case {
        char const* name;
        char const* certificate;
        char const* caFile;
        char const* host;
        char const* commonName;
        bool accepted;
        char const* logged;
    };
    Case const cases[] = {
        { "dialled name", "server", "ca.pem", "localhost", "", true, "" },
        { "dialled address", "server", "ca.pem", "127.0.0.1", "", true, "" },
        { "common name in other case", "server", "ca.pem", "localhost", "LOCALHOST", true,
            "Certificate CommonName: localhost." },
        { "another host name", "elsewhere", "ca.pem", "localhost", "", false, "" },
        { "unknown authority", "rogue", "ca.pem", "localhost", "", false, "" },
        { "unknown authority, system store", "rogue", "", "localhost", "", false, "" },
        { "wrong common name", "server", "ca.pem", "localhost", "somebody", false,
            "Wrong commonname in certificate, was localhost should be somebody." },
    };
    for (auto const& c : cases) {
        m_log.Clear();
        SocketPtr listener = Listener(c.certificate);
        SocketPtr client = Client(c.caFile);
        dynamic_cast<SSLSocket*>(client.get())->SetVerifyPeerCertCommonName(c.commonName);
        EXPECT_EQ(Handshakes(*listener, *client, c.host), c.accepted) << c.name;
        if (*c.logged) {
            EXPECT_TRUE(m_log.Contains(c.logged)) << c.name;
        }
        if (!c.accepted) {
            EXPECT_FALSE(client->Connected()) << c.name;
        }
    }
}

TEST_F(TlsLoopback, OrganisationNameIsCheckedWhenExpected)
{
    SocketPtr listener = Listener("server");
    SocketPtr client = Client("ca.pem");
    dynamic_cast<SSLSocket*>(client.get())->SetVerifyPeerCertOrganizationName("casino test");
    EXPECT_TRUE(Handshakes(*listener, *client, "localhost"));

    SocketPtr listener2 = Listener("server");
    SocketPtr client2 = Client("ca.pem");
    dynamic_cast<SSLSocket*>(client2.get())->SetVerifyPeerCertOrganizationName("Other House");
    EXPECT_FALSE(Handshakes(*listener2, *client2, "localhost"));
    EXPECT_TRUE(m_log.Contains("Unable to verify certificate organization name."));
}

TEST_F(TlsLoopback, ProxyRecordAndCompressedBlocksTravelInsideTls)
{
    // The client waits for its record to go out inside its first send, so the
    // server runs on a thread of its own, as a real peer would.
    std::atomic<uint16_t> port { 0 };
    std::string arrived;
    std::thread server([&] {
        ThreadBlockScope block;
        SocketPtr listener = Listener("server");
        port = LocalPort(*listener);
        SocketBase* accepted = nullptr;
        PumpUntil([&] { return !listener->Accept(accepted) || accepted; });
        SocketPtr connection(accepted);
        if (!connection)
            return;
        arrived.assign(ProxyLocation::kSize + 5, '\0');
        uint32_t got = 0;
        PumpUntil(
            [&] { return !connection->Recv(arrived.data(), got, ProxyLocation::kSize + 5) || got == arrived.size(); });
        arrived.resize(got);
        xCommClosedown();
    });
    ASSERT_TRUE(PumpUntil([&] { return port != 0; }));
    SocketPtr client = Client("ca.pem");
    client->SetProxyConnect("table.example", 7001);
    ASSERT_TRUE(client->Connect("localhost", port));
    ASSERT_TRUE(PumpUntil([&] { return !client->Connecting(); }));
    uint32_t sent = 0;
    PumpUntil([&] { return !client->Send("after", sent, 5) || sent == 5; });
    server.join();
    ASSERT_EQ(arrived.size(), ProxyLocation::kSize + 5) << ::testing::PrintToString(m_log.Lines());
    ProxyLocation record;
    std::memcpy(record.Data(), arrived.data(), ProxyLocation::kSize);
    std::string host;
    uint16_t target = 0;
    ASSERT_TRUE(record.GetLocation(host, target));
    EXPECT_EQ(host, "table.example");
    EXPECT_EQ(target, 7001);
    EXPECT_EQ(arrived.substr(ProxyLocation::kSize), "after");

    SocketPtr compressedListener = Listener("server", true);
    SocketPtr compressedClient = Client("ca.pem", true);
    SocketPtr compressedServer = AcceptOne(*compressedListener, *compressedClient, "localhost");
    ASSERT_TRUE(compressedServer);
    std::string const message(3000, 'z');
    EXPECT_EQ(Transfer(*compressedClient, *compressedServer, message), message);
    EXPECT_EQ(Transfer(*compressedServer, *compressedClient, "short answer"), "short answer");
}

TEST_F(TlsLoopback, ServerWithAMismatchedKeyDropsEveryConnection)
{
    SocketPtr listener(SocketFactory(true, false));
    auto* tls = dynamic_cast<SSLSocket*>(listener.get());
    tls->SetKeyFile(File("client.key"));
    tls->SetCertificateFile(File("server.pem"));
    ASSERT_TRUE(listener->Listen(0, true, 5));
    SocketPtr client = Client("ca.pem");
    ASSERT_TRUE(client->Connect("localhost", LocalPort(*listener)));
    SocketBase* accepted = nullptr;
    PumpUntil([&] { return !listener->Accept(accepted) || m_log.Contains("SSLSocket::AttachInstance"); }, 3000);
    EXPECT_EQ(accepted, nullptr);
    EXPECT_TRUE(m_log.Contains("SSLConfig::CreateContext: SSL_CTX_check_private_key failed."));
}

// The openssl tool's test server, which sends back every line reversed.
class ReversingServer {
public:
    ReversingServer(std::string const& certificate, std::string const& key, uint16_t port)
    {
        m_pid = fork();
        if (m_pid == 0) {
            int const quiet = open("/dev/null", O_RDWR);
            dup2(quiet, 0);
            dup2(quiet, 1);
            dup2(quiet, 2);
            std::string const accept = std::to_string(port);
            execlp("openssl", "openssl", "s_server", "-rev", "-quiet", "-accept", accept.c_str(), "-cert",
                certificate.c_str(), "-key", key.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ReversingServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ReversingServer(ReversingServer const&) = delete;
    ReversingServer& operator=(ReversingServer const&) = delete;

private:
    pid_t m_pid { -1 };
};

TEST_F(TlsLoopback, OurClientTalksToTheOpensslTestServer)
{
    uint16_t port = 0;
    {
        SocketPtr probe(SocketFactory(false, false));
        ASSERT_TRUE(probe->Listen(0, true, 1));
        port = LocalPort(*probe);
    }
    ReversingServer peer(File("server.pem"), File("server.key"), port);
    std::string answer;
    // The server needs a moment before it listens.
    for (int attempt = 0; attempt < 50 && answer.empty(); ++attempt) {
        SocketPtr client = Client("ca.pem");
        if (!client->Connect("localhost", port)) {
            usleep(100000);
            continue;
        }
        if (!PumpUntil([&] { return !client->Connecting(); }, 2000) || !client->Connected()) {
            usleep(100000);
            continue;
        }
        std::string const line = "casino\n";
        uint32_t sent = 0;
        answer.assign(7, '\0');
        uint32_t got = 0;
        PumpUntil(
            [&] {
                if (!client->Send(line.data(), sent, 7) || !client->Recv(answer.data(), got, 7))
                    return true;
                return got == 7;
            },
            2000);
        answer.resize(got);
        if (answer.empty())
            usleep(100000);
    }
    EXPECT_EQ(answer, "onisac\n");
}

} // namespace
