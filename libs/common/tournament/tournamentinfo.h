#pragma once

#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A tournament's state as the client sees it.
enum TournamentState : int32_t {
    TOURNAMENT_UNKNOWN = -1,
    TOURNAMENT_NOT_OPEN = 0, // registration not yet open
    TOURNAMENT_REGISTRATION_CLOSED = 1, // closed before the start
    TOURNAMENT_RUNNING = 2,
    TOURNAMENT_STORED = 3, // kept as it is
    TOURNAMENT_CANCELLED = 4,
    TOURNAMENT_REGISTRATION_OPEN = 5,
    TOURNAMENT_ENDED = 6,
};

enum TournamentCancelledInfo : int32_t {
    TOURNAMENT_NOT_CANCELLED = 0,
    TOURNAMENT_CANCELLED_DEFAULT = 1,
    TOURNAMENT_CANCELLED_REFUNDED = 2,
    TOURNAMENT_CANCELLED_DISTRIBUTED = 3,
};

// Everything the client knows about one tournament: its listing (times,
// state, buy-in, fees, rebuys, prizes, settings text), the logged-in
// player's state in it, the players with their chips, wins and positions, and
// the standings. A plain value type with public fields; times are seconds
// since 1970-01-01 UTC, compared as 64-bit numbers.
//
// Standings: the standing players run from the best (position 1, index 0)
// down; the standing amounts run the other way, lowest first, so that the
// player at position p has the amount at index (number of amounts - p).
class TournamentInfo {
public:
    struct Prize {
        int32_t m_startPosition { 0 };
        int32_t m_endPosition { 0 };
        xmoney m_prizeEuro;
        xmoney m_prizeLocal;
        xmoney m_prizeShare;
    };

    struct Player {
        int32_t m_id { 0 };
        std::string m_name;
        xmoney m_chips;
        xmoney m_firstWin;
        xmoney m_secondWin;
        int32_t m_roundsPlayed { 0 };
        int32_t m_finalPosition { -1 };
    };

    // ---- flags ----

    [[nodiscard]] bool IsQualified() const { return m_qualified; }
    [[nodiscard]] bool IsGameLinkCreated() const { return m_gameLinkCreated; }
    [[nodiscard]] bool IsSitNGo() const { return m_featureFlag == 1; }
    [[nodiscard]] bool HaveTournamentDetails() const { return m_haveDetails; }
    [[nodiscard]] bool NeedToSetPlayersToFinished() const { return m_needToSetPlayersToFinished; }
    [[nodiscard]] bool IsDirty() const { return m_dirty; }
    [[nodiscard]] bool HasFinalResults() const { return m_finalResults; }
    void SetDirty() { m_dirty = true; }
    void ClearDirty() { m_dirty = false; }
    void SetFinalResults() { m_finalResults = true; }
    void SetCreateGameLink() { m_gameLinkCreated = true; }
    void SetNeedToSetPlayersToFinished() { m_needToSetPlayersToFinished = true; }
    void ClearSetPlayersToFinished() { m_needToSetPlayersToFinished = false; }
    void StandingsUpdated() { m_standingsChanged = false; }
    void SetFinalPosition(int32_t position) { m_finalPosition = position; }
    [[nodiscard]] bool IsUpdatedAfterCancel() const { return m_cancelledInfo != TOURNAMENT_NOT_CANCELLED; }
    [[nodiscard]] bool IsCancelledDefault() const { return m_cancelledInfo == TOURNAMENT_CANCELLED_DEFAULT; }
    [[nodiscard]] bool IsCancelledRefunded() const { return m_cancelledInfo == TOURNAMENT_CANCELLED_REFUNDED; }
    [[nodiscard]] bool IsCancelledDistributed() const { return m_cancelledInfo == TOURNAMENT_CANCELLED_DISTRIBUTED; }
    void SetUpdatedAfterCancel(int32_t value) { m_cancelledInfo = static_cast<TournamentCancelledInfo>(value); }

    // ---- times and results ----

    // The state at `now` from the times, unless the status is stored,
    // cancelled or unknown.
    [[nodiscard]] TournamentState GetSoftTournamentState(int64_t now) const;
    // True at most once a minute while results are wanted and not yet final.
    bool IsTimeToGetResult();
    bool IsTimeToGetResult(int64_t now);

    // ---- settings: pairs key=value, each ended by ";" ----

    // The value of the pair whose key is `key`; empty when there is none.
    [[nodiscard]] std::string GetSettingsValue(char const* key) const;
    [[nodiscard]] bool HasBetLimits() const;
    // "MinBet"; 0, absent or no number gives 1.
    [[nodiscard]] int32_t GetMinBet() const;
    // "MaxBet"; 0 gives 1000.
    [[nodiscard]] int32_t GetMaxBet() const;
    // "Timeout"; 0 gives 120.
    [[nodiscard]] int32_t GetTimeout() const;
    // values[i] = the money of "Den<i>" for i below count; returns how many
    // are greater than 0.
    int32_t GetDenomination(xmoney* values, int32_t count) const;

