/*
 * Tests the free games logic against a scripted lobby server: reading the list of offers,
 * activating one of them, and retrying after a failed request. The fixture loads a game list with
 * one known game and ticks the business object on the passes of its run loop. Helpers set the
 * server's answer, send a request and run until the matching message is posted, so the tests
 * compare posted messages and request bodies. A last test checks the growing delay between retries
 * without any server.
 */
#include "freegamesserver.h"

#include "common/business/freegames/freegamesbusiness.h"
#include "common/business/gamelist/gamelist.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/strings/stringlistmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using common::FreeGameRound;
using common::FreeGamesBusiness;

constexpr char kOffers[] = "DEDEVOFreeGames.GetAvailableFreeGames";
constexpr char kActivate[] = "DEDEVOFreeGames.ActivateOffer";

// Builds the fields of one offer in the fixed order in which they are read. Only the id, the game,
// the status and the denomination vary, so the tests can compare the rest with constants.
std::string Offer(int id, int game, int status, std::string const& denomination = "0.25")
{
    return "<free_game_id>" + std::to_string(id) + "</free_game_id><game_id>" + std::to_string(game)
        + "</game_id><round_count>10</round_count><rounds_left>4</rounds_left>"
          "<offer_start>2026-12-01 10:00</offer_start><offer_end>2026-12-31 10:00</offer_end>"
          "<credits_per_line>2</credits_per_line><line_count>20</line_count><denomination>"
        + denomination + "</denomination><status>" + std::to_string(status) + "</status>";
}

class FreeGamesTest : public LobbyServiceFixture {
protected:
    void SetUp() override
    {
        LobbyServiceFixture::SetUp();
        // Stored module states belong to the process, so they are cleared before the game list is
        // loaded and again in TearDown.
        CKCBLModStatus::ResetForTesting();
        // One game the offers may name: id 12.
        Put(At("install/games.xrs"), "{ = Game\n name = Roulette\n id = 12\n module = roulette.dll\n}\n");
        Put(At("install/xrs/config_game_order.xrs"), "{ = GameOrder\n Category = TABLEGAMES\n Game = Roulette\n}\n");
        // The list has to be loaded before any offer is read, because the game names of the offers
        // come from it.
        ASSERT_TRUE(common::GameList::Instance().Load());
        m_games.Init();
        // Runs as part of the fixture's passes. Tick has to return true each time, even while a
        // request is failing.
        m_work = [this] { EXPECT_TRUE(m_games.Tick()); };
        Connect();
    }
    void TearDown() override
    {
        // The callback uses m_games through this, so it is removed before the base class shuts the
        // connection down.
        m_work = nullptr;
        CKCBLModStatus::ResetForTesting();
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        LobbyServiceFixture::TearDown();
    }
    // Answers the offers service with `inner`, asks, and runs until the answer was read.
    void Offers(std::string const& inner)
    {
        SetAnswer([inner](auto const&) { return Say(kOffers, inner); });
        // Without this, an OffersUpdated message from an earlier call would end the wait before
        // the new answer is read.
        m_bus.Clear();
        m_games.RequestFreeGameOffers();
        // A failed ASSERT leaves only this helper and the calling test goes on, so the tests check
        // the resulting offers themselves.
        ASSERT_TRUE(RunUntil([this] { return m_bus.Has("FreeGames.OffersUpdated"); }));
    }
    // Returns the posted messages in two groups, GameExecuter first and FreeGames after it,
    // whatever the order in which they were posted. The expected lists of the callers follow that
    // grouping.
    std::vector<std::string> Activate(int id, std::string const& inner)
    {
        SetAnswer([inner](auto const&) { return Say(kActivate, inner); });
        m_bus.Clear();
        m_games.ActivateFreeGame(id);
        EXPECT_TRUE(RunUntil([this] { return !Posted("FreeGames.OfferActivated").empty(); }));
        // A few more passes let messages that come after the activation show up too, so that an
        // unexpected extra one is noticed.
        Passes(3);
        std::vector<std::string> posted = Posted("GameExecuter.");
        for (auto const& message : Posted("FreeGames."))
            posted.push_back(message);
        return posted;
    }

    FreeGamesBusiness m_games;
};

TEST(FreeGamesBusinessAlone, TickBeforeInitDoesNothingAndUnknownOffersAreDefaults)
{
    FreeGamesBusiness games;
    // Tick reports success even though Init was never called, so a caller may start ticking early.
    EXPECT_TRUE(games.Tick());
    EXPECT_TRUE(games.GetFreeGameOffers().empty());
    // An unknown id gives a default round and no error: id 0, status 1 and no game name. Callers
    // can recognise it by the id.
    FreeGameRound const none = games.GetOfferInformation(5);
    EXPECT_EQ(none.free_game_id, 0);
    EXPECT_EQ(none.status, 1);
    EXPECT_TRUE(none.gameName.empty());
    EXPECT_EQ(&FreeGamesBusiness::Instance(), &FreeGamesBusiness::Instance());
}

