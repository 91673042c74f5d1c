/*
 * Runs the play-for-fun connection, where a local user process and an application server emulator
 * take the place of remote servers, and checks the replies and the records left in the practice
 * files. Packets go in through the connection's info node, the connection is ticked until replies
 * are back, and records are read through a separate database object. Before a packet can be
 * exchanged the connection has to be made local, by the ConnectLocal message or by InitLocal. One
 * test needs no connection and drives the emulator directly under a fake clock.
 */
#include "common/config/configmainxrs.h"
#include "common/connection/appserveremulator.h"
#include "common/connection/connection.h"
#include "common/connection/upserver.h"
#include "kcblitems.h"
#include "messagerecorder.h"

#include "db/conn/dbconn.h"
#include "db/file/practicepath.h"
#include "db/record/c2dbuser.h"
#include "groundwork/core/globals.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "platform/window/messagebox.h"
#include "wirelink/appserver/appservercommdata.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/node/commnode.h"
#include "xml/paramio/paramio.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using common::ConfigMainXrs;
using kcblitems::Items;
using kcblitems::ItemsOf;

// Copied during static initialization, before a test has put a config file in place. Assigning it
// back to the singleton drops whatever an earlier test had loaded.
ConfigMainXrs const s_unloadedConfig = ConfigMainXrs::Instance();

class FunConnection : public common::Connection {
public:
    FunConnection() = default;
};

// A creation form as the session sends it, cut after `count` values.
std::string CreationForm(std::string const& name, std::string const& password, std::string const& nick, int count)
{
    // Positions count from 0: name 0, password 1, thirteen empty values, nickname 15, three empty
    // values, then eleven more up to 29. A count of 16 therefore ends right after the nickname,
    // and 30 gives the full form. A larger count would only append blank values.
    std::vector<std::string> values { name, password };
    for (int i = 2; i < 15; ++i)
        values.emplace_back("\"\"");
    values.push_back(nick);
    for (int i = 16; i < 19; ++i)
        values.emplace_back("\"\"");
    values.insert(values.end(), { "0", "0", "0", "4242", "0", "1", "\"\"", "\"\"", "\"\"", "en", "\"\"" });
    values.resize(static_cast<size_t>(count));
    std::string item = "SetUserInfo = ";
    for (size_t i = 0; i < values.size(); ++i)
        item += (i ? ", " : "") + values[i];
    return item + "\n";
}

class PlayForFunTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        Configure("");
    }
    void TearDown() override
    {
        // The connection goes first, while the configuration and the folder with its practice
        // files are still there.
        m_connection.Exit();
        ConfigMainXrs::Instance() = s_unloadedConfig;
        TempFolder::TearDown();
    }
    void Configure(std::string const& items)
    {
        Put(At("install/xrs/config_common_main.xrs"), "{ = Config\n" + items + "}\n");
        // The file has to be written before this reset, so that the next use of the configuration
        // finds the new content.
        ConfigMainXrs::Instance() = s_unloadedConfig;
    }
    bool Run(std::function<bool()> const& done, int passes = kNoCount)
    {
        // Ticking happens only in here, so the connection and its local processes stand still
        // unless a test waits through Run.
        return PassUntil(done, passes, [this] { m_connection.Tick(); });
    }
    void ConnectLocal()
    {
        // The message is only queued here; the connection acts on it while Run ticks, which is why
        // the result has to be waited for.
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("Connection.ConnectLocal"));
        ASSERT_TRUE(Run([this] { return m_messages.Has("Connection.Done"); }));
    }
    // Sends one packet from the session's side; the replies that come
    // within `passes`.
    std::vector<Items> Exchange(std::string const& packet, size_t replies = 1, int passes = 50)
    {
        // Dereferenced without a check, so the connection must already be local when this is
        // called.
        CCommNode& node = *m_connection.GetInfoNode();
        CKCBL document;
        EXPECT_TRUE(document.Import(packet.c_str(), -1)) << packet;
        EXPECT_TRUE(node.SendInit() && node.SendKCBLPacket(&document, false));
        std::vector<Items> received;
        Run(
            [&] {
                // Takes all the packets that are ready in this pass. The items are copied out
                // before RecvKCBLFree gives the received packet back.
                while (node.IsDataAvailable(true) && node.RecvKCBLPacket()) {
                    received.push_back(ItemsOf(node.recvKCBL));
                    node.RecvKCBLFree();
                }
                // The countdown starts only when enough replies are in, because && skips the
                // decrement until then. With the default of 50 the wait goes on for 50 more
                // passes, so a surplus reply is caught and breaks the caller's comparison. If too
                // few replies come, the limit of passes + 10, here 60, ends the wait; tests that
                // expect silence rely on that.
                return received.size() >= replies && passes-- <= 0;
            },
            passes + 10);
        return received;
    }
    c2dbUser Record(std::string const& name)
    {
        // A database object of its own makes this read the stored record, not the state of the
        // running user process. An unknown name gives a default-constructed user.
        CDBConn database;
        database.Init();
        uint32_t id = 0;
        int32_t found = 0;
        c2dbUser user;
        if (database.GetUserId(name.c_str(), id, found) && found)
            database.GetUserInfo(id, &user, found, nullptr);
        return user;
    }

    // Members are built in this order and destroyed in reverse, so the globals exist before the
    // recorder and the connection and outlive both.
    HostGlobals m_globals;
    MessageRecorder m_messages;
    FunConnection m_connection;
};

