/*
 * Runs a listening table on the test's thread and lets user processes on their own threads connect
 * to it over sockets. Join brings a process up to the point where it is identified and both sides
 * know each other's nodes; PumpUntil then alternates socket work with table passes until a
 * condition holds. Settle moves only the sockets, so that packets stay unread in the table's
 * nodes. On this base the tests cover identification, addresses and certificates, silence limits,
 * filtering in both directions, the storing and restoring of a crashed player's round, and join
 * requests with their flood guard.
 */
#include "common/servertable/requestfloodguard.h"
#include "common/servertable/userprocessconnection.h"
#include "common/session/forfungamesession.h"
#include "config/globalsymbols/globalsymbols.h"
#include "config/logconfig/logconfiguration.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/machine/machineidentity.h"
#include "platform/system/walltime.h"
#include "servertablefixture.h"
#include "userprocess.h"
#include "wirelink/testing/proxystub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace tp = tableprotocol;

namespace {
bool Contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

// Adds a line end after each text, also after the last one. Checks that compare a whole text have
// to count it in.
std::string Joined(std::vector<std::string> const& texts)
{
    std::string all;
    for (std::string const& text : texts)
        all += text + "\n";
    return all;
}

// A for-fun session that tells how it was finished: kept for a return
// (true) or closed (false).
class FinishRecordingSession : public ForFunGameSession {
public:
    // The game and table ids come from the table itself. The vector is held by reference and must
    // live at least until the session is finished.
    FinishRecordingSession(CServerTableBase& table, uint32_t user, std::vector<bool>& finished)
        : ForFunGameSession(table.GetDatabase(), &table, user, static_cast<uint32_t>(table.GetTable().gameId()),
            static_cast<uint32_t>(table.GetTable().tableId()))
        , m_finished(finished)
    {
    }
    // Notes the choice first and then lets the real session do its work, so the table sees
    // ordinary behaviour.
    bool Finish(bool keep) override
    {
        m_finished.push_back(keep);
        return ForFunGameSession::Finish(keep);
    }

private:
    std::vector<bool>& m_finished;
};
} // namespace

