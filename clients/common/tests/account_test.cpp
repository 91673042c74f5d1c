/*
 * Drives a player's account requests (creation, login, account data, passwords, terms, licence
 * address) against scripted peers, and checks the messages posted, the forms sent and the state
 * left behind. The fixture's Run is the main loop: it advances a fake clock, ticks the connection,
 * lets the test's user process answer, then ticks the player. A test sets the answer text, starts
 * a request and calls Await; the answer lambdas hold that text by reference, so it has to be set
 * before the request goes out. Derived fixtures swap the KCBL peer for a scripted XML application
 * server or for nginx over TLS, and one test runs on practice files instead. Configuration and key
 * code are singletons, which SetUp and TearDown put back around each test.
 */
#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/keycode.h"
#include "common/player/player.h"
#include "kcblitems.h"
#include "messagerecorder.h"

#include "db/conn/dbconn.h"
#include "db/file/practicepath.h"
#include "db/record/c2dbuser.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/tempfolder.h"
#include "wirelink/appserver/appserverrequest.h"
#include "wirelink/node/commnode.h"
#include "wirelink/socket/sslsocket.h"
#include "wirelink/testing/appservertestserver.h"
#include "xml/paramio/paramio.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using common::ConfigMainXrs;
using common::Player;
using common::RequestKind;
using kcblitems::Holds;
using kcblitems::Item;
using kcblitems::Items;
using kcblitems::ItemsOf;

// A copy taken during static initialisation, before a test has written a configuration file.
// Configure and TearDown assign it back to the singleton, so values held for one test do not reach
// the next.
ConfigMainXrs const s_unloaded = ConfigMainXrs::Instance();

// A connection whose info node leads to a user process of the test on the
// same thread.
class AccountConnection : public common::Connection {
public:
    AccountConnection() = default;
    // Hands ownership of the node on to the connection; the test keeps no pointer and reaches it
    // later through GetInfoNode.
    void UseNode(std::unique_ptr<CCommNode> node) { UseInfoNode(std::move(node)); }
    void UseAppServer(std::unique_ptr<AppServerRequest> request) { UseAppServerRequest(std::move(request)); }
};

class AccountPlayer : public Player {
public:
    explicit AccountPlayer(common::Connection& connection)
        : Player(connection)
    {
    }
};

// The answer to an accepted login, as two KCBL items in one document, so that it travels as a
// single packet.
std::string const kAccepted = "Login\nSuccess = 42, 150.5, Nick, DE, 1, 3, 0, 0\nPP = 0, 0, 0, 7\n";

class AccountTest : public TempFolder {
protected:
    // The base comes first because Configure writes below the temporary folder. The key code is
    // replaced by a fresh one, since a code found by an earlier test would change what the
    // mandatory-code checks see.
    void SetUp() override
    {
        TempFolder::SetUp();
        Configure("");
        common::KeyCode::Instance() = common::KeyCode();
    }
    // The player goes first because it was built on a reference to m_connection. The connection
    // then exits while the peers are still there, and the peers follow. The temporary folder is
    // given up last.
    void TearDown() override
    {
        m_player.reset();
        m_connection.Exit();
        m_server.reset();
        m_appServer.reset();
        ConfigMainXrs::Instance() = s_unloaded;
        common::KeyCode::Instance() = common::KeyCode();
        TempFolder::TearDown();
    }
    // Writes the configuration file and resets the singleton, so that values from the previous
    // file are gone. The closing brace is appended directly, so `items` has to end with a newline:
    // "KEYCODE_MANDATORY = 1\n" gives "{ = Config\nKEYCODE_MANDATORY = 1\n}\n".
    void Configure(std::string const& items)
    {
        Put(At("install/xrs/config_common_main.xrs"), "{ = Config\n" + items + "}\n");
        ConfigMainXrs::Instance() = s_unloaded;
    }
    // Replaces the current player. The new one is constructed before the assignment deletes the
    // old one, so both exist on the connection for a moment. A failing ASSERT here leaves this
    // helper, not the test that called it.
    void MakePlayer(std::string const& shortName = "dd")
    {
        m_player = std::make_unique<AccountPlayer>(m_connection);
        ASSERT_TRUE(m_player->Init("EUR", "en", "DIDIRU", "Software\\Didiru", shortName));
        m_player->SetUsername("bob");
        m_player->SetPassword("pw");
    }
    // The user process of the test: answers each packet with the KCBL texts `m_answer` gives.
    void ScriptedUserProcess()
    {
        // Both ends get the same name and the same id 7, one initialised as client and the other
        // as server. The client end belongs to the connection afterwards, while the fixture keeps
        // the server end for Serve.
        auto client = std::make_unique<CCommNode>(false, "InfoNode");
        client->SetId(7);
        ASSERT_TRUE(client->InitCommNode(CNODE_CLIENT));
        client->recvKCBL.RestartMode(1);
        m_connection.UseNode(std::move(client));
        m_server = std::make_unique<CCommNode>(false, "InfoNode");
        m_server->SetId(7);
        ASSERT_TRUE(m_server->InitCommNode(CNODE_SERVER));
    }
    // Works off every packet that is waiting, so several requests of one pass are answered in that
    // pass. Without a server node it does nothing, which lets Run serve the local and
    // application-server tests too. An empty m_answer, or one that gives no texts, leaves the
    // request recorded but unanswered.
    void Serve()
    {
        if (!m_server)
            return;
        while (m_server->IsDataAvailable(true) && m_server->RecvKCBLPacket()) {
            // The items are taken out of the receive document before RecvKCBLFree releases it;
            // from here on the copy is used, both for the record and for the answer.
            Items const request = ItemsOf(m_server->recvKCBL);
            m_server->RecvKCBLFree();
            m_requests.push_back(request);
            std::vector<std::string> answers = m_answer ? m_answer(request) : std::vector<std::string> {};
            for (auto const& answer : answers) {
                CKCBL document;
                EXPECT_TRUE(document.Import(answer.c_str(), -1)) << answer;
                // Each text goes out as a packet of its own, in the order given. A text that fails
                // to import is reported by the EXPECT above but does not stop the loop.
                m_server->SendInit();
                m_server->SendKCBLPacket(&document, false);
            }
        }
    }
    // One pass is: clock, connection, user process, player. Serve stands between the two ticks so
    // that what the connection sent can be answered before the player looks for an answer. `done`
    // decides when to stop early, and `passes` limits the count.
    bool Run(std::function<bool()> const& done, int passes = kNoCount, uint32_t ms = 20)
    {
        return PassUntil(done, passes, [this, ms] {
            m_clock.Advance(ms);
            m_connection.Tick();
            Serve();
            if (m_player)
                m_player->Tick();
        });
    }
    // The condition is never true, so the full count is run: Passes(20) moves the fake clock on by
    // 20 * 20 = 400 ms. Used to give an unwanted message time to show up.
    void Passes(int count)
    {
        Run([] { return false; }, count);
    }
    // Runs until a message with the prefix arrived; the player's messages.
    std::vector<std::string> Await(char const* prefix, size_t count = 1)
    {
        // The result of Run is dropped on purpose: if the message does not come, the returned list
        // lacks it and the caller's comparison fails with the list printed.
        Run([&] { return m_messages.Count(prefix) >= count; });
        // Three further passes collect what follows the awaited message, so that a surplus message
        // also breaks the caller's comparison.
        Passes(3);
        std::vector<std::string> messages;
        // The prefix only decides when to stop waiting; it does not filter. Awaiting
        // "Player.PlayerIcon." therefore also returns the "Player.SetInfo.Success" posted before
        // it. Only the connection's and the popup view's own messages are left out.
        for (auto const& message : m_messages.Messages())
            if (message.rfind("Connection.", 0) != 0 && message.rfind("MenuPopupView.", 0) != 0)
                messages.push_back(message);
        // Cleared so that the next Await does not stop at once on a message of this request.
        m_messages.Clear();
        return messages;
    }
    // Counts packets, not items: a request holding the item twice still adds one. m_requests is
    // not cleared during a test, so this counts from the start of the test.
    size_t Sent(char const* item) const
    {
        return static_cast<size_t>(std::count_if(
            m_requests.begin(), m_requests.end(), [item](Items const& items) { return Holds(items, item); }));
    }
    // Searches from the newest request back and gives the first item of that name in it. Element 0
    // is the name itself, so the values start at 1.
    Item LastSent(char const* item) const
    {
        for (auto request = m_requests.rbegin(); request != m_requests.rend(); ++request)
            for (auto const& entry : *request)
                if (entry.front() == item)
                    return entry;
        // Nothing sent gives an empty item. Callers check its size or use at(), which throws,
        // before relying on a position.
        return {};
    }
    // Whatever answers the login has to be in place before: an m_answer that knows "Login", or the
    // local practice files. Await takes the login's messages away, so the next check starts with
    // none.
    void LogIn()
    {
        ASSERT_TRUE(m_player->Login());
        ASSERT_EQ(Await("Player.Login.").front(), "Player.Login.Success");
    }

