/*
 * Pins down how TournamentInfo derives its state from times, reads values out of its settings
 * text, keeps players and standings, and merges a fresh listing. Each test builds its own object
 * and sets the public fields directly. Within a test the steps build on each other, above all in
 * the standings test, where each expected order follows from the moves before it.
 */
#include "common/tournament/tournamentinfo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int32_t kDay = 1765670400; // a midnight, UTC
// Seconds since the epoch as 32 bits: At(10, 30) is kDay + 37800.
constexpr int32_t At(int hour, int minute = 0) { return kDay + hour * 3600 + minute * 60; }

TEST(TournamentInfo, SoftStateFollowsTheTimes)
{
    TournamentInfo info;
    info.m_registrationStart = At(10);
    info.m_registrationEnd = At(11);
    info.m_start = At(12);
    info.m_end = At(14);
    info.m_status = TOURNAMENT_NOT_OPEN;
    struct Case {
        int64_t now;
        TournamentState state;
    };
    // Both ends of a period belong to it: registration is still open at exactly 11:00 and the
    // tournament still runs at exactly 14:00. The last row is 8589934592, which would become 0 if
    // cut to 32 bits and so look like a time before registration.
    Case const cases[] = {
        { At(9), TOURNAMENT_NOT_OPEN },
        { At(10), TOURNAMENT_REGISTRATION_OPEN },
        { At(10, 30), TOURNAMENT_REGISTRATION_OPEN },
        { At(11), TOURNAMENT_REGISTRATION_OPEN },
        { At(11, 30), TOURNAMENT_REGISTRATION_CLOSED },
        { At(12, 30), TOURNAMENT_RUNNING },
        { At(14), TOURNAMENT_RUNNING },
        { At(14, 30), TOURNAMENT_ENDED },
        // Beyond the 32-bit range the times still compare.
        { int64_t { 1 } << 33, TOURNAMENT_ENDED },
    };
    for (auto const& c : cases)
        EXPECT_EQ(info.GetSoftTournamentState(c.now), c.state) << c.now - kDay;
    // These stored states win over the clock. With the times above, 9:00 would otherwise give "not
    // open" and 12:30 "running".
    for (TournamentState kept : { TOURNAMENT_CANCELLED, TOURNAMENT_STORED, TOURNAMENT_UNKNOWN }) {
        info.m_status = kept;
        EXPECT_EQ(info.GetSoftTournamentState(At(9)), kept);
        EXPECT_EQ(info.GetSoftTournamentState(At(12, 30)), kept);
    }
}

TEST(TournamentInfo, ResultsAreAskedForOnceAMinute)
{
    TournamentInfo info;
    EXPECT_FALSE(info.IsTimeToGetResult());
    info.m_resultsWanted = true;
    // Asking has a side effect: a true answer moves m_nextResultTime on, which is why the same
    // question right after it gets false.
    EXPECT_TRUE(info.IsTimeToGetResult());
    EXPECT_FALSE(info.IsTimeToGetResult());
    EXPECT_TRUE(info.IsTimeToGetResult(info.m_nextResultTime + 1));
    info.SetFinalResults();
    // The time passed is again beyond the next due time, so this false comes from the final
    // results and not from the clock.
    EXPECT_FALSE(info.IsTimeToGetResult(info.m_nextResultTime + 1));
}

