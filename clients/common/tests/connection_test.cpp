/*
 * Drives a Connection through its whole search against servers on loopback addresses that run on
 * threads of their own. The search asks proxies for AllowLogin, and a positive answer gives the
 * app-server connection; if told to go on, the client then dials either the main server, which
 * names a user process in a text, or a user handler directly. The test thread moves everything by
 * passes that call Tick(), and it judges the outcome by recorded messages, log lines and what the
 * servers saw. Objects that server threads use, such as logs, sinks and texts, are declared before
 * the servers so that they outlive those threads. Time limits are reached by advancing a fake
 * clock, not by waiting.
 */
#include "common/connection/connection.h"
#include "common/connection/initparams.h"
#include "commserverthread.h"
#include "messagerecorder.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/node/commnode.h"
#include "wirelink/socket/sslsocket.h"
#include "wirelink/testing/appservertestserver.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using Reply = ScriptedAppServer::Reply;
using Request = ScriptedAppServer::Request;

class TestConnection : public common::Connection {
public:
    TestConnection() = default;
};

// Result 1 lets the client in and 0 refuses it. In these tests server type 1 leads the client to
// the main server and type 2 straight to a user handler.
Reply AllowLogin(int result, int serverType)
{
    return Reply { { ScriptedAppServer::Answer { "<DEDEVOUser.AllowLogin><Result>" + std::to_string(result)
        + "</Result><ServerType>" + std::to_string(serverType) + "</ServerType></DEDEVOUser.AllowLogin>" } } };
}

// What the proxies were asked, in order, as "proxy>server:port".
class AskLog {
public:
    // Wraps a script so that the request is noted before it is answered. The returned function
    // keeps a pointer to this log, so the log must outlive the server that runs it.
    ScriptedAppServer::Script Proxy(std::string name, std::function<Reply(Request const&)> reply)
    {
        return [this, name, reply](Request const& request) {
            {
                // Several proxies write here from their own threads. The lock covers the note
                // alone, so one proxy's reply does not hold up another's.
                std::lock_guard lock(m_mutex);
                m_asked.push_back(name + ">" + request.proxyTarget);
            }
            return reply(request);
        };
    }
    std::vector<std::string> Asked() const
    {
        // Hands out a copy made under the lock, since a server may add an entry while the test
        // looks at the result.
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_asked;
};

// One port serves all hosts in the list, so a test with two proxies must run both on the same
// port. The hosts may be separated by blanks or by "+".
common::ProxyConfig Proxies(std::string const& hosts, uint16_t port)
{
    common::ProxyConfig config;
    config.SetMainServerProxy(false, false, hosts, port, false);
    return config;
}

// Members are destroyed in reverse order, so the recorder goes first and the globals last, after
// whatever a test declared in its own body.
class ConnectionTest : public ::testing::Test {
protected:
    // Passes of `ms` of the clock each, until `done` holds.
    bool Run(TestConnection& connection, std::function<bool()> const& done, uint32_t ms = 100, int passes = kNoCount)
    {
        return PassUntil(done, passes, [&] {
            // The clock moves before the tick, so a limit can be noticed in the same pass. Tests
            // with real traffic use steps of 1 ms, because steps of 100 would use up 3000 ms in
            // thirty passes, before a server thread may have answered.
            m_clock.Advance(ms);
            connection.Tick();
        });
    }

    HostGlobals m_globals;
    FakeClock m_clock;
    MessageRecorder m_messages;
};

} // namespace