    // Members are built from here down and destroyed in reverse: the globals, the clock and the
    // recorder exist before the connection does and outlive it, and the player comes last because
    // it refers to the connection.
    HostGlobals m_globals;
    FakeClock m_clock;
    MessageRecorder m_messages;
    AccountConnection m_connection;
    std::unique_ptr<CCommNode> m_server;
    // Gets the items of one request and gives the KCBL texts to send back.
    std::function<std::vector<std::string>(Items const&)> m_answer;
    std::vector<Items> m_requests;
    std::unique_ptr<ScriptedAppServer> m_appServer;
    std::unique_ptr<AccountPlayer> m_player;
};

using Messages = std::vector<std::string>;

} // namespace

TEST_F(AccountTest, AccountDataAnswersFillTheSessionAndClearTheChangedFlag)
{
    ScriptedUserProcess();
    // Captured by reference below: assigning a new text changes what the next request is answered
    // with.
    std::string userInfo;
    m_answer = [&](Items const& request) -> std::vector<std::string> {
        if (Holds(request, "GetUserInfo"))
            return { userInfo };
        return {};
    };
    // One server answer and what the player must make of it. `append` switches the short name in
    // front of the PIN, as in "ABC" and "1234" giving "ABC1234".
    struct Row {
        char const* name;
        std::string values; // 15 up to the birth date
        bool append;
        std::string pin;
        Player::Sex sex;
        int16_t year, month, day;
    };
    // Fifteen values, ending in a comma so that a row's values can be appended directly. The
    // nickname is the fourteenth, and the state the tenth.
    std::string const texts = "First, Mid, Last, a1, a2, a3, reg, 12345, Town, ST, DE, 555, a@b.c, Nick, about, ";
    // The date is read by position, four characters for the year and two each for month and day: "
    // 9990102" is padded to eight and gives 999, 1, 2, while "197" has only a year and leaves
    // month and day 0. Sex 1 maps to SEX_1, 5 to SEX_UNKNOWN, and both 0 and -1 to SEX_0.
    Row const rows[] = {
        { "plain", "19700315, 1234, 1, 54, 3, 1", false, "1234", Player::SEX_1, 1970, 3, 15 },
        { "short name", "19700315, 1234, 5, 54, 3, 1", true, "ABC1234", Player::SEX_UNKNOWN, 1970, 3, 15 },
        { "no sex", "\" 9990102\", 1234, -1, 54, 3, 0", false, "1234", Player::SEX_0, 999, 1, 2 },
        { "short date", "197, 7, 0, 54, 3, 0", false, "7", Player::SEX_0, 197, 0, 0 },
    };
    for (Row const& row : rows) {
        // A new player per row, because the account data must count as changed for RequestInfo to
        // ask the server; the previous row's player already holds current data.
        MakePlayer("ABC");
        m_player->SetAppendCasinoShortnameToPin(row.append);
        // The added "extra" is the value after the row's six, the twenty-second in all, and comes
        // back from GetExtraInfo.
        userInfo = "UserInfo = " + texts + row.values + ", extra\n";
        EXPECT_TRUE(m_player->IsInfoChanged());
        ASSERT_TRUE(m_player->RequestInfo());
        EXPECT_EQ(Await("Player.GetInfo."), Messages { "Player.GetInfo.Success" }) << row.name;
        EXPECT_EQ(m_player->GetPin(), row.pin) << row.name;
        EXPECT_EQ(m_player->GetSex(), row.sex) << row.name;
        EXPECT_EQ(m_player->GetBirthDate().year, row.year) << row.name;
        EXPECT_EQ(m_player->GetBirthDate().month, row.month) << row.name;
        EXPECT_EQ(m_player->GetBirthDate().day, row.day) << row.name;
        EXPECT_EQ(m_player->GetNickname(), "Nick");
        EXPECT_EQ(m_player->GetState(), "ST");
        EXPECT_EQ(m_player->GetAbout(), "about");
        EXPECT_EQ(m_player->GetExtraInfo(), "extra");
        EXPECT_FALSE(m_player->IsInfoChanged()) << row.name;
    }
    EXPECT_TRUE(m_player->GetSendInfoByEmail() == false);

    // Current: answered without asking. A value set to what it holds changes nothing.
    size_t const asked = Sent("GetUserInfo");
    m_player->SetNickname("Nick");
    EXPECT_FALSE(m_player->IsInfoChanged());
    ASSERT_TRUE(m_player->RequestInfo());
    EXPECT_EQ(Await("Player.GetInfo."), Messages { "Player.GetInfo.Success" });
    EXPECT_EQ(Sent("GetUserInfo"), asked);
    // A new nickname asks again, and the server's values win.
    m_player->SetNickname("Other");
    EXPECT_TRUE(m_player->IsInfoChanged());
    ASSERT_TRUE(m_player->RequestInfo());
    EXPECT_EQ(Await("Player.GetInfo."), Messages { "Player.GetInfo.Success" });
    EXPECT_EQ(Sent("GetUserInfo"), asked + 1);
    EXPECT_EQ(m_player->GetNickname(), "Nick");

    // An answer missing a value changes nothing and posts nothing.
    ox::log::CaptureSink sink;
    // Raises the changed flag again; otherwise RequestInfo would succeed from the held data and
    // the short answer would not be fetched.
    m_player->SetNickname("Other");
    // 15 + 4 = 19 values, numbered 0 to 18, so the first one missing is value 19, as the log line
    // says.
    userInfo = "UserInfo = " + texts + "19700315, 1234, 1, 54\n";
    ASSERT_TRUE(m_player->RequestInfo());
    // The log line is the sign to wait for, as this outcome posts no message.
    ASSERT_TRUE(Run([&] { return sink.Contains("WaitingForGetInfoResponse(): Missing value 19 of UserInfo."); }));
    Passes(20);
    EXPECT_EQ(m_messages.Count("Player.GetInfo."), 0u);
    EXPECT_EQ(m_player->GetNickname(), "Other");
    EXPECT_TRUE(m_player->IsInfoChanged());
    // The request is over although nothing was posted: the broken answer was consumed, and the
    // player does not go on waiting for another.
    EXPECT_FALSE(m_player->IsWaiting(RequestKind::GetInfo));
}

