#include "tournamentfixture.h"

#include "common/business/tournament/answercursor.h"
#include "common/business/tournament/steadyseconds.h"
#include "common/business/tournament/tournamentwire.h"
#include "groundwork/testing/hostglobals.h"
#include "platform/system/walltime.h"

#include <gtest/gtest.h>

namespace {

using namespace tournamentfixture;

class TournamentListTest : public TournamentFixture {
protected:
    void SetUp() override
    {
        TournamentFixture::SetUp();
        StartService();
    }
    // Sends a list request answered with `xml` and waits until the service
    // took the answer; what it posted. A quiet answer may post nothing, so
    // the wait is for the request to reach the server and be done with.
    std::vector<std::string> ListWith(std::string const& xml, bool quiet = false)
    {
        size_t const asked = Asked("GetAvailableTournaments").size();
        Answer("GetAvailableTournaments", xml);
        EXPECT_TRUE(m_business->RequestAvailableTournaments(quiet));
        EXPECT_TRUE(Run([&] {
            return Asked("GetAvailableTournaments").size() > asked && !m_business->IsWaitingForAnswer();
        })) << "no answer to the list request";
        Passes(3);
        auto posted = Posted();
        m_messages.Clear();
        return posted;
    }
};

TEST_F(TournamentListTest, ListStoresMergesRemovesAndMarksStatusChanges)
{
    EXPECT_EQ(ListWith(List(
                  { ListRecord(1, "POKER", 5), ListRecord(2, "SLOTS", 5, { { "has_qualifying_tournament", "1" } }) })),
        std::vector<std::string> { "TournamentBusiness.AvailableTournaments.Success" });
    ASSERT_EQ(m_business->GetTournaments().size(), 2u);
    auto first = Stored(1);
    EXPECT_EQ(first.m_name, "Cup 1");
    EXPECT_EQ(first.m_buyInLocal, xmoney("10"));
    ASSERT_EQ(first.m_prizes.size(), 1u);
    EXPECT_EQ(first.m_prizes[0].m_prizeLocal, xmoney("60"));
    EXPECT_EQ(first.m_cancelledInfo, TOURNAMENT_NOT_CANCELLED);
    EXPECT_FALSE(m_business->IsTournamentChanged(1));

    // Status of 1 changes, 2 is gone: 2 is removed, 1 is marked until its details arrive.
    ListWith(List({ ListRecord(1, "POKER", 2, { { "tournament_name", "Renamed" } }) }));
    ASSERT_EQ(m_business->GetTournaments().size(), 1u);
    EXPECT_EQ(Stored(1).m_name, "Renamed");
    EXPECT_TRUE(m_business->IsTournamentChanged(1));

    Answer("GetTournamentInfo", Xml("DEDEVOTournament.GetTournamentInfo", { { "tournament_id", "77" } }));
    ASSERT_TRUE(m_business->RequestTournamentInfo(77));
    ASSERT_TRUE(RunUntilMessage("TournamentBusiness.TournamentInfo."));
    EXPECT_EQ(Posted(), std::vector<std::string> { "TournamentBusiness.TournamentInfo.Failed 77" });
    EXPECT_TRUE(m_business->IsTournamentChanged(1));

    m_messages.Clear();
    Answer("GetTournamentInfo",
        Xml("DEDEVOTournament.GetTournamentInfo",
            { { "tournament_id", "1" }, { "tournament_status", "2" }, { "description", "Big one" },
                { "player_status", "1" }, { "player_id", "900" }, { "rebuycount", "1" }, { "chip_stack", "1234.5" },
                { "roundsplayed", "7" }, { "roundsleft", "20" }, { "minrounds", "5" }, { "prizecount", "2" },
                { "startpos", "1" }, { "endpos", "1" }, { "prize_local", "70" }, { "prize_euro", "1" },
                { "prize_share", "1" }, { "startpos", "2" }, { "endpos", "3" }, { "prize_local", "20" },
                { "prize_euro", "1" }, { "prize_share", "1" }, { "cancelled_info", "2" } }));
    ASSERT_TRUE(m_business->RequestTournamentInfo(1));
    ASSERT_TRUE(RunUntilMessage("TournamentBusiness.TournamentInfo."));
    EXPECT_EQ(Posted(), std::vector<std::string> { "TournamentBusiness.TournamentInfo.Success 1" });
    EXPECT_FALSE(m_business->IsTournamentChanged(1));
    auto details = Stored(1);
    EXPECT_EQ(details.m_keptText, "Big one");
    EXPECT_EQ(details.m_playerId, 900);
    EXPECT_EQ(details.m_ownChips, xmoney("1234.5"));
    EXPECT_EQ(details.m_ownRoundsPlayed, 7);
    // Rounds left only ever go down, from the unknown -1: the table reports them.
    EXPECT_EQ(details.m_keptValue2, -1);
    EXPECT_EQ(details.m_minimumRounds, 5);
    ASSERT_EQ(details.m_prizes.size(), 2u);
    EXPECT_EQ(details.m_prizes[1].m_endPosition, 3);
    EXPECT_TRUE(details.IsCancelledRefunded());

    // Count 0 empties the list and still succeeds.
    m_messages.Clear();
    EXPECT_EQ(ListWith(List({})), std::vector<std::string> { "TournamentBusiness.AvailableTournaments.Success" });
    EXPECT_TRUE(m_business->GetTournaments().empty());
}

TEST_F(TournamentListTest, RefusesCountsAndAmountsThatDoNotMatchTheAnswer)
{
    ListWith(List({ ListRecord(1, "POKER", 5) }));
    struct Case {
        char const* what;
        std::string xml;
    };
    Case const cases[] = {
        { "negative count", List({ ListRecord(2, "POKER", 5) }, "-1") },
        { "huge count", List({ ListRecord(2, "POKER", 5) }, "2000000000") },
        { "more than present", List({ ListRecord(2, "POKER", 5) }, "3") },
        { "above the cap", List({}, "10001") },
        { "unreadable amount", List({ ListRecord(2, "POKER", 5, { { "buyin_local", "1e9" } }) }) },
        { "unreadable prize", List({ ListRecord(2, "POKER", 5, { { "prize_local", "ten" } }) }) },
        { "prize count beyond the prizes", List({ ListRecord(2, "POKER", 5, { { "prizecount", "-4" } }) }) },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(ListWith(c.xml), std::vector<std::string> { "TournamentBusiness.AvailableTournaments.Failed" })
            << c.what;
        ASSERT_EQ(m_business->GetTournaments().size(), 1u) << c.what;
        EXPECT_EQ(m_business->GetTournaments().begin()->first, 1) << c.what;
    }
}

TEST_F(TournamentListTest, UnavailableGamesAreNotStoredOnceTheConfigurationIsKnown)
{
    ListWith(List({ ListRecord(1, "POKER", 5) }));
    // The game list of the test is empty: no game may host tournaments now.
    Send("GameConfig.StatusUpdated 1 7 1 x");
    Passes(2);
    ListWith(List({ ListRecord(1, "POKER", 2), ListRecord(2, "POKER", 5) }));
    ASSERT_EQ(m_business->GetTournaments().size(), 1u);
    EXPECT_EQ(Stored(1).m_status, 2);
    EXPECT_TRUE(m_business->GetAvailableGames().empty());
}

TEST_F(TournamentListTest, AWaitingRequestIsNotSentAgain)
{
    Answer("GetAvailableTournaments", List({}));
    ASSERT_TRUE(m_business->RequestAvailableTournaments(false));
    EXPECT_TRUE(m_business->RequestAvailableTournaments(true));
    ASSERT_TRUE(m_business->RequestTimeoutServerDown());
    EXPECT_FALSE(m_business->RequestTimeoutServerDown());
    ASSERT_TRUE(Run([&] { return !m_business->IsWaitingForAnswer(); }));
    // Requests reach the server in the order they were made: once a later
    // one is there, a second copy of either would have been too.
    ASSERT_TRUE(m_business->RequestTournamentInfo(1));
    ASSERT_TRUE(Run([&] { return !Asked("GetTournamentInfo").empty(); }));
    auto const asked = Asked("GetAvailableTournaments");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(Asked("ServerDownTimeout").size(), 1u);
    EXPECT_NE(asked[0].body.find("<cust_id>42</cust_id>"), std::string::npos);
}

TEST_F(TournamentListTest, ServerDownAnswersPostAtOnceOrAfterTheGraceInAGame)
{
    std::string const down = Xml("DEDEVOTournament.GetAvailableTournaments", { { "serverdown", "" } });
    ListWith(List({ ListRecord(1, "POKER", 5) }));
    EXPECT_EQ(ListWith(down), std::vector<std::string> { "TournamentBusiness.TournamentServerDown" });
    EXPECT_FALSE(m_business->IsServerDown());
    EXPECT_EQ(m_business->GetTournaments().size(), 1u);

    Answer("ServerDownTimeout", Xml("DEDEVOTournament.ServerDownTimeout", { { "timeout", "5" } }));
    ASSERT_TRUE(m_business->RequestTimeoutServerDown());
    ASSERT_TRUE(Run([&] { return m_business->GetServerDownGrace() == 5; }));

    // Quiet refreshes count the grace from the first serverdown answer; the
    // server is down once more than the grace has passed.
    EXPECT_TRUE(ListWith(down, true).empty());
    EXPECT_FALSE(m_business->IsServerDown());
    m_localTime += 5;
    EXPECT_TRUE(ListWith(down, true).empty());
    EXPECT_FALSE(m_business->IsServerDown());
    m_localTime += 1;
    EXPECT_TRUE(ListWith(down, true).empty());
    EXPECT_TRUE(m_business->IsServerDown());
    ListWith(List({ ListRecord(1, "POKER", 5) }), true);
    EXPECT_FALSE(m_business->IsServerDown());
}

TEST_F(TournamentListTest, AQuietRefreshThatFailsInTransportPostsNothing)
{
    ListWith(List({ ListRecord(1, "POKER", 5) }));
    Drop("GetAvailableTournaments");
    // The connection gives up after its retries.
    ASSERT_TRUE(m_business->RequestAvailableTournaments(true));
    ASSERT_TRUE(Run([&] { return !m_business->IsWaitingForAnswer(); }));
    Passes(3);
    EXPECT_TRUE(Posted().empty());
    EXPECT_FALSE(m_business->IsServerDown());
    EXPECT_EQ(m_business->GetTournaments().size(), 1u);

    // The quiet poll has ended, so this request goes out, and it is loud.
    ASSERT_TRUE(m_business->RequestAvailableTournaments(false));
    ASSERT_TRUE(RunUntilMessage("TournamentBusiness.TournamentServerDown"));
    EXPECT_EQ(Posted(), std::vector<std::string> { "TournamentBusiness.TournamentServerDown" });
    EXPECT_TRUE(m_business->IsServerDown());
    EXPECT_EQ(m_business->GetTournaments().size(), 1u);
}

TEST_F(TournamentListTest, ServerClockRunsOnFromTheLastServerTime)
{
    // Until the server tells its time, the local time stands for it.
    EXPECT_EQ(m_business->GetServerTime(), kLocalStart);
    Send("ServerClock.ServerTime 5000");
    Passes(1);
    m_localTime += 3;
    EXPECT_EQ(m_business->GetServerTime(), 5003);
    Send("ServerClock.ServerTime 9000");
    Passes(1);
    EXPECT_EQ(m_business->GetServerTime(), 9000);
    m_localTime += 1;
    EXPECT_EQ(m_business->GetServerTime(), 9001);
}

TEST(SteadySeconds, TheWallTimeReadOnceMovesOnByWholeSecondsOfTheMonotonicClock)
{
    // Half a second before the millisecond counter wraps, frozen so that only
    // the test moves it.
    FakeClock clock(0xFFFFFFFFu - 500u);
    clock.Freeze();
    struct WallClock {
        WallClock() { platform::SetWallClockForTesting(1800000000); }
        ~WallClock() { platform::SetWallClockForTesting(-1); }
    } const wall;
    common::SteadySeconds seconds;
    EXPECT_EQ(seconds(), 1800000000);
    clock.Advance(999);
    EXPECT_EQ(seconds(), 1800000000);
    clock.Advance(1);
    EXPECT_EQ(seconds(), 1800000001);
    // A system clock set back later is not seen.
    platform::SetWallClockForTesting(1700000000);
    clock.Advance(2500);
    EXPECT_EQ(seconds(), 1800000003);
}

TEST(TournamentWire, ResultTextAndPins)
{
    auto const results = common::ParseResultText("7;1500;0;0;2;9;2300;10;12;1;", 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].playerId, 9);
    EXPECT_EQ(results[1].secondWin, xmoney("12"));
    EXPECT_EQ(results[1].finalPosition, 1);
    // Fewer records than counted, a missing last ";", and a broken amount.
    EXPECT_EQ(common::ParseResultText("7;1500;0;0;2;", 1000000).size(), 1u);
    EXPECT_EQ(common::ParseResultText("7;1500;0;0;2", 5).size(), 1u);
    EXPECT_EQ(common::ParseResultText("7;15x0;0;0;2;9;2300;10;12;1;", 2).size(), 0u);
    EXPECT_EQ(common::ParsePlayerPins("11,12 13,,x"), (std::vector<int32_t> { 11, 12, 13 }));
}

