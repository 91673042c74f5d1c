/*
 * Runs a player session against a scripted user process and a scripted application server, and
 * checks what goes out, which bus messages come back and what state is left. A typical test calls
 * Connect with a function that maps each request to its answer packets, creates m_player on the
 * shared connection, logs in, and then pumps the session with Run or Passes. Requests are
 * asynchronous: a call such as Logout only queues or sends, and its result appears as a message
 * during a later pass. So tests clear m_messages before the step they examine, and wait for a
 * message before they look at state.
 */
#include "sessionfixture.h"

#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/log/logfile.h"
#include "groundwork/strings/stringlistmanager.h"
#include "platform/system/walltime.h"
#include "xml/paramio/paramio.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using common::RequestKind;
using sessionfixture::Holds;
using sessionfixture::Items;
using sessionfixture::ItemsOf;
using sessionfixture::TestConnection;

// The session with its request mechanism open to the tests, and one
// application-server kind of its own to drive it.
class TestPlayer : public common::Player {
public:
    // Polling is bound here, before any request can go out, because a kind's answer is picked up
    // by its bound method during later passes and not by the call that asked.
    explicit TestPlayer(common::Connection& connection)
        : Player(connection)
    {
        Poll(RequestKind::LicenseUrl).Bind(this, &TestPlayer::WaitingForLicenseUrl, RequestKind::LicenseUrl);
    }
    using Player::Poll;
    using Player::SendRequest;

    // The result tells only whether the request was accepted; the address arrives later, through
    // WaitingForLicenseUrl, in m_licenses.
    bool AskLicense()
    {
        // The colon is the separator in the tree's paths, so the value lands in ProductID below
        // DEDEVOUser.GetLicenseUrl. That service name has to match the one polled for in
        // WaitingForLicenseUrl.
        ParamIO tree(":");
        tree.write("DEDEVOUser.GetLicenseUrl:ProductID", std::string("7"));
        return AskAppServer(RequestKind::LicenseUrl, tree);
    }
    // Builds one item: its name, then each value preceded by its type, with KEND closing the list.
    // The lambda holds password by reference, which is good only for the duration of this call.
    // The result is SendRequest's, so a second call while the first is unanswered gives false.
    bool ChangePassword(std::string const& password)
    {
        return SendRequest(RequestKind::ChangePassword, "ChangePassword", [&](CKCBL& items) {
            return items.NewItem("NamePassChange", KSTRING, GetUsername(), KSTRING, password, KEND);
        });
    }

    // One entry for each license answer read, in order of arrival. A test waits for it to become
    // non-empty, since no bus message is posted here for a good answer.
    std::vector<std::string> m_licenses;

private:
    // Called by polling for the LicenseUrl kind. PollAppServer runs the lambda with the answer
    // tree, while a dropped server ends in the posted Player.GetLicenseUrl.Failed instead.
    void WaitingForLicenseUrl()
    {
        PollAppServer(RequestKind::LicenseUrl, "DEDEVOUser.GetLicenseUrl", [this](ParamIO& answer) {
            std::string url;
            answer.read("DEDEVOUser.GetLicenseUrl:Result", url);
            m_licenses.push_back(url);
        });
    }
};

// The session's tests drive the login themselves, each with its own answer.
class PlayerTest : public sessionfixture::SessionFixture<TestPlayer> {
protected:
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
    // calling test carries on to its next line.
    void Init(TestPlayer& player) { ASSERT_TRUE(player.Init("EUR", "en", "DIDIRU", "Software\\Didiru", "dd")); }

    // Logs in with the user process's answer to the first "Login" packet.
    bool LogIn(TestPlayer& player)
    {
        // The space in the password is deliberate test data: the logout tests expect "s3cret pass"
        // back as one value, so a password split at the space would show up.
        player.SetUsername("bob");
        player.SetPassword("s3cret pass");
        // Waits for any message that starts with "Player.Login.", a failure included. True
        // therefore means the login was answered, not that it succeeded; tests that need a
        // logged-in player check IsLoggedIn or the messages as well.
        return player.Login() && Run([this] { return m_messages.Count("Player.Login.") > 0; });
    }
};