TEST_F(AccountTest, UpdateInfoSendsTheUpdateFormOnlyWhenSomethingChanged)
{
    ScriptedUserProcess();
    std::string answer = "SetUserInfo\nSuccess\n";
    m_answer = [&](Items const& request) -> std::vector<std::string> {
        if (Holds(request, "SetUserInfo"))
            return { answer };
        return {};
    };
    MakePlayer();
    // A three-digit year checks the padding of the date in the form sent: 999, 1, 2 must go out as
    // " 9990102", eight characters that the account-data answer can be read back from.
    TDate birth;
    birth.year = 999;
    birth.month = 1;
    birth.day = 2;
    m_player->SetBirthDate(birth);
    m_player->SetSex(Player::SEX_UNKNOWN);
    m_player->SetNickname("Bobby");
    m_player->SetSendInfoByEmail(true);
    ASSERT_TRUE(m_player->UpdateInfo());
    // Waits for the last of the three messages, so that the two posted before it are in the list
    // as well and their order is compared.
    EXPECT_EQ(Await("Player.PlayerIcon."),
        (Messages { "Player.SetInfo.Success", "Player.Nickname.Updated", "Player.PlayerIcon.Updated" }));
    Item const sent = LastSent("SetUserInfo");
    // The item name and 23 values. The size is asserted before the positions are read, since an
    // item that was not sent would be empty.
    ASSERT_EQ(sent.size(), 24u);
    EXPECT_EQ(sent[1], "bob");
    EXPECT_EQ(sent[16], "Bobby");
    EXPECT_EQ(sent[18], " 9990102");
    EXPECT_EQ(sent[19], "0"); // only sex 1 is sent as 1
    EXPECT_EQ(sent[21], "-1");
    EXPECT_EQ(sent[22], "TRUE");
    EXPECT_FALSE(m_player->IsInfoChanged());

    // Nothing changed since: success at once.
    ASSERT_TRUE(m_player->UpdateInfo());
    EXPECT_EQ(Await("Player.SetInfo."), Messages { "Player.SetInfo.Success" });
    EXPECT_EQ(Sent("SetUserInfo"), 1u);

    // A refusal keeps the changed flag, so the values remain due for a later update.
    answer = "SetUserInfo\nErrorCode = 5\n";
    m_player->SetTown("Elsewhere");
    ASSERT_TRUE(m_player->UpdateInfo());
    EXPECT_EQ(Await("Player.SetInfo."), Messages { "Player.SetInfo.Failed 5" });
    EXPECT_TRUE(m_player->IsInfoChanged());

    // A mandatory campaign code that is missing stops the update.
    Configure("KEYCODE_MANDATORY = 1\n");
    ox::log::CaptureSink sink;
    // The refused update above left the data changed, so this call is not the nothing-changed case
    // that succeeds at once. It returns false directly instead of posting a failure.
    EXPECT_FALSE(m_player->UpdateInfo());
    EXPECT_TRUE(sink.Contains("UpdateInfo(): Unable to retrieve keycode."));
}

