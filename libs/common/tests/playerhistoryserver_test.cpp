/*
 * Covers the server that answers player history requests from the database, and the loader that
 * runs the history plug-in. Request sends a text from the client node and passes what arrives to
 * HandleCmd; the answer comes back through the server's node, where AnswerText picks it up on the
 * client side. Answers are wrapped in a private "PlayerHistory" chunk that carries the customer
 * number. The plug-in tests first install a fixture library in a scratch program folder, then load
 * it and call it through CPlayerHistoryDll.
 */
#include "historytestdb.h"

#include "common/history/playerhistorydll.h"
#include "common/history/playerhistoryserver.h"
#include "common/table/tablebase.h"
#include "common_fixture_paths.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/text/uucode.h"
#include "platform/file/programfolder.h"
#include "wirelink/node/commnode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

char const kNodeName[] = "Roulette:playerhistoryRequestNode_12";

// The history server on the server's request node; requests come from a
// client node of the same name in the same thread.
class HistoryServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_serverNode.SetId(0);
        ASSERT_TRUE(m_serverNode.InitCommNode(CNODE_SERVER));
        m_clientNode.SetId(0);
        ASSERT_TRUE(m_clientNode.InitCommNode(CNODE_CLIENT));
        ASSERT_EQ(m_server.Init(&m_db, &m_serverNode), 1);
    }

    // Sends the request and hands it to the server as the table does; the
    // server's result.
    int32_t Request(char const* request)
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(
            m_clientNode.SendInit() && m_clientNode.sendKCBL.Import(request, -1) && m_clientNode.SendKCBLPacket(false));
        EXPECT_TRUE(m_serverNode.IsDataAvailable(true) && m_serverNode.RecvKCBLPacket());
        int32_t const result = m_server.HandleCmd(m_serverNode.recvKCBL, -1);
        // Freed only after HandleCmd, which reads the request from this buffer.
        m_serverNode.RecvKCBLFree();
        return result;
    }
    // The answer's text, or "<none>".
    std::string AnswerText()
    {
        if (!m_clientNode.IsDataAvailable(true) || !m_clientNode.RecvKCBLPacket())
            return "<none>";
        // ExportString's text is kept in a string of its own, so it outlives the free below.
        std::string const text = m_clientNode.recvKCBL.ExportString();
        m_clientNode.RecvKCBLFree();
        return text;
    }

    HostGlobals m_host;
    HistoryTestDb m_db;
    CCommNode m_serverNode { false, kNodeName };
    CCommNode m_clientNode { false, kNodeName };
    // Declared last and so destroyed first, before the database and the node it was given in Init.
    CPlayerHistoryServer m_server;
};

TEST_F(HistoryServer, SessionListsAnswerInAnyCase)
{
    c2dbPlayerHistorySession first;
    // The numbers 1 to 8 are all different, so the expected text shows where each field goes.
    first.m_number1 = 1;
    std::strcpy(first.m_text1, "2009-11-03");
    first.m_number2 = 2;
    first.m_number3 = 3;
    first.m_number4 = 4;
    first.m_number5 = 5;
    first.m_number6 = 6;
    first.m_number7 = 7;
    first.m_number8 = 8;
    std::strcpy(first.m_text2, "Roulette");
    std::strcpy(first.m_text3, "t3");
    std::strcpy(first.m_text4, "t4");
    std::strcpy(first.m_text5, "t5");
    std::strcpy(first.m_text6, "t6");
    c2dbPlayerHistorySession second;
    // No terminating zero is left in the field, so the server has to stop at its size; the 20 x's
    // in the answer show that it does.
    std::memset(second.m_text1, 'x', sizeof second.m_text1); // filled to the last byte
    m_db.sessions = { first, second };
    m_db.sessionsResult = 2;

    // The command is in lower case here and in mixed case further down; both are understood.
    EXPECT_EQ(Request("PlayerHistory = getsessions, 7, 20, 30\n"), 1);
    EXPECT_EQ(m_db.asked, (std::array<int32_t, 3> { 7, 20, 30 }));
    // The fields do not go out in the order of their names: m_number2 comes before m_number1,
    // m_number8 follows third, and m_number7 stands behind the first text. Empty texts are written
    // as "" so that later values keep their places.
    EXPECT_EQ(AnswerText(),
        "{ = PrivatePlayerData, PlayerHistory, 7, 0\n"
        " { = PhSessionList, 2, 2\n"
        "  Item0 = 2, 1, 8, 3, 4, 5, 6, 2009-11-03, 7, Roulette, t3, t4, t5, t6\n"
        "  Item1 = 0, 0, 0, 0, 0, 0, 0, xxxxxxxxxxxxxxxxxxxx, 0, \"\", \"\", \"\", \"\", \"\"\n"
        " }\n"
        "}\n");

    m_db.sessions.clear();
    m_db.sessionsResult = 0;
    // No sessions is still an answer: the client gets an empty list, not silence.
    EXPECT_EQ(Request("PlayerHistory = GetSessions, 7, 0, 0\n"), 1);
    EXPECT_EQ(AnswerText(), "{ = PrivatePlayerData, PlayerHistory, 7, 0\n { = PhSessionList, 0, 0\n }\n}\n");

    EXPECT_EQ(Request("PlayerHistory = GetPlrSessionGames, 7, 3\n"), 1);
    EXPECT_EQ(AnswerText(), "{ = PrivatePlayerData, PlayerHistory, 7, 0\n { = PhGamesList, 0\n }\n}\n");
}