TEST(ProcessInfo, TheUserProcessTextOfTheMainServer)
{
    struct Row {
        std::string text;
        bool taken;
        char const* host;
        int port;
    };
    // Rows with an explicit length carry bytes that a plain literal would lose. The first counts
    // 25 characters and the terminator; the third has 16 bytes up to its terminator and 9 more
    // behind it, which must be ignored.
    Row const rows[] = {
        { std::string("UserProcess=10.1.2.3:7000", 26), true, "10.1.2.3", 7000 },
        { "UserProcess=10.1.2.3:7000", true, "10.1.2.3", 7000 }, // no terminator: bounded by the length
        { std::string("UserProcess=h:1\0garbage:9", 25), true, "h", 1 },
        { "UserProcess x=a=b:65535", true, "b", 65535 },
        { "UserProcess=host:", false, "", 0 },
        { "UserProcess 10.1.2.3:7000", false, "", 0 }, // no "="
        { "UserProcess=10.1.2.3:99999", false, "", 0 },
        { "UserProcess=10.1.2.3:0", false, "", 0 },
        { "UserProcess=10.1.2.3:70x", false, "", 0 },
        { "UserProcess=a:1=b", false, "", 0 }, // the last ":" before the last "="
        { "UserProcess=:", false, "", 0 },
        { "YouMayNotGetProcess", false, "", 0 },
        { "", false, "", 0 },
    };
    for (auto const& row : rows) {
        // Fresh for each row, so that a refused text is seen to leave an empty host and port 0 and
        // not the values of the row before.
        std::string host;
        int port = 0;
        EXPECT_EQ(
            common::ReceiveProcessInfo(row.text.data(), static_cast<uint32_t>(row.text.size()), host, port), row.taken)
            << row.text;
        EXPECT_EQ(host, row.host) << row.text;
        EXPECT_EQ(port, row.port) << row.text;
    }
    std::string host;
    int port = 0;
    // A null text is refused even when the length claims there is something to read.
    EXPECT_FALSE(common::ReceiveProcessInfo(nullptr, 5, host, port));
}

TEST_F(ConnectionTest, EveryPairIsAskedTwiceInOneShuffledOrderAndAllRefusalsEndTheSearch)
{
    // Declared before both servers, whose threads write to it until they are destroyed.
    AskLog asks;
    auto const refuse = [](Request const&) { return AllowLogin(0, 1); };
    ScriptedAppServer p1(asks.Proxy("p1", refuse), nullptr, 0, true, 0, "127.0.0.2");
    // Takes over the first proxy's port on another loopback address, because the proxy
    // configuration has a single port for all its hosts.
    ScriptedAppServer p2(asks.Proxy("p2", refuse), nullptr, 0, true, 0, "127.0.0.3", p1.Port());
    ASSERT_NE(p2.Port(), 0);
    ox::log::CaptureSink sink;
    TestConnection connection;
    // A list of nothing but separators yields no host, so the search is refused before it starts.
    EXPECT_FALSE(connection.InitRemote("127.0.0.4", 4000, "", 4001, Proxies(" + ", p1.Port())));
    EXPECT_TRUE(sink.Contains("No proxy or server hosts"));
    // The port of the AllowLogin requests is checked here at once, unlike the main server's port,
    // which is first checked when it is dialled.
    EXPECT_FALSE(connection.InitRemote("127.0.0.4", 4000, "", 70000, Proxies("127.0.0.2", p1.Port())));
    // Three servers and two proxies make six pairs, and each pair is tried twice, so twelve
    // requests are expected. They go to port 4001, not to the main server's 4000.
    ASSERT_TRUE(connection.InitRemote(
        "127.0.0.4+127.0.0.5 127.0.0.6", 4000, "not used", 4001, Proxies("127.0.0.2 127.0.0.3", p1.Port())));
    EXPECT_TRUE(Run(connection, [this] { return m_messages.Has("UnableToConnect"); }));

    // What the proxies were asked; the order is the client's, as its log gives it
    // (two server threads may record theirs the other way round).
    std::vector<std::string> asked = asks.Asked();
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked,
        (std::vector<std::string> { "p1>127.0.0.4:4001", "p1>127.0.0.4:4001", "p1>127.0.0.5:4001", "p1>127.0.0.5:4001",
            "p1>127.0.0.6:4001", "p1>127.0.0.6:4001", "p2>127.0.0.4:4001", "p2>127.0.0.4:4001", "p2>127.0.0.5:4001",
            "p2>127.0.0.5:4001", "p2>127.0.0.6:4001", "p2>127.0.0.6:4001" }));
    // The log is written by the client alone, so its lines give the true order of the attempts.
    std::vector<std::string> tested;
    for (auto const& line : sink.Lines())
        if (line.find("Testing connection to server") != std::string::npos)
            tested.push_back(line);
    ASSERT_EQ(tested.size(), 12u);
    // Six different lines come first and the same six follow in the same order: the pairs are
    // shuffled once and the list is then repeated, not shuffled again.
    EXPECT_EQ(std::set<std::string>(tested.begin(), tested.begin() + 6).size(), 6u);
    EXPECT_TRUE(std::equal(tested.begin(), tested.begin() + 6, tested.begin() + 6));
    EXPECT_TRUE(sink.Contains("Not allowed to login to node 127.0.0.5 with proxy 127.0.0.3, skipping it"));
    EXPECT_TRUE(sink.Contains("No response from any node, failed connecting to the casino cluster"));
    EXPECT_FALSE(connection.IsConnectedToAppServer());
    // Nothing was ever connected, so the failed search must not be announced as a lost connection.
    EXPECT_FALSE(m_messages.Has("Disconnected"));
}