// A table listening for user processes (through the test hook) on this
// thread, and user processes on threads of their own.
class UserProcessTest : public ServerTableTest {
protected:
    // Writes the table record and starts over it. A second table in the same test goes through
    // ListenAgain, which leaves the record alone.
    void Listen(int32_t mode = 3, std::function<void(TestServerGame&)> const& configure = nullptr)
    {
        CreateTableRecord(mode);
        ListenAgain(0, configure);
    }
    // A listening table over the existing record; in restore mode for the
    // user `restoreFor` when not 0. `configure` runs before Init.
    void ListenAgain(uint32_t restoreFor, std::function<void(TestServerGame&)> const& configure = nullptr)
    {
        m_table = std::make_unique<TestServerGame>(4);
        m_table->SetDatabase("c2", "practice", "hunter2", "casino", DBTYPE_FILE);
        // Listen address and certificates have to be known before Init, because Init opens the
        // listen server.
        if (configure)
            configure(*m_table);
        // The user and the restore mode are set before Init as well, since Init loads that user's
        // stored packets.
        if (restoreFor != 0) {
            m_table->SetReserveId(static_cast<int32_t>(restoreFor));
            m_table->SetRestoreMode(1);
        }
        // The hook is on only around InitTable and is off again before the first assertion can
        // leave this function.
        CServerTableBase::SetGlobalServerGameConfigForTesting(1);
        int32_t const started = m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 5, 0);
        CServerTableBase::SetGlobalServerGameConfigForTesting(0);
        ASSERT_EQ(started, 1);
        ASSERT_NE(m_table->GetListenServer(), nullptr);
        // The port is known only once the server listens, and it is read again for each new table.
        m_port = static_cast<uint16_t>(m_table->GetListenServer()->GetPort());
    }

    // The number of stored records of one type for a user. That the query itself worked is checked
    // here, so a test can rely on the number.
    uint32_t RawCount(uint32_t user, char const* type)
    {
        uint32_t count = 0;
        int32_t result = 0;
        EXPECT_EQ(m_db.CountUserRaw(user, type, count, result), 1);
        return count;
    }
    // Tells whether one record exists under its type and key; a failing query is reported here and
    // not mistaken for a missing record.
    bool RawExists(uint32_t user, char const* type, uint32_t key)
    {
        int32_t exists = 0;
        EXPECT_EQ(m_db.CheckExistingRaw(user, type, key, exists), 1);
        return exists == 1;
    }
    // Collects what the process's node `index` receives until `done` holds.
    std::string ReceiveUntil(UserProcess& process, int index, std::string const& part)
    {
        // The text is gathered over many passes because the wanted part may come after other
        // packets. When the time runs out, what did arrive is returned, so the caller's check
        // fails with something to show.
        std::string all;
        PumpUntil([&] {
            all += Joined(process.Received(index));
            return Contains(all, part);
        });
        return all;
    }

    // Table passes (socket ticker and handler) until `done` holds.
    bool PumpUntil(std::function<bool()> const& done, uint32_t ms = 5000)
    {
        Tick const start(true);
        // The condition is looked at before the first pass, so one that already holds runs no pass
        // at all.
        while (!done()) {
            if (start.Elapsed() > ms)
                return false;
            SocketTicker(1);
            // The last result is kept because a table that wants to end says so only by returning
            // 0.
            m_lastHandler = m_table->ServerHandler();
        }
        return true;
    }

    // A user process that has connected, identified itself as `user` (when
    // not 0) and made its nodes, known on both sides.
    std::unique_ptr<UserProcess> Join(uint32_t user, char const* name, uint32_t timeOut = 0, bool returning = false,
        UserProcess::Tls const* tls = nullptr)
    {
        // A new connection is recognised by the growing count, so the count must be taken before
        // the process starts.
        size_t const before = m_table->ConnectionCount();
        auto process = std::make_unique<UserProcess>(m_port, "127.0.0.1", tls);
        EXPECT_TRUE(PumpUntil([&] { return m_table->ConnectionCount() > before; }));
        // The newest connection is the last in the list. The pointer is good only while the table
        // keeps that connection.
        UserProcessConnection* record = m_table->m_connections.back().get();
        // With user 0 the process stays unidentified, which is what the identification test needs.
        if (user != 0) {
            process->Identify(user, name, timeOut);
            EXPECT_TRUE(PumpUntil([&] { return record->m_user == user; }));
        }
        // Only a returning process passes its user id on; others make their nodes with 0.
        process->MakeNodes(returning ? user : 0);
        // Both directions are needed: the table must know the process's nodes to send to them, and
        // the process must know the table's nodes.
        EXPECT_TRUE(PumpUntil([&] {
            for (char const* node : UserProcess::kNodeNames) {
                if (!record->m_connection.OtherSideNodes_Get(node))
                    return false;
            }
            return process->KnowsTableNodes();
        }));
        return process;
    }

    // Only the socket ticker, so that what arrives stays in the table's nodes.
    void Settle(int passes = 50)
    {
        // ServerHandler is left out on purpose, as it would take the packets from the nodes.
        for (int i = 0; i < passes; ++i)
            SocketTicker(1);
    }

    // What the table node `peer` holds, as KCBL text.
    std::vector<std::string> TableReceived(Peer peer)
    {
        // Takes the packets in the handler's place. Each one is freed before the next is received,
        // because the node has one receive buffer.
        std::vector<std::string> texts;
        CCommNode& node = *m_table->Node(peer);
        while (node.IsDataAvailable(true) && node.RecvKCBLPacket()) {
            texts.push_back(node.recvKCBL.ExportString());
            node.RecvKCBLFree();
        }
        return texts;
    }

    // Sends one packet with a private chunk for each user, holding that user's id as the card, and
    // after them an optional public item. With no users and an extra name the packet is wholly
    // public.
    void SendPrivate(Peer peer, std::vector<uint32_t> const& users, char const* extra)
    {
        CCommNode* node = m_table->Node(peer);
        ASSERT_TRUE(node->SendInit());
        for (uint32_t user : users) {
            ASSERT_TRUE(CTableBase::SendEnterPrivatePlayerData(node, 0, static_cast<int32_t>(user), "Cards"));
            node->sendKCBL.NewItem("Card", KLONG, static_cast<int32_t>(user), KEND);
            ASSERT_TRUE(CTableBase::SendExitPrivatePlayerData(node));
        }
        if (extra)
            node->sendKCBL.NewItem(extra, KLONG, 1, KEND);
        ASSERT_TRUE(node->SendKCBLPacket(false));
    }

    // Log queue 5 (the table's) writes to "logs/table<date>".
    std::string ConfigureLogQueue()
    {
        // Symbols read earlier would hide the configuration written below, so they are cleared
        // first.
        ox2::config::CGlobalSymbols::ClearForTesting();
        platform::SetWallClockForTesting(1257251696); // 2009-11-03 12:34:56 UTC
        std::string const logs = At("logs/");
        std::filesystem::create_directories(logs);
        // The files must be in place before the table starts, so tests call this ahead of Listen.
        Put(At("install/serverglobals.cfg"), "%Unused = 1\n");
        Put(At("install/operations/log.operations"), "logdir = \"" + logs + "\"\nHidePasswordInLogs = yes\n");
        Put(At("install/deployment/log.deployment"), "errorlog = errors\n{ = queues\n { = 5\n  file = table\n }\n}\n");
        // Tells TearDown that there is a log configuration and a fixed clock to undo.
        m_logConfigured = true;
        // The file name ends in the fixed date, which makes it predictable.
        return logs + "table20091103";
    }
    // The table goes first, while its log queue is still configured, and only then the
    // configuration, the clock and the symbols.
    void TearDown() override
    {
        ServerTableTest::TearDown();
        if (m_logConfigured) {
            ox2::config::FreeLogConfiguration();
            platform::SetWallClockForTesting(-1);
            ox2::config::CGlobalSymbols::ClearForTesting();
        }
    }

    uint16_t m_port { 0 };
    bool m_logConfigured { false };
};

// With no listen server there is no connection to lose, so an empty connection list must not be
// taken for dead comms.
TEST_F(UserProcessTest, WithoutListeningThereAreNoConnectionsAndTheCommsStayAlive)
{
    CreateTableRecord(3);
    ASSERT_EQ(StartTable(0), 1);
    EXPECT_EQ(m_table->GetListenServer(), nullptr);
    for (int pass = 0; pass < 3; ++pass)
        EXPECT_TRUE(m_table->TickComms());
}

