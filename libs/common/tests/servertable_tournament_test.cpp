/*
 * Runs tournament tables against a scripted database and checks who is admitted, which standings
 * are sent and who is released when a round ends. The fixture writes a table record of mode 5,
 * hands the script to the table before Init and keeps a plain pointer to it, so a test can change
 * rounds, money or the tournament's state while the table runs. The table asks the script again at
 * each decision, and the script records what it is told to store. The wall clock is fixed, so the
 * tournament's start and end are known. The last test uses the fixture's ordinary practice
 * database instead.
 */
#include "common/tournament/tournamentinfo.h"
#include "platform/system/walltime.h"
#include "servertablefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace tp = tableprotocol;

namespace {
bool Contains(std::string const& text, std::string const& part) { return text.find(part) != std::string::npos; }

constexpr int64_t kNow = 1257251696; // 2009-11-03 12:34:56 UTC
constexpr int32_t kTournamentId = 77;

// A back-office database as a tournament table meets it: the tournament
// record, the players' rounds and tournament money come from a script, and
// what the table stores is recorded.
class ScriptedTournamentDb : public CDBConn {
public:
    // One user's rounds. A stored result moves one round from left to played, so the sum of the
    // two stays the same.
    struct Rounds {
        int32_t left { 0 };
        int32_t played { 0 };
    };

    // Only the tournament of this test is known; another id answers 0 and leaves info untouched.
    // The record is handed out afresh at each call, so a change to m_info shows at the table's
    // next question.
    int32_t TournamentGetInfo(uint32_t id, TournamentQT& info) override
    {
        if (id != static_cast<uint32_t>(kTournamentId))
            return 0;
        info = m_info;
        return 1;
    }
    // Two separate answers: the return value says that the query worked, result says whether the
    // user has tournament money. The amount is not written for an unknown user.
    int32_t TournamentGetUserCash(uint32_t user, xmoney& amount, int32_t& result, int32_t) override
    {
        auto const found = m_money.find(user);
        result = found != m_money.end() ? 1 : 0;
        if (result)
            amount = found->second;
        return 1;
    }
    // Reads and stores in one call. With save set, the sum of the two amounts is recorded and the
    // counts move before they are reported, so 4 left and 0 played come back as 3 and 1. An
    // unknown user gets a record with zero rounds.
    int32_t TournamentGetPlayerRoundsLeftCount(
        int32_t, int32_t user, int32_t& left, int32_t& played, bool save, xmoney& first, xmoney& second) override
    {
        Rounds& rounds = m_rounds[static_cast<uint32_t>(user)];
        if (save) {
            m_saved.push_back(first + second);
            --rounds.left;
            ++rounds.played;
        }
        left = rounds.left;
        played = rounds.played;
        return 1;
    }
    // Keeps each change in the order of the calls, so a test can tell whether a player was put
    // out.
    int32_t TournamentSetPlayerState(int32_t, int32_t user, TournamentPlayerState state) override
    {
        m_states.emplace_back(static_cast<uint32_t>(user), state);
        return 1;
    }

    // Runs from an hour before the fixed time to an hour after it, so a test has to move the end
    // or the state to stop it.
    TournamentQT m_info { TOURNAMENT_RUNNING, static_cast<int32_t>(kNow - 3600), static_cast<int32_t>(kNow + 3600) };
    std::map<uint32_t, Rounds> m_rounds;
    std::map<uint32_t, xmoney> m_money;
    std::vector<std::pair<uint32_t, TournamentPlayerState>> m_states;
    // One entry for each stored result, holding both amounts added together.
    std::vector<xmoney> m_saved;
};
} // namespace

// Adds the fixed wall clock and the scripted database to the general table fixture.
class TournamentTableTest : public ServerTableTest {
protected:
    void SetUp() override
    {
        ServerTableTest::SetUp();
        platform::SetWallClockForTesting(kNow);
    }
    // The base goes first, so whatever it takes down still sees the fixed time; only then is that
    // time withdrawn.
    void TearDown() override
    {
        ServerTableTest::TearDown();
        platform::SetWallClockForTesting(-1);
    }

