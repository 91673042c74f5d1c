/*
 * Derives a tournament's state from its times, reads values out of its settings text, and keeps
 * its players and standings. Players sit in a map by id; the standings are two lists running in
 * opposite directions, so a change to one needs the mirrored change in the other. ClearResults
 * empties both, AddResult fills them from results given best first, and MovePlayerInStandings
 * moves the logged-in player as the chips change.
 */
#include "common/tournament/tournamentinfo.h"

#include "platform/system/calendar.h"

#include <algorithm>
#include <charconv>
#include <cstring>

TournamentState TournamentInfo::GetSoftTournamentState(int64_t now) const
{
    if (m_status == TOURNAMENT_STORED || m_status == TOURNAMENT_CANCELLED || m_status == TOURNAMENT_UNKNOWN)
        return m_status;
    int64_t const registrationStart = m_registrationStart;
    int64_t const registrationEnd = m_registrationEnd;
    int64_t const start = m_start;
    int64_t const end = m_end;
    // Registration bounds and the end are inclusive, and the start already counts as running. With
    // registration 100 to 200, start 300 and end 400: 50 is not open, 200 open, 201 closed, 300
    // and 400 running, 401 ended. A start inside the registration period cuts it short.
    if (now < start && now < registrationStart)
        return TOURNAMENT_NOT_OPEN;
    if (now >= registrationStart && now <= registrationEnd && now < start)
        return TOURNAMENT_REGISTRATION_OPEN;
    if (now > registrationEnd && now < start)
        return TOURNAMENT_REGISTRATION_CLOSED;
    if (now >= start)
        return now <= end ? TOURNAMENT_RUNNING : TOURNAMENT_ENDED;
    return TOURNAMENT_UNKNOWN;
}

bool TournamentInfo::IsTimeToGetResult() { return IsTimeToGetResult(platform::CurrentSeconds()); }

bool TournamentInfo::IsTimeToGetResult(int64_t now)
{
    if (!m_resultsWanted || m_finalResults || now <= m_nextResultTime)
        return false;
    // A true answer uses up the turn. After one at 1000 the next time is 1060, so 1060 still gives
    // false and 1061 true.
    m_nextResultTime = now + 60;
    return true;
}

