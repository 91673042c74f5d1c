// The chat's connection when the server goes away between two of the
// client's sends: the sends fail, and the player's client lives on.

#include "chatfixture.h"

#include "common/chat/tokenclient.h"

#include <gloox/connectiontcpbase.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace {

// A loopback listener whose one connection ends with a reset, as a server
// that crashed or restarted leaves it.
class ResettingServer {
public:
    ResettingServer()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~ResettingServer()
    {
        if (m_listener >= 0)
            ::close(m_listener);
    }
    ResettingServer(ResettingServer const&) = delete;
    ResettingServer& operator=(ResettingServer const&) = delete;

    [[nodiscard]] int Port() const { return m_port; }

    // Takes the waiting connection, reads until `expected` came, and resets it.
    bool ReadThenReset(std::string const& expected)
    {
        int const fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        timeval slice { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
        std::string input;
        auto const end = std::chrono::steady_clock::now() + chattest::kWait;
        while (input.find(expected) == std::string::npos && std::chrono::steady_clock::now() < end) {
            char buffer[4096];
            ssize_t const got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got == 0)
                break;
            if (got > 0)
                input.append(buffer, static_cast<size_t>(got));
        }
        linger const abort { 1, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        ::close(fd);
        return input.find(expected) != std::string::npos;
    }

private:
    int m_listener { -1 };
    int m_port { 0 };
};

// Waits until the reset reached `fd`.
bool AwaitReset(int fd)
{
    pollfd poll { fd, POLLIN, 0 };
    return ::poll(&poll, 1, static_cast<int>(std::chrono::milliseconds(chattest::kWait).count())) == 1;
}

TEST(ChatConnectionTest, SendsAfterTheServerResetTheConnectionFailWithoutKillingTheClient)
{
    // Under an ignored SIGPIPE this test could not tell.
    struct sigaction pipe { };
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &pipe), 0);
    ASSERT_EQ(pipe.sa_handler, SIG_DFL);
    chattest::Prosody prosody;
    std::string why;
    if (!chattest::Prosody::Find(prosody, why))
        GTEST_SKIP() << why;
    ResettingServer server;
    ASSERT_NE(server.Port(), 0);

    common::TokenJid jid("player@127.0.0.1/Didiru");
    common::TokenClient client(jid, "", server.Port());
    client.setAuthorityFile(prosody.ca);
    ASSERT_TRUE(client.connectChecked(false));
    auto* connection = dynamic_cast<gloox::ConnectionTCPBase*>(client.connectionImpl());
    ASSERT_NE(connection, nullptr);
    // What went out before the reset arrived whole: the stream's opening.
    ASSERT_TRUE(server.ReadThenReset("<stream:stream"));
    ASSERT_TRUE(AwaitReset(connection->socket()));
    // The receiving thread took the reset and has not yet cleaned up when the
    // player's next line goes out: that send finds the connection shut, which
    // raises SIGPIPE unless the send says otherwise.
    char byte = 0;
    ASSERT_EQ(::recv(connection->socket(), &byte, 1, MSG_DONTWAIT), -1);

    EXPECT_FALSE(connection->send("<presence/>"));
    client.whitespacePing();
    // The receiving side reports the lost connection as usual.
    EXPECT_NE(client.recv(0), gloox::ConnNoError);
}

} // namespace
