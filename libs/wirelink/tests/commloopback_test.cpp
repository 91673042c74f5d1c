/*
 * Runs real comm servers and clients against each other over the loopback address. The fixture
 * keeps a ServerSide on the m_server thread, whose accept callback turns each connection into a
 * CCommRemoteClient, while Dial creates the connecting clients on other CommThreads. Objects that
 * belong to a thread are used through its Call and WaitFor, and the results come back as values
 * for the test to check. Listen has to run before Dial, because the system picks the port and
 * Listen returns it.
 */
#include "commfakes.h"
#include "commthread.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "loopback.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/comm/othersidenode.h"
#include "wirelink/socket/socket.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The listening side with the remote clients its accept callback made.
struct ServerSide {
    // Builds the client for one accepted connection and hands it the server's socket through
    // SetConnectFromServer. Until push_back the unique_ptr is the only owner, so a failed step
    // destroys the client, and the false result tells the server that nobody took the connection.
    static bool Accept(CCommRemoteServerBase* server, void* user, int32_t number)
    {
        auto* side = static_cast<ServerSide*>(user);
        EXPECT_EQ(number, 77);
        auto client = std::make_unique<CCommRemoteClient>();
        // The name ends in the current list size, so the first client is "server side 0", the name
        // a later test looks for in the log.
        client->SetObjName("server side ", static_cast<uint32_t>(side->clients.size()));
        client->SetPacketTypes(true, true);
        // The hook runs before the client gets its socket, so its settings already hold when the
        // first packet arrives.
        if (side->configure)
            side->configure(*client);
        if (!client->Startup() || !client->SetConnectFromServer(server))
            return false;
        side->clients.push_back(std::move(client));
        return true;
    }

    // One round of server work: accept what is pending, then, with echo on, send each received
    // packet back. With echo off the packets stay in the clients' receive queues, where tests can
    // count them.
    void Pass()
    {
        if (server.RemoteServerRunning())
            server.Handler();
        if (!echo)
            return;
        for (auto& client : clients) {
            char* data = nullptr;
            uint32_t length = 0;
            // Empties the queue in one pass. The buffer from RecvRawData belongs to the caller, so
            // it is freed here after the echo was queued. IsConnected is asked again each time
            // because a send may find the connection gone.
            while (client->IsConnected() && client->RecvRawData(data, length)) {
                EXPECT_TRUE(client->SendRawData(data, length, false, true));
                delete[] data;
            }
        }
    }

    CCommRemoteServer server;
    std::vector<std::unique_ptr<CCommRemoteClient>> clients;
    // Applied to clients accepted after it is set; those already in the list keep their settings.
    std::function<void(CCommRemoteClient&)> configure;
    bool echo { false };
};

class CommLoopback : public ::testing::Test {
protected:
    // Starts the listening side and returns its port. Port 0 lets the system choose a free one,
    // which GetPort reports only after StartListen; a failed start yields -1 and trips the check
    // below.
    uint16_t Listen(bool echo = true)
    {
        m_side = m_server.Make<ServerSide>();
        int32_t const port = m_server.Call([&] {
            m_side->echo = echo;
            m_side->server.SetObjName("loopback server");
            m_side->server.SetPort(0);
            m_side->server.SetCallbackFunction(ServerSide::Accept, m_side, 77);
            return m_side->server.StartListen() ? m_side->server.GetPort() : -1;
        });
        EXPECT_GT(port, 0);
        ServerSide* side = m_side;
        // Registered last, so Pass does not run on a half-configured server. The lambda holds a
        // copy of the pointer and therefore does not read the fixture's member from the other
        // thread.
        m_server.OnPass([side] { side->Pass(); });
        return static_cast<uint16_t>(port);
    }

    // A client on `thread` connected to the server at `port`.
    static CCommRemoteClient* Dial(
        CommThread& thread, uint16_t port, std::function<void(CCommRemoteClient&)> const& configure = {})
    {
        auto* client = thread.Make<CCommRemoteClient>();
        bool const started = thread.Call([&] {
            client->SetPacketTypes(true, true);
            if (configure)
                configure(*client);
            client->SetRemoteLocation("127.0.0.1", port);
            return client->Startup() && client->Connect();
        });
        EXPECT_TRUE(started);
        bool connected = false;
        bool failed = false;
        // Waits for either outcome. A failing ConnectHandler ends the wait at once instead of
        // using up the time limit, and the check on connected then reports the failure.
        EXPECT_TRUE(thread.WaitFor([&] {
            failed = !client->ConnectHandler(connected);
            return failed || connected;
        }));
        EXPECT_TRUE(connected);
        return client;
    }

    static bool SendRaw(CommThread& thread, CCommRemoteClient* client, std::string const& data)
    {
        return thread.Call(
            [&] { return client->SendRawData(data.data(), static_cast<uint32_t>(data.size()), false, true); });
    }