TEST_F(HistoryServer, SessionDataIsThePackedBufferOfTheEntries)
{
    // The entries have different headers, so the expected buffer shows which one is used: the last
    // entry's "Header", once, at the front.
    m_db.entries = {
        { "first", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, "old header", "a, \"detail\"\nwith a line" },
        { "second", { -1, 0, 0, 0, 0, 0, 0, 80, 90 }, "Header", "" },
    };
    EXPECT_EQ(Request("PlayerHistory = GetPlrSessionData, 7, 4711\n"), 1);
    EXPECT_EQ(m_db.asked[0], 4711);
    // Received by hand instead of through AnswerText, because the chunk has to be read item by
    // item before it is freed.
    ASSERT_TRUE(m_clientNode.IsDataAvailable(true) && m_clientNode.RecvKCBLPacket());
    CKCBL& answer = m_clientNode.recvKCBL;
    int32_t number = 0;
    int32_t customer = 0;
    ASSERT_EQ(CTableBase::RecvEnterPrivatePlayerData(&m_clientNode, number, customer, "PlayerHistory"), 1);
    EXPECT_EQ(customer, 7);
    ASSERT_TRUE(answer.FindSubChunk("PhSessionData"));
    uint32_t length = 0;
    int32_t result = 0;
    ASSERT_TRUE(answer.GetULong(1, &length) && answer.GetLong(2, &result));
    EXPECT_EQ(result, 1);
    ASSERT_TRUE(answer.EnterChunk());
    ASSERT_TRUE(answer.FindItem("Data"));
    std::string const text = answer.GetString(0);
    // The announced length is that of the encoded text with its terminating zero, not of the
    // packed or expanded data.
    EXPECT_EQ(length, text.size() + 1);

    // Uuencoding turns 3 bytes into 4 characters, so the decoded data fits into the length of the
    // text.
    std::vector<char> packed(text.size());
    uint32_t const packedSize = UUDecode(text.c_str(), packed.data(), static_cast<uint32_t>(text.size()));
    LZSS expander;
    std::vector<uint8_t> buffer(4096);
    // Goes in as the capacity of 4096 and comes back as the expanded size, to which the buffer is
    // then cut.
    uint32_t size = static_cast<uint32_t>(buffer.size());
    ASSERT_TRUE(
        expander.ExpandBuffer(reinterpret_cast<uint8_t const*>(packed.data()), packedSize, buffer.data(), size, true));
    buffer.resize(size);

    std::vector<uint8_t> expected;
    auto text0 = [&](std::string const& s) {
        expected.insert(expected.end(), s.begin(), s.end());
        expected.push_back(0);
    };
    auto number32 = [&](int32_t value) {
        // Lowest byte first: 80 becomes 50 00 00 00 in hex, and -1 becomes four times FF. The cast
        // to unsigned keeps the shift of a negative number well defined.
        for (int shift = 0; shift < 32; shift += 8)
            expected.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> shift));
    };
    text0("Header");
    // The last two numbers change places: the entry holds 8, 9 and the buffer 9, 8. The name and
    // the detail follow the numbers.
    for (int32_t n : { 1, 2, 3, 4, 5, 6, 7, 9, 8 })
        number32(n);
    text0("first");
    text0("a, \"detail\"\nwith a line");
    for (int32_t n : { -1, 0, 0, 0, 0, 0, 0, 90, 80 })
        number32(n);
    text0("second");
    // An empty detail still takes its one zero byte; without it a reader would lose its place.
    text0("");
    EXPECT_EQ(buffer, expected);
    m_clientNode.RecvKCBLFree();

    m_db.entries.clear();
    EXPECT_EQ(Request("PlayerHistory = GetPlrSessionData, 7, 4711\n"), 1);
    // Without entries the chunk carries two zeros and no "Data" item, so a client must not expect
    // one.
    EXPECT_EQ(AnswerText(), "{ = PrivatePlayerData, PlayerHistory, 7, 0\n { = PhSessionData, 0, 0\n }\n}\n");
}

