#include "platform/ipc/packetsocket.h"

#include "groundwork/testing/scratchfolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// Without XDG_RUNTIME_DIR: the user's own runtime folder when the system
// keeps one, else a name in the temporary folder, which another user may
// have taken first; then nothing is listened on and the refusal says who.
TEST_F(PacketSocketTest, WithoutTheVariableTheUsersOwnRuntimeFolderComesBeforeTheTemporaryFolder)
{
    ScratchFolder root;
    ScratchFolder temporary;
    std::string const oldTemporary = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temporary.Path().c_str(), 1);
    PacketSocket::SetUserRuntimeRootForTesting(root.Path());
    std::string const uid = std::to_string(::getuid());
    std::string const own = root / uid;
    std::string const shared = temporary / ("casino-run-" + uid);

    PacketSocket server;
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    ASSERT_TRUE(server.Listen("test"));
    EXPECT_EQ(server.Path().rfind(own + "/test-", 0), 0u) << server.Path();
    server.Close();
    EXPECT_FALSE(std::filesystem::exists(shared));

    // A folder of the system's that is open to others is no private place.
    ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
    ASSERT_TRUE(server.Listen("test"));
    EXPECT_EQ(server.Path().rfind(shared + "/test-", 0), 0u) << server.Path();
    server.Close();

    // Squatted: the name made first, open to others (as root: given to nobody).
    ASSERT_EQ(::rmdir(shared.c_str()), 0);
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    bool const root0 = ::geteuid() == 0;
    if (root0) {
        ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
    }
    EXPECT_FALSE(server.Listen("test"));
    EXPECT_EQ(server.Refused().path, shared);
    EXPECT_EQ(platform::DescribeRefusal(server.Refused()),
        root0 ? shared + " belongs to user nobody (uid 65534)" : shared + " is open to other users (mode 0777)");

    PacketSocket::SetUserRuntimeRootForTesting("");
    if (oldTemporary.empty())
        ::unsetenv("TMPDIR");
    else
        ::setenv("TMPDIR", oldTemporary.c_str(), 1);
}

} // namespace
