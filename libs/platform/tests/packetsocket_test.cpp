#include "platform/packetsocket.h"

#include "groundwork/testing/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::PacketSocket;

namespace {

class PacketSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (char const* old = std::getenv("XDG_RUNTIME_DIR"))
            m_old = old;
        ::setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_old.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
    }

    ScratchFolder m_runtime;
    std::string m_old;
};

TEST_F(PacketSocketTest, RecordsArriveWholeBetweenAPrivateFileAndTheExpectedPeer)
{
    PacketSocket server;
    ASSERT_TRUE(server.Listen("test"));
    std::string const path = server.Path();
    struct stat info { };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(server.Accept(0)) << "nobody there yet";

    // A peer that is not the process the server waits for is shut out.
    PacketSocket stranger;
    ASSERT_TRUE(stranger.Connect(path));
    EXPECT_FALSE(server.Accept(::getpid() + 1));
    EXPECT_FALSE(server.IsConnected());

    PacketSocket client;
    ASSERT_TRUE(client.Connect(path));
    ASSERT_TRUE(server.Accept(::getpid()));
    EXPECT_NE(::stat(path.c_str(), &info), 0) << "the file goes once the peer is in";
    EXPECT_TRUE(server.PeerAlive());

    char const first[] = "one";
    std::string const second(3000, 'x');
    ASSERT_TRUE(client.Send(first, 3));
    ASSERT_TRUE(client.Send(second.data(), second.size()));
    char buffer[4096];
    size_t size = 0;
    ASSERT_EQ(server.Receive(buffer, sizeof buffer, size, 1000), PacketSocket::Result::Record);
    EXPECT_EQ(std::string(buffer, size), "one");
    // Too long for the buffer: refused, not cut silently.
    EXPECT_EQ(server.Receive(buffer, 100, size, 1000), PacketSocket::Result::Failed);
    EXPECT_EQ(server.Receive(buffer, sizeof buffer, size, 20), PacketSocket::Result::TimedOut);

    client.Close();
    EXPECT_EQ(server.Receive(buffer, sizeof buffer, size, 1000), PacketSocket::Result::Closed);
    EXPECT_FALSE(server.PeerAlive());
}

TEST_F(PacketSocketTest, AFolderOpenToOthersIsRefused)
{
    ASSERT_EQ(::chmod(m_runtime.Path().c_str(), 0755), 0);
    PacketSocket server;
    EXPECT_FALSE(server.Listen("test"));
    ASSERT_EQ(::chmod(m_runtime.Path().c_str(), 0700), 0);
    EXPECT_TRUE(server.Listen("test"));
}

} // namespace
