// The tournament game, its dialogs and its info panel.
#include "common/business/tournament/tournamentbusiness.h"
#include "common/business/tournament/tournamentviewmessages.h"
#include "common/business/tournament/tournamentwire.h"
#include "common/format/currencyformatxrs.h"
#include "common/format/tagreplace.h"
#include "common/player/player.h"
#include "common/tournament/tournamentbusinessmessages.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/strings/stringlistmanager.h"

#include <algorithm>
#include <cstdio>

namespace common {

namespace {

    // Keeps the state of one tournament game at a time and draws its info panel. A start or
    // reconnect message records the tournament id, the started message shows the panel and starts
    // four timers, and LeaveTournamentGame stops them and clears the id. UpdateTournamentInfo is
    // the centre: it redraws the panel from the stored TournamentInfo and then decides whether to
    // open the end dialog. Several handlers therefore just set a flag and leave the visible effect
    // to its next run. The dialog handlers talk to the rest of the client by posted messages.
    constexpr uint32_t kInfoInterval = 1000;
    constexpr uint32_t kRankingsInterval = 30000;
    constexpr uint32_t kDetailsInterval = 60000;
    constexpr uint32_t kDisplayInterval = 7500;

    std::string FullText(xmoney const& amount) { return amount.ToString(-1, -1, xmoney::ROUND_TRUNCATE); }