TEST_F(ConnectionTest, ASilentPairIsAskedAgainAfter3000MsAndGivenUp30000MsAfterThatRequest)
{
    // The script returns a reply without any answer in it, so the request is taken but stays open.
    ScriptedAppServer silent([](Request const&) { return Reply {}; }, nullptr, 0, true, 0, "127.0.0.2");
    ox::log::CaptureSink sink;
    TestConnection connection;
    // The first request loads the random-number library, and a loaded machine
    // stretches a pass to tens of milliseconds: only a frozen clock lets the
    // limits be checked to the millisecond.
    m_clock.Freeze();
    ASSERT_TRUE(connection.InitRemote("127.0.0.4", 4000, "", 4001, Proxies("127.0.0.2", silent.Port())));
    // Counts the attempts made so far by their log lines, since the proxy's own record would lag
    // behind on its thread.
    auto const tests = [&sink] {
        auto const lines = sink.Lines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](std::string const& line) {
            return line.find("Testing connection to server 127.0.0.4 with proxy 127.0.0.2") != std::string::npos;
        }));
    };
    // The first request leaves from within InitRemote(), before any tick. That is why the clock is
    // frozen ahead of the call.
    EXPECT_EQ(tests(), 1u);
    auto const step = [&](uint32_t ms) {
        m_clock.Advance(ms);
        Pass([&] { connection.Tick(); });
    };
    // The limit is exceeded, not reached: after exactly 3000 ms nothing happens, and at 3001 the
    // second request goes out.
    step(3000);
    EXPECT_EQ(tests(), 1u);
    step(1);
    EXPECT_EQ(tests(), 2u);
    // Counted from the second request, so the clock stands at 33001 ms after the start and the
    // search is still alive. One more millisecond ends it.
    step(30000);
    EXPECT_FALSE(m_messages.Has("UnableToConnect"));
    step(1);
    // Moves no time; it gives the message one further pass to arrive before it is looked for.
    step(0);
    EXPECT_TRUE(sink.Contains("Timeout waiting for answer from any node, giving up connecting to the casino cluster"));
    EXPECT_TRUE(m_messages.Has("UnableToConnect"));
}

TEST_F(ConnectionTest, TheMainServerNamesTheUserProcessWhoseInfoNodeAnswersPings)
{
    std::mutex mutex;
    std::vector<std::string> echoes;
    bool pinged = false;
    // Started ahead of the main server, whose text must contain this server's port.
    auto user = std::make_unique<CommServerThread>(nullptr, [&](auto& clients) {
        for (auto& client : clients) {
            if (!pinged && client->IsConnected()) {
                // The flag takes the result of the send, so a ping that could not be sent is tried
                // again on the next pass. The five bytes are the word and its terminator.
                pinged = client->SendRawData("Ping", 5, false, true);
            }
            char* data = nullptr;
            uint32_t length = 0;
            while (client->RecvRawData(data, length)) {
                std::lock_guard lock(mutex);
                echoes.emplace_back(data, length);
                // The receiver owns the buffer it is handed and must free it as an array.
                delete[] data;
            }
        }
    });
    // The accept callback below refers to this string from the server's thread, so it has to be
    // declared before that server.
    std::string const process = "UserProcess=127.0.0.1:" + std::to_string(user->Port());
    CommServerThread main([&process](CCommRemoteClient& client) {
        // The extra byte sends the terminator along with the text.
        client.SendRawData(process.c_str(), static_cast<uint32_t>(process.size() + 1), false, true);
    });
    ScriptedAppServer proxy([](Request const&) { return AllowLogin(1, 1); }, nullptr, 0, true, 0, "127.0.0.2");
    TestConnection connection;
    connection.SetGoOnToUserProcess(true);
    ASSERT_TRUE(connection.InitRemote("127.0.0.1", main.Port(), "", 4001, Proxies("127.0.0.2", proxy.Port())));
    ASSERT_TRUE(Run(
        connection, [this] { return m_messages.Has("Connection.ConnectedToUserProcess"); }, 1));
    EXPECT_EQ(m_messages.Messages().front(), "Connection.ConnectedToAppServer");
    EXPECT_TRUE(connection.IsConnectedToAppServer() && connection.IsConnectedToUserprocess());
    ASSERT_NE(connection.GetInfoNode(), nullptr);
    // On this path the node's id is the port of the user process, whereas a user handler's node
    // gets a random one.
    EXPECT_EQ(connection.GetInfoNode()->GetId(), user->Port());
    EXPECT_EQ(main.Accepted(), 1);

    auto const echoed = [&] {
        // The predicate runs on the test's thread while the server thread may be adding an echo.
        std::lock_guard lock(mutex);
        return !echoes.empty();
    };
    ASSERT_TRUE(Run(connection, echoed, 1));
    EXPECT_EQ(echoes.front(), std::string("Ping", 5));
    // The ping was answered inside the connection and must not show up as data for the node's
    // users.
    EXPECT_FALSE(connection.GetInfoNode()->IsDataAvailable(false));
    EXPECT_FALSE(connection.PeekInfoNodeItem("Ping"));

    // Destroying the server closes its sockets, which the client has to notice by itself during
    // its passes.
    user.reset(); // the user process goes away
    EXPECT_TRUE(Run(
        connection, [this] { return m_messages.Has("Disconnected"); }, 1));
    // A connection that was complete and then broke is reported as lost, not as a failed attempt.
    EXPECT_FALSE(m_messages.Has("UnableToConnect"));
    connection.Exit();
}