// A key counts only at the start of a pair, so that "MaxBet" is not found
// inside "TableMaxBet=".
std::string TournamentInfo::GetSettingsValue(char const* key) const
{
    if (!key || !*key)
        return {};
    std::string const wanted = std::string(key) + "=";
    size_t at = 0;
    while (at <= m_settings.size()) {
        size_t const end = m_settings.find(';', at);
        size_t const pairEnd = end == std::string::npos ? m_settings.size() : end;
        // In "TableMaxBet=5;MaxBet=50;" the key MaxBet fails at 0 and matches at 14; the value
        // starts at 21 and has 23 - 14 - 7 = 2 characters. The length test keeps a key containing
        // a semicolon from matching across pairs. Of duplicate keys the first wins.
        if (m_settings.compare(at, wanted.size(), wanted) == 0 && at + wanted.size() <= pairEnd)
            return m_settings.substr(at + wanted.size(), pairEnd - at - wanted.size());
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

int32_t TournamentInfo::GetSettingsNumber(char const* key) const
{
    std::string const text = GetSettingsValue(key);
    int32_t value = 0;
    // Reading stops at the first character that is no digit, so "50x" gives 50. Empty text, a
    // leading space or plus, and numbers outside 32 bits give 0, which the callers turn into their
    // defaults.
    auto const result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

bool TournamentInfo::HasBetLimits() const
{
    // Looks at the text, not the number: "MinBet=0" counts as a limit although GetMinBet then
    // answers 1.
    return !GetSettingsValue("MinBet").empty() || !GetSettingsValue("MaxBet").empty();
}

int32_t TournamentInfo::GetMinBet() const
{
    int32_t const value = GetSettingsNumber("MinBet");
    return value == 0 ? 1 : value;
}

int32_t TournamentInfo::GetMaxBet() const
{
    int32_t const value = GetSettingsNumber("MaxBet");
    return value == 0 ? 1000 : value;
}

int32_t TournamentInfo::GetTimeout() const
{
    int32_t const value = GetSettingsNumber("Timeout");
    return value == 0 ? 120 : value;
}

int32_t TournamentInfo::GetDenomination(xmoney* values, int32_t count) const
{
    if (!values)
        return 0;
    int32_t positive = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string const key = "Den" + std::to_string(i);
        std::string const text = GetSettingsValue(key.c_str());
        xmoney value(text.c_str());
        // A missing or invalid entry keeps its slot as 0: "Den0=5;Den2=10;" with count 3 fills 5,
        // 0, 10 and returns 2, so the result is no end index.
        if (text.empty() || !value.IsValid())
            value = xmoney(0);
        values[i] = value;
        if (value > 0)
            ++positive;
    }
    return positive;
}

TournamentInfo::Player* TournamentInfo::Find(int32_t id)
{
    // The pointer leads into the map itself and holds until this id is erased; adding other
    // players does not move it.
    auto it = m_players.find(id);
    return it == m_players.end() ? nullptr : &it->second;
}

TournamentInfo::Player const* TournamentInfo::Find(int32_t id) const
{
    auto it = m_players.find(id);
    return it == m_players.end() ? nullptr : &it->second;
}

void TournamentInfo::AddPlayer(int32_t id, xmoney const& chips, int32_t rounds)
{
    // A known player keeps chips and rounds, so callers may add without checking first.
    if (Find(id))
        return;
    Player& player = m_players[id];
    player.m_id = id;
    player.m_chips = chips;
    player.m_firstWin = xmoney(0);
    player.m_secondWin = xmoney(0);
    player.m_roundsPlayed = rounds;
    m_playersWithoutName.insert(id);
}

void TournamentInfo::SetPlayerName(int32_t id, char const* name)
{
    if (Player* player = Find(id)) {
        player->m_name = name ? name : "";
        m_playersWithoutName.erase(id);
    }
}

std::string TournamentInfo::GetPlayerName(int32_t id) const
{
    Player const* player = Find(id);
    return player ? player->m_name : std::string();
}

void TournamentInfo::SetPlayerChips(int32_t id, xmoney const& chips)
{
    if (Player* player = Find(id))
        player->m_chips = chips;
    else
        AddPlayer(id, chips, 0);
}

void TournamentInfo::SetPlayerChipsAndRounds(int32_t id, xmoney const& chips, int32_t rounds)
{
    Player* player = Find(id);
    if (!player) {
        AddPlayer(id, chips, rounds);
        return;
    }
    player->m_chips = chips;
    // 0 rounds keeps the old count; SetPlayerRoundsPlayed can set it back to 0.
    if (rounds != 0)
        player->m_roundsPlayed = rounds;
}

void TournamentInfo::GetPlayerChips(int32_t id, xmoney& chips) const
{
    Player const* player = Find(id);
    chips = player ? player->m_chips : xmoney(0);
}

void TournamentInfo::SetPlayerWinAmount(int32_t id, xmoney const& first, xmoney const& second)
{
    AddPlayer(id);
    // Not null: AddPlayer has just made sure of the entry.
    Player* player = Find(id);
    player->m_firstWin = first;
    player->m_secondWin = second;
}

void TournamentInfo::GetPlayerWinAmount(int32_t id, xmoney& amount, bool second) const
{
    if (Player const* player = Find(id))
        amount = second ? player->m_secondWin : player->m_firstWin;
}

void TournamentInfo::SetPlayerRoundsPlayed(int32_t id, int32_t rounds)
{
    if (Player* player = Find(id))
        player->m_roundsPlayed = rounds;
}

void TournamentInfo::GetPlayerRoundsPlayed(int32_t id, int32_t& rounds) const
{
    if (Player const* player = Find(id))
        rounds = player->m_roundsPlayed;
}

void TournamentInfo::SetPlayerFinalPosition(int32_t id, int32_t position)
{
    if (Player* player = Find(id))
        player->m_finalPosition = position;
}

void TournamentInfo::GetPlayerFinalPosition(int32_t id, int32_t& position) const
{
    Player const* player = Find(id);
    position = player ? player->m_finalPosition : -1;
}

void TournamentInfo::RemovePlayer(int32_t id)
{
    m_players.erase(id);
    m_playersWithoutName.erase(id);
    auto it = std::find(m_standingPlayers.begin(), m_standingPlayers.end(), id);
    if (it == m_standingPlayers.end())
        return;
    size_t const position = static_cast<size_t>(it - m_standingPlayers.begin()) + 1;
    m_standingPlayers.erase(it);
    // Position 2 is the second amount from the end: of 10, 20, 30 it takes out 20.
    if (position <= m_standingAmounts.size())
        m_standingAmounts.erase(m_standingAmounts.end() - static_cast<std::ptrdiff_t>(position));
}

int32_t TournamentInfo::CalcPosition(xmoney const& amount) const
{
    // The search needs ascending amounts, so insertions must keep that order. With 10, 20, 30: 20
    // gives 1, 25 gives 2, 31 gives -1.
    auto it = std::lower_bound(m_standingAmounts.begin(), m_standingAmounts.end(), amount);
    if (it == m_standingAmounts.end())
        return -1;
    return static_cast<int32_t>(it - m_standingAmounts.begin());
}

int32_t TournamentInfo::MovePlayerInStandings(xmoney const& amount)
{
    m_ownChips = amount;
    xmoney ranking = amount;
    // Too few rounds rank the player at -1, below any amount from 0 up. Qualification is not
    // withdrawn here, so a player who qualified earlier is still placed.
    if (m_ownRoundsPlayed < m_minimumRounds)
        ranking = xmoney(-1);
    else
        m_qualified = true;
    if (!m_qualified)
        return m_ownPosition;

    int32_t const players = static_cast<int32_t>(m_standingPlayers.size());
    int32_t const amounts = static_cast<int32_t>(m_standingAmounts.size());
    // The old entry must go before CalcPosition, or the player would be ranked against it and
    // listed twice. The id is checked because the stored position may be out of date.
    if (m_ownPosition != -1 && m_ownPosition >= 1 && m_ownPosition <= players && m_ownPosition <= amounts
        && m_standingPlayers[static_cast<size_t>(m_ownPosition - 1)] == m_playerId) {
        m_standingPlayers.erase(m_standingPlayers.begin() + (m_ownPosition - 1));
        m_standingAmounts.erase(m_standingAmounts.begin() + (amounts - m_ownPosition));
    }

    int32_t const index = CalcPosition(ranking);
    if (index == -1) {
        m_standingPlayers.insert(m_standingPlayers.begin(), m_playerId);
        m_standingAmounts.push_back(ranking);
        m_ownPosition = 1;
    } else {
        // With 10, 20, 30 and a ranking of 25, index is 2: the player goes in at 3 - 2 = 1, the
        // amount at 2, and the position is 4 - 2 = 2. An equal amount lands behind those already
        // there: 20 gives position 3.
        int32_t const playerIndex = std::clamp(
            static_cast<int32_t>(m_standingPlayers.size()) - index, 0, static_cast<int32_t>(m_standingPlayers.size()));
        m_standingPlayers.insert(m_standingPlayers.begin() + playerIndex, m_playerId);
        m_standingAmounts.insert(m_standingAmounts.begin() + index, ranking);
        m_ownPosition = static_cast<int32_t>(m_standingAmounts.size()) - index;
    }
    SetPlayerChips(m_playerId, amount);
    return m_ownPosition;
}

void TournamentInfo::AddResult(int32_t id, xmoney const& chips, int32_t rounds)
{
    if (id == m_playerId) {
        if (m_playerStatus == -1 || m_playerStatus == 3)
            return;
        // Taken before the player is appended, hence the count so far plus one.
        m_ownPosition = static_cast<int32_t>(m_standingPlayers.size()) + 1;
        if (m_ownRoundsPlayed >= m_minimumRounds)
            m_qualified = true;
    }
    // A repeated id keeps its first place and amount here; only its chips and rounds are updated
    // below.
    if (std::find(m_standingPlayers.begin(), m_standingPlayers.end(), id) == m_standingPlayers.end()) {
        m_standingPlayers.push_back(id);
        // Later results are no better, so amounts go in at the front: 30 then 20 leaves 20, 30.
        m_standingAmounts.insert(m_standingAmounts.begin(), chips);
    }
    SetPlayerChipsAndRounds(id, chips, rounds);
}

void TournamentInfo::ClearResults()
{
    m_standingPlayers.clear();
    m_standingAmounts.clear();
    // With -1, MovePlayerInStandings looks for no old entry. The players and their chips stay.
    m_ownPosition = -1;
    m_qualified = false;
}

// Copies field by field so that the players, standings, settings, prizes and Euro amounts already
// held survive. A field new to the class keeps its old value unless it is copied here too.
TournamentInfo& TournamentInfo::UpdateTournament(TournamentInfo const& other)
{
    m_tournamentId = other.m_tournamentId;
    m_name = other.m_name;
    m_gameShortName = other.m_gameShortName;
    m_registrationStart = other.m_registrationStart;
    m_registrationEnd = other.m_registrationEnd;
    m_start = other.m_start;
    m_end = other.m_end;
    m_status = other.m_status;
    m_visibleOnlyForQualified = other.m_visibleOnlyForQualified;
    m_hasQualifyingTournament = other.m_hasQualifyingTournament;
    m_qualifiedPlayerNumbers.clear();
    if (other.m_hasQualifyingTournament)
        m_qualifiedPlayerNumbers = other.m_qualifiedPlayerNumbers;
    m_isQualifyingFor = other.m_isQualifyingFor;
    m_startChips = other.m_startChips;
    m_minimumRounds = other.m_minimumRounds;
    m_maximumRounds = other.m_maximumRounds;
    m_registeredPlayers = other.m_registeredPlayers;
    m_minimumPlayers = other.m_minimumPlayers;
    m_maximumPlayers = other.m_maximumPlayers;
    m_buyInLocal = other.m_buyInLocal;
    m_feeLocal = other.m_feeLocal;
    m_maximumRebuys = other.m_maximumRebuys;
    m_rebuyBuyInLocal = other.m_rebuyBuyInLocal;
    m_rebuyFeeLocal = other.m_rebuyFeeLocal;
    m_totalPrizesLocal = other.m_totalPrizesLocal;
    m_prizeType = other.m_prizeType;
    m_cancelledInfo = other.m_cancelledInfo;
    return *this;
}
