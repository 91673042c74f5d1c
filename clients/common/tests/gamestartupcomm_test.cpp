/*
 * Runs the start-up handshakes for real, for-fun and instant play as tasks and compares the
 * acknowledgement each one posts on the message bus, a result followed by a table id. For real
 * play a scripted user process is given its packets through Answer; Acknowledged then hands a
 * handshake to the task manager, runs passes until it reports and returns the messages found.
 * StartForFun replaces the script with the local user process and a logged-in player, so the table
 * can be read back from the practice database. Recorded messages stay until cleared, so each
 * handshake needs a cleared recorder before it starts.
 */
#include "sessionfixture.h"

#include "common/business/gamestartupcomm/gamestartupcommforfun.h"
#include "common/business/gamestartupcomm/gamestartupcommforinstant.h"
#include "common/business/gamestartupcomm/gamestartupcommforreal.h"
#include "common/task/taskmanager.h"
#include "db/conn/dbconn.h"
#include "groundwork/log/capturesink.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace sessionfixture;
using SessionTest = SessionFixture<SessionPlayer>;

using common::GameStartupCommForReal;
using Strings = std::vector<std::string>;

// The user process answers each handshake request with the packets set last.
class GameStartupCommTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        SetScript([this](std::string const& request) -> Strings {
            std::lock_guard lock(m_mutex);
            // The packets are not used up: each further handshake request gets the same ones until
            // Answer replaces them.
            if (Holds(request, "CreateTable") || Holds(request, "JoinTable") || Holds(request, "RequestJoin"))
                return m_answers;
            return {};
        });
    }
    // Also drops the recorded messages, so a wait that follows cannot be ended by the
    // acknowledgement of an earlier handshake.
    void Answer(Strings answers)
    {
        std::lock_guard lock(m_mutex);
        m_answers = std::move(answers);
        m_messages.Clear();
    }
    // Play for fun in this process: the local user process on practice files
    // in the test's folder, a player created there and logged in.
    void StartForFun()
    {
        ASSERT_TRUE(m_connection.InitLocal(xmoney(5000), xmoney()));
        m_connection.SetOnline(false);
        m_player = std::make_unique<SessionPlayer>(m_connection);
        ASSERT_TRUE(m_player->Init("EUR", "en", "DIDIRU", "Software\\Didiru", "dd"));
        m_player->SetUsername("bob");
        m_player->SetPassword("pass");
        m_player->SetNickname("Bobby");
        ASSERT_TRUE(m_player->Create());
        // The wait names only the common beginning, so a failure message ends it as well and the
        // check for Success then reports it.
        ASSERT_TRUE(RunUntilMessage("Player.CreateFun."));
        ASSERT_TRUE(m_messages.Has("Player.CreateFun.Success"));
        ASSERT_TRUE(m_player->Login());
        ASSERT_TRUE(RunUntilMessage("Player.Login."));
        ASSERT_TRUE(m_messages.Has("Player.Login.Success"));
        m_messages.Clear();
    }
    // Adds the handshake and runs until it acknowledged; the acknowledgements.
    Strings Acknowledged(common::Task* task, uint32_t ms = 20)
    {
        // The smart pointer takes over the task here, so the caller must not delete it.
        common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(task));
        Run([this] { return m_messages.Count("GameExecuter.GameStartupCommAck") > 0; }, ms);
        // The extra passes give a repeated acknowledgement time to appear; callers compare with a
        // list of exactly one. If none came at all, the list is empty and that comparison fails.
        Passes(5);
        Strings acks;
        for (auto const& message : m_messages.Messages())
            if (message.rfind("GameExecuter.", 0) == 0)
                acks.push_back(message);
        return acks;
    }

    // Guards m_answers, which the test sets and the script reads.
    std::mutex m_mutex;
    Strings m_answers;
};

// Mostly distinct values, so that a swapped or lost field shows in the CreateTable packet or in
// the practice record.
common::GameStartupParameters Parameters()
{
    common::GameStartupParameters p;
    p.gameId = 77;
    p.tblValue1 = 11;
    p.startAtTableId = 5;
    p.tblValue2 = 22;
    p.tournamentMultiPlayer = 1;
    p.tableParameters = { 1, 2, 3, 4, 5, 6, 7, 8 };
    p.betLimits = { xmoney("0.50"), xmoney("100") };
    p.tblValue14 = 14;
    p.tournamentId = 9;
    return p;
}

} // namespace