TEST_F(AccountTest, PasswordRequestsAndTheirAnswers)
{
    ScriptedUserProcess();
    std::string answer;
    // A login is accepted whatever `answer` holds; every other request gets `answer`, or no reply
    // while it is empty.
    m_answer = [&](Items const& request) -> std::vector<std::string> {
        if (Holds(request, "Login"))
            return { kAccepted };
        return answer.empty() ? std::vector<std::string> {} : std::vector<std::string> { answer };
    };
    MakePlayer();

    // The same password: success without asking.
    ASSERT_TRUE(m_player->ChangePassword("pw"));
    EXPECT_EQ(Await("Player.ChangePassword."), Messages { "Player.ChangePassword.Success" });
    EXPECT_EQ(Sent("NamePassChange"), 0u);

    answer = "NamePassChange\nMessage = \"Too short\"\n";
    // The new password stays apart as the pending one until the server accepts it. After a refusal
    // the current password is still "pw" and the pending one still "x". The form carries the
    // username and the new password, not the old one.
    ASSERT_TRUE(m_player->ChangePassword("x"));
    EXPECT_EQ(Await("Player.ChangePassword."), Messages { "Player.ChangePassword.Failed Too short" });
    EXPECT_EQ(m_player->GetPassword(), "pw");
    EXPECT_EQ(m_player->GetPendingPassword(), "x");
    EXPECT_EQ(LastSent("NamePassChange"), (Item { "NamePassChange", "bob", "x" }));

    answer = "NamePassChange\nSuccess\n";
    // The flag changes the name of the message posted, and it is still set after the success.
    m_player->SetForcedPasswordChange(true);
    ASSERT_TRUE(m_player->ChangePassword("n3w"));
    // The prefix has no dot at the end so that it matches both "Player.ChangePassword." and
    // "Player.ChangePasswordForced.".
    EXPECT_EQ(Await("Player.ChangePassword"), Messages { "Player.ChangePasswordForced.Success" });
    EXPECT_EQ(m_player->GetPassword(), "n3w");
    EXPECT_EQ(m_player->GetPendingPassword(), "");
    EXPECT_TRUE(m_player->GetForcedPasswordChange());

    // `sent` is the exact item expected to go out; an empty one skips that comparison. The
    // LostPassword rows leave it empty because their last value depends on the machine, and are
    // checked after the loop.
    struct Row {
        std::string answer;
        std::function<bool()> request;
        Messages expected;
        Item sent;
    };
    // A passed ChangePasswordCheck is posted as a login success, with the item's value behind it
    // if there is one, while its failure has a name of its own. A refused ReferAFriend names the
    // error code, and 0 when the answer holds none.
    Row const rows[] = {
        { "ChangePasswordCheck\nSuccess = 3\n", [this] { return m_player->ChangePasswordCheck(); },
            { "Player.Login.Success 3" }, { "ChangePasswordCheck" } },
        { "ChangePasswordCheck\nSuccess\n", [this] { return m_player->ChangePasswordCheck(); },
            { "Player.Login.Success" }, { "ChangePasswordCheck" } },
        { "ChangePasswordCheck\n", [this] { return m_player->ChangePasswordCheck(); },
            { "Player.ChangePasswordCheck.Failed" }, { "ChangePasswordCheck" } },
        { "LostPassword\nSuccess\n", [this] { return m_player->LostPassword("bob", "a@b.c"); },
            { "Player.LostPassword.Success" }, {} },
        { "LostPassword\n", [this] { return m_player->LostPassword("bob", "a@b.c"); }, { "Player.LostPassword.Failed" },
            {} },
        { "ReferAFriend = TRUE\n", [this] { return m_player->ReferAFriend("Ann", "ann@b.c"); },
            { "Player.ReferAFriend.Success" }, { "ReferAFriend", "Ann", "ann@b.c" } },
        { "ReferAFriend = FALSE\nErrorCode = 9\n", [this] { return m_player->ReferAFriend("Ann", "ann@b.c"); },
            { "Player.ReferAFriend.Failed 9" }, { "ReferAFriend", "Ann", "ann@b.c" } },
        { "ReferAFriend\n", [this] { return m_player->ReferAFriend("Ann", "ann@b.c"); },
            { "Player.ReferAFriend.Failed 0" }, { "ReferAFriend", "Ann", "ann@b.c" } },
    };
    for (Row const& row : rows) {
        answer = row.answer;
        ASSERT_TRUE(row.request()) << row.answer;
        Messages const got = Await("Player.");
        EXPECT_EQ(got, row.expected) << row.answer;
        if (!row.sent.empty()) {
            // The newest request must be the one just made, with the expected item as its first.
            Items const& last = m_requests.back();
            EXPECT_EQ(last.front(), row.sent) << row.answer;
        }
    }
    Item const lost = LastSent("LostPassword");
    ASSERT_EQ(lost.size(), 4u);
    EXPECT_EQ(lost[1], "bob");
    EXPECT_EQ(lost[2], "a@b.c");
    EXPECT_FALSE(lost[3].empty()); // the machine's address

    // The terms: refused while logged out, then a tree in an "XML" item.
    EXPECT_FALSE(m_player->SendAcceptTermsAndConditions());
    // An old text left here would be sent in reply to any request other than "Login" that is made
    // while logging in.
    answer.clear();
    LogIn();
    answer = "XML = \"<accept_tc><generic_response><ok>1</ok></generic_response></accept_tc>\"\n";
    ASSERT_TRUE(m_player->SendAcceptTermsAndConditions());
    EXPECT_EQ(Await("AcceptTermsAndCond."), Messages { "AcceptTermsAndCond.Done 1" });
    // The tree is sent as the text of the first value of an "XML" item. It is parsed here, and the
    // path below names its levels with the separator given to the constructor. at(1) throws if no
    // such item was sent.
    ParamIO sent(":");
    sent.readString(LastSent("XML").at(1));
    std::string accept;
    EXPECT_TRUE(sent.read("integration:accept_tc", accept));
    EXPECT_EQ(accept, "1");

    // The right root tag without the expected result below it still counts as the answer and ends
    // the request as failed, unlike a foreign root tag, which leaves it open.
    answer = "XML = \"<accept_tc><other>1</other></accept_tc>\"\n";
    ASSERT_TRUE(m_player->SendAcceptTermsAndConditions());
    EXPECT_EQ(Await("AcceptTermsAndCond."), Messages { "AcceptTermsAndCond.Failed" });

    // An "XML" item of another root tag is no answer: it stays on the node.
    answer = "XML = \"<balanceresp><amount>1</amount></balanceresp>\"\n";
    ASSERT_TRUE(m_player->SendAcceptTermsAndConditions());
    ASSERT_TRUE(Run([this] { return m_connection.GetInfoNode()->QueuedPackets() > 0; }));
    // Once the packet is queued, twenty more passes give the player every chance to take it; it
    // must still be there and the request still waiting.
    Passes(20);
    EXPECT_EQ(m_messages.Count("AcceptTermsAndCond."), 0u);
    EXPECT_EQ(m_connection.GetInfoNode()->QueuedPackets(), 1u);
    EXPECT_TRUE(m_player->IsWaiting(RequestKind::AcceptTermsAndConditions));
}