// Names the vector type outright. A bare pair of literals inside nested braces can also match the
// std::string constructor that takes two iterators.
std::vector<std::string> Row(std::initializer_list<char const*> values) { return { values.begin(), values.end() }; }

} // namespace

// Walks one player through the whole local session. The steps build on each other: the account
// made by the form is needed for the login, and the replies after it depend on being logged in.
TEST_F(PlayForFunTest, ConnectLocalStandsInForTheClusterAndTheUserProcessAnswersFromThePracticeFiles)
{
    // Must precede the connecting; the 250 comes back in the login reply and in the stored record.
    Configure("INITIAL_FORFUNCASH = 250\n");
    ConnectLocal();
    // The request itself is on the list too, since the recorder hears it like the messages sent in
    // response.
    std::vector<std::string> const expected { "Connection.ConnectLocal", "Connection.ConnectedToAppServer",
        "Connection.ConnectedToUserProcess", "Connection.Done" };
    EXPECT_EQ(m_messages.Messages(), expected);
    EXPECT_TRUE(m_connection.IsConnectedToAppServer() && m_connection.IsConnectedToUserprocess());
    ASSERT_NE(m_connection.GetInfoNode(), nullptr);
    EXPECT_EQ(m_connection.GetInfoNode()->GetId(), 1111u);

    // Before login.
    EXPECT_EQ(Exchange("UsernameCheck = a_b\n"),
        (std::vector<Items> {
            { { "UsernameCheck" }, { "Message", "Username may only consist of alphanumeric charachters\n" } } }));
    EXPECT_EQ(Exchange(CreationForm("bob", "pw", "Bobby", 30)),
        (std::vector<Items> { { { "SetUserInfo" }, { "Success" } } }));
    // A remainder other than 0 would mean that a header or a partly written record is in the file.
    EXPECT_EQ(std::filesystem::file_size(db::PracticePath("c2user.db")) % sizeof(c2dbUser), 0u);
    EXPECT_EQ(Exchange("UsernameCheck = bob\n"),
        (std::vector<Items> {
            { { "UsernameCheck" }, { "Message", "This name allready exists! please, choose another one.\n" } } }));
    EXPECT_EQ(Exchange("UsernameCheck = alice\n"), (std::vector<Items> { { { "UsernameCheck" }, { "Success" } } }));
    EXPECT_EQ(Exchange("Login = bob, wrong, 1, EUR, en, 2\n"),
        (std::vector<Items> { { { "Login" }, { "Message", "Wrong username or password.\n" } } }));
    EXPECT_FALSE(m_connection.GetLocalUserProcess()->IsLoggedIn());

    // The first login of a player of a fresh database brings the play money.
    auto const login = Exchange("Login = bob, pw, 1, EUR, en, 2\nMachineIP = 10.0.0.1\n");
    // Two items went out, but MachineIP gets no reply of its own.
    ASSERT_EQ(login.size(), 1u);
    // The database hands out the id, so the expected reply takes it from the stored record.
    uint32_t const id = Record("bob").m_id;
    Items const expectedLogin { { "Login" },
        { "Success", std::to_string(id), "250", "Bobby", "", "0", "0", "0", "0", "PLAY FOR FUN ONLY" },
        Row({ "PP", "FALSE", "FALSE", "FALSE", "7" }) };
    EXPECT_EQ(login[0], expectedLogin);
    // The play money is written to the record and not just reported in the reply.
    EXPECT_EQ(Record("bob").m_cash, xmoney(250));
    EXPECT_TRUE(m_connection.GetLocalUserProcess()->IsLoggedIn());

    // After login a name is only looked up.
    EXPECT_EQ(Exchange("UsernameCheck = a_b\n"), (std::vector<Items> { { { "UsernameCheck" }, { "Success" } } }));
    // Two items, two replies, in the order of the handlers.
    auto const both = Exchange("Logout = bob, pw\nGetUserInfo\n", 2);
    ASSERT_EQ(both.size(), 2u);
    // Logout was sent first, yet the user info comes first. Its size of 22 includes the item name,
    // which puts the nickname at index 14.
    EXPECT_EQ(both[0][0][0], "UserInfo");
    EXPECT_EQ(both[0][0].size(), 22u);
    EXPECT_EQ(both[0][0][14], "Bobby");
    EXPECT_EQ(both[1], (Items { { "Logout" }, { "Success" } }));
    // Still logged in: a second login is not answered.
    EXPECT_TRUE(Exchange("Login = bob, pw, 1, EUR, en, 2\n").empty());

    EXPECT_EQ(Exchange("JoinTable = 5\n"), (std::vector<Items> { { { "RequestAnswer" }, Row({ "Answer", "1" }) } }));
    EXPECT_EQ(Exchange("CreateTable = 5\n"), (std::vector<Items> { { { "ProcessCreated" }, Row({ "Answer", "1" }) } }));
    EXPECT_TRUE(Exchange("UserQuit\n").empty());
}