// The same seat request is sent twice, before and after the identification, and only the second
// one may count. Between them stand a malformed text and an attempt to change the identity.
TEST_F(UserProcessTest, AProcessIdentifiesItselfBeforeItsPacketsCount)
{
    Listen();
    EXPECT_EQ(m_table->GetListenServer()->GetBindAddress(), "127.0.0.1");
    // Connects and makes its nodes but does not say who it is.
    auto alice = Join(0, nullptr);
    UserProcessConnection* record = m_table->m_connections.back().get();

    // A node packet before "ClientID" is dropped.
    alice->Send(SlotAllocNode, [&](CKCBL& kcbl) {
        kcbl.NewChunk(KSTRING, tp::kPrivatePlayerData, KSTRING, tp::kAllocateSlot, KLONG, static_cast<int32_t>(m_alice),
            KLONG, 0, KEND);
        kcbl.NewItem(tp::kSlot, KLONG, 0, KEND);
        kcbl.ExitChunk();
    });
    EXPECT_TRUE(PumpUntil([&] { return m_log.Contains("client sending packet before identifying itself"); }));
    EXPECT_EQ(m_table->IsPlayerSeated(static_cast<int32_t>(m_alice)), 0);

    // Garbage, then the identification; a second one changes nothing.
    alice->Raw("Hello there");
    EXPECT_TRUE(
        PumpUntil([&] { return m_log.Contains("RecvPacketCallback: bad client identification: Hello there"); }));
    alice->Identify(m_alice, "alice", 0);
    EXPECT_TRUE(PumpUntil([&] { return record->m_user == m_alice; }));
    EXPECT_TRUE(
        m_log.Contains("RecvPacketCallback: client identified itself as " + std::to_string(m_alice) + " (alice)"));
    // The first identification is final: the id and the name both stay Alice's.
    alice->Identify(m_bob, "bob", 0);
    EXPECT_TRUE(PumpUntil([&] { return m_log.Contains("RecvPacketCallback: client has already identified itself"); }));
    EXPECT_EQ(record->m_user, m_alice);
    EXPECT_EQ(record->m_userName, "alice");

    // Now her seat request is served, and the answer reaches her process.
    alice->Send(SlotAllocNode, [&](CKCBL& kcbl) {
        kcbl.NewChunk(KSTRING, tp::kPrivatePlayerData, KSTRING, tp::kAllocateSlot, KLONG, static_cast<int32_t>(m_alice),
            KLONG, 0, KEND);
        kcbl.NewItem(tp::kSlot, KLONG, 0, KEND);
        kcbl.ExitChunk();
    });
    std::string answer;
    // The answer is gathered across passes, since other packets can arrive on the node before it.
    EXPECT_TRUE(PumpUntil([&] {
        answer += Joined(alice->Received(SlotAllocNode));
        return Contains(answer, "AllocateSlotAnswer");
    }));
    EXPECT_TRUE(Contains(answer, "Answer = 1")) << answer;
    EXPECT_EQ(m_table->IsPlayerSeated(static_cast<int32_t>(m_alice)), 1);
}

// The default listen address is loopback, so a connection to the machine's other address finds
// nothing. The second half repeats it with that address set and shows that the address alone made
// the difference.
TEST_F(UserProcessTest, ByDefaultOnlyProcessesOfThisMachineReachTheTable)
{
    uint8_t octets[4] {};
    // A machine with loopback only has no second address to try, so the test is skipped and does
    // not fail.
    if (!platform::FirstIPv4Address(octets))
        GTEST_SKIP() << "this machine has no IPv4 address besides loopback";
    std::string const address = std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "."
        + std::to_string(octets[2]) + "." + std::to_string(octets[3]);
    Listen();
    UserProcess outside(m_port, address.c_str());
    Pump(5);
    EXPECT_FALSE(outside.Connected()) << "nothing listens on " << address;
    EXPECT_EQ(m_table->ConnectionCount(), 0u);

    // Told to listen there, the table takes the same process.
    m_table->ExitTable();
    // Uses the same record again; the address is set in the callback, before Init opens the
    // server.
    ListenAgain(0, [&](TestServerGame& table) { table.SetListenAddress(address); });
    EXPECT_EQ(m_table->GetListenServer()->GetBindAddress(), address);
    UserProcess inside(m_port, address.c_str());
    EXPECT_TRUE(PumpUntil([&] { return m_table->ConnectionCount() == 1; }));
}

// The test authority's server certificate and a client certificate it signed.
class ListenCertificates {
public:
    // Adds a client key and a certificate signed by the test authority to the server's own files.
    // Both commands run in the folder of those files.
    ListenCertificates()
    {
        // True only when the command ended with 0; its output is thrown away, so a missing tool
        // shows just as not ready.
        auto run = [&](std::string const& command) {
            return std::system(("cd '" + m_server("") + "' && " + command + " > /dev/null 2>&1").c_str()) == 0;
        };
        // The order matters: the second command signs the request that the first one wrote, and
        // the chain stops at the first failure.
        m_ready = m_server.Ready()
            && run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout client.key -out "
                   "client.csr -subj '/CN=player'")
            && run("openssl x509 -req -in client.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days 2 -out client.pem");
    }
    [[nodiscard]] bool Ready() const { return m_ready; }
    std::string operator()(std::string const& file) const { return m_server(file); }

private:
    ServerCertificate m_server;
    bool m_ready { false };
};

// Once an authority is given, the table asks a process for a certificate too. One process comes
// without and one with a signed certificate, against the same table.
TEST_F(UserProcessTest, WithAnAuthorityOnlyProcessesHoldingItsCertificateAreTaken)
{
    ListenCertificates files;
    if (!files.Ready())
        GTEST_SKIP() << "the openssl tool is missing or could not make the test certificates";
    // The three files are the table's own key, its certificate and the authority against which
    // clients are checked.
    Listen(3,
        [&](TestServerGame& table) { table.SetListenTls(files("server.key"), files("server.pem"), files("ca.pem")); });

    // Without a certificate the handshake fails: the process never counts.
    UserProcess::Tls const anonymous { files("ca.pem"), "", "" };
    // It trusts the authority and therefore accepts the table; what it lacks is a certificate of
    // its own.
    UserProcess stranger(m_port, "127.0.0.1", &anonymous);
    stranger.Identify(m_alice, "alice", 0);
    // Both ends are watched: the process sees its connection go and the table holds none.
    EXPECT_TRUE(PumpUntil([&] { return !stranger.Connected() && m_table->ConnectionCount() == 0; }));
    EXPECT_FALSE(m_log.Contains("client identified itself"));

    // With one the authority signed, the process identifies itself and plays.
    UserProcess::Tls const signed_ { files("ca.pem"), files("client.key"), files("client.pem") };
    auto alice = Join(m_alice, "alice", 0, false, &signed_);
    EXPECT_EQ(m_table->m_connections.back()->m_user, m_alice);
    // A seat published to her node shows that the encrypted connection carries table packets as
    // well.
    ASSERT_EQ(m_table->SendAllocateSlot(0, static_cast<int32_t>(m_alice)), 1);
    EXPECT_TRUE(Contains(ReceiveUntil(*alice, SlotStatusNode, "SlotStatus"), "SlotStatus = 1"));
}