TEST_F(ConnectionTest, AFullCasinoRefusesTheUserProcess)
{
    // Made before the servers, so that it outlives the threads that log into it.
    ox::log::CaptureSink sink;
    // The main server accepts the connection but answers with a refusal in place of a process
    // name: 19 characters and the terminator.
    CommServerThread main(
        [](CCommRemoteClient& client) { client.SendRawData("YouMayNotGetProcess", 20, false, true); });
    ScriptedAppServer proxy([](Request const&) { return AllowLogin(1, 1); }, nullptr, 0, true, 0, "127.0.0.2");
    TestConnection connection;
    connection.SetGoOnToUserProcess(true);
    ASSERT_TRUE(connection.InitRemote("127.0.0.1", main.Port(), "", 4001, Proxies("127.0.0.2", proxy.Port())));
    ASSERT_TRUE(Run(
        connection, [this] { return m_messages.Has("UnableToConnect"); }, 1));
    EXPECT_EQ(connection.GetErrorType(), common::Connection::ERROR_NO_USER_PROCESS);
    EXPECT_TRUE(sink.Contains("The casino has reached its maximum number of players."));
    // The earlier login is not undone by the refusal; the failure concerns the second stage alone.
    EXPECT_TRUE(connection.IsConnectedToAppServer());
    EXPECT_FALSE(connection.IsConnectedToUserprocess());
}

TEST_F(ConnectionTest, WithoutGoingOnTheChosenRequestServesLaterRequests)
{
    ScriptedAppServer proxy(
        [](Request const& request) {
            // The login gets the usual answer; any other service gets a value wrapped in its own
            // name, so the later request can be told apart from the login.
            if (request.service == "DEDEVOUser.AllowLogin")
                return AllowLogin(1, 1);
            return Reply { { ScriptedAppServer::Answer {
                "<" + request.service + "><Value>later</Value></" + request.service + ">" } } };
        },
        nullptr, 0, true, 0, "127.0.0.2");
    TestConnection connection;
    // The server named here is not run by the test. Since the connection was not told to go on,
    // that address must never be dialled.
    ASSERT_TRUE(connection.InitRemote("127.0.0.9", 1, "", 4001, Proxies("127.0.0.2", proxy.Port())));
    ASSERT_TRUE(Run(
        connection, [this] { return m_messages.Has("Connection.ConnectedToAppServer"); }, 1));
    // Twenty more passes give an unwanted dial the time to happen and to fail, which would add a
    // second message.
    for (int i = 0; i < 20; ++i)
        Pass([&] { connection.Tick(); });
    EXPECT_EQ(m_messages.Messages().size(), 1u); // nothing dialled, nothing failed
    ASSERT_NE(connection.GetAppServerRequest(), nullptr);
    ParamIO tree(":");
    tree.write("DEDEVOUser.Later:Ask", std::string("1"));
    ParamIO answer(":");
    // The answer is read right after the call, so this request is completed before Ask() returns.
    ASSERT_TRUE(connection.GetAppServerRequest()->Ask(tree, &answer, true));
    std::string value;
    EXPECT_TRUE(answer.read("DEDEVOUser.Later:Value", value));
    EXPECT_EQ(value, "later");
    // The later request went through the same proxy to the same server as the successful login,
    // because the search's own request object is used again.
    EXPECT_EQ(proxy.Requests().back().proxyTarget, "127.0.0.9:4001");
}