    // ---- players (by id); a missing player leaves an output untouched ----

    void AddPlayer(int32_t id, xmoney const& chips, int32_t rounds);
    void AddPlayer(int32_t id) { AddPlayer(id, xmoney(0), 0); }
    void SetPlayerName(int32_t id, char const* name);
    [[nodiscard]] std::string GetPlayerName(int32_t id) const;
    void SetPlayerChips(int32_t id, xmoney const& chips);
    void SetPlayerChipsAndRounds(int32_t id, xmoney const& chips, int32_t rounds);
    // 0 for a missing player.
    void GetPlayerChips(int32_t id, xmoney& chips) const;
    void SetPlayerWinAmount(int32_t id, xmoney const& first, xmoney const& second);
    void GetPlayerWinAmount(int32_t id, xmoney& amount, bool second) const;
    void SetPlayerRoundsPlayed(int32_t id, int32_t rounds);
    void GetPlayerRoundsPlayed(int32_t id, int32_t& rounds) const;
    void SetPlayerFinalPosition(int32_t id, int32_t position);
    // -1 for a missing player.
    void GetPlayerFinalPosition(int32_t id, int32_t& position) const;
    void RemovePlayer(int32_t id);
    void AddProduct(int32_t product) { m_products.insert(product); }
    // Valid when no products are named or this one is.
    [[nodiscard]] bool IsValidProduct(int32_t product) const
    {
        return m_products.empty() || m_products.count(product) != 0;
    }

    // ---- standings ----

    // The index of the first standing amount not below `amount`; -1 when all
    // are below it or there are none.
    [[nodiscard]] int32_t CalcPosition(xmoney const& amount) const;
    // Places the logged-in player with `amount` once qualified; returns the
    // own position.
    int32_t MovePlayerInStandings(xmoney const& amount);
    // One result of a finished tournament, given best first.
    void AddResult(int32_t id, xmoney const& chips, int32_t rounds);
    void ClearResults();

    // Takes over the fields a new listing changes.
    TournamentInfo& UpdateTournament(TournamentInfo const& other);

    // ---- fields, in their order ----

    bool m_standingsChanged { false };
    bool m_resultsWanted { false };
    bool m_haveDetails { false };
    bool m_dirty { false };
    bool m_flag { false };
    bool m_finalResults { false };
    uint32_t m_tournamentId { 0 };
    std::string m_name;
    std::string m_gameShortName;
    int32_t m_registrationStart { 0 };
    int32_t m_registrationEnd { 0 };
    int32_t m_start { 0 };
    int32_t m_end { 0 };
    TournamentState m_status { TOURNAMENT_UNKNOWN };
    int32_t m_playerStatus { -1 }; // 3 and -1: the player takes no place in results
    int32_t m_playerId { 0 };
    bool m_visibleOnlyForQualified { false };
    bool m_hasQualifyingTournament { false };
    std::vector<int32_t> m_qualifiedPlayerNumbers;
    int32_t m_isQualifyingFor { 0 };
    xmoney m_startChips;
    int32_t m_minimumRounds { 0 };
    int32_t m_maximumRounds { 0 };
    int32_t m_registeredPlayers { 0 };
    int32_t m_minimumPlayers { 0 };
    int32_t m_maximumPlayers { 0 };
    xmoney m_buyInEuro;
    xmoney m_feeEuro;
    xmoney m_buyInLocal;
    xmoney m_feeLocal;
    int32_t m_maximumRebuys { 0 };
    xmoney m_rebuyBuyInEuro;
    xmoney m_rebuyFeeEuro;
    xmoney m_rebuyBuyInLocal;
    xmoney m_rebuyFeeLocal;
    xmoney m_rebuyChips;
    int32_t m_rebuyRounds { 0 };
    std::string m_settings;
    xmoney m_totalPrizesEuro;
    xmoney m_totalPrizesLocal;
    int32_t m_prizeType { 0 };
    int32_t m_keptValue { 0 };
    std::string m_keptText;
    int32_t m_finalPosition { -1 };
    int32_t m_featureFlag { 0 }; // 1: sit and go
    std::vector<Prize> m_prizes;
    std::map<int32_t, Player> m_players;
    std::vector<int32_t> m_standingPlayers; // best first
    std::vector<xmoney> m_standingAmounts; // lowest first
    int32_t m_ownPosition { 0 };
    int32_t m_ownRoundsPlayed { 0 };
    int32_t m_keptValue2 { -1 };
    xmoney m_ownChips { -1 };
    bool m_qualified { false };
    bool m_gameLinkCreated { false };
    bool m_needToSetPlayersToFinished { false };
    int64_t m_nextResultTime { 0 };
    std::set<int32_t> m_products;
    std::set<int32_t> m_playersWithoutName;
    TournamentCancelledInfo m_cancelledInfo { TOURNAMENT_NOT_CANCELLED };

private:
    int32_t GetSettingsNumber(char const* key) const;
    Player* Find(int32_t id);
    Player const* Find(int32_t id) const;
};