// Without an info node the creation and the account-data request each log
// their own older line form.
TEST_F(AccountTest, SendFailuresOfCreateAndRequestInfoKeepTheirLineForms)
{
    m_connection.SetOnline(false);
    MakePlayer();
    m_player->SetNickname("Bobby");
    ox::log::CaptureSink sink;
    EXPECT_FALSE(m_player->Create());
    EXPECT_FALSE(m_player->RequestInfo());
    // Compares the whole captured log, so an additional line fails the test as well as a changed
    // one.
    EXPECT_EQ(sink.Lines(),
        (std::vector<std::string> { "common.player: Create infoNode for connection is not created.",
            "common.player: RequestInfo() infoNode for connection is not created." }));
}

TEST_F(AccountTest, CreateOfflineSendsTheCreationFormAndReadsItsAnswer)
{
    ScriptedUserProcess();
    std::string answer;
    m_answer = [&](Items const& request) -> std::vector<std::string> {
        return Holds(request, "SetUserInfo") ? std::vector<std::string> { answer } : std::vector<std::string> {};
    };
    m_connection.SetOnline(false);
    MakePlayer();
    m_player->SetNickname("Bobby");
    struct Row {
        std::string answer;
        Messages expected;
    };
    // The three outcomes: success, a refusal with the server's text, and a refusal without one,
    // where nothing follows "Failed".
    Row const rows[] = {
        { "SetUserInfo\nSuccess\n", { "Player.CreateFun.Success" } },
        { "SetUserInfo\nMessage = \"Name taken\"\n", { "Player.CreateFun.Failed Name taken" } },
        { "SetUserInfo\n", { "Player.CreateFun.Failed" } },
    };
    for (Row const& row : rows) {
        answer = row.answer;
        ASSERT_TRUE(m_player->Create()); // not logged in: no matter
        EXPECT_EQ(Await("Player.CreateFun."), row.expected) << row.answer;
    }
    Item const sent = LastSent("SetUserInfo");
    // The item name and 30 values, a longer form than the 23 values of an update. Username and
    // nickname stand at 1 and 16 in both; here the password is at 2, and a name that was not set
    // goes out as an empty value at 3.
    ASSERT_EQ(sent.size(), 31u);
    EXPECT_EQ(sent[1], "bob");
    EXPECT_EQ(sent[2], "pw");
    EXPECT_EQ(sent[16], "Bobby");
    EXPECT_EQ(sent[3], "");
    EXPECT_EQ(sent[23], std::to_string(m_player->GetCIN()));
    EXPECT_EQ(sent[25], "1");
    EXPECT_EQ(sent[29], "en");
}

TEST_F(AccountTest, PlayForFunEndToEndOnThePracticeFiles)
{
    // No user process is scripted, so Serve returns at once and the answers come from the local
    // files. The 5000 given here is the balance the new account shows after its login.
    ASSERT_TRUE(m_connection.InitLocal(xmoney(5000), xmoney()));
    m_connection.SetOnline(false);
    MakePlayer();
    m_player->SetNickname("Bobby");
    ASSERT_TRUE(m_player->Create());
    EXPECT_EQ(Await("Player.CreateFun."), Messages { "Player.CreateFun.Success" });
    // The file is exactly one record long: one user was added.
    EXPECT_EQ(std::filesystem::file_size(db::PracticePath("c2user.db")), sizeof(c2dbUser));
    // The same username a second time is refused. The text ends with a newline, which is part of
    // the message.
    ASSERT_TRUE(m_player->Create());
    EXPECT_EQ(Await("Player.CreateFun."),
        Messages { "Player.CreateFun.Failed DatabaseError, please contact the administrator.\n" });

    LogIn();
    EXPECT_EQ(m_player->GetTotalBalance(), xmoney(5000));
    ASSERT_TRUE(m_player->RequestInfo());
    EXPECT_EQ(Await("Player.GetInfo."), Messages { "Player.GetInfo.Success" });
    EXPECT_EQ(m_player->GetNickname(), "Bobby");

    // Opens the database anew on each call, so it gives what was stored and not what the player
    // object holds. The record is returned by value and outlives the connection to the database.
    auto const record = [] {
        CDBConn database;
        database.Init();
        uint32_t id = 0;
        int32_t found = 0;
        c2dbUser user;
        database.GetUserId("bob", id, found);
        database.GetUserInfo(id, &user, found, nullptr);
        return user;
    };
    m_player->SetTown("Graz");
    m_player->SetAge(41);
    ASSERT_TRUE(m_player->UpdateInfo());
    EXPECT_EQ(Await("Player.PlayerIcon."),
        (Messages { "Player.SetInfo.Success", "Player.Nickname.Updated", "Player.PlayerIcon.Updated" }));
    EXPECT_STREQ(record().m_town, "Graz");
    EXPECT_EQ(record().m_age, 41);

    // With local files the new password is written to the user's record as well, so the check
    // reads it back from there.
    ASSERT_TRUE(m_player->ChangePassword("n3w"));
    EXPECT_EQ(Await("Player.ChangePassword."), Messages { "Player.ChangePassword.Success" });
    EXPECT_STREQ(record().m_password, "n3w");
}