// A user has one connection at most. The newer one wins, so a player whose old connection hangs
// can come back at once.
TEST_F(UserProcessTest, ASecondConnectionOfAUserReplacesTheFirst)
{
    Listen();
    auto first = Join(m_alice, "alice");
    auto second = Join(m_alice, "alice");
    EXPECT_TRUE(PumpUntil([&] { return !first->Connected() && m_table->ConnectionCount() == 1; }));
    EXPECT_TRUE(second->Connected());
    EXPECT_EQ(m_table->m_connections.front()->m_user, m_alice);
}

// Walks two processes with different silence limits along the fake clock. Alice asks for 0 and
// gets the least limit of 50 s, Bob gets the 90 s he asks for. When both are gone the table waits
// a while and then ends itself.
TEST_F(UserProcessTest, PingsSilenceLimitsAndTheEndOfTheLastConnection)
{
    FakeClock clock;
    Listen();
    auto alice = Join(m_alice, "alice", 0); // the least limit, 50 s
    auto bob = Join(m_bob, "bob", 90000);
    // Bob's process goes on speaking; his "Ping" refreshes his last receive.
    clock.Advance(10001);
    EXPECT_TRUE(PumpUntil([&] { return !alice->RawReceived().empty(); })) << "the table pings every 10 s";
    EXPECT_EQ(bob->RawReceived(), (std::vector<std::string> { "Ping" }));
    bob->Raw("Ping");
    // Lets the ping arrive and be handled before the clock moves on; otherwise his silence would
    // be counted from too early.
    Settle();
    Pump(2);

    clock.Advance(40100); // Alice silent for 50.1 s, Bob for 40 s
    // Alice's silence is 10001 + 40100 = 50101 ms, over her 50000. Bob's begins at his ping and
    // stands at 40100.
    EXPECT_TRUE(PumpUntil([&] { return m_table->ConnectionCount() == 1; }));
    EXPECT_TRUE(m_log.Contains("from user " + std::to_string(m_alice) + ", disconnecting"));
    EXPECT_TRUE(m_log.Contains("TickComms: user " + std::to_string(m_alice) + " disconnected"));
    EXPECT_TRUE(bob->Connected());

    clock.Advance(40000); // Bob silent for 80 s: within his own limit
    Pump(3);
    EXPECT_EQ(m_table->ConnectionCount(), 1u);
    // Bob has now been silent for 40100 + 40000 + 10100 = 90200 ms, over his 90000.
    clock.Advance(10100);
    EXPECT_TRUE(PumpUntil([&] { return m_table->ConnectionCount() == 0; }));

    // The last connection went: the table waits for the die time-out, then ends.
    Pump(3);
    // Losing the last connection does not end the table at once: the handler still answers 1 until
    // 30 s have passed.
    EXPECT_EQ(m_lastHandler, 1);
    clock.Advance(30001);
    EXPECT_TRUE(PumpUntil([&] { return m_lastHandler == 0; }));
    EXPECT_TRUE(m_log.Contains("All comms are dead"));
}

// One packet carries chunks for Alice and Bob, a second one is public. Each process must get its
// own copy with foreign chunks cut out, and the log must show what really left.
TEST_F(UserProcessTest, PrivateChunksLeaveOnlyForTheirOwnerAndEveryPacketIsLogged)
{
    // Carol owns no chunk, so the first packet would be empty for her.
    uint32_t const carol = CreateUser("carol", "Caro", 100);
    // Comes before Listen, so that the table finds its log queue from the start.
    std::string const logFile = ConfigureLogQueue();
    Listen();
    auto alice = Join(m_alice, "alice");
    auto bob = Join(m_bob, "bob");
    auto others = Join(carol, "carol");

    SendPrivate(TableNode, { m_alice, m_bob }, nullptr);
    SendPrivate(TableNode, {}, "Public");
    // Both packets may not come in the same pass, so they are collected until two are there.
    std::vector<std::string> got;
    EXPECT_TRUE(PumpUntil([&] {
        for (std::string const& text : alice->Received(TableNode))
            got.push_back(text);
        return got.size() >= 2;
    }));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(Contains(got[0], "Card = " + std::to_string(m_alice)));
    EXPECT_FALSE(Contains(got[0], "Card = " + std::to_string(m_bob))) << got[0];
    EXPECT_TRUE(Contains(got[1], "Public = 1"));
    // Gives a packet that should not have been sent time to show up before Carol's node is read.
    Settle();
    std::vector<std::string> const forCarol = others->Received(TableNode);
    ASSERT_EQ(forCarol.size(), 1u) << "a packet with nothing of hers is not sent to her at all";
    EXPECT_TRUE(Contains(forCarol[0], "Public = 1"));
    std::vector<std::string> const forBob = bob->Received(TableNode);
    ASSERT_EQ(forBob.size(), 2u);
    EXPECT_TRUE(Contains(forBob[0], "Card = " + std::to_string(m_bob)));
    EXPECT_FALSE(Contains(forBob[0], "Card = " + std::to_string(m_alice)));

    // One queue line per packet that left: two each for Alice and Bob, one for Carol.
    std::istringstream lines(ScratchFolder::Read(logFile));
    int publicLines = 0;
    int sent = 0;
    for (std::string line; std::getline(lines, line);) {
        // Picks out the lines of sent packets; the queue may hold other lines too.
        if (!Contains(line, "TableId >> 12: Name: Roulette_12 Id: "))
            continue;
        ++sent;
        publicLines += Contains(line, "Data: Public = 1") ? 1 : 0;
    }
    // 2 + 2 + 1 = 5 packets left, and the public one is among them once for each of the three
    // processes.
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(publicLines, 3);
}