TEST_F(PlayForFunTest, AccountChangesReachTheRecordOnDisk)
{
    // Sets the starting cash directly, without the configuration and the message used by
    // ConnectLocal.
    ASSERT_TRUE(m_connection.InitLocal(xmoney(5000), xmoney()));
    // The form stops after the nickname; the account is made all the same, and the fields left out
    // stay empty or 0.
    ASSERT_EQ(Exchange(CreationForm("bob", "pw", "Bobby", 16)).size(), 1u);
    c2dbUser created = Record("bob");
    EXPECT_STREQ(created.m_nickName, "Bobby");
    EXPECT_STREQ(created.m_about, "");
    EXPECT_EQ(created.m_picture, 0);
    ASSERT_EQ(Exchange("Login = bob, pw, 1, EUR, en, 2\n").size(), 1u);
    EXPECT_EQ(Record("bob").m_cash, xmoney(5000));

    // Longer than the field: of the 300 characters 250 are kept.
    std::string const longName(300, 'x');
    // The logged-in user sends the same item that created the account, and now it changes the
    // record. Values are matched by position: Ann at 2 is the first name, Lee at 4 the last name,
    // ZZZ at 11 the state, 19700315 at 17 the birth date. The surplus value at the end does no
    // harm to the success.
    EXPECT_EQ(Exchange("SetUserInfo = bob, pw, Ann, M, Lee, a1, a2, a3, reg, 12345, Town, ZZZ, DE, 555, "
                       "a@b.c, Annie, "
                  + longName + ", 19700315, 1, 54, 3, 1, extra\n"),
        (std::vector<Items> { { { "SetUserInfo" }, { "Success" } } }));
    c2dbUser updated = Record("bob");
    EXPECT_STREQ(updated.m_firstName, "Ann");
    EXPECT_STREQ(updated.m_state, "ZZ"); // cut to the field
    EXPECT_EQ(std::string(updated.m_about), std::string(250, 'x'));
    EXPECT_STREQ(updated.m_birthDate, "19700315");
    EXPECT_EQ(updated.m_sex, 1);
    EXPECT_EQ(updated.m_age, 54);
    EXPECT_EQ(updated.m_picture, 3);
    EXPECT_EQ(updated.m_sendInformation, 1);
    // A profile change leaves the cash alone.
    EXPECT_EQ(updated.m_cash, xmoney(5000));

    // An update that stops early keeps the record's later fields.
    EXPECT_EQ(Exchange("SetUserInfo = bob, pw, Anna\n"), (std::vector<Items> { { { "SetUserInfo" }, { "Success" } } }));
    updated = Record("bob");
    EXPECT_STREQ(updated.m_firstName, "Anna");
    EXPECT_STREQ(updated.m_lastName, "Lee");
    EXPECT_EQ(updated.m_age, 54);

    EXPECT_EQ(
        Exchange("NamePassChange = bob, n3w\n"), (std::vector<Items> { { { "NamePassChange" }, { "Success" } } }));
    // The record is still found under bob, so only the password was replaced.
    EXPECT_STREQ(Record("bob").m_password, "n3w");
}