TEST_F(ConnectionTest, AnOutsideConnectRequestStartsNothing)
{
    ScriptedAppServer proxy([](Request const&) { return AllowLogin(1, 1); }, nullptr, 0, true, 0, "127.0.0.2");
    // Filled with values that would work, so that the message's origin is the one thing left to
    // stop the search.
    common::InitParams& parameters = common::InitParams::Instance();
    parameters.mainServerHosts = "127.0.0.9";
    parameters.mainServerPort = 1;
    parameters.appServerPort = 4001;
    parameters.proxyConfig = Proxies("127.0.0.2", proxy.Port());
    TestConnection connection;
    msgcoord::Message outside("Connection.ConnectRemote");
    // Marks the message as coming from outside the program. The connect request must not be obeyed
    // from there, or an outsider could start a connection.
    outside.SetOrigin(msgcoord::Message::Origin::Outside);
    msgcoord::Coordinator::Instance().SendAsync(outside);
    // The message is sent asynchronously, so passes are needed before its lack of effect means
    // anything.
    for (int i = 0; i < 50; ++i)
        Pass([&] { connection.Tick(); });
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_FALSE(connection.IsConnectedToAppServer());
    // The parameters are shared by the whole process, so the hosts and the proxies are cleared for
    // the tests that follow.
    parameters.mainServerHosts.clear();
    parameters.proxyConfig = common::ProxyConfig();
}

TEST_F(ConnectionTest, AUserHandlerGetsARandomIdAndExitLeavesAPeerThatDoesNotRead)
{
    ScriptedAppServer handler(
        [](Request const&) { return Reply {}; }, [](int) { return ScriptedAppServer::Mode::NeverRead; });
    // Type 2 makes the client dial the handler directly, without a main server or a process text
    // in between.
    ScriptedAppServer proxy([](Request const&) { return AllowLogin(1, 2); }, nullptr, 0, true, 0, "127.0.0.2");
    TestConnection connection;
    connection.SetGoOnToUserProcess(true);
    ASSERT_TRUE(connection.InitRemote("127.0.0.1", handler.Port(), "", 4001, Proxies("127.0.0.2", proxy.Port())));
    ASSERT_TRUE(Run(
        connection, [this] { return m_messages.Has("Connection.ConnectedToUserProcess"); }, 1));
    EXPECT_TRUE(connection.ToUserHandler());
    CCommRemoteClient* comm = connection.GetCommObject();
    ASSERT_NE(comm, nullptr);
    // The lower 16 bits of the id hold the connection's local port; the upper bits are left out of
    // the comparison because they are random.
    EXPECT_EQ(connection.GetInfoNode()->GetId() & 0xFFFFu, comm->GetLocalPort());

    // Fill what the peer never reads, then leave.
    std::string const block(60000, 'x');
    // Up to 100 blocks of 60000 bytes, or 6000000 in all, are offered. The loop ends early once a
    // send is refused, which means the buffers are full.
    for (int i = 0; i < 100 && comm->SendRawData(block.data(), static_cast<uint32_t>(block.size()), true, false); ++i)
        comm->Handler();
    // Proves that data is still waiting, without which Exit() would have nothing to wait for and
    // the timeout would go untested.
    EXPECT_FALSE(comm->IsFlushed());
    connection.SetExitFlushTimeout(200);
    // The peer will never take the rest, so Exit() has to stop waiting by its timeout. The
    // connection object is gone afterwards, and the pointer fetched above must not be used again.
    connection.Exit();
    EXPECT_EQ(connection.GetCommObject(), nullptr);
}