    // The next raw packet the client receives ("<none>" after 10 s).
    static std::string ReceiveRaw(CommThread& thread, CCommRemoteClient* client)
    {
        std::string body = "<none>";
        thread.WaitFor([&] {
            char* data = nullptr;
            uint32_t length = 0;
            if (!client->RecvRawData(data, length))
                return false;
            body.assign(data, length);
            delete[] data;
            return true;
        });
        return body;
    }

    size_t ServerClients()
    {
        return m_server.Call([&] { return m_side->clients.size(); });
    }

    // Members are destroyed in reverse order, so the server thread object goes first, while the
    // log sink and the host globals it may use still exist.
    HostGlobals m_host;
    ox::log::CaptureSink m_log;
    CommThread m_server;
    ServerSide* m_side { nullptr };
};

TEST_F(CommLoopback, RawPacketsTravelBothWays)
{
    uint16_t const port = Listen();
    CommThread thread;
    CCommRemoteClient* client = Dial(thread, port);
    // One mebibyte, meant to span many socket reads. i * 7 alone repeats every 256 bytes; adding i
    // / 251 shifts the pattern, so bytes 0 and 256 differ (0 and 1) and a misplaced block would
    // show.
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 251);
    EXPECT_TRUE(SendRaw(thread, client, "hello"));
    EXPECT_TRUE(SendRaw(thread, client, ""));
    EXPECT_TRUE(SendRaw(thread, client, big));
    EXPECT_EQ(ReceiveRaw(thread, client), "hello");
    EXPECT_EQ(ReceiveRaw(thread, client), "");
    EXPECT_EQ(ReceiveRaw(thread, client), big);
    EXPECT_TRUE(thread.WaitFor([&] { return client->IsFlushed(); }));
    EXPECT_EQ(ServerClients(), 1u);
    EXPECT_TRUE(thread.Call([&] { return client->GetLocalPort() != 0 && client->GetRemotePort() == port; }));
}

// Each case sets up the server's client so that it refuses a packet, then checks three things: the
// connection closes on both sides, the reason is logged, and the receive queue holds exactly the
// packets taken before the refusal.
TEST_F(CommLoopback, RefusedPacketsCloseTheConnection)
{
    struct Case {
        char const* what;
        std::function<void(CCommRemoteClient&)> configure;
        size_t taken;
        char const* error;
    };
    Case const cases[] = {
        { "raw not accepted", [](CCommRemoteClient& c) { c.SetPacketTypes(false, true); }, 0,
            "Rawdata not accepted (acceptRaw is false)" },
        { "incoming acknowledge mode",
            [](CCommRemoteClient& c) {
                // The first packet is taken, but nobody acknowledges it. The second therefore
                // meets unacknowledged data and is refused, which leaves one packet in the queue.
                c.SetInAckMode(true);
                c.AckInData();
            },
            1, "Old data not acknoledged" },
    };
    uint16_t const port = Listen(false);
    for (auto const& c : cases) {
        // Must be set before Dial, since the accept callback reads it when the connection comes
        // in. Clients of earlier cases stay in the list, which is why the checks below look at
        // back().
        m_server.Call([&] { m_side->configure = c.configure; });
        CommThread thread;
        CCommRemoteClient* client = Dial(thread, port);
        // Both are queued before the first can be refused.
        EXPECT_TRUE(thread.Call([&] {
            return client->SendRawData("first", 5, false, true) && client->SendRawData("second", 6, false, true);
        }));
        EXPECT_TRUE(thread.WaitFor([&] { return !client->IsConnected(); })) << c.what;
        EXPECT_TRUE(m_log.Contains(c.error)) << c.what;
        EXPECT_EQ(m_server.Call([&] { return m_side->clients.back()->NumRecvQuePackets(); }), c.taken) << c.what;
        EXPECT_FALSE(m_server.Call([&] { return m_side->clients.back()->IsConnected(); })) << c.what;
    }
}