TEST_F(PlayForFunTest, AnExistingPracticeFileGivesNoPlayMoney)
{
    {
        // The inner scope ends the database object before InitLocal, so the local user process
        // starts with a practice file that already holds bob.
        CDBConn database;
        database.Init();
        c2dbUser user;
        std::strcpy(user.m_userName, "bob");
        std::strcpy(user.m_password, "pw");
        uint32_t id = 0;
        int32_t created = 0;
        // The return value and the created flag are separate results, and both have to be true for
        // the user to exist.
        ASSERT_TRUE(database.CreateUser(&user, id, "", "", "", "", "", "", "", created) && created);
    }
    ASSERT_TRUE(m_connection.InitLocal(xmoney(5000), xmoney()));
    auto const login = Exchange("Login = bob, pw, 1, EUR, en, 2\n");
    ASSERT_EQ(login.size(), 1u);
    ASSERT_GE(login[0].size(), 2u);
    // Index 1 is the Success item and its value 2 the cash, as in the login reply of the first
    // test. It is 0 although InitLocal was given 5000.
    EXPECT_EQ(login[0][1][2], "0");
}

TEST_F(PlayForFunTest, ShowErrorReachesTheRecorderWithTheCaptionServer)
{
    // Static because the recorder lambda captures nothing and can reach only such a variable. It
    // outlives the test, so it is cleared before use.
    static std::vector<std::string> s_shown;
    s_shown.clear();
    platform::SetMessageBoxRecorderForTesting(
        [](std::string const& caption, std::string const& text, platform::MessageBoxIcon) {
            s_shown.push_back(caption + "|" + text);
        });
    common::UPServer::ShowError("Database gone");
    // Without this the recorder would go on catching message boxes in later tests.
    platform::SetMessageBoxRecorderForTesting(nullptr);
    EXPECT_EQ(s_shown, std::vector<std::string> { "Server|Database gone" });
}

namespace {

// Asks the emulator through the connection's request, as the session does.
std::string Ask(common::Connection& connection, std::function<bool(std::function<bool()> const&, int)> const& run,
    ParamIO const& question)
{
    // Sends the question, then polls for the answer while the given run function ticks the
    // connection. The result is the answer's XML or one of three markers that tell where it
    // stopped: refused on sending, failed while waiting, or unanswered after 200 passes.
    AppServerRequest& request = *connection.GetAppServerRequest();
    if (!request.Ask(question, nullptr, false))
        return "<refused>";
    // The root tag is the service name, and the poll must use the same name to find this
    // question's answer.
    std::string const service = question.GetRootTag();
    std::string xml;
    bool done = false;
    run(
        [&] {
            // Lives for one poll only, so the XML is copied into the outer string before the
            // lambda returns.
            AppServerCommData answer;
            switch (request.AskTicker(service.c_str(), &answer, false)) {
            case AppServerRequest::ASK_RESULT_WORKING:
                return false;
            case AppServerRequest::ASK_RESULT_ANSWER:
                xml.assign(answer.GetXML() ? answer.GetXML() : "", answer.GetXMLSize());
                done = true;
                return true;
            default:
                xml = "<failed>";
                done = true;
                return true;
            }
        },
        200);
    return done ? xml : "<no answer>";
}

} // namespace