// Answers every "Login" with `answer` and every "Logout"/"PreLogout" with success.
UserProcessDouble::Answer Answering(std::string const& answer)
{
    // The answer is captured by value because the returned function outlives this call's
    // parameter. "Logout" is tested ahead of "PreLogout", which works only while Holds compares
    // whole item names; a substring match would give a PreLogout the Logout answer.
    return [answer](std::string const& request) -> std::vector<std::string> {
        if (Holds(request, "Login") || Holds(request, "LoginWithToken"))
            return { answer };
        if (Holds(request, "Logout"))
            return { "Logout\nSuccess\n" };
        if (Holds(request, "PreLogout"))
            return { "PreLogout\nMessage = \"Not now\"\n" };
        return {};
    };
}

// The first values of Success are the id, the balance and the nickname, so this login posts
// "Player.Balance.Updated 150.50". The PP line matters too: without it the login ends in
// "Player.Login.Failed -1 ", as the "no PP" row shows.
std::string const kAccepted
    = "Login\nSuccess = 42, 150.5, Nick, DE, 1, 3, 0, 0, \"PLAY FOR FUN ONLY\"\nPP = 1, 1, 0, 7\n";

} // namespace

// Before Init, Tick is a harmless true, whereas the calls that would have to send something return
// false.
TEST_F(PlayerTest, TickBeforeInitDoesNothingAndLoginNeedsInit)
{
    TestConnection connection;
    TestPlayer player(connection);
    EXPECT_TRUE(player.Tick());
    EXPECT_FALSE(player.Login());
    EXPECT_FALSE(player.SendMachineInfoAndProductId());
    EXPECT_TRUE(player.IsLoggedOut());
    EXPECT_TRUE(player.Logout()); // logged out: nothing to send
}

// The player is created and told to log in before Connect, so its requests have to be kept until
// an info node exists. The user process answers nothing, which leaves the three requests as the
// only traffic to compare.
TEST_F(PlayerTest, TheLoginWaitsForTheInfoNodeThenSendsMachineIpProductIdAndTheLoginInOrder)
{
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    m_player->SetUsername("bob");
    m_player->SetPassword("s3cret");
    ASSERT_TRUE(m_player->SendMachineInfoAndProductId());
    ASSERT_TRUE(m_player->Login());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(m_player->Tick()); // no info node yet

    Connect([](std::string const&) { return std::vector<std::string> {}; });
    // The pass that made the info node sent everything; the connection alone carries it.
    uint32_t const cin = m_player->GetCIN();
    // Destroying the player before the requests are counted proves that they were already handed
    // to the connection. The CIN has to be read beforehand, as it is compared with the login item
    // below.
    m_player.reset();
    ASSERT_TRUE(Run([this] { return m_user->Requests().size() >= 3; }));
    auto const requests = m_user->Requests();
    // Exactly three, and asserted rather than expected, because the lines below index into the
    // list and would run past its end if a request were absent.
    ASSERT_EQ(requests.size(), 3u);
    Items const ip = ItemsOf(requests[0]);
    ASSERT_EQ(ip.size(), 1u);
    EXPECT_EQ(ip[0].front(), "MachineIP");
    EXPECT_EQ(ip[0].size(), 2u);
    EXPECT_EQ(ItemsOf(requests[1]), (Items { { "ProductId", "" } }));
    Items const login = ItemsOf(requests[2]);
    ASSERT_EQ(login.size(), 2u); // no campaign code
    ASSERT_EQ(login[0].size(), 7u);
    EXPECT_EQ(login[0][0], "Login");
    EXPECT_EQ(login[0][1], "bob");
    EXPECT_EQ(login[0][2], "s3cret");
    EXPECT_EQ(login[0][3], std::to_string(cin));
    EXPECT_EQ(login[0][4], "EUR");
    EXPECT_EQ(login[0][5], "en");
    EXPECT_EQ(login[0][6], "2");
    EXPECT_EQ(login[1][0], "MachineInfo");
    EXPECT_EQ(login[1].size(), 14u);
    EXPECT_EQ(login[1][13], "unknown");
}