TEST_F(ConnectionTest, The2001stPassWithoutProcessInformationFails)
{
    ox::log::CaptureSink sink; // outlives the server threads
    // A text that names no process: the client is connected and receives data, but not what it
    // waits for.
    CommServerThread main([](CCommRemoteClient& client) { client.SendRawData("Welcome", 8, false, true); });
    ScriptedAppServer proxy([](Request const&) { return AllowLogin(1, 1); }, nullptr, 0, true, 0, "127.0.0.2");
    TestConnection connection;
    connection.SetGoOnToUserProcess(true);
    ASSERT_TRUE(connection.InitRemote("127.0.0.1", main.Port(), "", 4001, Proxies("127.0.0.2", proxy.Port())));
    ASSERT_TRUE(Run(
        connection, [this] { return m_messages.Has("Connection.ConnectedToAppServer"); }, 1));
    // One pass dials the main server, a few connect, then 2001 wait for the text.
    int passes = 0;
    // The clock is not advanced here, since the limit is a number of passes. The bound of 2100
    // keeps a broken limit from looping for ever.
    while (!m_messages.Has("UnableToConnect") && passes < 2100) {
        Pass([&] { connection.Tick(); });
        ++passes;
    }
    EXPECT_TRUE(sink.Contains("Connection::ConnectToMainServerPoll: Network timeout, retrieve user-process info."));
    // At least one pass to dial, one to connect and 2001 to wait make 2003. The upper bound leaves
    // room for a connection that takes several passes to come up.
    EXPECT_GE(passes, 2003);
    EXPECT_LE(passes, 2050);
    // The failure ends the attempt; the client does not dial the main server a second time.
    EXPECT_EQ(main.Accepted(), 1);
}

TEST_F(ConnectionTest, ANewSearchDropsTheNodesOfTheOldOne)
{
    ScriptedAppServer silent([](Request const&) { return Reply {}; }, nullptr, 0, true, 0, "127.0.0.2");
    ScriptedAppServer refusing([](Request const&) { return AllowLogin(0, 1); }, nullptr, 0, true, 0, "127.0.0.3");
    ox::log::CaptureSink sink;
    TestConnection connection;
    ASSERT_TRUE(connection.InitRemote("127.0.0.4", 4000, "", 4001, Proxies("127.0.0.2", silent.Port())));
    // Starts while the first search still waits for its silent proxy, and must replace that search
    // instead of joining it.
    ASSERT_TRUE(connection.InitRemote("127.0.0.4", 4000, "", 4001, Proxies("127.0.0.3", refusing.Port())));
    EXPECT_TRUE(Run(connection, [this] { return m_messages.Has("UnableToConnect"); }));
    EXPECT_TRUE(sink.Contains("No response from any node, failed connecting to the casino cluster"));
    // A node left over from the first search would keep the second one waiting until the time
    // limit, and this line would appear in place of the quick failure.
    EXPECT_FALSE(sink.Contains("Timeout waiting for answer from any node"));
    // One server and one proxy make one pair, asked twice.
    EXPECT_EQ(refusing.Requests().size(), 2u);
    auto const lines = sink.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                  [](std::string const& line) {
                      return line.find("Testing connection to server 127.0.0.4 with proxy 127.0.0.2")
                          != std::string::npos;
                  }),
        1); // the old search's second copy is never tested
}

TEST_F(ConnectionTest, AServerPortOutside16BitsIsRefusedWhereTheConnectionIsMade)
{
    struct Row {
        int port;
        int serverType;
    };
    // Covers a port above the range, zero and a negative one. The second row takes the user
    // handler's path, so both ways of dialling are checked.
    for (Row const row : { Row { 70000, 1 }, Row { 0, 2 }, Row { -1, 1 } }) {
        ScriptedAppServer proxy(
            [&row](Request const&) { return AllowLogin(1, row.serverType); }, nullptr, 0, true, 0, "127.0.0.2");
        ox::log::CaptureSink sink;
        // The recorder belongs to the fixture and still holds the messages of the row before,
        // which would satisfy the waits at once.
        m_messages.Clear();
        TestConnection connection;
        connection.SetGoOnToUserProcess(true);
        // The search starts despite the bad port, which is not needed until the login has
        // succeeded.
        ASSERT_TRUE(connection.InitRemote("127.0.0.1", row.port, "", 4001, Proxies("127.0.0.2", proxy.Port())));
        EXPECT_TRUE(Run(connection, [this] { return m_messages.Has("UnableToConnect"); }, 1)) << row.port;
        EXPECT_TRUE(m_messages.Has("Connection.ConnectedToAppServer")) << row.port;
        EXPECT_TRUE(sink.Contains(
            "Connection::CreateConnectionToServer: Port " + std::to_string(row.port) + " is outside 1 to 65535"))
            << row.port;
        // The port is refused before a connection object is made, so there is none to clean up.
        EXPECT_EQ(connection.GetCommObject(), nullptr) << row.port;
    }
}