TEST(TournamentInfo, SettingsValuesAndDenominations)
{
    TournamentInfo info;
    info.m_settings = "MinBet=5;MaxBet=50;Den0=0.10;Den1=1;";
    EXPECT_TRUE(info.HasBetLimits());
    EXPECT_EQ(info.GetMinBet(), 5);
    EXPECT_EQ(info.GetMaxBet(), 50);
    // The settings hold no Timeout, so the default of 120 applies.
    EXPECT_EQ(info.GetTimeout(), 120);
    // Filled with 7 so that a slot left untouched would show. Two values are found, and the third
    // slot must be overwritten with zero.
    xmoney denominations[3] = { xmoney(7), xmoney(7), xmoney(7) };
    EXPECT_EQ(info.GetDenomination(denominations, 3), 2);
    EXPECT_EQ(denominations[0], xmoney("0.10"));
    EXPECT_EQ(denominations[1], xmoney(1));
    EXPECT_EQ(denominations[2], xmoney(0));

    struct Case {
        char const* settings;
        int32_t minBet;
        int32_t maxBet;
        int32_t timeout;
        bool limits;
    };
    // A value that is zero, empty, not a number or too large falls back to the default: 1 for the
    // minimum, 1000 for the maximum. HasBetLimits still says true for those rows, because it goes
    // by the presence of a key and not by a usable value.
    Case const cases[] = {
        { "", 1, 1000, 120, false }, { "MinBet=0;Timeout=30", 1, 1000, 30, true },
        { "MinBet=abc;MaxBet=;", 1, 1000, 120, true },
        { "MinBet=99999999999;", 1, 1000, 120, true }, // beyond 32 bits: no number
        { "TableMaxBet=7;MaxBet=9", 1, 9, 120, true }, // keys count at the start of a pair only
        { "MaxBet=20", 1, 20, 120, true }, // the last pair needs no ";"
    };
    for (auto const& c : cases) {
        // The getters read the text as it stands at the call, so assigning a new one is enough and
        // nothing has to be reset between rows.
        info.m_settings = c.settings;
        EXPECT_EQ(info.GetMinBet(), c.minBet) << c.settings;
        EXPECT_EQ(info.GetMaxBet(), c.maxBet) << c.settings;
        EXPECT_EQ(info.GetTimeout(), c.timeout) << c.settings;
        EXPECT_EQ(info.HasBetLimits(), c.limits) << c.settings;
    }
    // Neither a negative nor an unreadable denomination counts, so the result is 0 and the slot is
    // cleared again.
    info.m_settings = "Den0=-2;Den1=x;";
    EXPECT_EQ(info.GetDenomination(denominations, 2), 0);
    EXPECT_EQ(denominations[1], xmoney(0));
}

TEST(TournamentInfo, PlayersAndProducts)
{
    TournamentInfo info;
    info.AddPlayer(4, xmoney(100), 2);
    // The second call must change neither the chips nor the rounds: 100 and 2 are still there
    // below.
    info.AddPlayer(4, xmoney(5), 9); // an existing player stays
    xmoney chips;
    info.GetPlayerChips(4, chips);
    EXPECT_EQ(chips, xmoney(100));
    EXPECT_EQ(info.m_playersWithoutName.count(4), 1u);
    info.SetPlayerName(4, "Ann");
    EXPECT_EQ(info.GetPlayerName(4), "Ann");
    EXPECT_TRUE(info.m_playersWithoutName.empty());

    info.SetPlayerChipsAndRounds(4, xmoney(80), 0); // rounds 0 keeps them
    int32_t rounds = 0;
    info.GetPlayerRoundsPlayed(4, rounds);
    EXPECT_EQ(rounds, 2);
    info.SetPlayerWinAmount(6, xmoney(3), xmoney(4)); // adds the player
    xmoney win;
    // The flag picks the second of the two amounts set above, 4 and not 3.
    info.GetPlayerWinAmount(6, win, true);
    EXPECT_EQ(win, xmoney(4));
    int32_t position = 0;
    // An unknown player is no error. The output is overwritten with -1 for a position and with
    // zero for chips, which still held 100 from player 4.
    info.GetPlayerFinalPosition(99, position);
    EXPECT_EQ(position, -1);
    info.GetPlayerChips(99, chips);
    EXPECT_EQ(chips, xmoney(0));

    // An empty product list admits every product; the first AddProduct turns it into a
    // restriction.
    EXPECT_TRUE(info.IsValidProduct(3));
    info.AddProduct(5);
    EXPECT_FALSE(info.IsValidProduct(3));
    EXPECT_TRUE(info.IsValidProduct(5));
}