// A process may speak only for its own user. Every mixed packet carries a marker item: its arrival
// shows that just the forged items were removed, while a packet with nothing else in it is
// dropped.
TEST_F(UserProcessTest, ForgedPartsOfAProcesssPacketsAreRemoved)
{
    Listen();
    // Bob is seated and owns the table while Alice is the one asking to join, so her answer to
    // that request fails only because she is not the owner.
    ASSERT_EQ(m_table->SendAllocateSlot(0, static_cast<int32_t>(m_bob)), 1);
    m_table->SetTableOwner(static_cast<int32_t>(m_bob));
    m_table->SetRequestId(static_cast<int32_t>(m_alice));
    auto alice = Join(m_alice, "alice");
    std::string const bob = std::to_string(m_bob);
    // The table node drops what comes from outside its session, and her table
    // node sends in it only once it has taken a packet of the table's: the
    // table says something on it first, and her node has taken it.
    CCommNode& tableNode = *m_table->Node(TableNode);
    ASSERT_TRUE(tableNode.SendInit());
    tableNode.sendKCBL.NewItem("Session", KLONG, 1, KEND);
    ASSERT_TRUE(tableNode.SendKCBLPacket(false));
    ASSERT_TRUE(PumpUntil([&] { return alice->SessionIndex(TableNode) == tableNode.GetSessionIndex(); }));

    // A packet made only of a private chunk for another player is dropped.
    alice->Send(TableNode, [&](CKCBL& kcbl) {
        kcbl.NewChunk(
            KSTRING, tp::kPrivatePlayerData, KSTRING, "Bet", KLONG, static_cast<int32_t>(m_bob), KLONG, 0, KEND);
        kcbl.NewItem("Bet", KLONG, 7, KEND);
        kcbl.ExitChunk();
    });
    // Requests in another user's name lose those items; the rest arrives.
    alice->Send(TableNode, [&](CKCBL& kcbl) {
        kcbl.NewItem(tp::kPresentationDone, KEND);
        kcbl.NewItem(tp::kUserId, KLONG, static_cast<int32_t>(m_bob), KEND);
        kcbl.NewItem("Marker", KLONG, 1, KEND);
    });
    // Two forgeries in one packet: a reconnect in Bob's name, and an answer to her own join
    // request, which only the owner may give.
    alice->Send(SlotAllocNode, [&](CKCBL& kcbl) {
        kcbl.NewItem(tp::kRequestReconnect, KEND);
        kcbl.NewItem(tp::kId, KLONG, static_cast<int32_t>(m_bob), KEND);
        kcbl.NewItem(tp::kRequestAnswer, KLONG, static_cast<int32_t>(m_alice), KLONG, 1, KEND);
        kcbl.NewItem("Marker", KLONG, 2, KEND);
    });
    alice->Send(HistoryNode, [&](CKCBL& kcbl) {
        kcbl.NewItem(tp::kPlayerHistory, KSTRING, "GetSessions", KLONG, static_cast<int32_t>(m_bob), KLONG, 0, KEND);
        kcbl.NewItem("Marker", KLONG, 3, KEND);
    });
    // Her own requests pass whole.
    alice->Send(SlotAllocNode, [&](CKCBL& kcbl) {
        kcbl.NewItem(tp::kRequestTimeDiff, KEND);
        kcbl.NewItem(tp::kId, KLONG, static_cast<int32_t>(m_alice), KEND);
    });

    // The packets are read straight from the table's nodes. The handler does not run here, or it
    // would take them first.
    std::vector<std::string> table;
    std::vector<std::string> slotAlloc;
    std::vector<std::string> history;
    Tick const start(true);
    // Waits for the least number of packets expected on each node, for five seconds at most.
    while ((table.empty() || slotAlloc.size() < 2 || history.empty()) && start.Elapsed() < 5000) {
        SocketTicker(1);
        for (std::string const& text : TableReceived(TableNode))
            table.push_back(text);
        for (std::string const& text : TableReceived(SlotAllocNode))
            slotAlloc.push_back(text);
        for (std::string const& text : TableReceived(HistoryNode))
            history.push_back(text);
    }
    // Exactly one packet: the one made only of Bob's private chunk did not get through.
    ASSERT_EQ(table.size(), 1u) << Joined(table);
    EXPECT_EQ(table[0].find(tp::kPresentationDone), std::string::npos) << table[0];
    EXPECT_TRUE(Contains(table[0], "Marker = 1"));
    ASSERT_EQ(slotAlloc.size(), 2u);
    EXPECT_EQ(slotAlloc[0].find(tp::kRequestReconnect), std::string::npos) << slotAlloc[0];
    EXPECT_EQ(slotAlloc[0].find(tp::kRequestAnswer), std::string::npos) << "she is not the owner";
    EXPECT_TRUE(Contains(slotAlloc[0], "Marker = 2"));
    EXPECT_TRUE(Contains(slotAlloc[1], "RequestTimeDiff\nId = " + std::to_string(m_alice)));
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].find(tp::kPlayerHistory), std::string::npos) << history[0];
    EXPECT_TRUE(m_log.Contains("RecvPacketCallback: RequestReconnect for another user from user "));
    EXPECT_TRUE(m_log.Contains("RecvPacketCallback: PresentationDone for another user from user "));

    // A join request in another user's name is refused.
    alice->RequestInvite(m_bob, "bob", "let me in");
    EXPECT_TRUE(PumpUntil([&] { return m_log.Contains("RecvPacketCallback: join request for user " + bob); }));
    // Refused before the queue, so the owner would not be asked about it.
    EXPECT_EQ(m_table->QueuedRequestCount(), 0u);
}

