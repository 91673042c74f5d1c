// highcard: one for-fun round of high card in one process. The server half
// runs on a thread of its own with a comm server on a loopback port and the
// practice database, as a local game process would; the client half runs on
// the main thread, joins the table over a loopback connection, takes a seat,
// bets and reads the result. The program then checks the balance the practice
// database booked against the cards dealt.
//
// Each run plays on a fresh practice database in a temporary folder, and
// reads its message boxes from "xrs/" beside the program. Exit code 0 when
// the round was played and booked right.
#include "highcard.h"
#include "host/host.h"

#include "db/conn/dbconn.h"
#include "db/record/c2dbtable.h"
#include "db/record/c2dbuser.h"
#include "groundwork/core/globals.h"
#include "groundwork/core/tick.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "platform/file/filesystem.h"
#include "platform/file/programfolder.h"
#include "wirelink/comm/commremoteclient.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/socket/commcontext.h"
#include "wirelink/socket/socketticker.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t kTableId = 12;
constexpr int32_t kGameId = 40;
constexpr int32_t kForFun = 7;
constexpr uint32_t kPatience = 60000;

CGameLink TableLink() { return CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0); }

// The names of the nodes both halves must know of each other before the first request.
std::vector<std::string> TableNodeNames()
{
    std::string const table = highcard::kTableName;
    std::string const id = std::to_string(kTableId);
    return { table + ":slotAllocNode_" + id, table + "_" + id, table + ":playerNode_" + id,
        table + ":slotStatusNode_" + id };
}

// The server half's thread: a comm server on a free loopback port, a remote
// client for the connection it accepts, and the server table. Everything it
// makes lives and dies on that thread; the main thread sees only the flags.
class PracticeServer {
public:
    PracticeServer()
        : m_thread([this] { Run(); })
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_started; });
    }
    ~PracticeServer()
    {
        m_stop = true;
        m_thread.join();
    }
    PracticeServer(PracticeServer const&) = delete;
    PracticeServer& operator=(PracticeServer const&) = delete;

    // 0 when the server or its table could not start.
    [[nodiscard]] uint16_t Port() const { return m_port; }
    [[nodiscard]] bool Accepted() const { return m_accepted; }
    // The accepted connection knows the client table's nodes.
    [[nodiscard]] bool KnowsClientNodes() const { return m_knowsNodes; }

private:
    static bool Accept(CCommRemoteServerBase* server, void* user, int32_t)
    {
        auto* self = static_cast<PracticeServer*>(user);
        auto client = std::make_unique<CCommRemoteClient>();
        client->SetPacketTypes(false, true);
        if (!client->Startup() || !client->SetConnectFromServer(server))
            return false;
        self->m_clients.push_back(std::move(client));
        self->m_accepted = true;
        return true;
    }

    void Run()
    {
        xThreadLocalData_LocalInit();
        {
            CCommRemoteServer listener;
            listener.SetPort(0);
            listener.SetCallbackFunction(Accept, this, 0);
            auto table = std::make_unique<highcard::Server>();
            // The practice database is a file database: no server, user or password.
            table->SetDatabase("", "", "", "", DBTYPE_FILE);
            if (listener.StartListen() && table->InitTable(TableLink(), 0, 0) == 1)
                m_port = static_cast<uint16_t>(listener.GetPort());
            else
                std::fprintf(stderr, "highcard: the server table could not start\n");
            {
                std::lock_guard lock(m_mutex);
                m_started = true;
            }
            m_changed.notify_all();
            bool playing = m_port != 0;
            while (!m_stop) {
                SocketTicker(1);
                listener.Handler();
                if (playing && table->ServerHandler() == 0) {
                    std::fprintf(stderr, "highcard: the server table ended\n");
                    playing = false;
                }
                if (!m_knowsNodes && !m_clients.empty()) {
                    bool known = true;
                    for (std::string const& name : TableNodeNames())
                        known = known && m_clients.front()->OtherSideNodes_Get(name.c_str()) != nullptr;
                    m_knowsNodes = known;
                }
            }
            table->ExitTable();
            table.reset();
            m_clients.clear();
        }
        xCommClosedown();
        xThreadLocalData_LocalExit();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_started { false };
    std::atomic<bool> m_stop { false };
    std::atomic<uint16_t> m_port { 0 };
    std::atomic<bool> m_accepted { false };
    std::atomic<bool> m_knowsNodes { false };
    std::vector<std::unique_ptr<CCommRemoteClient>> m_clients;
    // Last: the thread starts in the initialiser list and uses every member above.
    std::thread m_thread;
};

// A fresh folder for the practice files, removed at the end.
class PracticeFolder {
public:
    PracticeFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "highcard-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~PracticeFolder()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    PracticeFolder(PracticeFolder const&) = delete;
    PracticeFolder& operator=(PracticeFolder const&) = delete;

    [[nodiscard]] std::string const& Path() const { return m_path; }

private:
    std::string m_path;
};