TEST_F(ConnectionTest, TheSecureProxyPathRunsTlsAndRefusesAProxyCertificateForAnotherHost)
{
    // Each certificate is issued for one address. The first matches the proxy address used below
    // and the second deliberately does not.
    ServerCertificate const proxyCertificate("IP:127.0.0.2");
    ServerCertificate const otherHost("IP:127.0.0.3");
    if (!proxyCertificate.Ready() || !otherHost.Ready())
        GTEST_SKIP() << "the openssl tool is missing or could not make the test certificates";
    ox::log::CaptureSink sink; // outlives the server threads
    CommServerThread user(nullptr);
    std::string const process = "UserProcess=127.0.0.1:" + std::to_string(user.Port());
    CommServerThread main([&process](CCommRemoteClient& client) {
        client.SendRawData(process.c_str(), static_cast<uint32_t>(process.size() + 1), false, true);
    });
    // The node's server host serves the AllowLogin requests on one port and is the main server on another.
    ScriptedAppServer appServer([](Request const&) { return AllowLogin(1, 1); });
    SecureProxyThread proxy(proxyCertificate);
    ASSERT_NE(proxy.Port(), 0);
    common::ProxyConfig secure;
    secure.SetMainServerProxy(true, true, "127.0.0.2", proxy.Port(), false);
    // The file of accepted authorities is a process-wide setting, so it is tied to a scope and set
    // back even when an assertion leaves the test early.
    struct Trust {
        explicit Trust(std::string const& file) { SSLSocket::SetDefaultCAVerifyFile(file); }
        ~Trust() { SSLSocket::SetDefaultCAVerifyFile(""); }
    };

    {
        // Declared before the connection, so the setting lasts until the connection has been
        // destroyed.
        Trust const trust(proxyCertificate("ca.pem"));
        TestConnection connection;
        connection.SetGoOnToUserProcess(true);
        ASSERT_TRUE(connection.InitRemote("127.0.0.1", main.Port(), "", appServer.Port(), secure));
        ASSERT_TRUE(Run(
            connection, [this] { return m_messages.Has("Connection.ConnectedToUserProcess"); }, 1))
            << ::testing::PrintToString(sink.Lines());
        // Connected to the proxy, the user-process connection may still wait for the proxy to dial.
        EXPECT_TRUE(Run(connection, [&proxy] { return proxy.Targets().size() == 3; }, 1));
        // All three stages pass through the proxy in order: the login request, the main server and
        // the user process that it named.
        EXPECT_EQ(proxy.Targets(),
            (std::vector<std::string> { "127.0.0.1:" + std::to_string(appServer.Port()),
                "127.0.0.1:" + std::to_string(main.Port()), "127.0.0.1:" + std::to_string(user.Port()) }));
        EXPECT_TRUE(sink.Contains("(using secure connection to proxy 127.0.0.2:" + std::to_string(proxy.Port())));
        connection.Exit();
    }

    // A proxy whose certificate, from a trusted authority, names another host.
    m_messages.Clear();
    SecureProxyThread impostor(otherHost);
    ASSERT_NE(impostor.Port(), 0);
    secure.SetMainServerProxy(true, true, "127.0.0.2", impostor.Port(), false);
    // The authority is accepted this time as well, which leaves the host name as the sole reason
    // to refuse the proxy.
    Trust const trust(otherHost("ca.pem"));
    TestConnection connection;
    connection.SetGoOnToUserProcess(true);
    ASSERT_TRUE(connection.InitRemote("127.0.0.1", main.Port(), "", appServer.Port(), secure));
    EXPECT_TRUE(Run(connection, [this] { return m_messages.Has("UnableToConnect"); }, 1));
    EXPECT_FALSE(m_messages.Has("Connection.ConnectedToAppServer"));
    // The client broke off before telling the proxy where to go, so no target was learned and none
    // was dialled.
    EXPECT_TRUE(impostor.Targets().empty());
    EXPECT_EQ(appServer.Requests().size(), 1u); // only the trusted proxy's
}