// Username and password are set as well, to show that the token wins: the first item becomes
// LoginWithToken with six strings in place of Login with seven, and neither credential is in it.
TEST_F(PlayerTest, ATokenReplacesTheCredentialsAndACampaignCodeIsAThirdItem)
{
    // Validation is switched off before the code is set, so that a made-up code is accepted. It
    // goes out in upper case: "summer" is expected as "SUMMER" in the third item.
    Configure("KEYCODE_VALIDATION = 0\n");
    ASSERT_TRUE(common::KeyCode::Instance().SetKeyCode("summer"));
    Connect([](std::string const&) { return std::vector<std::string> {}; });
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    m_player->SetUsername("bob");
    m_player->SetPassword("s3cret");
    m_player->SetToken("tok-123");
    ASSERT_TRUE(m_player->Login());
    ASSERT_TRUE(Run([this] { return !m_user->Requests().empty(); }));
    // The login is the first request here because SendMachineInfoAndProductId was not called;
    // otherwise MachineIP and ProductId would come ahead of it.
    Items const login = ItemsOf(m_user->Requests().front());
    ASSERT_EQ(login.size(), 3u);
    EXPECT_EQ(login[0],
        (std::vector<std::string> {
            "LoginWithToken", "tok-123", std::to_string(m_player->GetCIN()), "EUR", "en", "2" }));
    EXPECT_EQ(login[1][0], "MachineInfo");
    EXPECT_EQ(login[2], (std::vector<std::string> { "CampaignInfo", "SUMMER" }));
}