TEST_F(FreeGamesTest, ReadsTheOffersInFieldOrderSortedByStatusWithTheGameNames)
{
    // The offers arrive with statuses 1, 3 and 2. Sorted from the highest status down this gives
    // the ids 2, 3, 1. Game 99 is not in the game list, which serves the check for an empty name.
    Offers("<count>3</count>" + Offer(1, 12, 1) + Offer(2, 99, 3, "1.50") + Offer(3, 12, 2));
    auto const& offers = m_games.GetFreeGameOffers();
    ASSERT_EQ(offers.size(), 3u);
    std::vector<int> ids;
    for (auto const& offer : offers)
        ids.push_back(offer.free_game_id);
    EXPECT_EQ(ids, (std::vector<int> { 2, 3, 1 }));

    FreeGameRound const known = m_games.GetOfferInformation(1);
    EXPECT_EQ(known.gameName, "Roulette");
    EXPECT_EQ(known.game_id, 12);
    EXPECT_EQ(known.round_count, 10);
    EXPECT_EQ(known.rounds_left, 4);
    EXPECT_EQ(known.offer_start, "2026-12-01 10:00");
    EXPECT_EQ(known.offer_end, "2026-12-31 10:00");
    EXPECT_EQ(known.credits_per_line, 2);
    EXPECT_EQ(known.line_count, 20);
    EXPECT_TRUE(known.denomination == xmoney("0.25"));
    // A game that is not in the game list keeps an empty name.
    EXPECT_EQ(m_games.GetOfferInformation(2).gameName, "");
    EXPECT_TRUE(m_games.GetOfferInformation(2).denomination == xmoney("1.50"));

    ASSERT_EQ(Asked(kOffers).size(), 1u);
    std::string const body = Asked(kOffers).back().body;
    for (char const* field : { "<cust_id>-1</cust_id>", "<DBConnection>games-db</DBConnection>" })
        EXPECT_NE(body.find(field), std::string::npos) << field << " in " << body;
}

TEST_F(FreeGamesTest, AnAnswerWithoutOffersEmptiesTheListAndStillReports)
{
    // The first answer states a count of zero, the second has no count field at all. Both must be
    // taken as an empty list.
    for (char const* inner : { "<count>0</count>", "<other>1</other>" }) {
        SCOPED_TRACE(inner);
        // One offer is loaded first in each round, so that the empty list afterwards is the work
        // of the answer and not just the starting state.
        Offers("<count>1</count>" + Offer(7, 12, 1));
        ASSERT_EQ(m_games.GetFreeGameOffers().size(), 1u);
        Offers(inner);
        EXPECT_TRUE(m_games.GetFreeGameOffers().empty());
        EXPECT_EQ(Posted("FreeGames.OffersUpdated").size(), 1u);
    }
}

TEST_F(FreeGamesTest, ActivationResultsPostWhatTheProgramNeeds)
{
    Offers("<count>1</count>" + Offer(7, 12, 1));
    // The part of the NewGame message that is the same for each game; only the game id before it
    // changes.
    std::string const newGameTail = " 2 1 1 1 1 0 0 0 0 1 1 1 1 0 -1 0 0 0";
    struct Case {
        char const* what;
        int id;
        std::string answer;
        std::vector<std::string> posted;
    };
    // Only result 0 starts a game. The game id comes from the stored offer and not from the
    // answer: offer 7 leads to game 12, while id 8 is not in the list and falls back to the
    // default round with game 0. Result 100 adds the three lock fields to the report.
    Case const cases[] = {
        { "a listed offer starts its game", 7, "<free_game_id>7</free_game_id><result>0</result>",
            { "GameExecuter.NewGame 12" + newGameTail, "FreeGames.OfferActivated 7 0" } },
        { "an unknown offer starts game 0", 8, "<free_game_id>8</free_game_id><result>0</result>",
            { "GameExecuter.NewGame 0" + newGameTail, "FreeGames.OfferActivated 8 0" } },
        { "a locked offer carries the limit", 7,
            "<free_game_id>7</free_game_id><result>100</result><pplocked_til_time>2026-12-16 08:00</pplocked_til_time>"
            "<pplocked_limit>50</pplocked_limit><pplocked_period>day</pplocked_period>",
            { "FreeGames.OfferActivated 7 100 2026-12-16 08:00 50 day" } },
        { "any other result reports only the result", 7, "<free_game_id>7</free_game_id><result>3</result>",
            { "FreeGames.OfferActivated 7 3" } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Activate(c.id, c.answer), c.posted);
        auto const asked = Asked(kActivate);
        ASSERT_FALSE(asked.empty());
        // Asked keeps the requests of all cases so far, so the last one belongs to the current
        // case.
        std::string const body = asked.back().body;
        EXPECT_NE(body.find("<free_game_id>" + std::to_string(c.id) + "</free_game_id>"), std::string::npos) << body;
    }
}