// Polls until `done` holds; false after kPatience milliseconds.
bool Until(std::function<bool()> const& done, std::function<void()> const& pass)
{
    Tick const start(true);
    while (!done()) {
        if (start.Elapsed() > kPatience)
            return false;
        pass();
    }
    return true;
}

int Fail(char const* what)
{
    std::fprintf(stderr, "highcard: %s\n", what);
    return 1;
}

// The player "alice" with 1000 for fun and the for-fun record of the table; the player's id.
uint32_t PreparePractice(CDBConn& db)
{
    if (db.Init() != 1)
        return 0;
    c2dbUser user;
    std::strncpy(user.m_userName, "alice", sizeof user.m_userName - 1);
    std::strncpy(user.m_nickName, "Alice", sizeof user.m_nickName - 1);
    uint32_t unused = 0;
    int32_t result = 0;
    if (db.CreateUser(&user, unused, "", "", "", "", "", "", "", result) != 1 || user.m_id == 0)
        return 0;
    int32_t done = 0;
    if (db.SetUserCash(user.m_id, xmoney(1000), done) != 1)
        return 0;
    c2dbTable record;
    record.m_gameLink = TableLink();
    record.m_tableMode = kForFun;
    CGameLink link;
    if (db.CreateTable(&record, 0, link, result) != 1)
        return 0;
    return user.m_id;
}

int PlayRound()
{
    PracticeFolder folder;
    if (folder.Path().empty())
        return Fail("no temporary folder for the practice database");
    // The practice files go to the data folder, worked out at their first use.
    ::setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    if (!platform::SetCurrentFolder(platform::ProgramFolder()))
        return Fail("cannot change to the program's folder");

    Host host("highcard");
    if (!host.Started())
        return Fail("the GUI could not start");
    CDBConn db;
    uint32_t const player = PreparePractice(db);
    if (player == 0)
        return Fail("the practice database could not be prepared");

    // The round's halves and the connection between them go before the main
    // thread's socket layer closes.
    int32_t playerCard = 0;
    int32_t houseCard = 0;
    int32_t reported = -1;
    int const code = [&] {
        PracticeServer server;
        if (server.Port() == 0)
            return 1;
        CCommRemoteClient connection;
        connection.SetPacketTypes(false, true);
        connection.SetRemoteLocation("127.0.0.1", server.Port());
        bool connected = false;
        if (!connection.Startup() || !connection.Connect()
            || !Until([&] { return !connection.ConnectHandler(connected) || connected; }, [] { SocketTicker(1); })
            || !connected || !Until([&] { return server.Accepted(); }, [] { SocketTicker(1); }))
            return Fail("cannot connect to the table's server");

        highcard::Client table;
        TGameParameters params;
        params.playerId = static_cast<int32_t>(player);
        params.gameLink = TableLink();
        params.userName = "alice";
        if (table.InitializeCasinoClient(params, 0) != 1)
            return Fail("the client table could not start");
        bool const nodesKnown = Until(
            [&] {
                bool known = server.KnowsClientNodes();
                for (std::string const& name : TableNodeNames())
                    known = known && connection.OtherSideNodes_Get(name.c_str()) != nullptr;
                return known;
            },
            [] { SocketTicker(1); });
        if (!nodesKnown)
            return Fail("the two halves never met");

        bool running = true;
        auto pass = [&] {
            SocketTicker(1);
            msgcoord::Coordinator::Instance().ProcessQueue();
            running = running && table.ClientHandler() != 0;
        };
        // Each step of the round, while the table runs.
        auto step = [&](std::function<bool()> const& done) {
            return Until([&] { return done() || !running; }, pass) && running;
        };
        bool played = step([&] { return table.Joined(); }) && step([&] { return table.PracticeMoneyReady(); })
            && table.SetWantToAllocSlot(1) == 1 && step([&] { return table.HaveSlot() != 0; })
            && step([&] { return table.RoundOver(); });
        if (played) {
            table.ExitGame();
            played = Until([&] { return table.WantExit() == 1 || !running; }, pass);
        }
        table.ExitTable();
        if (!played)
            return Fail("the round did not finish");
        playerCard = table.PlayerCard();
        houseCard = table.HouseCard();
        reported = table.Win();
        return 0;
    }();
    xCommClosedown();
    if (code != 0)
        return code;

    xmoney balance(-1);
    int32_t found = 0;
    db.GetUserCash(player, balance, found);
    int32_t const win = highcard::Payout(playerCard, houseCard);
    char const* const outcome = win > highcard::kBet ? "you win" : win == highcard::kBet ? "a tie" : "the house wins";
    std::printf("highcard: your card %d, the house's %d: %s, paid %d; balance %s\n", playerCard, houseCard, outcome,
        win, balance.ToString(-1, 2, xmoney::ROUND_TRUNCATE).c_str());
    if (reported != win || !found || balance != xmoney(1000 - highcard::kBet + win))
        return Fail("the round was booked wrong");
    return 0;
}

} // namespace

int main() { return PlayRound(); }