// Each row gives one login answer under one configuration and lists every session message
// expected, in order. Login state is a separate column because the two can disagree: an answer
// with a good Success line but no PP posts a failure and still leaves the player logged in, while
// "action alone" posts success without logging in.
TEST_F(PlayerTest, LoginAnswers)
{
    struct Row {
        char const* name;
        std::string answer;
        std::string configuration;
        std::vector<std::string> messages;
        bool loggedIn;
    };
    // Left open on purpose: the rows close the block either with FromCurrency, which makes it
    // complete, or without it, which turns an accepted login into "Player.Login.Failed -1 ". When
    // complete, its ToAmount of 20.00 replaces the 150.5 from Success in the balance message.
    std::string const funds = "{ = FundsTransfered\nToAmount = 20.00\nBonus = 1.50\nWithdrawable = 18.50\n"
                              "Exchange_rate = 1.25\nToCurrency = EUR\n";
    // For a refused login the text after the code and message is SelfExcluded if present, else
    // ErrorURL: the first locked row has both and shows only the date. With no ErrorCode the code
    // is 0, and a Success line that can't be read, such as "lots" for the balance, counts as a
    // refusal too.
    Row const rows[] = {
        { "accepted", kAccepted, "",
            { "MenuPopupView.RemoveCtrl IDB_TERMSANDCONDITIONS", "Player.Login.Success", "Player.Nickname.Updated",
                "Player.Balance.Updated 150.50" },
            true },
        { "reconnect with real money off", "Login\nSuccess = 42, 150.5, Nick, DE, 1, 3, 3, 0\nPP = 1, 1, 0, 7\n",
            "DISABLE_REAL_MONEY_GAMES = 1\n", { "Player.Login.RealMoneyFailed" }, true },
        { "no PP", "Login\nSuccess = 42, 150.5, Nick, DE, 1, 3, 0, 0\n", "", { "Player.Login.Failed -1 " }, true },
        { "protection off", "Login\nSuccess = 42, 150.5, Nick, DE, 1, 3, 0, 0\nPP = 0, 1, 1, 7\n",
            "ENABLE_LICENSE_CHECK = 1\n",
            { "MenuPopupView.RemoveCtrl IDB_RESPONSIBLEGAMING", "Player.Login.Success", "Player.Nickname.Updated",
                "Player.Balance.Updated 150.50" },
            true },
        { "action", kAccepted + "Action = X\n", "ENABLE_LICENSE_CHECK = 1\n",
            { "Player.Login.Success X", "Player.Nickname.Updated", "Player.Balance.Updated 150.50" }, true },
        { "action alone", "Login\nAction = Y\n", "", { "Player.Login.Success Y" }, false },
        { "locked and self-excluded",
            "Login\nErrorCode = 12\nMessage = Locked\nSelfExcluded = 2027-01-31\nErrorURL = http://x/\n", "",
            { "Player.Login.Failed 12 Locked 2027-01-31" }, false },
        { "error page", "Login\nErrorCode = 12\nMessage = Locked\nErrorURL = http://x/\n", "",
            { "Player.Login.Failed 12 Locked http://x/" }, false },
        { "neither", "Login\nMessage = \"Wrong password\"\n", "", { "Player.Login.Failed 0 Wrong password" }, false },
        { "bad success", "Login\nSuccess = 42, lots, Nick, DE, 1, 3, 0, 0\nPP = 1, 1, 0, 7\n", "",
            { "Player.Login.Failed 0 " }, false },
        { "funds complete", kAccepted + funds + "FromCurrency = GBP\n}\n", "ENABLE_LICENSE_CHECK = 1\n",
            { "Player.Login.Success", "Player.Nickname.Updated", "Player.Balance.Updated 20.00" }, true },
        { "funds short", kAccepted + funds + "}\n", "ENABLE_LICENSE_CHECK = 1\n", { "Player.Login.Failed -1 " }, true },
        { "unreadable action", kAccepted + "Action\n", "ENABLE_LICENSE_CHECK = 1\n", { "Player.Login.Failed -1 " },
            true },
    };
    std::string answer;
    // The answer is captured by reference so that one connection serves all rows, each row
    // assigning its own text before it logs in.
    Connect([&answer](std::string const& request) {
        return Holds(request, "Login") ? std::vector<std::string> { answer } : std::vector<std::string> {};
    });
    for (Row const& row : rows) {
        answer = row.answer;
        Configure(row.configuration);
        m_messages.Clear();
        // The new player is constructed before the assignment destroys the previous row's player,
        // so from the second row on both exist on the connection for a moment.
        m_player = std::make_unique<TestPlayer>(m_connection);
        Init(*m_player);
        ASSERT_TRUE(LogIn(*m_player)) << row.name;
        // LogIn stops at the first login message. The extra passes let later ones arrive, so that
        // a surplus message fails the comparison as surely as an absent one.
        Passes(10);
        EXPECT_EQ(SessionMessages(), row.messages) << row.name;
        EXPECT_EQ(m_player->IsLoggedIn(), row.loggedIn) << row.name;
        EXPECT_FALSE(m_player->IsWaiting(RequestKind::Login)) << row.name;
    }
}