TEST_F(FreeGamesTest, AFailedRequestReportsOnceAndIsAskedAgainAfterTheBackOff)
{
    ox::log::CaptureSink logged;
    // A reply with no answers and the flag set makes the request fail on the client side.
    SetAnswer([](auto const&) { return Reply { {}, true }; });
    m_games.RequestFreeGameOffers();
    ASSERT_TRUE(RunUntil([this] { return !Posted("FreeGames.Failed").empty(); }));
    EXPECT_EQ(Posted("FreeGames.Failed"), std::vector<std::string> { std::string("FreeGames.Failed ") + kOffers });
    EXPECT_EQ(m_games.GetBackOff().Delay(), common::RequestBackOff::kFirstDelay);
    // The number of requests so far is the base for the two later checks: unchanged during the
    // wait, and one more after the retry.
    size_t const asked = Asked(kOffers).size();

    // Nothing more while the back-off runs: one error line, no new request.
    Passes(static_cast<int>(common::RequestBackOff::kFirstDelay / kPass) - 20);
    // The passes before this stop 20 short of the first delay, so the retry cannot be due yet.
    EXPECT_EQ(Posted("FreeGames.Failed").size(), 1u);
    EXPECT_EQ(Asked(kOffers).size(), asked);
    auto const lines = logged.Lines();
    // The whole line is compared and must appear exactly once, which shows that the error is not
    // logged again on each tick.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                  "common.freegames: FreeGamesBusiness::WaitingForOffers: AskTicker returned error."),
        1);

    // Then the same request again, now answered.
    SetAnswer([](auto const&) { return Say(kOffers, "<count>1</count>" + Offer(7, 12, 1)); });
    ASSERT_TRUE(RunUntil([this] { return m_bus.Has("FreeGames.OffersUpdated"); }));
    EXPECT_EQ(Asked(kOffers).size(), asked + 1);
    EXPECT_EQ(m_games.GetFreeGameOffers().size(), 1u);
    // A success clears the back-off, so no further request is waiting.
    EXPECT_FALSE(m_games.GetBackOff().Pending());
}

TEST_F(FreeGamesTest, AFailedActivationIsReportedAndLeftToThePlayer)
{
    Offers("<count>1</count>" + Offer(7, 12, 1));
    SetAnswer([](auto const&) { return Reply { {}, true }; });
    m_bus.Clear();
    m_games.ActivateFreeGame(7);
    ASSERT_TRUE(RunUntil([this] { return !Posted("FreeGames.Failed").empty(); }));
    EXPECT_EQ(Posted("FreeGames.Failed"), std::vector<std::string> { std::string("FreeGames.Failed ") + kActivate });
    size_t const asked = Asked(kActivate).size();

    // Well past the first back-off, with a server that would now activate
    // anything: nothing is asked and no game starts on its own.
    SetAnswer([](auto const&) { return Say(kActivate, "<free_game_id>7</free_game_id><result>0</result>"); });
    // Twice the first delay is long enough for a retry to have happened if activations were
    // repeated the way offer requests are.
    Passes(static_cast<int>(2 * common::RequestBackOff::kFirstDelay / kPass));
    EXPECT_EQ(Asked(kActivate).size(), asked);
    EXPECT_TRUE(Posted("GameExecuter.").empty());
    EXPECT_TRUE(Posted("FreeGames.OfferActivated").empty());
    EXPECT_EQ(Posted("FreeGames.Failed").size(), 1u);

    // The player's own second try activates the same offer.
    EXPECT_EQ(Activate(7, "<free_game_id>7</free_game_id><result>0</result>"),
        (std::vector<std::string> {
            "GameExecuter.NewGame 12 2 1 1 1 1 0 0 0 0 1 1 1 1 0 -1 0 0 0", "FreeGames.OfferActivated 7 0" }));
    // The count rises by exactly one, so the earlier failure left nothing queued that would be
    // sent along with the new try.
    ASSERT_EQ(Asked(kActivate).size(), asked + 1);
    EXPECT_NE(Asked(kActivate).back().body.find("<free_game_id>7</free_game_id>"), std::string::npos);
}

TEST(RequestBackOff, DoublesUpToFiveMinutesAndStartsAgainAfterASuccess)
{
    FakeClock clock;
    // Time then moves only through Advance, which makes the checks at the edge of the delay exact.
    clock.Freeze();
    common::RequestBackOff backOff;
    std::vector<uint32_t> delays;
    // The delay doubles from 5000 to 160000 ms over six failures. The seventh would give 320000
    // and is held at 300000, as is the eighth.
    for (int i = 0; i < 8; ++i) {
        backOff.Failed();
        delays.push_back(backOff.Delay());
    }
    EXPECT_EQ(delays, (std::vector<uint32_t> { 5000, 10000, 20000, 40000, 80000, 160000, 300000, 300000 }));
    EXPECT_FALSE(backOff.Due());
    // Advancing by exactly the current delay is enough: the back-off is due at the limit and not
    // only after it.
    clock.Advance(300000);
    EXPECT_TRUE(backOff.Due());
    // A success does two things: nothing is due any more, and the next failure starts again at
    // 5000 ms and not at the cap.
    backOff.Succeeded();
    EXPECT_FALSE(backOff.Due());
    backOff.Failed();
    EXPECT_EQ(backOff.Delay(), 5000u);
}

} // namespace