// Follows one player through a crash in the middle of a round, a new table in restore mode and her
// client's confirmation. Bob shares the first table to show that others see her leave and are not
// restored with her.
TEST_F(UserProcessTest, ACrashMidRoundIsStoredAndRestoredForTheReturningUser)
{
    Listen(7); // for fun: reconnects are saved
    std::string const alice = std::to_string(m_alice);
    auto aliceProcess = Join(m_alice, "alice");
    auto bobProcess = Join(m_bob, "bob");
    std::vector<bool> finished;
    // The session passes to the table, and the vector tells later how it was finished.
    ASSERT_NE(m_table->AdoptGameSession(m_alice, std::make_unique<FinishRecordingSession>(*m_table, m_alice, finished)),
        nullptr);
    ASSERT_EQ(m_table->SendAllocateSlot(0, static_cast<int32_t>(m_alice)), 1);
    ASSERT_EQ(m_table->SendAllocateSlot(1, static_cast<int32_t>(m_bob)), 1);
    m_table->SetBetTimeout(30);
    // A value known only to the game; finding it again after the restart proves that the game's
    // own state was stored too.
    m_table->m_gameValue = 42;
    ASSERT_TRUE(PumpUntil([&] { return m_table->GetState() == CServerTableBase::STATE_BETTING; }));
    Settle();
    // Cleared so that the release read later is the one caused by the crash.
    bobProcess->Received(SlotAllocNode);
    // The packets kept for this round. The same number must turn up in the database after the
    // crash and in the new table after Init.
    size_t const stored = m_table->StoredPackets().size();
    ASSERT_GT(stored, 0u);

    // Alice's process drops mid-round: her round is stored, her seat released
    // with reason 1, and her session finished for a later return.
    aliceProcess->Disconnect();
    ASSERT_TRUE(PumpUntil([&] { return m_table->ConnectionCount() == 1; }));
    EXPECT_EQ(RawCount(m_alice, "reconnectLog"), stored);
    // Beside the packet log four further records are written, each under its own type and key; the
    // end of the test looks for the same four.
    EXPECT_TRUE(RawExists(m_alice, "varStore", 0));
    EXPECT_TRUE(RawExists(m_alice, "pendingCash", 1));
    EXPECT_TRUE(RawExists(m_alice, "tableId", 2));
    EXPECT_TRUE(RawExists(m_alice, "cashBalanceAtReconnect", 100000));
    std::string const released = ReceiveUntil(*bobProcess, SlotAllocNode, "Reason = 1");
    EXPECT_TRUE(Contains(released, "DeallocateSlot\nSlot = 0\nId = " + alice + "\nReason = 1")) << released;
    EXPECT_TRUE(m_log.Contains("Reconnect store completed!"));
    EXPECT_EQ(m_table->GetGameSession(m_alice), nullptr);
    EXPECT_EQ(finished, std::vector<bool> { true }) << "kept for her return";
    EXPECT_EQ(m_table->IsPlayerSeated(static_cast<int32_t>(m_alice)), 0);

    // A table started in restore mode for her replays the round.
    bobProcess.reset();
    m_table->ExitTable();
    // The new table opens over the same record and database, so what it knows of the round comes
    // from the stored data.
    ListenAgain(m_alice);
    EXPECT_EQ(m_table->StoredPackets().size(), stored) << "her log is loaded at Init";
    // As a returning process she passes her user id when making her nodes, which the reconnect
    // node depends on.
    auto returning = Join(m_alice, "alice", 0, true);
    returning->Send(SlotAllocNode, [&](CKCBL& kcbl) {
        kcbl.NewItem(tp::kRequestReconnect, KEND);
        kcbl.NewItem(tp::kId, KLONG, static_cast<int32_t>(m_alice), KEND);
    });
    // Reads up to the end mark, so the seats and the stored packets sent before it are in the text
    // as well.
    std::string const burst = ReceiveUntil(*returning, UserProcess::kReconnectNode, tp::kReconnectEnd);
    EXPECT_TRUE(Contains(burst, "PlayerSeats\nS = 1, 0, 0, " + alice)) << burst;
    EXPECT_TRUE(Contains(burst, "NewRound")) << "the stored packets of the round";
    EXPECT_TRUE(Contains(burst, tp::kReconnectEnd));
    EXPECT_TRUE(Contains(ReceiveUntil(*returning, TableNode, "Hello"), "Hello = " + alice));
    EXPECT_EQ(m_table->m_gameValue, 42) << "the game's own values";
    EXPECT_EQ(m_table->GetPlayerConnection(0)->m_user, static_cast<int32_t>(m_alice));
    EXPECT_EQ(m_table->GetPlayerConnection(1)->m_user, 0) << "the others are not restored at a shared table";
    EXPECT_NE(m_table->GetGameSession(m_alice), nullptr);
    // The round is back but not yet running: the table waits for her client to confirm.
    EXPECT_EQ(m_table->m_restorePhase, 1);

    // Her client's "ReconnectEnd" completes the restore and clears every record.
    returning->Send(TableNode, [&](CKCBL& kcbl) { kcbl.NewItem(tp::kReconnectEnd, KEND); });
    ASSERT_TRUE(PumpUntil([&] { return m_log.Contains("Reconnect data recovery completed!"); }));
    EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_BETTING);
    // 30 s of betting time and 10 s of extra time make 40000 ms.
    EXPECT_EQ(m_table->m_timeout, 40000) << "bet time and extra time";
    // The seat reservation ends with the restore, so the table is an ordinary one again.
    EXPECT_EQ(m_table->GetReserveId(), 0);
    EXPECT_EQ(RawCount(m_alice, "reconnectLog"), 0u);
    for (auto const& [type, key] : std::vector<std::pair<char const*, uint32_t>> {
             { "varStore", 0 }, { "pendingCash", 1 }, { "tableId", 2 }, { "cashBalanceAtReconnect", 100000 } })
        EXPECT_FALSE(RawExists(m_alice, type, key)) << type;
}