// ---- online: the application server ----

namespace {

// The reply to the permission request that comes before the player's own services; without it the
// connection would not report being connected to the application server.
ScriptedAppServer::Reply AllowLogin()
{
    return { { ScriptedAppServer::Answer {
        "<DEDEVOUser.AllowLogin><Result>1</Result><ServerType>1</ServerType></DEDEVOUser.AllowLogin>" } } };
}

// The element names of the body below its root, in order.
std::vector<std::string> FieldsOf(std::string const& body)
{
    // Stops at each '<' that a letter follows, which passes over closing tags and declarations. A
    // name ends at '>', '/' or a space. "<A><B>1</B><C/></A>" finds A, B and C, and dropping the
    // root leaves B and C. Nested elements are listed too, not just direct children.
    std::vector<std::string> fields;
    for (size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1)) {
        if (at + 1 >= body.size() || !std::isalpha(static_cast<unsigned char>(body[at + 1])))
            continue;
        size_t const end = body.find_first_of(">/ ", at);
        fields.push_back(body.substr(at + 1, end - at - 1));
    }
    // Guarded because erasing from an empty list is undefined; a body without elements gives an
    // empty list.
    if (!fields.empty())
        fields.erase(fields.begin());
    return fields;
}

std::string FieldOf(std::string const& body, std::string const& name)
{
    if (body.find("<" + name + "/>") != std::string::npos)
        return "";
    size_t const start = body.find("<" + name + ">");
    if (start == std::string::npos)
        return "<none>";
    // Skips the name and its two brackets: in "<Sex>1</Sex>" the start is 0, the text begins at 3
    // + 2 = 5 and the closing tag is found at 6, which leaves one character, "1".
    size_t const from = start + name.size() + 2;
    return body.substr(from, body.find("</" + name + ">", from) - from);
}

} // namespace

class AccountOnlineTest : public AccountTest {
protected:
    void ConnectAppServer()
    {
        // The permission request is answered here, so a test's m_xml need not know it. m_xml is
        // called anew for each other request and must be set before one arrives, as calling an
        // empty std::function throws.
        m_appServer = std::make_unique<ScriptedAppServer>(
            [this](ScriptedAppServer::Request const& request) {
                if (request.service == "DEDEVOUser.AllowLogin")
                    return AllowLogin();
                return ScriptedAppServer::Reply { { ScriptedAppServer::Answer { m_xml(request.service) } } };
            },
            nullptr, 0, true, 0, "127.0.0.2");
        common::ProxyConfig proxies;
        // The scripted server's port is asked for after it was created and reaches the connection
        // through these proxy settings; the arguments of InitRemote do not mention it.
        proxies.SetMainServerProxy(false, false, "127.0.0.2", m_appServer->Port(), false);
        ASSERT_TRUE(m_connection.InitRemote("127.0.0.1", 1, "", 4001, proxies));
        ASSERT_TRUE(Run([this] { return m_messages.Has("Connection.ConnectedToAppServer"); }));
        // Drops the messages of connecting, so that the first Await of a test returns those of its
        // own request.
        m_messages.Clear();
    }
    // Each match overwrites the one before, so the newest body remains; an empty string means the
    // service was not asked.
    std::string LastBody(std::string const& service) const
    {
        std::string body;
        for (auto const& request : m_appServer->Requests())
            if (request.service == service)
                body = request.body;
        return body;
    }

    // Gives the XML body to answer with, by service name.
    std::function<std::string(std::string const&)> m_xml;
};

