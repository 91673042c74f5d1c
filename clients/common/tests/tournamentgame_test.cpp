/*
 * Plays the service's part in a running tournament game: the tests send it game messages and
 * scripted server answers, then read the messages it posts back. A typical test loads tournament 1
 * and its results with Prepare, starts the game with StartGame, and looks up the panel's texts and
 * colours with Control. Sent messages are handled during later passes, so the tests run some
 * passes before they check. Time left depends on the server time sent at set-up and on
 * m_localTime, which the tests move by hand.
 */
#include "tournamentfixture.h"

#include "groundwork/money/xmoney.h"
#include "groundwork/strings/stringlistmanager.h"

#include <gtest/gtest.h>

namespace {

using namespace tournamentfixture;

// Lies 50,000,000 seconds after kLocalStart, so a countdown that wrongly used the local time would
// be far from the expected text.
constexpr int64_t kServerNow = 1800000000;

class TournamentGameTest : public TournamentFixture {
protected:
    void SetUp() override
    {
        TournamentFixture::SetUp();
        StartService();
        // The countdown texts are built from these templates, with the number in place of {VALUE}:
        // 59 seconds read "59s".
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        strings.SetString("STR_GAME_COMMON_DYNAMIC_DAYS_CONST", "{VALUE}d", "");
        strings.SetString("STR_GAME_COMMON_DYNAMIC_HOURS_CONST", "{VALUE}h", "");
        strings.SetString("STR_GAME_COMMON_DYNAMIC_MINUTES_CONST", "{VALUE}m", "");
        strings.SetString("STR_GAME_COMMON_DYNAMIC_SECONDS_CONST", "{VALUE}s", "");
        // The service must know the server time before a tournament is loaded, because Prepare
        // states the end relative to kServerNow.
        Send("ServerClock.ServerTime " + std::to_string(kServerNow));
        Passes(1);
    }
    void TearDown() override
    {
        // The string list is shared by the whole process, so the templates must not stay behind
        // for other tests.
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        TournamentFixture::TearDown();
    }
    // Tournament 1 with the player (42) registered and `others` + 1 players
    // in the results, the player at `ownIndex` (-1: not among them).
    void Prepare(int players, int ownIndex, int64_t secondsLeft, Fields changes = {})
    {
        // The caller's changes come last and win.
        changes.insert(changes.begin(),
            { { "player_id", "42" }, { "player_status", "1" },
                { "tournament_end", std::to_string(kServerNow + secondsLeft) } });
        Load({ ListRecord(1, "POKER", 2, changes) });
        std::string text;
        for (int i = 0; i < players; ++i) {
            // An ownIndex of -1 equals no index, so the player's id 42 does not appear. Prepare(3,
            // 1, ...) gives the ids 100, 42 and 102 with chips 10000, 9900 and -1.
            int const id = i == ownIndex ? 42 : 100 + i;
            std::string const chips = i == 2 ? "-1" : std::to_string(10000 - i * 100);
            text += std::to_string(id) + ";" + chips + ";0;0;0;";
        }
        Answer("GetTournamentResult",
            Xml("DEDEVOTournament.GetTournamentResult",
                { { "tournament_id", "1" }, { "count", std::to_string(players) }, { "player_result", text } }));
        ASSERT_TRUE(m_business->RequestTournamentResults(1));
        // Load has cleared the recorded messages, so a results message left from an earlier
        // Prepare in the same test cannot end this wait.
        ASSERT_TRUE(Run([&] { return !Posted("TournamentBusiness.TournamentResults.").empty(); }));
    }
    void StartGame()
    {
        // The eighth argument is the id of the tournament that Prepare loaded.
        Send("GameExecuter.NewGame a b c d e f g 1");
        Send("GameExecuter.GameStarted");
        Passes(3);
    }
    // The panel's last text and colour of a control.
    std::pair<std::string, std::string> Control(std::string const& control) const
    {
        // Later messages overwrite earlier ones, so the answer is the latest state since
        // m_messages was last cleared. A control without messages gives two empty strings.
        std::pair<std::string, std::string> found;
        for (auto const& message : m_messages.Messages()) {
            // The space at the end keeps a control from matching a longer name that begins with
            // it. A message that sets an empty text may lack that space, hence the separate
            // comparison below.
            std::string const text = "TournamentInfo.Ctrl.SetText " + control + " ";
            std::string const colour = "TournamentInfo.Ctrl.SetTextColor " + control + " ";
            if (message.rfind(text, 0) == 0)
                found.first = message.substr(text.size());
            else if (message == "TournamentInfo.Ctrl.SetText " + control)
                found.first.clear();
            else if (message.rfind(colour, 0) == 0)
                found.second = message.substr(colour.size());
        }
        return found;
    }
    std::string Line(int row) const { return Control("IDS_RIGHT_LINE" + std::to_string(row)).first; }
};

TEST_F(TournamentGameTest, NewGameReadsTheTournamentFromTheEighthArgument)
{
    Send("GameExecuter.NewGame a b c d e f g 0");
    Passes(2);
    EXPECT_FALSE(m_business->IsInTournamentGame());
    Send("GameExecuter.NewGame a b c d e f g 55");
    Passes(2);
    EXPECT_TRUE(m_business->IsInTournamentGame());
    EXPECT_EQ(m_business->GetCurrentTournament(), 55);
    // The second argument decides whether the fifth is taken as a tournament: with 4 the 77 is
    // ignored and the tournament game ends, with 11, as in the next test, it is used.
    Send("GameExecuter.StartReconnectGame x 4 x x 77");
    Passes(2);
    EXPECT_FALSE(m_business->IsInTournamentGame());
    EXPECT_EQ(m_business->GetCurrentTournament(), 0);
}

TEST_F(TournamentGameTest, ReconnectionToATournamentTableFetchesTheListThenTheDetails)
{
    // The service makes both requests by itself after the reconnect message, so the answers must
    // be queued before it is sent.
    Answer("GetAvailableTournaments", List({ ListRecord(77, "POKER", 2) }));
    Answer("GetTournamentInfo", Xml("DEDEVOTournament.GetTournamentInfo", { { "tournament_id", "77" } }));
    Send("GameExecuter.StartReconnectGame x 11 x x 77");
    ASSERT_TRUE(Run([&] { return !Posted("TournamentBusiness.TournamentInfo.").empty(); }));
    EXPECT_TRUE(m_business->IsInTournamentGame());
    EXPECT_EQ(Asked("GetTournamentInfo").size(), 1u);
    EXPECT_NE(Asked("GetTournamentInfo")[0].body.find("<tournament_id>77</tournament_id>"), std::string::npos);
}

TEST_F(TournamentGameTest, LobbyRequestDuringAGameLeavesItFirst)
{
    Prepare(3, 0, 3600);
    StartGame();
    m_messages.Clear();
    Send("TournamentLobby.Show");
    // Declining the exit also drops the wish for the lobby, so the GameStopped that follows must
    // not open it. The second round leaves this message out and the lobby opens.
    Send("GameExecuter.ConfirmExit 0");
    Send("GameExecuter.GameStopped");
    Passes(2);
    EXPECT_TRUE(m_messages.Has("CasinoMenu.ExitCasino"));
    EXPECT_FALSE(m_messages.Has("TournamentView.Show"));
    Send("TournamentLobby.Show");
    Send("GameExecuter.GameStopped");
    Passes(2);
    EXPECT_TRUE(m_messages.Has("TournamentView.Show"));
    // Leaving the game shows the tournament's lobby view.
    m_messages.Clear();
    Send("GameExecuter.GameExited");
    Passes(2);
    EXPECT_TRUE(m_messages.Has("TournamentView.Show 1"));
    EXPECT_TRUE(m_messages.Has("CasinoMenu.HideExit"));
}

TEST_F(TournamentGameTest, RunningOutOfMoneyOffersARebuyUntilTheLimit)
{
    Prepare(3, 0, 3600, { { "maxrebuy", "1" } });
    StartGame();
    m_messages.Clear();
    Send("TournamentBusiness.TournamentOutOfMoney");
    Passes(2);
    EXPECT_TRUE(m_messages.Has("TournamentView.RebuyDialog.Show 1"));

    // Loads tournament 1 again while the game goes on, now with no rebuy allowed, so the same
    // message leads to the end dialog instead.
    Prepare(3, 0, 3600, { { "maxrebuy", "0" } });
    m_messages.Clear();
    Send("TournamentBusiness.TournamentOutOfMoney");
    Passes(60);
    EXPECT_FALSE(m_messages.Has("TournamentView.RebuyDialog.Show 1"));
    EXPECT_EQ(m_messages.Count("TournamentView.EndDialog.Show 1"), 1u);
}

TEST_F(TournamentGameTest, LeavingWhileTheServerIsDownShowsNoLobbyView)
{
    Prepare(3, 0, 3600);
    StartGame();
    // In a game, serverdown answers count once the grace (0 s) has passed.
    // Every answer carries it: the names the panel asks for too.
    Answer("GetTournamentInfo", Xml("DEDEVOTournament.GetTournamentInfo", { { "serverdown", "" } }));
    Answer("GetPlayerNames", Xml("DEDEVOTournament.GetPlayerNames", { { "serverdown", "" } }));
    size_t const asked = Asked("GetTournamentInfo").size();
    ASSERT_TRUE(m_business->RequestTournamentInfo(1));
    // The first answer must be taken before the clock moves, since it starts the grace. The second
    // then comes 1 second later, and 1 is more than the grace of 0.
    ASSERT_TRUE(Run([&] { return Asked("GetTournamentInfo").size() > asked && !m_business->IsWaitingForAnswer(); }));
    m_localTime += 1;
    m_business->RequestTournamentInfo(1);
    ASSERT_TRUE(Run([&] { return m_business->IsServerDown(); }));
    m_messages.Clear();
    Send("GameExecuter.GameExited");
    Passes(2);
    EXPECT_FALSE(m_messages.Has("TournamentView.Show 1"));
    EXPECT_TRUE(m_messages.Has("CasinoMenu.EnableGameSelection"));
}

TEST_F(TournamentGameTest, PanelStandingsRows)
{
    struct Case {
        int players;
        int ownIndex;
        char const* playerStatus;
        bool aroundThePlayer;
        std::vector<std::string> lines;
        int ownRow;
    };
    // Nobody has a name yet (they are asked for); the own row is highlighted.
    Case const cases[] = {
        { 3, 0, "1", false, { "1. ", "2. ", "3. ", "", "" }, 1 },
        { 20, 9, "1", true, { "8. ", "9. ", "10. ", "11. ", "12. " }, 3 },
        { 20, 19, "1", true, { "16. ", "17. ", "18. ", "19. ", "20. " }, 5 },
        // Not placed (not registered): the last five rows.
        { 20, -1, "0", true, { "16. ", "17. ", "18. ", "19. ", "20. " }, 0 },
    };
    for (auto const& c : cases) {
        // A fresh service, so that the display starts with the top rows.
        MakeBusiness();
        // The new service has not heard the server time sent in SetUp, so it is sent again.
        Send("ServerClock.ServerTime " + std::to_string(kServerNow));
        Passes(1);
        Prepare(c.players, c.ownIndex, 3600, { { "player_status", c.playerStatus } });
        StartGame();
        if (c.aroundThePlayer)
            Passes(400); // the display turns to the rows around the player
        // Drops what was drawn before the switch; the 60 passes then bring a fresh redraw to read.
        m_messages.Clear();
        Passes(60);
        for (int row = 1; row <= 5; ++row)
        {
            EXPECT_EQ(Line(row), c.lines[static_cast<size_t>(row - 1)]) << c.players << " row " << row;
            // Rows beyond the number of players are empty, and their colour is not checked. An
            // ownRow of 0 matches no row, as rows count from 1.
            if (row <= c.players) {
                EXPECT_EQ(Control("IDS_RIGHT_LINE" + std::to_string(row)).second,
                    row == c.ownRow ? "ConstTournamentInfoPlayerColor" : "ConstTournamentInfoColor")
                    << c.players << " row " << row;
            }
        }
        Send("GameExecuter.GameExited");
        Passes(2);
    }
}

TEST_F(TournamentGameTest, PanelValuesColoursAndCountdown)
{
    struct Case {
        int64_t secondsLeft;
        std::string time;
        std::string colour;
    };
    // 90061 seconds are 1 day, 1 hour, 1 minute and 1 second, of which the two largest units are
    // shown. 3600 seconds still read as 60 minutes, and the second unit is padded to two digits.
    Case const cases[] = {
        { 90061, "1d 01h", "ConstTournamentInfoColor" },
        { 59, "59s", "ConstTournamentInfoPlayerColor" },
        { 3600, "60m 00s", "ConstTournamentInfoColor" },
    };
    for (auto const& c : cases) {
        Prepare(3, 0, c.secondsLeft);
        Send("ServerClock.ServerTime " + std::to_string(kServerNow));
        m_messages.Clear();
        StartGame();
        EXPECT_EQ(Control("IDS_LEFT_VALUE4"), std::make_pair(c.time, c.colour)) << c.secondsLeft;
        Send("GameExecuter.GameExited");
        Passes(2);
    }
    Prepare(3, 1, 3600);
    m_messages.Clear();
    StartGame();
    // The rounds left are unknown until the table reports them, so the value is empty here and
    // becomes "4" after the player's own update below.
    EXPECT_EQ(Control("IDS_LEFT_VALUE3").first, "");
    EXPECT_EQ(Control("IDS_LEFT_LINE5").second, "ConstTournamentInfoPlayerColor");
    EXPECT_EQ(Control("IDS_RIGHT_LINE2"), std::make_pair(std::string("2. "), std::string("ConstTournamentInfoPlayerColor")));
    EXPECT_EQ(Control("IDS_RIGHT_VALUE2").second, "ConstTournamentInfoPlayerColor");
    // Another player's chips of -1 show "-".
    EXPECT_EQ(Control("IDS_RIGHT_VALUE3"), std::make_pair(std::string("-"), std::string("ConstTournamentInfoColor")));
    // A player update for someone else changes nothing; the own one moves the rounds.
    m_messages.Clear();
    Send("TournamentBusiness.UpdatePlayer 7 9 9");
    // Kept to two passes because the timed redraw posts Ctrl messages too and would spoil the
    // count of 0.
    Passes(2);
    EXPECT_EQ(m_messages.Count("TournamentInfo.Ctrl."), 0u);
    Send("TournamentBusiness.UpdatePlayer 42 6 4 123");
    Passes(2);
    EXPECT_EQ(Control("IDS_LEFT_VALUE1").first, "6");
    EXPECT_EQ(Control("IDS_LEFT_VALUE3").first, "4");
    EXPECT_TRUE(m_messages.Has("LobbyGameInterface.UpdateLobbyBalance 123"));
    // The client table writes the chips with every decimal; they must read too.
    std::string const tableChips = xmoney(1500).ToString(-1, -1, xmoney::ROUND_TRUNCATE);
    Send("TournamentBusiness.UpdatePlayer 42 7 3 " + tableChips);
    Passes(2);
    EXPECT_EQ(Control("IDS_LEFT_VALUE1").first, "7");
    // The chips must be passed on as the very text that came in, not formatted anew.
    EXPECT_TRUE(m_messages.Has("LobbyGameInterface.UpdateLobbyBalance " + tableChips));
    Send("GameExecuter.GameExited");
    Passes(2);
}

TEST_F(TournamentGameTest, AfterTheEndTheCountdownShowsADashAndTheEndDialogFollows)
{
    Prepare(3, 0, 2);
    StartGame();
    EXPECT_EQ(Control("IDS_LEFT_VALUE4").first, "2s");
    // The panel is redrawn every second of the timer; the countdown follows
    // the service's clock.
    m_localTime += 1;
    // Moving the clock posts nothing by itself; the new text appears with the next timed redraw,
    // which these passes reach.
    Passes(60);
    EXPECT_EQ(Control("IDS_LEFT_VALUE4").first, "1s");
    EXPECT_EQ(m_messages.Count("TournamentView.EndDialog.Show"), 0u);
    // Now 2 of the 2 seconds are gone: nothing is left, so a dash replaces "0s" and the end dialog
    // is shown once.
    m_localTime += 1;
    Passes(60);
    EXPECT_EQ(Control("IDS_LEFT_VALUE4").first, "-");
    EXPECT_EQ(m_messages.Count("TournamentView.EndDialog.Show 1"), 1u);
    m_messages.Clear();
    Send("TournamentView.EndDialog.Closed");
    Passes(2);
    EXPECT_TRUE(m_messages.Has("TournamentBusiness.TournamentForceLeave"));
    EXPECT_TRUE(m_messages.Has("CasinoMenu.ExitCasino"));
}

} // namespace