    // A tournament table (mode 5) of `slots` seats over the scripted database,
    // with alice and bob in the tournament.
    void StartTournament(int32_t slots, int32_t rounds = 5)
    {
        c2dbTable record;
        record.m_gameLink = CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0);
        record.m_tableMode = 5;
        record.m_tournamentId = kTournamentId;
        int32_t result = 0;
        CGameLink link;
        ASSERT_EQ(m_db.CreateTable(&record, 0, link, result), 1);
        Connect();
        // The pointer is taken before ownership moves to the table. It stays usable only as long
        // as the table keeps its database.
        auto db = std::make_unique<ScriptedTournamentDb>();
        m_script = db.get();
        // Both users get the same rounds, none of them played, and 100 of tournament money.
        for (uint32_t user : { m_alice, m_bob }) {
            m_script->m_rounds[user] = { rounds, 0 };
            m_script->m_money[user] = xmoney(100);
        }
        m_table = std::make_unique<TestServerGame>(slots);
        // The database must be in place before InitTable, which already needs the tournament's
        // data.
        m_table->UseDatabase(std::move(db));
        ASSERT_EQ(m_table->InitTable(CGameLink(kTableId, kGameId, TABLE_TYPE_PLAYABLE_FIRST, 0), 0, 0), 1);
        // Waits until the server knows the node of every peer, so that the first packets have
        // somewhere to go.
        for (std::string const& name : m_peerNames)
            ASSERT_TRUE(PumpNodesUntil([&] {
                return m_server->Call([&] { return m_server->Client(0)->OtherSideNodes_Get(name.c_str()) != nullptr; });
            }));
        ASSERT_EQ(m_table->GetTournamentId(), kTournamentId);
    }

    // The seat answers and releases the table sent, joined.
    std::string Releases()
    {
        std::string all = ReceivedText(SlotAllocNode);
        // The other peers are emptied too, so nothing sent up to here can satisfy a later check.
        for (int peer = PlayerNode; peer <= HistoryNode; ++peer) {
            if (peer != SlotAllocNode)
                Received(static_cast<Peer>(peer));
        }
        return all;
    }

    // Builds the exact text of one release. For user 5, slot 2 and reason 4 it gives
    // DeallocateSlot, Slot = 2, Id = 5 and Reason = 4, each on its own line.
    std::string Release(uint32_t user, int32_t slot, int32_t reason)
    {
        return "DeallocateSlot\nSlot = " + std::to_string(slot) + "\nId = " + std::to_string(user)
            + "\nReason = " + std::to_string(reason);
    }

    // Not owned here: the table holds the database, and this pointer ends with it.
    ScriptedTournamentDb* m_script { nullptr };
};

// Each seat of a user costs one round, so what counts is the rounds left minus the seats held or
// asked for. With a single round the first seat gives 1 - 1 = 0, which is enough.
TEST_F(TournamentTableTest, RoundsLeftCountEverySeatOfAUser)
{
    StartTournament(4, 1);
    ASSERT_TRUE(m_table->IsTournamentRunning());
    Seat(m_alice, 0);
    EXPECT_EQ(m_table->IsPlayerSeated(static_cast<int32_t>(m_alice)), 1);
    EXPECT_TRUE(m_table->CheckRoundsLeft(static_cast<int32_t>(m_alice))) << "one round for one seat";

    // A second seat would need a second round: 1 - 2 < 0.
    SendSeatRequest(tp::kAllocateSlot, m_alice, 1);
    Pump();
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "Slot = 1\nId = " + std::to_string(m_alice) + "\nAnswer = 0"));
    EXPECT_TRUE(m_log.Contains("Player " + std::to_string(m_alice) + " has -1 rounds left"));
    EXPECT_TRUE(m_script->m_states.empty()) << "a running tournament keeps him in";
}