    // Table types whose tables are tournament tables.
    bool IsTournamentTable(int32_t type) { return type == 2 || type == 3 || type == 11 || type == 12; }

} // namespace

// A game still marked as running is left first, because LeaveTournamentGame posts the old id and
// would otherwise see the new one. The tournament id is argument 7, so at least 8 arguments are
// needed. With fewer, or with an unreadable or zero id, the game counts as an ordinary one and the
// other handlers that test m_inTournamentGame ignore it.
void TournamentBusiness::OnTournamentGameStart(Arguments const& arguments)
{
    if (m_inTournamentGame)
        LeaveTournamentGame();
    m_currentTournament = 0;
    m_inTournamentGame = false;
    if (arguments.size() >= 8) {
        int32_t id = 0;
        if (!msgcoord::Message::GetArgument(id, arguments, 7))
            id = 0;
        m_currentTournament = id;
        m_inTournamentGame = id != 0;
    }
}

// Here the table type is argument 1 and the tournament id argument 4, unlike the normal start.
// Both state fields are reset before any check, so a reconnect to a table of another type cannot
// keep an earlier tournament id.
void TournamentBusiness::OnTournamentReconnectGameStart(Arguments const& arguments)
{
    m_currentTournament = 0;
    m_inTournamentGame = false;
    int32_t type = 0;
    if (arguments.size() < 5 || !msgcoord::Message::GetArgument(type, arguments, 1) || !IsTournamentTable(type))
        return;
    int32_t id = 0;
    msgcoord::Message::GetArgument(id, arguments, 4);
    m_currentTournament = id;
    if (id == 0)
        return;
    m_inTournamentGame = true;
    // While this is set, a stored end time in the past leads UpdateTournamentInfo to a server
    // check instead of the end dialog. OnTournamentInfoSuccess or LeaveTournamentGame clears it.
    m_reconnectedGame = true;
    m_detailsAfterList = true;
    RequestAvailableTournaments(false);
    m_player.RequestBalanceInfo(false, false);
}

// Second half of the start: the id must already have been recorded by one of the two start
// handlers. The panel and rankings are refreshed directly here as well as by the timers.
void TournamentBusiness::OnTournamentGameStarted(Arguments const& /*arguments*/)
{
    if (!m_inTournamentGame)
        return;
    PostTournamentMessage(messages::kCasinoMenuShowExit);
    PostTournamentMessage(messages::kTournamentInfoShow);
    PostTournamentMessage(messages::kTournamentInfoMaximize);
    UpdateTournamentInfo();
    UpdateRankings();
    m_updateTournamentInfo.Start(kInfoInterval, -1);
    m_updateRankings.Start(kRankingsInterval, -1);
    m_updateTournamentDetails.Start(kDetailsInterval, -1);
    m_changeDisplay.Start(kDisplayInterval, -1);
    auto const stored = m_tournaments.find(m_currentTournament);
    if (stored != m_tournaments.end()) {
        TournamentInfo const& info = stored->second;
        // Before the first round the own stack may not be known yet, so the starting chips are
        // shown. With 0 rounds played and 1500 starting chips the menu gets 1500; from round 1 on
        // it gets m_ownChips.
        xmoney const& chips = info.m_ownRoundsPlayed != 0 ? info.m_ownChips : info.m_startChips;
        PostTournamentMessage(messages::kCasinoMenuSetPracticeBalance, { FullText(chips) });
    }
}

void TournamentBusiness::LeaveTournamentGame()
{
    m_updateTournamentInfo.Stop();
    m_updateRankings.Stop();
    m_updateTournamentDetails.Stop();
    m_changeDisplay.Stop();
    // The id goes out with this message, so it has to be posted before m_currentTournament is
    // zeroed below. When the server is down the tournament view is not opened.
    if (!m_serverDown)
        PostTournamentMessage(messages::kTournamentViewShow, m_currentTournament);
    m_inTournamentGame = false;
    m_currentTournament = 0;
    m_reconnectedGame = false;
    PostTournamentMessage(messages::kCasinoMenuEnableGameSelection);
    PostTournamentMessage(messages::kCasinoMenuEnableMenuPopup);
    PostTournamentMessage(messages::kCasinoMenuHideExit);
}

void TournamentBusiness::OnTournamentGameExit(Arguments const& /*arguments*/)
{
    if (m_inTournamentGame)
        LeaveTournamentGame();
}

void TournamentBusiness::OnTournamentGameStartFailed(Arguments const& /*arguments*/)
{
    // With the lock message for a rebuy still up, the state is kept: OnGameLoadFailed needs
    // m_inTournamentGame to choose between leaving the game and closing the request dialog.
    if (!m_inTournamentGame || (m_lockMessageShown && m_lockForRebuy))
        return;
    m_inTournamentGame = false;
    m_currentTournament = 0;
}

// The view opens at once when nothing is being played. Otherwise the running game is asked to exit
// and the wish is remembered in m_showTournamentViewAfterGame, which OnTournamentGameStopped
// fulfils and OnTournamentConfirmExit can withdraw.
void TournamentBusiness::OnTournamentLobbyShow(Arguments const& /*arguments*/)
{
    if (!m_inTournamentGame && !m_player.IsPlaying() && !m_player.IsPlayingInstantGame()) {
        PostTournamentMessage(messages::kTournamentViewShow);
        return;
    }
    PostTournamentMessage(messages::kCasinoMenuExitCasino);
    m_showTournamentViewAfterGame = true;
}

void TournamentBusiness::OnTournamentGameStopped(Arguments const& /*arguments*/)
{
    if (!m_showTournamentViewAfterGame)
        return;
    PostTournamentMessage(messages::kTournamentViewShow);
    m_showTournamentViewAfterGame = false;
}

void TournamentBusiness::OnTournamentConfirmExit(Arguments const& arguments)
{
    // Preset to 1, so a missing or unreadable answer counts as a confirmed exit. A readable 0
    // drops the pending view.
    int32_t confirmed = 1;
    if (msgcoord::Message::GetArgument(confirmed, arguments, 0) && confirmed == 0)
        m_showTournamentViewAfterGame = false;
}

// Takes the player id, rounds played, m_keptValue2 and chips from arguments 0 to 3. Updates for
// other players are ignored. Each later value is applied on its own, so a missing one leaves the
// stored value as it was.
void TournamentBusiness::OnTournamentUpdatePlayer(Arguments const& arguments)
{
    auto const stored = m_tournaments.find(m_currentTournament);
    int32_t playerId = 0;
    if (stored == m_tournaments.end() || !msgcoord::Message::GetArgument(playerId, arguments, 0)
        || playerId != m_player.GetId())
        return;
    TournamentInfo& info = stored->second;
    int32_t value = 0;
    if (msgcoord::Message::GetArgument(value, arguments, 1))
        info.m_ownRoundsPlayed = value;
    if (msgcoord::Message::GetArgument(value, arguments, 2))
        info.m_keptValue2 = value;
    std::string text;
    if (msgcoord::Message::GetArgument(text, arguments, 3)) {
        xmoney chips;
        // An unreadable amount never becomes a chip stack of 0.
        if (ParseMoney(text, chips)) {
            // The new stack is stored, the own row is moved in the standings, and the original
            // text, not a reformatted amount, goes to the lobby balance. Clearing
            // m_chipUpdatePending here lets the end dialog open once the time is up; an unreadable
            // amount leaves it set.
            info.m_ownChips = chips;
            info.MovePlayerInStandings(chips);
            PostTournamentMessage(messages::kLobbyGameInterfaceUpdateLobbyBalance, { text });
            m_chipUpdatePending = false;
        }
    }
    UpdateTournamentInfo();
}

// Opens no dialog itself: the next UpdateTournamentInfo sees the flag and calls DoShowEndDialog.
void TournamentBusiness::OnTournamentEnded(Arguments const& /*arguments*/) { m_tournamentEnded = true; }

void TournamentBusiness::OnTournamentRebuyDialog(Arguments const& /*arguments*/)
{
    auto const stored = m_tournaments.find(m_currentTournament);
    if (stored == m_tournaments.end())
        return;
    // A rebuy is offered while m_keptValue is below the limit. With a maximum of 2, a value of 1
    // opens the dialog, while 2 marks the tournament as ended and leaves the end dialog to
    // UpdateTournamentInfo.
    if (stored->second.m_keptValue < stored->second.m_maximumRebuys) {
        PostTournamentMessage(messages::kTournamentViewRebuyDialogShow, m_currentTournament);
        xEnableUserWantToQuit(0);
        m_rebuyDialogShown = true;
    } else {
        m_tournamentEnded = true;
    }
}

// Details and rankings are no longer refreshed, but the info timer goes on, so the panel keeps
// being redrawn from the stored data.
void TournamentBusiness::OnTournamentCancelledDialog(Arguments const& /*arguments*/)
{
    PostTournamentMessage(messages::kTournamentViewCancelledDialogShow, m_currentTournament);
    m_updateTournamentDetails.Stop();
    m_updateRankings.Stop();
}

void TournamentBusiness::DoShowEndDialog()
{
    // The flag is consumed before the check below. A later UpdateTournamentInfo can still arrive
    // here because the end time has passed, and m_endDialogShown then keeps a second dialog from
    // opening.
    m_tournamentEnded = false;
    if (m_endDialogShown)
        return;
    PostTournamentMessage(messages::kTournamentViewEndDialogShow, m_currentTournament);
    m_endDialogShown = true;
    m_updateTournamentDetails.Stop();
    m_updateRankings.Stop();
    xEnableUserWantToQuit(0);
}

void TournamentBusiness::OnTournamentEndDialogClose(Arguments const& /*arguments*/)
{
    // The info timer stops before m_endDialogShown is cleared. Otherwise its next run would find
    // the end time passed and could open the dialog again.
    m_updateTournamentInfo.Stop();
    m_endDialogShown = false;
    xEnableUserWantToQuit(1);
    PostTournamentMessage(messages::kTournamentBusinessTournamentForceLeave);
    PostTournamentMessage(messages::kCasinoMenuExitCasino);
}

void TournamentBusiness::OnTournamentCancelledDialogClose(Arguments const& /*arguments*/)
{
    xEnableUserWantToQuit(1);
    PostTournamentMessage(messages::kTournamentBusinessTournamentForceLeave);
    PostTournamentMessage(messages::kCasinoMenuExitCasino);
}

void TournamentBusiness::OnTournamentRebuyCancelled(Arguments const& /*arguments*/)
{
    // Does nothing unless OnTournamentRebuyDialog has opened the dialog, so the quit setting is
    // not touched without the matching call with 0.
    if (!m_rebuyDialogShown)
        return;
    xEnableUserWantToQuit(1);
    if (m_inTournamentGame)
        PostTournamentMessage(messages::kCasinoMenuExitCasino);
}

void TournamentBusiness::OnTournamentRequestFailedDialogClose(Arguments const& /*arguments*/)
{
    if (m_currentTournament != 0)
        PostTournamentMessage(messages::kCasinoMenuExitCasino);
}

void TournamentBusiness::OnTournamentServerDownDialogClosed(Arguments const& /*arguments*/)
{
    if (m_inTournamentGame)
        PostTournamentMessage(messages::kCasinoMenuExitCasino);
}

// ---- info panel ----

void TournamentBusiness::OnTournamentInfoMinimize(Arguments const& /*arguments*/)
{
    m_infoPanelMaximized = false;
    UpdateTournamentInfo();
}

void TournamentBusiness::OnTournamentInfoMaximize(Arguments const& /*arguments*/)
{
    m_infoPanelMaximized = true;
    UpdateTournamentInfo();
}

// Besides disabling the two buttons, this holds back the time-based part of UpdateTournamentInfo:
// neither the server check nor the end dialog for a passed end time happens until the menu is
// enabled again. An end announced through m_tournamentEnded still opens the dialog.
void TournamentBusiness::OnDisableMenuPopup(Arguments const& /*arguments*/)
{
    if (!m_inTournamentGame)
        return;
    m_menuPopupDisabled = true;
    PostTournamentMessage(messages::kTournamentInfoCtrlDisable, { "IDB_TINFO_TO_LOBBY" });
    PostTournamentMessage(
        messages::kTournamentInfoCtrlSetTextColor, { "IDB_TINFO_TO_LOBBY", "ConstTournamentInfoDisable" });
    PostTournamentMessage(messages::kCasinoMenuDisableExitGame, { "IDB_EXITGAME" });
}

void TournamentBusiness::OnEnableMenuPopup(Arguments const& /*arguments*/)
{
    if (!m_inTournamentGame)
        return;
    // Only a change from disabled to enabled marks a chip update as due; a repeated enable message
    // does not. While it is due, a passed end time leads to a server check, so the end dialog does
    // not appear before the new stack is in.
    if (m_menuPopupDisabled)
        m_chipUpdatePending = true;
    m_menuPopupDisabled = false;
    PostTournamentMessage(messages::kTournamentInfoCtrlEnable, { "IDB_TINFO_TO_LOBBY" });
    PostTournamentMessage(
        messages::kTournamentInfoCtrlSetTextColor, { "IDB_TINFO_TO_LOBBY", "ConstTournamentInfoEnable" });
    PostTournamentMessage(messages::kCasinoMenuEnableExitGame, { "IDB_EXITGAME" });
}

// Only flips the choice between the top of the standings and the own surroundings; the next
// UpdateTournamentInfo draws it.
void TournamentBusiness::ChangeDisplay() { m_topStandingsShown = !m_topStandingsShown; }

void TournamentBusiness::UpdateColor(char const* control, bool highlight)
{
    PostTournamentMessage(messages::kTournamentInfoCtrlSetTextColor,
        { control, highlight ? "ConstTournamentInfoPlayerColor" : "ConstTournamentInfoColor" });
}

// The colour is sent with each text, so a highlight from an earlier value does not stay on the
// control.
void TournamentBusiness::UpdateValue(char const* control, std::string const& text, bool highlight)
{
    PostTournamentMessage(messages::kTournamentInfoCtrlSetText, { control, text });
    UpdateColor(control, highlight);
}

void TournamentBusiness::UpdateValue(char const* control, int64_t value, bool highlight)
{
    UpdateValue(control, std::to_string(value), highlight);
}

void TournamentBusiness::UpdateValueMoney(char const* control, xmoney const& amount, bool highlight)
{
    UpdateValue(control, CurrencyFormatXrs::Instance().FormatAmountString(amount, true, false), highlight);
}

// Shows the time left in at most two neighbouring units, starting with the largest that fits. An
// end time that is reached or passed gives a dash.
void TournamentBusiness::UpdateValueTime(char const* control, int64_t endTime, bool highlight)
{
    int64_t const now = GetServerTime();
    if (endTime <= now) {
        UpdateValue(control, "-", highlight);
        return;
    }
    struct Unit {
        int64_t length;
        char const* key;
    };
    static constexpr Unit kUnits[] = {
        { 86400, "STR_GAME_COMMON_DYNAMIC_DAYS_CONST" },
        { 3600, "STR_GAME_COMMON_DYNAMIC_HOURS_CONST" },
        { 60, "STR_GAME_COMMON_DYNAMIC_MINUTES_CONST" },
        { 1, "STR_GAME_COMMON_DYNAMIC_SECONDS_CONST" },
    };
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    int64_t rest = endTime - now;
    std::string text;
    int shown = 0;
    for (size_t u = 0; u < std::size(kUnits) && shown < 2; ++u) {
        Unit const& unit = kUnits[u];
        bool const seconds = unit.length == 1;
        // Larger units are skipped until one is exceeded; an exact match still goes to the smaller
        // unit. So 60 seconds shows as 60 seconds and 3600 as 60 minutes and 00 seconds. After the
        // first shown unit nothing is skipped, which keeps the second one adjacent even when it is
        // 0.
        if (shown == 0 && !seconds && rest <= unit.length)
            continue;
        // For 90061 seconds the day step gives 1 and leaves 3661, the hour step gives 1, padded to
        // 01, and the loop ends with two units shown.
        int64_t const number = seconds ? rest : rest / unit.length;
        if (!seconds)
            rest %= unit.length;
        std::string value = std::to_string(number);
        // Appended to a fresh "0": g++ 12 at -O3 takes an insert at the front
        // for an overlapping copy (-Wrestrict).
        if (shown == 1 && value.size() < 2)
            value = std::string(1, '0').append(value);
        if (!text.empty())
            text += ' ';
        // The resource string is the format; the number is only put into it.
        std::string part = strings.GetString(unit.key, "");
        ReplaceStringTag(part, "{VALUE}", value);
        text += part;
        // Once seconds are shown, the caller's highlight is replaced: on when they stand alone, as
        // in the last minute, off when they follow minutes. For longer times the caller's choice
        // stays.
        if (seconds)
            highlight = shown == 0;
        ++shown;
    }
    UpdateValue(control, text, highlight);
}

// Redraws all values and then settles what the clock means for the game. Nothing happens when the
// current tournament is not in m_tournaments, so a reconnected game has to wait for the list.
void TournamentBusiness::UpdateTournamentInfo()
{
    auto const stored = m_tournaments.find(m_currentTournament);
    if (stored == m_tournaments.end())
        return;
    TournamentInfo& info = stored->second;
    UpdateValue("IDS_LEFT_VALUE1", info.m_ownRoundsPlayed, false);
    UpdateValue("IDS_LEFT_VALUE2", info.m_minimumRounds, false);
    // A value of -1 is shown as an empty field, not as a number.
    if (info.m_keptValue2 == -1)
        UpdateValue("IDS_LEFT_VALUE3", std::string(), false);
    else
        UpdateValue("IDS_LEFT_VALUE3", info.m_keptValue2, false);
    UpdateValueTime("IDS_LEFT_VALUE4", info.m_end, false);
    if (!info.m_prizes.empty()) {
        UpdateValueMoney("IDS_LEFT_VALUE5", info.m_prizes.front().m_prizeLocal, true);
        UpdateColor("IDS_LEFT_LINE5", true);
    } else {
        UpdateValue("IDS_LEFT_VALUE5", std::string(), false);
        UpdateColor("IDS_LEFT_LINE5", false);
    }
    // The minimised panel always follows the own position. m_ownPosition counts from 1, so
    // position 4 gives index 3. A position of -1 becomes a huge unsigned index, which
    // UpdateStandings handles as lying past the end.
    if (m_infoPanelMaximized && m_topStandingsShown)
        UpdateStandings(info, 0);
    else
        UpdateStandings(info, static_cast<uint32_t>(info.m_ownPosition - 1));

    // The order matters: an announced end wins over the clock and over a disabled menu. Without
    // it, a future end time leads to a server check, and a passed one to the end dialog unless a
    // reconnect or a due chip update makes the local data doubtful.
    if (m_tournamentEnded) {
        DoShowEndDialog();
    } else if (info.m_end > GetServerTime()) {
        if (!m_menuPopupDisabled)
            CheckTournamentServerDown();
    } else if (!m_menuPopupDisabled) {
        if (m_reconnectedGame || m_chipUpdatePending)
            CheckTournamentServerDown();
        else
            DoShowEndDialog();
    }
}

// Draws either one own row or a window of five rows around startIndex. Rows without a player are
// cleared so that text from a longer list does not remain.
void TournamentBusiness::UpdateStandings(TournamentInfo& info, uint32_t startIndex)
{
    static char const* const kLines[]
        = { "IDS_RIGHT_LINE1", "IDS_RIGHT_LINE2", "IDS_RIGHT_LINE3", "IDS_RIGHT_LINE4", "IDS_RIGHT_LINE5" };
    static char const* const kValues[]
        = { "IDS_RIGHT_VALUE1", "IDS_RIGHT_VALUE2", "IDS_RIGHT_VALUE3", "IDS_RIGHT_VALUE4", "IDS_RIGHT_VALUE5" };
    auto& format = CurrencyFormatXrs::Instance();
    auto const n = static_cast<uint64_t>(info.m_standingPlayers.size());
    // Widened to 64 bits so that k + 5 below cannot wrap for the huge index that comes from an own
    // position of -1.
    uint64_t const k = startIndex;
    auto ownValue = [&]() {
        // Before qualification the own value is a dash, whatever chips are stored.
        if (!info.IsQualified())
            return std::string("-");
        xmoney chips;
        info.GetPlayerChips(info.m_playerId, chips);
        return format.FormatAmountString(chips, false, false);
    };
    auto line = [&](uint64_t i, int32_t id) { return std::to_string(i + 1) + ". " + info.GetPlayerName(id); };

    if (!m_infoPanelMaximized) {
        // The own row among the six from the start index; rows past the
        // standings are never read.
        uint64_t position = k;
        for (uint64_t i = k; i < n && i <= k + 5; ++i) {
            if (info.m_standingPlayers[i] == info.m_playerId) {
                position = i;
                break;
            }
        }
        if (position < n) {
            UpdateValue(kLines[0], line(position, info.m_standingPlayers[position]), true);
            UpdateValue(kValues[0], ownValue(), true);
        } else {
            UpdateValue(kLines[0], std::string(), true);
            UpdateValue(kValues[0], std::string(), true);
        }
        return;
    }

    uint64_t first = 0;
    // Centres the window on k but keeps it inside the list. With n = 20, k = 10 gives rows 8 to 12
    // and k = 18 gives 15 to 19; k up to 2 starts at 0. The test n > 5 also keeps the unsigned
    // subtractions from wrapping.
    if (n > 5 && k > 2)
        first = k >= n - 2 ? n - 5 : k - 2;
    std::vector<int32_t> unnamed;
    for (uint64_t r = 0; r < 5; ++r) {
        uint64_t const i = first + r;
        if (i >= n) {
            UpdateValue(kValues[r], std::string(), false);
            UpdateValue(kLines[r], std::string(), false);
            continue;
        }
        int32_t const id = info.m_standingPlayers[i];
        bool const own = id == info.m_playerId;
        // The row is still drawn, with its rank and an empty name. The missing ids are gathered
        // and requested together after the loop, and a later redraw shows the names.
        if (info.GetPlayerName(id).empty())
            unnamed.push_back(id);
        UpdateValue(kLines[r], line(i, id), own);
        if (own) {
            UpdateValue(kValues[r], ownValue(), true);
        } else {
            xmoney chips;
            info.GetPlayerChips(id, chips);
            // Chips of -1 mean that no stack is to be shown, as FinishTournamentRegistration
            // stores for tournaments with a minimum number of rounds.
            UpdateValue(kValues[r],
                chips == xmoney(-1) ? std::string("-") : format.FormatAmountString(chips, false, false), false);
        }
    }
    if (!unnamed.empty())
        RequestPlayerNames(static_cast<int32_t>(info.m_tournamentId), unnamed);
}

} // namespace common