TEST_F(CommLoopback, NodesRouteAmongTheClientsOfOneServer)
{
    uint16_t const port = Listen(false);
    CommThread a;
    CommThread b;
    CommThread c;
    // Three nodes share a name and an id and differ only in type and thread. Each is put into its
    // own thread's context before that thread dials, so it is already there to be announced when
    // the connection comes up.
    auto* nodeA = a.Make<FakeNode>("Table", 1u, CNODE_SERVER);
    auto* nodeB = b.Make<FakeNode>("Table", 1u, CNODE_CLIENT);
    auto* nodeC = c.Make<FakeNode>("Table", 1u, CNODE_CLIENT);
    a.Call([&] { xGetContext()->m_localNodes.push_back(nodeA); });
    b.Call([&] { xGetContext()->m_localNodes.push_back(nodeB); });
    c.Call([&] { xGetContext()->m_localNodes.push_back(nodeC); });

    CCommRemoteClient* clientA = Dial(a, port);
    // Wait for the server to know a's node before b dials. Otherwise b could connect first, and
    // what it hears on connecting would depend on timing.
    ASSERT_TRUE(
        m_server.WaitFor([&] { return m_side->clients.size() == 1 && m_side->clients[0]->NumOtherSideNodes() == 1; }));
    CCommRemoteClient* clientB = Dial(b, port);
    // b hears of a's server node as soon as it connects; a hears of b's client node.
    EXPECT_TRUE(b.WaitFor([&] { return clientB->HasOtherSideNode("Table", 1, CNODE_CLIENT); }));
    EXPECT_TRUE(a.WaitFor([&] { return clientA->HasOtherSideNode("Table", 1, CNODE_SERVER); }));

    // c's server side never carries server traffic.
    m_server.Call([&] { m_side->configure = [](CCommRemoteClient& s) { s.SetNeverRouteNode_To_Server(true); }; });
    CCommRemoteClient* clientC = Dial(c, port);
    EXPECT_TRUE(c.WaitFor([&] { return clientC->HasOtherSideNode("Table", 1, CNODE_CLIENT); }));
    // Both client nodes reached a: one entry, counted twice.
    EXPECT_TRUE(a.WaitFor([&] {
        // The entry is missing until the first announcement arrives, so the pointer is tested
        // before its fields are read.
        SOtherSideNode const* entry = clientA->OtherSideNodes_Get("Table");
        return entry && entry->type == CNODE_CLIENT && entry->count == 2;
    }));

    EXPECT_TRUE(a.Call([&] { return clientA->SendCommNodeData("Table", 1, CNODE_SERVER, 0, "deal", 4, false); }));
    EXPECT_TRUE(b.WaitFor([&] { return nodeB->m_received.size() == 1; }));
    EXPECT_EQ(b.Call([&] { return nodeB->m_received[0]; }), "deal");
    EXPECT_TRUE(b.Call([&] { return clientB->SendCommNodeData("Table", 1, CNODE_CLIENT, 0, "bet", 3, false); }));
    EXPECT_TRUE(a.WaitFor([&] { return nodeA->m_received.size() == 1; }));
    EXPECT_EQ(a.Call([&] { return nodeA->m_received[0]; }), "bet");
    // Client data never reaches another client node, and c's server side refused a's data.
    EXPECT_TRUE(c.Call([&] { return nodeC->m_received.empty() && clientC->IsConnected(); }));

    // A client that joins later hears every node the others announced.
    CommThread d;
    CCommRemoteClient* clientD = Dial(d, port);
    EXPECT_TRUE(d.WaitFor([&] {
        return clientD->HasOtherSideNode("Table", 1, CNODE_CLIENT)
            && clientD->HasOtherSideNode("Table", 1, CNODE_SERVER);
    }));
}

// One Handler call accepts at most 20 connections and leaves the rest for the next. With 25
// waiting, the running count goes to 20 and then to 25.
TEST_F(CommLoopback, ServerAcceptsTwentyConnectionsPerPass)
{
    struct Count {
        static bool Refuse(CCommRemoteServerBase*, void* user, int32_t)
        {
            ++*static_cast<int*>(user);
            return false;
        }
    };
    // This server is not given to OnPass, so its Handler runs only where the test calls it. A pass
    // in the background would spoil the counts.
    auto* server = m_server.Make<CCommRemoteServer>();
    auto* calls = m_server.Make<int>(0);
    int32_t const port = m_server.Call([&] {
        server->SetCallbackFunction(Count::Refuse, calls, 0);
        return server->StartListen() ? server->GetPort() : -1;
    });
    ASSERT_GT(port, 0);

    std::vector<SocketPtr> peers;
    for (int i = 0; i < 25; ++i) {
        peers.emplace_back(new Socket);
        ASSERT_TRUE(peers.back()->Connect("127.0.0.1", static_cast<uint16_t>(port)));
    }
    // The system completes connections in the listen queue before anyone accepts them, so all 25
    // can be connected while the callback count is still zero.
    ASSERT_TRUE(PumpUntil(
        [&] { return std::all_of(peers.begin(), peers.end(), [](SocketPtr const& p) { return p->Connected(); }); }));
    // Two calls make sure a ticker pass saw the pending connections.
    m_server.Call([] {});
    m_server.Call([] {});
    EXPECT_EQ(m_server.Call([&] {
        EXPECT_TRUE(server->Handler());
        return *calls;
    }),
        20);
    EXPECT_EQ(m_server.Call([&] {
        EXPECT_TRUE(server->Handler());
        return *calls;
    }),
        25);
    // Refused connections are closed at once.
    for (auto& peer : peers) {
        EXPECT_TRUE(PumpUntil([&] {
            char byte = 0;
            uint32_t got = 0;
            return !peer->Recv(&byte, got, 1) || !peer->Connected();
        })) << "a refused connection stays open";
    }
}