// Uses an answer with every optional part filled in, and mostly distinct values, so that a value
// stored in the wrong place is noticed.
TEST_F(PlayerTest, TheAnswerFillsTheSession)
{
    std::string answer = "Login\nSuccess = 42, 150.5, Nick, DE, 1, 3, 3, 1\nSP = 1\nPP = 1, 1, 0, 9\n"
                         "OnlineTimeLimit = 90, 5\nNewAccount = 2\nPLXPartnerUID = partner\n"
                         "{ = FundsTransfered\nToAmount = 20.00\nBonus = 1.50\nWithdrawable = 18.50\n"
                         "Exchange_rate = 1.25\nToCurrency = EUR\nFromCurrency = GBP\n}\n";
    Connect([&answer](std::string const& request) {
        return Holds(request, "Login") ? std::vector<std::string> { answer } : std::vector<std::string> {};
    });
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    ASSERT_TRUE(LogIn(*m_player));
    TestPlayer& player = *m_player;
    EXPECT_EQ(player.GetId(), 42);
    EXPECT_EQ(player.GetNickname(), "Nick");
    EXPECT_EQ(player.GetCountryIsoCode(), "DE");
    EXPECT_EQ(player.GetSex(), common::Player::SEX_1);
    EXPECT_EQ(player.GetPictureIndex(), 3);
    EXPECT_TRUE(player.IsSupervisor());
    EXPECT_TRUE(player.HasReconnect() && player.InReconnectReplaying() && player.HasInstantReconnect());
    EXPECT_TRUE(player.IsProtectionEnabled() && player.AreLimitsRequired());
    EXPECT_FALSE(player.ShowLimitsDialogOnLogin());
    // The fourth PP value, 9 here, is not kept only with the player: it is written into the
    // process-wide string list, where dialogs can read it as text.
    EXPECT_EQ(ResourceStrings::StringListManager::GetSharedInstance().GetString(
                  "STR_RESPONSIBLEGAMING_NEW_LIMIT_DELAY_DAYS", ""),
        "9");
    // OnlineTimeLimit = 90, 5 is in minutes and the getters give milliseconds: 90 * 60000 =
    // 5400000. The warning is the moment it is due, not its lead time: (90 - 5) * 60000 = 5100000.
    EXPECT_EQ(player.GetOnlineTimeLimit(), 5400000u);
    EXPECT_EQ(player.GetOnlineTimeLimitWarning(), 5100000u);
    EXPECT_FALSE(player.IsNewPLXAccount()); // only 1 counts
    EXPECT_EQ(player.PLXGetPartnerId(), "partner");
    // The transfer runs from the sports book to the casino, so FromCurrency becomes the sports
    // book's currency and ToCurrency the casino's.
    EXPECT_EQ(player.GetSportsBookCurrency(), "GBP");
    EXPECT_EQ(player.GetCasinoCurrency(), "EUR");
    EXPECT_DOUBLE_EQ(player.GetExchangeRate(), 1.25);
    // The total is ToAmount, not the 150.5 of the Success line, and it is the sum of the other
    // two: 1.50 bonus + 18.50 withdrawable = 20.00.
    EXPECT_EQ(player.GetTotalBalance().ToString(-1, 2, xmoney::ROUND_TRUNCATE), "20.00");
    EXPECT_EQ(player.GetBonusBalance().ToString(-1, 2, xmoney::ROUND_TRUNCATE), "1.50");
    EXPECT_EQ(player.GetAccountBalance().ToString(-1, 2, xmoney::ROUND_TRUNCATE), "18.50");
    EXPECT_EQ(player.GetCasinoAmmount().ToString(-1, 2, xmoney::ROUND_TRUNCATE), "20.00");

    // Leaving the replayed game ends the replay; stopping while not playing does not.
    player.SetPlaying(false);
    EXPECT_TRUE(player.InReconnectReplaying());
    player.SetPlaying(true);
    player.SetPlaying(false);
    EXPECT_FALSE(player.InReconnectReplaying());
    EXPECT_TRUE(player.HasReconnect());
}