TEST_F(AccountOnlineTest, CreateSendsTheAccountInOrderAndReadsSuccessOrTheErrorId)
{
    std::string answer;
    m_xml = [&](std::string const&) { return answer; };
    ConnectAppServer();
    MakePlayer();
    // Holds a character that XML has to escape; the body is checked for "Ann &amp; Co" below.
    m_player->SetFirstName("Ann & Co");
    TDate birth;
    birth.year = 1970;
    birth.month = 3;
    birth.day = 15;
    m_player->SetBirthDate(birth);
    m_player->SetSex(Player::SEX_1);
    m_player->SetCampaign("SUMMER");

    struct Row {
        std::string answer;
        Messages expected;
    };
    // Success, a refusal with an error id, and an answer with neither, which counts as a refusal
    // without an id.
    Row const rows[] = {
        { "<DEDEVOUser.Create><Success>1</Success></DEDEVOUser.Create>", { "Player.CreateReal.Success" } },
        { "<DEDEVOUser.Create><ErrorID>17</ErrorID></DEDEVOUser.Create>", { "Player.CreateReal.Failed 17" } },
        { "<DEDEVOUser.Create><Other/></DEDEVOUser.Create>", { "Player.CreateReal.Failed" } },
    };
    for (Row const& row : rows) {
        answer = row.answer;
        ASSERT_TRUE(m_player->Create());
        EXPECT_EQ(Await("Player.CreateReal."), row.expected) << row.answer;
    }
    std::string const body = LastBody("DEDEVOUser.Create");
    std::vector<std::string> const order { "DBConnection", "Login", "Password", "HashPassword", "IP", "Name",
        "MiddleName", "LastName", "Address1", "Address2", "Address3", "Zip", "Town", "State", "Country", "Phone",
        "Email", "NickName", "BirthDate", "Sex", "Age", "Picture", "About", "SendInfoByEmail", "Region", "Language",
        "ExtXMLInfo", "CIN", "Campaign", "ProductID", "RequestID" };
    // Compares the complete list, so a field that is added, dropped or moved fails, not just a
    // wrong value.
    EXPECT_EQ(FieldsOf(body), order) << body;
    EXPECT_EQ(FieldOf(body, "Login"), "bob");
    EXPECT_EQ(FieldOf(body, "HashPassword"), "0");
    EXPECT_EQ(FieldOf(body, "Name"), "Ann &amp; Co");
    EXPECT_EQ(FieldOf(body, "BirthDate"), "19700315");
    EXPECT_EQ(FieldOf(body, "Sex"), "1");
    EXPECT_EQ(FieldOf(body, "Campaign"), "SUMMER");
    EXPECT_EQ(FieldOf(body, "CIN"), std::to_string(m_player->GetCIN()));
    uint32_t const requestId = static_cast<uint32_t>(std::stoul(FieldOf(body, "RequestID")));
    EXPECT_LE(::Tick(true).GetValue() - requestId, 10000u); // the tick it went out at

    ox::log::CaptureSink sink;
    // A mandatory campaign code that cannot be had.
    Configure("KEYCODE_MANDATORY = 1\n");
    // The missing code stops the creation before a request goes out and shows as a false result.
    // The log text spells "key-code", unlike the "keycode" of UpdateInfo, so the two checks cannot
    // share a string.
    EXPECT_FALSE(m_player->Create());
    EXPECT_TRUE(sink.Contains("Create(): Unable to retrieve key-code."));
}

TEST_F(AccountOnlineTest, UsernameCheckAndLicenceUrl)
{
    std::string check;
    std::string licence;
    // Both texts are captured by reference; whatever is not the licence service is answered with
    // `check`.
    m_xml = [&](std::string const& service) { return service == "DEDEVOUser.GetLicenseUrl" ? licence : check; };
    ConnectAppServer();
    MakePlayer();
    struct Row {
        std::string answer;
        Messages expected;
    };
    // An empty Success element is enough here: its presence decides, not a value.
    Row const rows[] = {
        { "<DEDEVOUser.CheckLoginPassword><Success/></DEDEVOUser.CheckLoginPassword>",
            { "Player.UsernameCheck.Success" } },
        { "<DEDEVOUser.CheckLoginPassword><ErrorID>3</ErrorID></DEDEVOUser.CheckLoginPassword>",
            { "Player.UsernameCheck.Failed 3" } },
    };
    for (Row const& row : rows) {
        check = row.answer;
        ASSERT_TRUE(m_player->CheckUsernamePassword());
        EXPECT_EQ(Await("Player.UsernameCheck."), row.expected);
    }
    std::string const body = LastBody("DEDEVOUser.CheckLoginPassword");
    EXPECT_EQ(
        FieldsOf(body), (std::vector<std::string> { "DBConnection", "Login", "Password", "Language", "ProductID" }));
    EXPECT_EQ(FieldOf(body, "Password"), "pw");

    licence = "<DEDEVOUser.GetLicenseUrl><Result>https://licence/</Result></DEDEVOUser.GetLicenseUrl>";
    ASSERT_TRUE(m_player->RequestLicenseUrl());
    EXPECT_EQ(Await("Player.GetLicenseUrl."), Messages { "Player.GetLicenseUrl.Success" });
    EXPECT_EQ(m_player->GetLicenseUrl(), "https://licence/");
    // An answer without a Result is a failure, although the body itself is well-formed.
    licence = "<DEDEVOUser.GetLicenseUrl><None/></DEDEVOUser.GetLicenseUrl>";
    ASSERT_TRUE(m_player->RequestLicenseUrl());
    EXPECT_EQ(Await("Player.GetLicenseUrl."), Messages { "Player.GetLicenseUrl.Failed" });
    EXPECT_EQ(FieldsOf(LastBody("DEDEVOUser.GetLicenseUrl")), std::vector<std::string> { "ProductID" });
}

// ---- online: the application server behind nginx over TLS ----

namespace {

// The ports and CA of scripts/services.d/account-nginx.sh, or nothing.
struct NginxService {
    uint16_t create { 0 };
    uint16_t check { 0 };
    uint16_t licence { 0 };
    std::string ca;

    static std::optional<NginxService> FromEnvironment()
    {
        char const* const create = std::getenv("ACCOUNT_NGINX_CREATE_PORT");
        char const* const check = std::getenv("ACCOUNT_NGINX_CHECK_PORT");
        char const* const licence = std::getenv("ACCOUNT_NGINX_LICENSE_PORT");
        char const* const ca = std::getenv("ACCOUNT_NGINX_CA");
        // All four variables are needed; with one missing the caller skips the test. A port that
        // is not a number becomes 0 through atoi and is not noticed here.
        if (!create || !check || !licence || !ca)
            return std::nullopt;
        auto const port = [](char const* text) { return static_cast<uint16_t>(std::atoi(text)); };
        return NginxService { port(create), port(check), port(licence), ca };
    }
};

// Forgets the CA file however the test ends.
struct TrustedCa {
    explicit TrustedCa(std::string const& file) { SSLSocket::SetDefaultCAVerifyFile(file); }
    ~TrustedCa() { SSLSocket::SetDefaultCAVerifyFile(""); }
    // The CA file is one setting for the whole process. A copy would clear it on its own
    // destruction while the original still relies on it.
    TrustedCa(TrustedCa const&) = delete;
    TrustedCa& operator=(TrustedCa const&) = delete;
};

} // namespace