TEST_F(GameStartupCommTest, RealMoneyAnswers)
{
    Start();
    struct Row {
        char const* name;
        // A factory and not a task, so that the handshake is built only after the row's answers
        // are in place.
        std::function<common::Task*()> make;
        Strings answers;
        std::string ack;
    };
    // A creation takes its table id from the second value: "1, 88" gives "1 88", but "1, 0" gives
    // "0 0" although the first value is 1. A join reports the id it asked for, and its result is
    // not always the raw value: 5 becomes 1.
    Row const rows[] = {
        { "create without a table", [this] { return new GameStartupCommForReal(Parameters(), m_connection); },
            { "ProcessCreated\nAnswer = 1, 0\n" }, "0 0" },
        { "create", [this] { return new GameStartupCommForReal(Parameters(), m_connection); },
            { "ProcessCreated\nAnswer = 1, 88\n" }, "1 88" },
        { "join refused", [this] { return new GameStartupCommForReal(17, m_connection); },
            { "RequestAnswer\nAnswer = 0\n" }, "0 17" },
        { "join", [this] { return new GameStartupCommForReal(17, m_connection); }, { "RequestAnswer\nAnswer = 5\n" },
            "1 17" },
        { "ask to join", [this] { return new GameStartupCommForReal(18, "let me in", m_connection); },
            { "RequestAnswer\nAnswer = 2\n" }, "2 18" },
        { "answer without values", [this] { return new GameStartupCommForReal(17, m_connection); },
            { "RequestAnswer\nOther = 1\n" }, "0 17" },
    };
    for (Row const& row : rows) {
        Answer(row.answers);
        EXPECT_EQ(Acknowledged(row.make()), Strings { "GameExecuter.GameStartupCommAck " + row.ack }) << row.name;
    }
    // A missing Answer item is acknowledged with 0 just like a refusal; only the log tells the two
    // apart.
    EXPECT_TRUE(m_logged.Contains("Couldn't get answer"));
    // The eight table parameters stand in order behind the 7, tblValue14 comes last, and the limit
    // "0.50" is written as 0.5.
    EXPECT_EQ(Sent("CreateTable").front(),
        (Items { { "CreateTable" }, { "StartAtTableId", "5" }, { "TournamentId", "9" },
            { "TournamentMultiPlayer", "TRUE" },
            { "Tbl", "77", "11", "22", "7", "1", "2", "3", "4", "5", "6", "7", "8", "0", "0", "14" },
            { "BetLimits", "0.5", "100" } }));
    EXPECT_EQ(Sent("JoinTable").front(), (Items { { "JoinTable" }, { "TableId", "17", "-1" } }));
    EXPECT_EQ(Sent("RequestJoin").front(), (Items { { "RequestJoin" }, { "TableId", "18", "-1", "let me in" } }));
}

TEST_F(GameStartupCommTest, AnotherAnswerAtTheHeadIsLeftAndSilenceEndsTheWait)
{
    Start();
    m_player.reset(); // nothing else takes packets off the node
    Answer({ "PLXGetBalanceInfo = OK\n", "RequestAnswer\nAnswer = 1\n" });
    SmartPointer<common::Task> const join(new GameStartupCommForReal(17, m_connection));
    common::TaskManager::Instance().AddTask(join);
    // Both packets must be queued before the passes below can show that the handshake leaves them
    // alone.
    ASSERT_TRUE(Run([this] { return m_connection.GetInfoNode()->QueuedPackets() == 2; }));
    Passes(20);
    EXPECT_EQ(m_connection.GetInfoNode()->QueuedPackets(), 2u);
    EXPECT_EQ(m_messages.Count("GameExecuter."), 0u);
    ASSERT_TRUE(m_connection.PeekInfoNodeItem("PLXGetBalanceInfo"));
    // Once the wallet answer is taken, the handshake's own is next.
    ASSERT_TRUE(m_connection.GetInfoNode()->RecvKCBLPacket());
    // Releases the wallet packet just received, which leaves RequestAnswer at the head of the
    // queue.
    m_connection.GetInfoNode()->RecvKCBLFree();
    ASSERT_TRUE(Run([this] { return m_messages.Count("GameExecuter.") > 0; }));
    EXPECT_TRUE(m_messages.Has("GameExecuter.GameStartupCommAck 1 17"));

    Answer({});
    auto* silent = new GameStartupCommForReal(21, m_connection);
    common::TaskManager::Instance().AddTask(SmartPointer<common::Task>(silent));
    // 59 passes of 1000 ms bring nothing and at most five more must bring the refusal, so the wait
    // ends between 59 and 64 seconds.
    Passes(59, 1000);
    EXPECT_EQ(m_messages.Count("GameExecuter."), 0u);
    ASSERT_TRUE(Run([this] { return m_messages.Count("GameExecuter.") > 0; }, 1000, 5));
    EXPECT_EQ(m_messages.Messages(), Strings { "GameExecuter.GameStartupCommAck 0 21" });
}