TEST_F(PlayerTest, LogoutAndPreLogout)
{
    Connect(Answering(kAccepted));
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    ASSERT_TRUE(LogIn(*m_player));
    ASSERT_TRUE(m_player->IsLoggedIn());
    m_messages.Clear();

    // The answer carries a Message and no Success, so PreLogout fails with that text. Such a
    // refusal must leave the session logged in, or the Logout below would send nothing.
    ASSERT_TRUE(m_player->PreLogout());
    ASSERT_TRUE(Run([this] { return m_messages.Count("Player.PreLogout.") > 0; }));
    EXPECT_EQ(SessionMessages(), std::vector<std::string> { "Player.PreLogout.Failed Not now" });
    EXPECT_TRUE(m_player->IsLoggedIn());
    EXPECT_EQ(ItemsOf(RequestsHolding("PreLogout").front()), (Items { { "PreLogout", "bob", "s3cret pass" } }));

    ASSERT_TRUE(m_player->Logout());
    ASSERT_TRUE(Run([this] { return m_messages.Has("Player.Logout.Success"); }));
    EXPECT_TRUE(m_player->IsLoggedOut());
    EXPECT_EQ(ItemsOf(RequestsHolding("Logout").front()), (Items { { "Logout", "bob", "s3cret pass" } }));

    // Logged out, Logout sends nothing.
    EXPECT_TRUE(m_player->Logout());
    // These passes give a wrongly sent second Logout time to reach the user process before the
    // requests are counted.
    Passes(20);
    EXPECT_EQ(RequestsHolding("Logout").size(), 1u);
}

// What a repeated call returns depends on the kind: Logout gives true, as the wish is already
// under way, while ChangePassword gives false, as the second password would be lost. The user
// process answers only the login, so both kinds stay waiting throughout.
TEST_F(PlayerTest, ASecondRequestOfAWaitingKindSendsNothingAndGivesTheKindsResult)
{
    Connect([](std::string const& request) {
        return Holds(request, "Login") ? std::vector<std::string> { kAccepted } : std::vector<std::string> {};
    });
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    ASSERT_TRUE(LogIn(*m_player));
    EXPECT_TRUE(m_player->Logout());
    EXPECT_TRUE(m_player->Logout());
    EXPECT_TRUE(m_player->ChangePassword("new"));
    EXPECT_FALSE(m_player->ChangePassword("newer"));
    ASSERT_TRUE(
        Run([this] { return !RequestsHolding("NamePassChange").empty() && !RequestsHolding("Logout").empty(); }));
    Passes(20);
    EXPECT_EQ(RequestsHolding("Logout").size(), 1u);
    EXPECT_EQ(RequestsHolding("NamePassChange").size(), 1u);
    EXPECT_TRUE(m_player->IsWaiting(RequestKind::Logout));
}

// Both requests must be outstanding at once, and each answer has to find its own kind even when it
// arrives in the opposite order to the requests.
TEST_F(PlayerTest, TwoKindsAreAnsweredInEitherOrder)
{
    // The user process holds the first of the two requests and answers both after the second.
    bool logoutFirst = true;
    int held = 0;
    Connect([&](std::string const& request) -> std::vector<std::string> {
        if (Holds(request, "Login"))
            return { kAccepted };
        if (!Holds(request, "Logout") && !Holds(request, "PreLogout"))
            return {};
        // The first of the pair raises held to 1 and gets no answer; the second raises it to 2 and
        // releases both. Resetting it to 0 readies the counter for the next round.
        if (++held < 2)
            return {};
        held = 0;
        std::vector<std::string> answers { "PreLogout\nMessage = Later\n", "Logout\nSuccess\n" };
        if (logoutFirst)
            std::reverse(answers.begin(), answers.end());
        return answers;
    });
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    for (bool const first : { true, false }) {
        logoutFirst = first;
        m_messages.Clear();
        ASSERT_TRUE(LogIn(*m_player));
        ASSERT_TRUE(m_player->PreLogout());
        ASSERT_TRUE(m_player->Logout());
        // Five is the full tally of a round: login success, nickname and balance, then one message
        // each for PreLogout and Logout. Waiting for fewer could end the round with an answer
        // still on its way.
        ASSERT_TRUE(Run([this] { return m_messages.Count("Player.") >= 5; })) << first;
        EXPECT_TRUE(m_messages.Has("Player.Logout.Success")) << first;
        EXPECT_TRUE(m_messages.Has("Player.PreLogout.Failed Later")) << first;
        EXPECT_TRUE(m_player->IsLoggedOut());
    }
}