TEST_F(PlayForFunTest, TheEmulatorAnswersPlayerInfoFromThePracticeFilesAndEverythingElseWithAnError)
{
    ox::log::CaptureSink sink;
    ASSERT_TRUE(m_connection.InitLocal(xmoney(5000), xmoney()));
    {
        // The record is added after InitLocal and is still found, since the emulator looks the
        // nickname up when it is asked.
        CDBConn database;
        database.Init();
        c2dbUser user;
        std::strcpy(user.m_userName, "bob");
        std::strcpy(user.m_nickName, "Bobby");
        std::strcpy(user.m_country, "DE");
        // The angle brackets and the ampersand have special meaning in XML, so this text comes
        // back intact only if it is escaped on the way out and unescaped on reading.
        std::strcpy(user.m_about, "Plays <fair> & square");
        user.m_sex = 1;
        user.m_age = 33;
        user.m_picture = 7;
        uint32_t id = 0;
        int32_t created = 0;
        ASSERT_TRUE(database.CreateUser(&user, id, "", "", "", "", "", "", "", created) && created);
    }
    auto const run = [this](std::function<bool()> const& done, int passes) { return Run(done, passes); };

    ParamIO question(":");
    question.write("DEDEVOGameServer.GetPlayerInfo:NickName", std::string("Bobby"));
    ParamIO answer(":");
    answer.readString(Ask(m_connection, run, question));
    std::string const prefix = "DEDEVOGameServer.GetPlayerInfo:";
    std::vector<std::pair<char const*, std::string>> const fields { { "NickName", "Bobby" }, { "Country", "DE" },
        { "Sex", "1" }, { "Age", "33" }, { "Picture", "7" }, { "About", "Plays <fair> & square" } };
    for (auto const& [field, value] : fields) {
        std::string read;
        EXPECT_TRUE(answer.read((prefix + field).c_str(), read)) << field;
        EXPECT_EQ(read, value) << field;
    }

    // An unknown nickname is answered under the same root tag with an Error field in place of the
    // player's values; the name itself appears only in the log.
    ParamIO unknown(":");
    unknown.write("DEDEVOGameServer.GetPlayerInfo:NickName", std::string("Nobody"));
    ParamIO refused(":");
    refused.readString(Ask(m_connection, run, unknown));
    std::string error;
    EXPECT_TRUE(refused.read("DEDEVOGameServer.GetPlayerInfo:Error", error));
    EXPECT_EQ(error, "Unknown module error.");
    EXPECT_TRUE(sink.Contains("GetPlayerInfo: Failed to get user ID for 'Nobody'."));

    ParamIO tournaments(":");
    tournaments.write("DEDEVOTournament.GetAvailableTournaments:Game", std::string("1"));
    ParamIO none(":");
    none.readString(Ask(m_connection, run, tournaments));
    // Both refusals carry the same text, so without clearing a failed read would leave the old
    // text and the comparison would still pass.
    error.clear();
    EXPECT_TRUE(none.read("DEDEVOTournament.GetAvailableTournaments:Error", error));
    EXPECT_EQ(error, "Unknown module error.");
    EXPECT_TRUE(sink.Contains("ServiceCallback: Not supported service ('DEDEVOTournament.GetAvailableTournaments')."));
}

TEST_F(PlayForFunTest, WithAFrameTimeARequestThatArrivedWholeIsAnsweredInOnePass)
{
    FakeClock clock;
    // With a frame time of 20, a Tick before 20 has passed on the fake clock does no reading.
    glb->minimumFrameTime = 20;
    AppServerComm asker;
    common::AppServerEmulator emulator;
    // The asker is initialized before the emulator gets a pointer to it, and the loopback is
    // registered last, when both ends are ready. The asker is declared first, so it is destroyed
    // after the emulator.
    ASSERT_TRUE(asker.Init(AppServerRequest::kHeaderTemplate, "HTTP", "\r\n\r\n", false));
    ASSERT_TRUE(emulator.Init(&asker));
    ASSERT_TRUE(asker.RegisterLoopBack(&emulator));

    std::string const xml = "<DEDEVOTournament.GetAvailableTournaments><Game>1</Game>"
                            "</DEDEVOTournament.GetAvailableTournaments>";
    AppServerCommData request;
    request.SetXML(xml.c_str(), false);
    bool sent = false;
    // The sent flag must be true as well: the test is about a request that has arrived in full
    // before the first Tick.
    ASSERT_TRUE(asker.SetSendData(request, true, true, false) && asker.SendData(sent, false) && sent);

    clock.Advance(10);
    ASSERT_TRUE(emulator.Tick()); // the frame has not passed: nothing is read
    // 10 + 10 reaches the 20 exactly, and that is enough for the frame.
    clock.Advance(10);
    ASSERT_TRUE(emulator.Tick());
    bool complete = false;
    // The single Tick after the wait must have read the request and written the whole answer,
    // since complete is asked for on the first receive.
    ASSERT_TRUE(asker.ReceiveData(0, complete, false));
    EXPECT_TRUE(complete);
    AppServerCommData answer;
    ASSERT_TRUE(asker.GetReceiveData(answer));
    EXPECT_NE(std::string(answer.GetXML(), answer.GetXMLSize()).find("Unknown module error."), std::string::npos);
    glb->minimumFrameTime = 0;
}