TEST_F(HistoryServer, RequestsWithoutAnswers)
{
    ox::log::CaptureSink sink;
    struct Case {
        char const* request;
        int32_t result;
        // Null where the request returns 1 without an answer: an unknown command, the instant game
        // replay and the complete event form. Requests that lack parameters return 0 and log the
        // line given.
        char const* line;
    } const cases[] = {
        { "PlayerHistory = Dance, 7\n", 1, nullptr },
        { "PlayerHistory = GetInstantGameReplay, 7\n", 1, nullptr },
        { "PlayerHistory = GetPlrSessionData, 7, 0, event, 3, 4\n", 1, nullptr },
        { "PlayerHistory = GetSessions\n", 0, "Failed to get GetSessions parameters(cust id)." },
        { "PlayerHistory = GetSessions, 7, 1\n", 0, "Failed to get GetSessions parameters." },
        { "PlayerHistory = GetPlrSessionGames, 7\n", 0, "Failed to get GetPlrSessionGames parameters." },
        { "PlayerHistory = GetPlrSessionData, 7\n", 0,
            "Failed to get GetPlrSessionData parameters (PlayerSessionId)." },
        { "PlayerHistory = GetPlrSessionData, 7, 0, event\n", 0,
            "Failed to get GetPlrSessionData parameters(eventId)." },
        { "PlayerHistory = GetInstantGameReplay\n", 0, "Failed to get GetInstantGameReplay parameters(cust id)." },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Request(c.request), c.result);
        EXPECT_EQ(AnswerText(), "<none>");
        if (c.line) {
            // The sink still holds the lines of earlier cases, so each expected text has to differ
            // from the others to prove anything.
            EXPECT_TRUE(sink.Contains(std::string("CPlayerHistoryServer::HandleCmd: ") + c.line));
        }
    }

    m_db.fail = true;
    m_db.errors = { "offline" };
    EXPECT_EQ(Request("PlayerHistory = GetSessions, 7, 1, 2\n"), 0);
    EXPECT_TRUE(sink.Contains("CPlayerHistoryServer::FetchSendSessions: Db error:offline"));
    // A database error is only logged on the server; the client is sent nothing.
    EXPECT_EQ(AnswerText(), "<none>");

    // Init was never called, so HandleCmd has no database. It reports that and returns 0.
    CPlayerHistoryServer unset;
    CKCBL request;
    ASSERT_EQ(request.Import("PlayerHistory = GetSessions, 7, 1, 2\n", -1), 1);
    EXPECT_EQ(unset.HandleCmd(request, 9), 0);
    EXPECT_TRUE(sink.Contains("CPlayerHistoryServer::FetchSendSessions: No db object!"));
}

// The plug-in loader with test plug-ins in a program folder of the test's own.
class HistoryPlugin : public ::testing::Test {
protected:
    // The program folder is a global setting, so it is set anew after each test; otherwise later
    // tests would keep looking in this test's folder.
    void TearDown() override { platform::SetProgramFolderForTesting(""); }
    void Install(char const* plugin)
    {
        // Whichever fixture is passed, it gets the one file name the loader looks for. A failed
        // ASSERT leaves only this helper, and the test itself goes on.
        ASSERT_TRUE(m_folder.CopyIn(plugin, "libtallyroll.so"));
        platform::SetProgramFolderForTesting(m_folder.Path());
    }

    HostGlobals m_host;
    ScratchFolder m_folder;
};

TEST_F(HistoryPlugin, PassesNodePlayerAndGameLinkAndRunsUntilDone)
{
    Install(COMMON_FIXTURE_TALLYROLL);
    CCommNode node(false, kNodeName);
    CGameLink link(12, 40, TABLE_TYPE_TOURNAMENT_A, 3);
    CPlayerHistoryDll loader;
    ASSERT_EQ(loader.Init(&node, 77, link), 1);
    using Recorded = void (*)(CCommNode**, int32_t*, CGameLink*);
    // The fixture's "Recorded" gives back what its start function received. It lives in the loaded
    // library, so it may be called only before Exit.
    auto const recorded = reinterpret_cast<Recorded>(loader.GetSymbol("Recorded"));
    ASSERT_NE(recorded, nullptr);
    CCommNode* seenNode = nullptr;
    int32_t seenPlayer = 0;
    CGameLink seenLink;
    recorded(&seenNode, &seenPlayer, &seenLink);
    EXPECT_EQ(seenNode, &node);
    EXPECT_EQ(seenPlayer, 77);
    EXPECT_TRUE(seenLink == link);
    // This fixture asks to be called again twice and then reports with 0 that it is done.
    EXPECT_EQ(loader.Handler(), 1);
    EXPECT_EQ(loader.Handler(), 1);
    EXPECT_EQ(loader.Handler(), 0);
    EXPECT_EQ(loader.Exit(), 5);
    EXPECT_EQ(loader.Loaded(), 0);
    // After Exit the plug-in is unloaded, and Handler returns 0 instead of calling into it.
    EXPECT_EQ(loader.Handler(), 0);
}

TEST_F(HistoryPlugin, APlugInWithoutExitIsRefused)
{
    Install(COMMON_FIXTURE_TALLYROLL_NOEXIT);
    CPlayerHistoryDll loader;
    ox::log::CaptureSink sink;
    // One missing function fails the whole load, so no plug-in can start that could not be ended.
    // Loaded stays 0 and Init fails as well.
    EXPECT_EQ(loader.LoadDll(), 0);
    EXPECT_TRUE(sink.Contains("CPlayerHistoryDll::LoadDll: Failed to load playerhistory dll!"));
    EXPECT_EQ(loader.Loaded(), 0);
    CGameLink link;
    EXPECT_EQ(loader.Init(nullptr, 1, link), 0);
}

} // namespace