TEST(TournamentInfo, StandingsFromResultsAndTheOwnPlayer)
{
    TournamentInfo info;
    info.m_playerId = 1;
    info.m_playerStatus = 0;
    info.AddResult(7, xmoney(300), 5);
    info.AddResult(8, xmoney(200), 5);
    info.AddResult(9, xmoney(100), 5);
    // The two lists run in opposite directions: players from best to worst, amounts from lowest to
    // highest. With three entries, player 0 (id 7) belongs to amount 2 (300).
    EXPECT_EQ(info.m_standingPlayers, (std::vector<int32_t> { 7, 8, 9 }));
    EXPECT_EQ(info.m_standingAmounts, (std::vector<xmoney> { xmoney(100), xmoney(200), xmoney(300) }));
    // The result is an index into the ascending amounts, that of the lowest amount not below the
    // one asked for, and -1 when there is none. So 200 gives 1, 50 gives 0 and 400 gives -1.
    EXPECT_EQ(info.CalcPosition(xmoney(400)), -1);
    EXPECT_EQ(info.CalcPosition(xmoney(200)), 1);
    EXPECT_EQ(info.CalcPosition(xmoney(50)), 0);

    // Not ranked until the minimum rounds are played.
    info.m_minimumRounds = 3;
    info.m_ownPosition = -1;
    info.m_ownRoundsPlayed = 2;
    EXPECT_EQ(info.MovePlayerInStandings(xmoney(250)), -1);
    EXPECT_FALSE(info.IsQualified());
    EXPECT_EQ(info.m_standingPlayers.size(), 3u);
    // The chips are stored even though the player gets no rank yet.
    EXPECT_EQ(info.m_ownChips, xmoney(250));

    info.m_ownRoundsPlayed = 3;
    // Positions count from 1 at the top: 250 lies below 300 and above 200, which makes it second.
    EXPECT_EQ(info.MovePlayerInStandings(xmoney(250)), 2);
    EXPECT_TRUE(info.IsQualified());
    EXPECT_EQ(info.m_standingPlayers, (std::vector<int32_t> { 7, 1, 8, 9 }));
    // Moving up takes the player out of the old place; an equal amount ranks below.
    EXPECT_EQ(info.MovePlayerInStandings(xmoney(300)), 2);
    EXPECT_EQ(info.m_standingPlayers, (std::vector<int32_t> { 7, 1, 8, 9 }));
    EXPECT_EQ(info.MovePlayerInStandings(xmoney(500)), 1);
    EXPECT_EQ(info.m_standingPlayers, (std::vector<int32_t> { 1, 7, 8, 9 }));
    EXPECT_EQ(info.m_standingAmounts.back(), xmoney(500));
    xmoney chips;
    info.GetPlayerChips(1, chips);
    EXPECT_EQ(chips, xmoney(500));

    info.RemovePlayer(8);
    // Player 8 sits at index 2 of four, so its amount is at index 1 from the low end. Both entries
    // must go, or the lists no longer match.
    EXPECT_EQ(info.m_standingPlayers, (std::vector<int32_t> { 1, 7, 9 }));
    EXPECT_EQ(info.m_standingAmounts, (std::vector<xmoney> { xmoney(100), xmoney(300), xmoney(500) }));

    info.ClearResults();
    EXPECT_TRUE(info.m_standingPlayers.empty());
    EXPECT_EQ(info.m_ownPosition, -1);
    EXPECT_FALSE(info.IsQualified());
    // A player who takes no place in results is ignored.
    info.m_playerStatus = 3;
    info.AddResult(1, xmoney(10), 5);
    EXPECT_TRUE(info.m_standingPlayers.empty());
}

TEST(TournamentInfo, UpdateTakesTheListingAndKeepsThePlayersState)
{
    TournamentInfo info;
    info.m_playerStatus = 2;
    info.m_settings = "MinBet=5;";
    info.m_buyInEuro = xmoney(10);
    info.AddPlayer(3);
    info.m_qualifiedPlayerNumbers = { 1, 2 };

    TournamentInfo listing;
    listing.m_tournamentId = 44;
    listing.m_name = "Sunday";
    listing.m_status = TOURNAMENT_RUNNING;
    listing.m_buyInEuro = xmoney(99);
    listing.m_buyInLocal = xmoney(12);
    // Given a value on purpose: the update must empty the target's numbers rather than copy this 5
    // or keep 1 and 2.
    listing.m_qualifiedPlayerNumbers = { 5 };
    listing.m_cancelledInfo = TOURNAMENT_CANCELLED_REFUNDED;
    info.UpdateTournament(listing);
    EXPECT_EQ(info.m_tournamentId, 44u);
    EXPECT_EQ(info.m_name, "Sunday");
    EXPECT_EQ(info.m_status, TOURNAMENT_RUNNING);
    EXPECT_EQ(info.m_buyInLocal, xmoney(12));
    EXPECT_TRUE(info.IsCancelledRefunded());
    EXPECT_TRUE(info.m_qualifiedPlayerNumbers.empty()); // no qualifying tournament
    // The listing said 99, yet the euro buy-in keeps its own value, while the local one is taken
    // over.
    EXPECT_EQ(info.m_buyInEuro, xmoney(10));
    EXPECT_EQ(info.m_playerStatus, 2);
    EXPECT_EQ(info.m_settings, "MinBet=5;");
    EXPECT_EQ(info.m_players.size(), 1u);

    // Copying, unlike updating, carries over the players and the euro buy-in as well.
    TournamentInfo copy(info);
    EXPECT_EQ(copy.m_players.size(), 1u);
    EXPECT_EQ(copy.m_buyInEuro, xmoney(10));
}

} // namespace