// The same crash without an active round: the seat is released but nothing is stored, and the
// session is closed instead of kept.
TEST_F(UserProcessTest, ACrashOutsideAnActiveRoundStoresNothing)
{
    Listen(7);
    auto aliceProcess = Join(m_alice, "alice");
    std::vector<bool> finished;
    ASSERT_NE(m_table->AdoptGameSession(m_alice, std::make_unique<FinishRecordingSession>(*m_table, m_alice, finished)),
        nullptr);
    ASSERT_EQ(m_table->SendAllocateSlot(0, static_cast<int32_t>(m_alice)), 1);
    // Set after seating, so that only the missing round separates this case from the one before.
    m_table->m_activeRound = 0;
    aliceProcess->Disconnect();
    // The released seat is the sign that the disconnect has been handled; the checks for absent
    // records mean something only after that.
    ASSERT_TRUE(PumpUntil([&] { return m_table->IsPlayerSeated(static_cast<int32_t>(m_alice)) == 0; }));
    EXPECT_FALSE(m_log.Contains("Reconnect store initiated!"));
    EXPECT_FALSE(RawExists(m_alice, "varStore", 0));
    EXPECT_EQ(RawCount(m_alice, "reconnectLog"), 0u);
    EXPECT_EQ(m_table->GetGameSession(m_alice), nullptr);
    EXPECT_EQ(finished, std::vector<bool> { false }) << "nothing to return to";
}

// A reconnect request at a table that is not restoring brings no replay, but the client still gets
// its answer, the game data, the seats and a greeting.
TEST_F(UserProcessTest, AReconnectOutsideRestoreBringsTheClientUpToDate)
{
    Listen(3);
    std::string const alice = std::to_string(m_alice);
    // Joins as a returning process so that it has the reconnect node on which the end mark
    // arrives.
    auto process = Join(m_alice, "alice", 0, true);
    ASSERT_EQ(m_table->SendAllocateSlot(0, static_cast<int32_t>(m_alice)), 1);
    Settle();
    // Empties each of the process's nodes, so that what follows can come only from the reconnect.
    for (int node = PlayerNode; node <= UserProcess::kReconnectNode; ++node)
        process->Received(node);
    process->Send(SlotAllocNode, [&](CKCBL& kcbl) {
        kcbl.NewItem(tp::kRequestReconnect, KEND);
        kcbl.NewItem(tp::kId, KLONG, static_cast<int32_t>(m_alice), KEND);
    });
    std::string const burst = ReceiveUntil(*process, UserProcess::kReconnectNode, tp::kReconnectEnd);
    // The packet text ends with a line end of its own, and joining the texts adds the second one.
    EXPECT_EQ(burst, std::string(tp::kReconnectEnd) + "\n\n") << "an empty log sends no stored packet";
    EXPECT_TRUE(Contains(ReceiveUntil(*process, SlotAllocNode, "RequestReconnectAnswer"),
        "RequestReconnectAnswer\nId = " + alice + "\nAnswer = 1"));
    std::string const playerNode = ReceiveUntil(*process, PlayerNode, " PI\n");
    ASSERT_TRUE(Contains(playerNode, " M\n D = 1000\n D = 0")) << playerNode;
    // This also proves that GameSpec was sent: if it were missing, find would return the largest
    // value and the comparison would fail.
    EXPECT_LT(playerNode.find("GameSpec"), playerNode.find(" M\n")) << playerNode;
    EXPECT_TRUE(Contains(ReceiveUntil(*process, SlotStatusNode, "SlotStatus"), "SlotStatus = 1"));
    EXPECT_TRUE(Contains(ReceiveUntil(*process, TableNode, "Hello"), "Hello = " + alice));
}

// Drives the guard alone with a fake clock. Times are in milliseconds: at most 3 requests within
// 60000, then a block of 300000.
TEST(RequestFloodGuard, ThreeCountedRequestsWithinTheWindowBlockForTheBlockTime)
{
    // There is no fixture here, so the test makes its own host and clock.
    HostGlobals host;
    FakeClock clock;
    RequestFloodGuard guard(3, 60000, 300000);
    EXPECT_FALSE(guard.Check(4)) << "the first request only makes the record";
    clock.Advance(1000);
    EXPECT_FALSE(guard.Check(4));
    clock.Advance(1000);
    EXPECT_FALSE(guard.Check(4));
    clock.Advance(1000);
    EXPECT_TRUE(guard.Check(4)) << "the fourth within 60 s";
    // 298 s into the block of 300 s. This request must not prolong the block, or the release just
    // below would not come.
    clock.Advance(298000);
    EXPECT_TRUE(guard.Check(4)) << "still blocked, and not counted";
    clock.Advance(1500);
    // 299.5 s have passed and half a second is left, which already counts as over.
    EXPECT_FALSE(guard.Check(4)) << "less than a second left releases him";
    EXPECT_FALSE(guard.Check(9));

    // Spread over more than the window, requests never block.
    for (int i = 0; i < 6; ++i) {
        // At 31 s apart three requests span 62 s, more than the window, so the count starts again
        // before it reaches the limit.
        clock.Advance(31000);
        EXPECT_FALSE(guard.Check(9)) << i;
    }
    guard.Remove(9);
    // Only user 9 was removed; the record of user 4 is still there.
    EXPECT_EQ(guard.Size(), 1u);
    guard.Clear();
    EXPECT_EQ(guard.Size(), 0u);

    // Requests within the record's first millisecond still count.
    EXPECT_FALSE(guard.Check(7));
    EXPECT_FALSE(guard.Check(7));
    EXPECT_FALSE(guard.Check(7));
    EXPECT_TRUE(guard.Check(7)) << "the fourth in the same millisecond";
}

// Tests when the table itself clears the guard: after an accepted request for that user, and after
// a change of owner for everyone.
TEST_F(ServerTableTest, AnAcceptedRequestOrANewOwnerEndsFloodRecords)
{
    CreateTableRecord(3);
    FakeClock clock;
    ASSERT_EQ(StartTable(0), 1);
    // Makes three requests one second apart. They all pass, but they bring the user to the limit,
    // so that the next one would be blocked.
    auto flood = [&](uint32_t user) {
        for (int request = 0; request < 3; ++request) {
            EXPECT_EQ(m_table->CheckForRequestFlooding(user), 0) << user;
            clock.Advance(1000);
        }
    };
    flood(9);
    EXPECT_EQ(m_table->CheckForRequestFlooding(9), 1) << "the fourth within 60 s";
    clock.Advance(290000);
    EXPECT_EQ(m_table->CheckForRequestFlooding(9), 1) << "still blocked within 300 s";
    EXPECT_EQ(m_table->SendRequestAnswer(9, 2), 1);
    EXPECT_EQ(m_table->CheckForRequestFlooding(9), 1) << "a refusal keeps the record";
    EXPECT_EQ(m_table->SendRequestAnswer(9, 1), 1);
    EXPECT_EQ(m_table->CheckForRequestFlooding(9), 0) << "an acceptance clears it";

    // Both users are left at the limit. Without the new owner their next request would be the
    // fourth within 60 s and answer 1.
    flood(5);
    flood(4);
    m_table->SetTableOwner(static_cast<int32_t>(m_alice));
    EXPECT_EQ(m_table->CheckForRequestFlooding(5), 0) << "a new owner clears every record";
    EXPECT_EQ(m_table->CheckForRequestFlooding(4), 0);
}