class AccountNginxTest : public AccountTest {
protected:
    // The connection's application-server request goes to `host`:`port` over
    // TLS, one connection per request, as a web server in front of the
    // application servers takes it.
    void UseAppServer(char const* host, uint16_t port)
    {
        // Each call gives the connection a new request object and so replaces the target. `host`
        // also matters for the handshake, as the certificate has to name it. The request is
        // initialised before it is handed over, because ownership goes with it.
        AppServerConnectInfo settings;
        ASSERT_TRUE(settings.SetHost(host));
        settings.SetPort(port);
        settings.SetSSL(true);
        settings.SetSendHTTP(true);
        settings.SetPermConn(false);
        auto request = std::make_unique<AppServerRequest>();
        ASSERT_TRUE(request->Init(settings));
        m_connection.UseAppServer(std::move(request));
        // No InitRemote runs in this fixture, so the connection has to be told that it is online
        // for the player to choose the application server.
        m_connection.SetOnline(true);
    }
};

TEST_F(AccountNginxTest, TheThreeRequestsGoThroughNginxOverTlsWithTheHostNameVerified)
{
    auto const nginx = NginxService::FromEnvironment();
    if (!nginx)
        GTEST_SKIP() << "nginx is not running (scripts/test starts it with scripts/services.d/account-nginx.sh)";
    // Set before the first TLS connection is made and kept until the end of the test, so that it
    // covers the refused handshake too: that one fails on the name and not for want of a CA.
    TrustedCa const trusted(nginx->ca);
    MakePlayer();

    // Each of the three services has a port of its own, so the target is switched before each
    // request.
    UseAppServer("localhost", nginx->create);
    ASSERT_TRUE(m_player->Create());
    EXPECT_EQ(Await("Player.CreateReal."), Messages { "Player.CreateReal.Success" });

    UseAppServer("localhost", nginx->check);
    ASSERT_TRUE(m_player->CheckUsernamePassword());
    EXPECT_EQ(Await("Player.UsernameCheck."), Messages { "Player.UsernameCheck.Failed 3" });

    UseAppServer("localhost", nginx->licence);
    ASSERT_TRUE(m_player->RequestLicenseUrl());
    EXPECT_EQ(Await("Player.GetLicenseUrl."), Messages { "Player.GetLicenseUrl.Success" });
    EXPECT_EQ(m_player->GetLicenseUrl(), "https://licence.nginx/");

    // The same server on an address its certificate does not name: the
    // handshake is refused and the request fails.
    ox::log::CaptureSink sink;
    UseAppServer("127.0.0.2", nginx->licence);
    // Starting the request still succeeds; the refused handshake shows later, as a "Disconnected"
    // message ahead of the failure.
    ASSERT_TRUE(m_player->RequestLicenseUrl());
    EXPECT_EQ(Await("Player.GetLicenseUrl."), (Messages { "Disconnected", "Player.GetLicenseUrl.Failed" }));
    // A failed request leaves the address from the earlier success in place.
    EXPECT_EQ(m_player->GetLicenseUrl(), "https://licence.nginx/");
    EXPECT_TRUE(sink.Contains("certificate verify failed"));
}

TEST_F(AccountOnlineTest, AnAnswerWithoutXmlTextPostsNothingAndAnEmptyBodyFailsAtTheReceiveTimeout)
{
    std::string licence;
    m_xml = [&](std::string const&) { return licence; };
    ConnectAppServer();
    MakePlayer();
    ox::log::CaptureSink sink;

    // A body that is complete by its framing (a root element closes it) but
    // whose XML text is empty as a text: it begins with a NUL byte.
    licence = std::string("\0<DEDEVOUser.GetLicenseUrl><Result>x</Result></DEDEVOUser.GetLicenseUrl>", 72);
    // The explicit length above is 1 + 26 + 18 + 27 = 72: the NUL, the opening tag, the Result
    // element and the closing tag. Without it the string would end at the NUL and be empty, which
    // is the other case below.
    ASSERT_TRUE(m_player->RequestLicenseUrl());
    ASSERT_TRUE(Run([&] { return sink.Contains("WaitingForLicenseUrlResponse(): No XML in answer."); }));
    Passes(20);
    // Here Await is expected to run out without a match and return an empty list.
    EXPECT_EQ(Await("Player."), Messages {});
    // An unusable answer ends the request, so a new one can be started below.
    EXPECT_FALSE(m_player->IsWaiting(RequestKind::LicenseUrl));
    EXPECT_EQ(m_player->GetLicenseUrl(), "");

    // An empty body never completes an answer (the framing waits for a root
    // element): the receive time-out of 30 s fails the kind.
    licence.clear();
    ASSERT_TRUE(m_player->RequestLicenseUrl());
    Passes(1000); // 20 s of the clock, which real time also moves on
    // After about 20 of the 30 s the request must still be open and silent, which shows that the
    // failure below comes from the time-out and not from the empty body.
    EXPECT_EQ(m_messages.Count("Player.GetLicenseUrl."), 0u);
    EXPECT_TRUE(m_player->IsWaiting(RequestKind::LicenseUrl));
    // Await's own passes carry the clock over the remaining 10 s, at 20 ms each about 500 of them.
    EXPECT_EQ(Await("Player.GetLicenseUrl."), (Messages { "Disconnected", "Player.GetLicenseUrl.Failed" }));
    EXPECT_TRUE(sink.Contains("Receive timeout of 30000 ms reached."));
    EXPECT_EQ(m_appServer->Requests().size(), 3u); // the allowance and two licence requests, none repeated
}