// At a table with one seat the standings follow both an accepted and a refused request.
TEST_F(TournamentTableTest, AOneSeatTableSendsTheStandingsAfterEverySeatRequest)
{
    StartTournament(1);
    SendSeatRequest(tp::kAllocateSlot, m_alice, 0);
    Pump();
    std::string standings = ReceivedText(PlayerNode);
    // The values after the user id are rounds played, rounds left and money.
    EXPECT_TRUE(Contains(standings, "TournamentInfo\nPlayerInfo = " + std::to_string(m_alice) + ", 0, 5, 100"))
        << standings;
    Received(SlotAllocNode);

    // A refused request (the seat is taken) still sends them.
    SendSeatRequest(tp::kAllocateSlot, m_bob, 0);
    Pump();
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "Id = " + std::to_string(m_bob) + "\nAnswer = 0"));
    standings = ReceivedText(PlayerNode);
    EXPECT_TRUE(Contains(standings, "TournamentInfo\nPlayerInfo = " + std::to_string(m_alice))) << standings;
}

// The updated standings are worked out from the bets on the table: a player without a bet is left
// out, and a player with one is named once, whatever the number of seats.
TEST_F(TournamentTableTest, UpdatedStandingsNameOnlyThePlayersWhoBet)
{
    StartTournament(4);
    Seat(m_alice, 0);
    Seat(m_bob, 1);
    Seat(m_alice, 2);

    ASSERT_EQ(m_table->SendUpdatedTournamentInfo(), 1);
    std::string standings = ReceivedText(PlayerNode);
    EXPECT_TRUE(Contains(standings, "TournamentInfo")) << standings;
    EXPECT_FALSE(Contains(standings, "PlayerInfo")) << "nobody bet";

    // Alice bet on slot 0: played and left move by her two seats, money -1.
    m_table->SetBetFlag(0, 1);
    // Clears what setting the flag may have sent, so the next text comes from the explicit call
    // alone.
    Received(PlayerNode);
    ASSERT_EQ(m_table->SendUpdatedTournamentInfo(), 1);
    standings = ReceivedText(PlayerNode);
    // From 0 played and 5 left, two seats give 2 and 3. The money field carries -1 and not her
    // 100.
    EXPECT_TRUE(Contains(standings, "TournamentInfo\nPlayerInfo = " + std::to_string(m_alice) + ", 2, 3, -1\n"))
        << standings;
    EXPECT_FALSE(Contains(standings, "PlayerInfo = " + std::to_string(m_bob)));
}

namespace {
// One case of the round end: what the script answers, and which seats must then be released.
struct RoundEnd {
    char const* name;
    int32_t state;
    int64_t end; // the tournament's end, relative to now
    int32_t aliceRoundsAfterSave; // her rounds left once the round's result is stored
    int32_t bobMoney;
    std::vector<std::tuple<bool, int32_t, int32_t>> releases; // alice (else bob), slot, reason
    // Whether the database must be told that Alice is out of the tournament; losing just one of
    // her two seats does not do that.
    bool aliceOut;
};

// The reasons expected are 3 for an ended tournament, 6 for a cancelled one, 4 for too few rounds
// and 5 for no money. An end of -1 lies one second in the past. Where rounds are not the point
// Alice keeps 3, more than her two seats need.
std::vector<RoundEnd> const kRoundEnds = {
    { "Ended", TOURNAMENT_RUNNING, -1, 3, 100, { { true, 0, 3 }, { false, 1, 3 }, { true, 2, 3 } }, true },
    { "Cancelled", TOURNAMENT_CANCELLED, 3600, 3, 100, { { true, 0, 6 }, { false, 1, 6 }, { true, 2, 6 } }, true },
    // One round left for two seats: the secondary seat goes, and she plays
    // on with the other.
    { "NoRoundsLeft", TOURNAMENT_RUNNING, 3600, 1, 100, { { true, 2, 4 } }, false },
    { "NoMoneyLeft", TOURNAMENT_RUNNING, 3600, 3, 0, { { false, 1, 5 } }, false },
};
} // namespace

class TournamentRoundEndTest : public TournamentTableTest, public ::testing::WithParamInterface<RoundEnd> { };