// Packets are taken from the front of the queue, so one that no kind claims holds up the Logout
// answer behind it until it is dropped.
TEST_F(PlayerTest, AnUnclaimedPacketIsDroppedAfter30SecondsAndTheAnswerBehindItTaken)
{
    Connect([](std::string const& request) -> std::vector<std::string> {
        if (Holds(request, "Login"))
            return { kAccepted };
        if (Holds(request, "Logout"))
            return { "Unasked = \"secret value\"\n", "Logout\nSuccess\n" };
        return {};
    });
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    ASSERT_TRUE(LogIn(*m_player));
    m_messages.Clear();
    ASSERT_TRUE(m_player->Logout());
    // Steps of 1 ms let both packets arrive while hardly any of the 30 seconds is used up, so the
    // 25 seconds that follow still end before the drop.
    ASSERT_TRUE(Run([this] { return m_connection.GetInfoNode()->QueuedPackets() == 2; }, 1));
    Passes(100, 250); // 25 s
    EXPECT_FALSE(m_messages.Has("Player.Logout.Success"));
    ASSERT_TRUE(Run([this] { return m_messages.Has("Player.Logout.Success"); }, 250, 40));
    EXPECT_TRUE(m_logged.Contains("Dropped a packet that nothing took within 30000 ms (first item: Unasked)"));
    // The drop is logged by the name of its first item only. The value could be confidential, so
    // it must not appear in any line of the common.player channel.
    for (auto const& line : m_logged.Lines()) {
        if (line.rfind("common.player", 0) == 0) {
            EXPECT_EQ(line.find("secret value"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(m_player->IsLoggedOut());
}

TEST_F(PlayerTest, AKindSilentFor60SecondsGivesUpAndPostsItsFailure)
{
    Connect([](std::string const& request) {
        return Holds(request, "Login") ? std::vector<std::string> { kAccepted } : std::vector<std::string> {};
    });
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    ASSERT_TRUE(LogIn(*m_player));
    m_messages.Clear();
    ASSERT_TRUE(m_player->Logout());
    // 59 passes of 1000 ms stay just under the 60-second limit, so the kind must still be waiting;
    // the Run below then carries it over.
    Passes(59, 1000);
    EXPECT_TRUE(m_player->IsWaiting(RequestKind::Logout));
    EXPECT_TRUE(Run([this] { return m_messages.Has("Player.Logout.Failed"); }, 1000, 5));
    EXPECT_EQ(m_messages.Count("Player.Logout.Failed"), 1u);
    EXPECT_FALSE(m_player->IsWaiting(RequestKind::Logout));
    // The kind takes requests again.
    ASSERT_TRUE(m_player->Logout());
    EXPECT_TRUE(Run([this] { return RequestsHolding("Logout").size() == 2; }));
}

// A broken connection has to end the wait at once and in a fixed order: first the general
// "Disconnected", then the kind's own failure.
TEST_F(PlayerTest, AnApplicationServerKindWhoseServerDropsPostsDisconnectedThenItsFailureOnce)
{
    int asked = 0;
    // The user process stays silent, since this request goes to the application server. That one
    // answers the first request with an address and drops the connection on the second, so the
    // kind is known to work before it is made to fail.
    Connect([](std::string const&) { return std::vector<std::string> {}; },
        [&asked](ScriptedAppServer::Request const& request) {
            ++asked;
            if (asked == 1)
                return ScriptedAppServer::Reply { { ScriptedAppServer::Answer {
                    "<" + request.service + "><Result>http://licence/</Result></" + request.service + ">" } } };
            return ScriptedAppServer::Reply { {}, true };
        });
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    ASSERT_TRUE(m_player->AskLicense());
    ASSERT_TRUE(Run([this] { return !m_player->m_licenses.empty(); }));
    EXPECT_EQ(m_player->m_licenses, std::vector<std::string> { "http://licence/" });

    m_messages.Clear();
    ASSERT_TRUE(m_player->AskLicense());
    ASSERT_TRUE(Run([this] { return m_messages.Has("Player.GetLicenseUrl.Failed"); }));
    // Further passes after the failure would bring out a repeated message, which the exact
    // comparison then catches.
    Passes(50);
    EXPECT_EQ(SessionMessages(), (std::vector<std::string> { "Disconnected", "Player.GetLicenseUrl.Failed" }));
    EXPECT_FALSE(m_player->IsWaiting(RequestKind::LicenseUrl));
}

namespace {

// Writes every log line of the process into one log file while it lives.
// The file is named after the wall clock's hour, read at every line: the
// clock is held while the sink lives, so that every line lands in the one
// file the test reads, whenever an hour turns.
class FileSink final : public ox::log::Sink {
public:
    explicit FileSink(std::string const& name)
    {
        // The order matters: the clock is held before the file is named, and the sink is installed
        // last, so no line can arrive while the file is not ready or the hour could still turn.
        platform::SetWallClockForTesting(1257251696);
        m_file.SetName(name.c_str(), true);
        m_previous = ox::log::SetSink(this);
    }
    ~FileSink() override
    {
        // The reverse of the constructor: the previous sink is put back first, so that no line
        // reaches this one once the clock runs again. Sinks must therefore be destroyed in the
        // opposite order to their creation.
        ox::log::SetSink(m_previous);
        platform::SetWallClockForTesting(-1);
    }
    // The log system holds this object's address, so a copy would restore the sink and release the
    // clock a second time when destroyed.
    FileSink(FileSink const&) = delete;
    FileSink& operator=(FileSink const&) = delete;

    void Write(ox::log::Level, std::string const& channel, std::string const& text) override
    {
        // Server threads log as well as the test, so the lock keeps lines whole and guards m_file,
        // which FileName reads too. Nothing is passed on to m_previous.
        std::lock_guard lock(m_mutex);
        std::string const line = channel + ": " + text + "\n";
        m_file.Write(line.data(), static_cast<int>(line.size()));
    }
    std::string FileName()
    {
        std::lock_guard lock(m_mutex);
        return m_file.GetFileName();
    }

private:
    std::mutex m_mutex;
    LogFile m_file;
    ox::log::Sink* m_previous { nullptr };
};

} // namespace

// Sends the password in a login and a logout and a new one in a password change, then searches the
// written file. Looking for "s3cret" rather than the full "s3cret pass" also catches a password
// that was only partly masked.
TEST_F(PlayerTest, NoPasswordReachesTheLogFiles)
{
    FileSink sink(At("logs/session.txt"));
    Connect(Answering(kAccepted));
    m_player = std::make_unique<TestPlayer>(m_connection);
    Init(*m_player);
    ASSERT_TRUE(LogIn(*m_player));
    ASSERT_TRUE(m_player->ChangePassword("n3w-secret"));
    ASSERT_TRUE(m_player->Logout());
    ASSERT_TRUE(Run([this] { return m_messages.Has("Player.Logout.Success"); }));
    ASSERT_TRUE(Run([this] { return !RequestsHolding("NamePassChange").empty(); }));
    Passes(5);
    // The server threads end before the sink, and what they logged is in the file.
    EndSession();
    // The masked Logout line is looked for first, because the two searches for passwords would
    // also succeed on an empty log.
    std::string const log = Get(sink.FileName());
    EXPECT_NE(log.find("Logout = bob, **********"), std::string::npos); // the node log was on
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
    EXPECT_EQ(log.find("n3w-secret"), std::string::npos);
}