TEST_F(GameStartupCommTest, WithoutAnInfoNodeTheHandshakeRefusesOnItsFirstUpdate)
{
    ox::log::CaptureSink sink;
    TestConnection connection;
    auto* join = new GameStartupCommForReal(17, connection);
    // Read before the task is handed over: once it has finished and left the task manager, this
    // pointer may no longer be valid.
    EXPECT_TRUE(join->Error());
    EXPECT_EQ(Acknowledged(join), Strings { "GameExecuter.GameStartupCommAck 0 17" });
    EXPECT_FALSE(common::TaskManager::Instance().TaskExist("GameStartupCommBaseTask"));
}

TEST_F(GameStartupCommTest, ForFunInOneProcessTheTableIsMadeInThePracticeFilesOfTheLocalUserProcess)
{
    StartForFun();
    // The player's id as the local user process gave it from the practice files.
    CDBConn users;
    ASSERT_EQ(users.Init(), 1);
    uint32_t id = 0;
    int32_t found = 0;
    ASSERT_TRUE(users.GetUserId("bob", id, found) && found);
    users.Exit();
    ASSERT_EQ(static_cast<uint32_t>(m_player->GetId()), id);

    // The local user process answers joins and creations with 1; a creation
    // answer without a table id is no table.
    EXPECT_EQ(
        Acknowledged(new GameStartupCommForReal(17, m_connection)), Strings { "GameExecuter.GameStartupCommAck 1 17" });
    // Acknowledged does not clear the recorder itself; the previous acknowledgement would end the
    // next wait at once and be returned with the new one.
    m_messages.Clear();
    EXPECT_EQ(Acknowledged(new GameStartupCommForReal(Parameters(), m_connection)),
        Strings { "GameExecuter.GameStartupCommAck 0 0" });

    common::GameStartupParameters parameters = Parameters();
    parameters.tableMode = 3; // the practice record keeps its own mode
    m_messages.Clear();
    EXPECT_EQ(Acknowledged(new common::GameStartupCommForFun(parameters, *m_player)),
        Strings { "GameExecuter.GameStartupCommAck 1 1" });
    CDBConn database;
    ASSERT_EQ(database.Init(), 1);
    c2dbTable table;
    int32_t result = 0;
    // Table 1 is the id the handshake has just acknowledged.
    ASSERT_EQ(database.GetTableInfo(1, &table, result), 1);
    EXPECT_EQ(table.m_tableMode, 7);
    EXPECT_EQ(table.m_gameLink, CGameLink(1, 77, TABLE_TYPE_PLAYABLE_LAST, 1));
    EXPECT_EQ(table.m_owner, id);
    // The record holds seven parameters, so the eighth value given, 8, is not among them.
    EXPECT_EQ(std::vector<uint32_t>(std::begin(table.m_parameters), std::end(table.m_parameters)),
        (std::vector<uint32_t> { 1, 2, 3, 4, 5, 6, 7 }));

    // A second start finds its table there.
    m_messages.Clear();
    EXPECT_EQ(Acknowledged(new common::GameStartupCommForFun(parameters, *m_player)),
        Strings { "GameExecuter.GameStartupCommAck 1 1" });

    // Practice files that cannot be used.
    std::filesystem::remove(Relocated("c2table.db"));
    std::filesystem::create_directories(Relocated("c2table.db"));
    m_messages.Clear();
    EXPECT_EQ(Acknowledged(new common::GameStartupCommForFun(parameters, *m_player)),
        Strings { "GameExecuter.GameStartupCommAck 0 1" });

    m_messages.Clear();
    // Needs neither player nor connection and succeeds with table id 0 even while the table file
    // is still unusable.
    EXPECT_EQ(Acknowledged(new common::GameStartupCommForInstant(parameters)),
        Strings { "GameExecuter.GameStartupCommAck 1 0" });
}