// Seats Alice twice and Bob once, changes the script in the middle of the round and lets EndRound
// decide. The releases must match the case exactly, with none missing and none extra.
TEST_P(TournamentRoundEndTest, ReleasesWhoCannotPlayOn)
{
    RoundEnd const& test = GetParam();
    StartTournament(4);
    Seat(m_alice, 0);
    Seat(m_bob, 1);
    Seat(m_alice, 2);
    // Only Alice has a result in this round, which is why a single stored entry of 30 + 5 = 35 is
    // expected below.
    m_table->AddTournamentResult(static_cast<int32_t>(m_alice), 0, 0, xmoney(30), xmoney(5));
    // Storing the result takes one round away, so one more is set here: for 1 left after the save
    // the script starts from 2.
    m_script->m_rounds[m_alice].left = test.aliceRoundsAfterSave + 1;
    // These changes come after Init, so EndRound has to ask the database again to notice them.
    m_script->m_info.m_state = test.state;
    m_script->m_info.m_endTime = static_cast<int32_t>(kNow + test.end);
    m_script->m_money[m_bob] = xmoney(test.bobMoney);

    EXPECT_TRUE(m_table->EndRound());
    std::string const released = Releases();
    for (auto const& [alice, slot, reason] : test.releases)
        EXPECT_TRUE(Contains(released, Release(alice ? m_alice : m_bob, slot, reason))) << released;
    // Counts the releases in the text, since the loop above would not notice one too many.
    size_t seen = 0;
    for (size_t at = released.find("DeallocateSlot\n"); at != std::string::npos;
         at = released.find("DeallocateSlot\n", at + 1))
        ++seen;
    EXPECT_EQ(seen, test.releases.size()) << released;
    bool const aliceOut = std::count(m_script->m_states.begin(), m_script->m_states.end(),
                              std::make_pair(m_alice, TOURNAMENT_PLAYER_STATE_OUT))
        > 0;
    EXPECT_EQ(aliceOut, test.aliceOut);
    ASSERT_EQ(m_script->m_saved.size(), 1u) << "her result is stored once";
    EXPECT_EQ(m_script->m_saved[0], xmoney(35));
    // The table goes idle when the tournament is over for everybody. In the other cases the state
    // is left open.
    if (test.state == TOURNAMENT_CANCELLED || test.end < 0) {
        EXPECT_EQ(m_table->GetState(), CServerTableBase::STATE_IDLE);
    }
}

// The case name becomes part of the test's name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Tournament, TournamentRoundEndTest, ::testing::ValuesIn(kRoundEnds),
    [](::testing::TestParamInfo<RoundEnd> const& param) { return std::string(param.param.name); });

// The practice database has no tournament to offer, and the table must take that as an ended one:
// it releases the seats with reason 3 and admits nobody afterwards.
TEST_F(ServerTableTest, ThePracticeDatabaseEndsEveryTournamentRound)
{
    CreateTableRecord(3);
    Connect();
    ASSERT_EQ(StartTable(0, 4), 1);
    // Both are seated while the table is still an ordinary one; once it has become a tournament
    // table their requests would be refused.
    Seat(m_alice, 0);
    Seat(m_bob, 2);
    // A tournament table the practice database knows nothing of.
    m_table->m_tableMode = 5;
    m_table->SetTournamentId(kTournamentId);
    EXPECT_TRUE(m_table->CheckTournamentEnd());
    EXPECT_TRUE(m_log.Contains("CBDConn::GetTournamentInfo(): This should not happened."));

    EXPECT_TRUE(m_table->EndRound());
    std::string const released = ReceivedText(SlotAllocNode);
    EXPECT_TRUE(Contains(released, "DeallocateSlot\nSlot = 0\nId = " + std::to_string(m_alice) + "\nReason = 3"))
        << released;
    EXPECT_TRUE(Contains(released, "DeallocateSlot\nSlot = 2\nId = " + std::to_string(m_bob) + "\nReason = 3"));
    EXPECT_EQ(m_table->IsPlayerSeated(static_cast<int32_t>(m_alice)), 0);

    // And admits nobody.
    Received(PlayerNode);
    // Slot 1 was not taken before, so the refusal cannot come from an occupied seat.
    SendSeatRequest(tp::kAllocateSlot, m_alice, 1);
    Pump();
    EXPECT_TRUE(Contains(ReceivedText(SlotAllocNode), "Slot = 1\nId = " + std::to_string(m_alice) + "\nAnswer = 0"));
}