TEST_F(CommLoopback, ServerPortsAndTheDefaultCallback)
{
    auto* server = m_server.Make<CCommRemoteServer>();
    m_server.Call([&] {
        EXPECT_STREQ(server->GetObjName(), "default commserver object");
        // 70000 is above the highest port, 65535. SetPort stores it and GetPort returns it
        // unchanged; it is StartListen that refuses, and the same object can listen after a valid
        // port is set.
        server->SetPort(70000);
        EXPECT_FALSE(server->StartListen());
        EXPECT_FALSE(server->RemoteServerRunning());
        EXPECT_EQ(server->GetPort(), 70000);
        EXPECT_FALSE(server->Handler());
        EXPECT_FALSE(server->ExecuteCallback());
        server->SetPort(0);
        EXPECT_TRUE(server->StartListen());
        EXPECT_TRUE(server->RemoteServerRunning());
    });
    EXPECT_TRUE(m_log.Contains("CCommRemoteServer::NonBlockedHandler: running is false, this object is not "
                               "listening (classname: CCommRemoteServer objectname: default commserver object)"));
    int32_t const port = m_server.Call([&] { return server->GetPort(); });
    ASSERT_GT(port, 0);
    ASSERT_LT(port, 65536);
    // Handler joins the passes only now, after the checks that need a server nobody is serving.
    m_server.OnPass([server] { server->Handler(); });

    // Nobody set a callback: every connection is closed at once.
    SocketPtr peer(new Socket);
    ASSERT_TRUE(peer->Connect("127.0.0.1", static_cast<uint16_t>(port)));
    EXPECT_TRUE(PumpUntil([&] {
        char byte = 0;
        uint32_t got = 0;
        // A socket that is still connecting is not connected either, so both states are asked;
        // otherwise the wait could end before the connection was even made.
        return !peer->Recv(&byte, got, 1) || (!peer->Connecting() && !peer->Connected());
    }));

    m_server.Call([&] {
        server->Close();
        EXPECT_FALSE(server->RemoteServerRunning());
    });
}

// A client that already has a connection must refuse another one and leave the new socket with the
// server. The callback records what it saw in Offer, and the test reads it back through Call.
TEST_F(CommLoopback, AConnectedClientLeavesTheAcceptedSocketWithTheServer)
{
    struct Offer {
        static bool Accept(CCommRemoteServerBase* server, void* user, int32_t)
        {
            auto* offer = static_cast<Offer*>(user);
            offer->refused = !offer->busy->SetConnectFromServer(server);
            offer->kept = static_cast<CCommRemoteServer*>(server)->GetConnectedSocket() != nullptr;
            ++offer->calls;
            return false;
        }
        CCommRemoteClient* busy { nullptr };
        bool refused { false };
        bool kept { false };
        int calls { 0 };
    };
    uint16_t const port = Listen(false);
    CommThread thread;
    Dial(thread, port);
    ASSERT_TRUE(m_server.WaitFor([&] { return m_side->clients.size() == 1; }));
    auto* offer = m_server.Make<Offer>();
    m_server.Call([&] {
        offer->busy = m_side->clients[0].get();
        // Replaces the fixture's callback after the first client is in place, so the next
        // connection is offered to that busy client instead of a new one. The change goes through
        // Call because the server's passes use the callback on that thread.
        m_side->server.SetCallbackFunction(Offer::Accept, offer, 0);
    });

    SocketPtr peer(new Socket);
    ASSERT_TRUE(peer->Connect("127.0.0.1", port));
    ASSERT_TRUE(m_server.WaitFor([&] { return offer->calls == 1; }));
    EXPECT_TRUE(m_server.Call([&] { return offer->refused && offer->kept && offer->busy->IsConnected(); }));
    EXPECT_TRUE(m_log.Contains("CCommRemoteClient::SetConnectFromServer: connected is true,  this object is already "
                               "connected (classname: CCommRemoteClient objectname: server side 0)"));
}

// Everything runs on the test's own thread. The refused Connect leaves no socket behind, so the
// object counts as flushed and not connected, and ConnectHandler fails with its log line.
TEST(CommRemoteClient, RefusesPortsOutOfRangeWithoutTouchingTheSocket)
{
    HostGlobals host;
    ox::log::CaptureSink log;
    CCommRemoteClient client;
    client.SetRemoteLocation("127.0.0.1", 70000);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetSocket(), nullptr);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_TRUE(client.IsFlushed());
    bool connected = false;
    EXPECT_FALSE(client.ConnectHandler(connected));
    EXPECT_TRUE(log.Contains("CCommRemoteClient::ConnectHandler: No socket."));
}

} // namespace