// Follows join requests from the process through the queue to the owner and back. The owner sees
// one request at a time, the lowest user id first, and a user who asks too often is turned away
// without the owner.
TEST_F(UserProcessTest, JoinRequestsReachTheOwnerLowestIdFirstAndFloodersAreRefused)
{
    uint32_t const carol = CreateUser("carol", "Caro", 100);
    Listen();
    // Which of the two users has the lower id is not assumed but worked out, since the queue goes
    // by it.
    uint32_t const low = std::min(m_bob, carol);
    uint32_t const high = std::max(m_bob, carol);
    auto owner = Join(m_alice, "alice");
    auto lowProcess = Join(low, "low");
    auto highProcess = Join(high, "high");

    // Without a seated owner every request is answered 1 at once.
    highProcess->RequestInvite(high, "high", "hi");
    // The answer comes as plain text outside the nodes, so it is collected from the raw packets.
    std::vector<std::string> answers;
    EXPECT_TRUE(PumpUntil([&] {
        for (std::string const& text : highProcess->RawReceived())
            answers.push_back(text);
        return !answers.empty();
    }));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], "InviteResponse = " + std::to_string(high) + ", 1\n");

    // Owning the table is not enough; the owner also has to be seated for requests to be put to
    // her.
    ASSERT_EQ(m_table->SendAllocateSlot(0, static_cast<int32_t>(m_alice)), 1);
    m_table->SetTableOwner(static_cast<int32_t>(m_alice));
    Settle();
    owner->Received(PlayerNode);
    // The higher id asks first on purpose, so a queue in order of arrival would show the wrong
    // user.
    highProcess->RequestInvite(high, "high", "first");
    lowProcess->RequestInvite(low, "low", "second");
    lowProcess->RequestInvite(low, "low", "again");
    // Both queued before the owner is asked: the order of arrival does not matter.
    EXPECT_TRUE(PumpNodesUntil([&] { return m_table->QueuedRequestCount() == 2; }, 5000));
    Settle();
    std::string const shown = ReceiveUntil(*owner, PlayerNode, "JoinRequest");
    EXPECT_TRUE(Contains(shown, "RequestId = " + std::to_string(low))) << shown;
    EXPECT_TRUE(Contains(shown, "Reason = second")) << "a second request changes nothing";
    EXPECT_EQ(m_table->GetRequestId(), static_cast<int32_t>(low));
    // The request shown to the owner has left the queue, and the other user's is still waiting in
    // it.
    EXPECT_EQ(m_table->QueuedRequestCount(), 1u);

    // The owner's answer reaches the requester's process.
    owner->Send(SlotAllocNode,
        [&](CKCBL& kcbl) { kcbl.NewItem(tp::kRequestAnswer, KLONG, static_cast<int32_t>(low), KLONG, 2, KEND); });
    std::vector<std::string> lowAnswers;
    EXPECT_TRUE(PumpUntil([&] {
        for (std::string const& text : lowProcess->RawReceived())
            lowAnswers.push_back(text);
        return !lowAnswers.empty();
    }));
    // The answer 2 is a refusal. It goes only to the process of the user it names, and after it
    // the next request is shown to the owner.
    ASSERT_FALSE(lowAnswers.empty());
    EXPECT_EQ(lowAnswers[0], "InviteResponse = " + std::to_string(low) + ", 2\n");
    EXPECT_TRUE(Contains(ReceiveUntil(*owner, PlayerNode, "JoinRequest"), "RequestId = " + std::to_string(high)));

    // Two more requests of the low user (four in all) flood: answer 3 at once.
    lowProcess->RequestInvite(low, "low", "3");
    // The refusal did not clear the low user's flood record. His requests second, again, 3 and 4
    // therefore count together, and the last one is over the limit of three.
    Settle();
    lowProcess->RequestInvite(low, "low", "4");
    // Drops the earlier refusal so that only new answers end the wait.
    lowAnswers.clear();
    EXPECT_TRUE(PumpUntil([&] {
        for (std::string const& text : lowProcess->RawReceived())
            lowAnswers.push_back(text);
        return !lowAnswers.empty();
    }));
    ASSERT_FALSE(lowAnswers.empty());
    // The last text is taken because answers to the other requests may come before it.
    EXPECT_EQ(lowAnswers.back(), "InviteResponse = " + std::to_string(low) + ", 3\n");
    // Refusing him leaves the other user's request with the owner, whose
    // answer still reaches its requester.
    EXPECT_EQ(m_table->GetRequestId(), static_cast<int32_t>(high));
    owner->Send(SlotAllocNode,
        [&](CKCBL& kcbl) { kcbl.NewItem(tp::kRequestAnswer, KLONG, static_cast<int32_t>(high), KLONG, 1, KEND); });
    std::vector<std::string> highAnswers;
    EXPECT_TRUE(PumpUntil([&] {
        for (std::string const& text : highProcess->RawReceived())
            highAnswers.push_back(text);
        return !highAnswers.empty();
    }));
    // One answer and no more: the flooding user's refusal did not reach this process.
    ASSERT_EQ(highAnswers.size(), 1u);
    EXPECT_EQ(highAnswers[0], "InviteResponse = " + std::to_string(high) + ", 1\n");
}