TEST(TournamentWire, TheCursorReadsForwardByNamePrefix)
{
    HostGlobals globals;
    std::string const xml
        = "<Svc.Answer><a>1</a><bb> 2x</bb><a>3</a><p:c xmlns:p=\"urn:p\">4</p:c><serverdown/></Svc.Answer>";
    auto const document = common::ParseAnswer(xml.data(), xml.size());
    ASSERT_NE(document, nullptr);
    common::AnswerCursor cursor(document.get(), "Svc");
    int32_t value = 0;
    EXPECT_TRUE(cursor.Read("a", value));
    EXPECT_EQ(value, 1);
    // A name matches every element it begins; numbers read as a stream would.
    EXPECT_TRUE(cursor.Read("b", value));
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(cursor.Read("a", value));
    EXPECT_EQ(value, 3);
    // Behind the cursor is out of reach, whatever the order of the calls.
    EXPECT_FALSE(cursor.Read("bb", value));
    EXPECT_TRUE(cursor.Read("p:c", value));
    EXPECT_EQ(value, 4);
    EXPECT_TRUE(cursor.Has("bb"));
    EXPECT_TRUE(cursor.Has("serverdown"));
    EXPECT_FALSE(cursor.Has(""));

    // Another service's root, no document at all, or no XML: no fields.
    EXPECT_FALSE(common::AnswerCursor(document.get(), "Other").Has("a"));
    EXPECT_FALSE(common::AnswerCursor(nullptr, "Svc").Has("a"));
    EXPECT_EQ(common::ParseAnswer("", 0), nullptr);
    EXPECT_EQ(common::ParseAnswer("<broken", 7), nullptr);
}

} // namespace
