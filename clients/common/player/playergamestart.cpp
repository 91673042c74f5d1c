// Game starts: the normal and the instant start with their answers, the end
// of a game, and the end of an instant game.
#include "common/player/player.h"

#include "common/business/gamestartupcomm/gameexecutermessages.h"
#include "common/config/configmainxrs.h"
#include "common/connection/connection.h"
#include "common/player/answerreading.h"
#include "common/player/plxmessages.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <sstream>
#include <string>

// Sends the requests that start a normal or an instant game and turns their answers into messages
// for the game executer. StartGame and StartInstantGame build the packet through SendRequest; the
// polls bound in BindGameStartPolls later hand the answer to the matching Read method, which posts
// success or failure. Both paths share the PLX game id, the reserved amount noted at the start and
// the transfer ids, so a refusal has to put these back. EndInstantGame and GameFinished cover the
// end: one asks for a fresh balance, the other sends a closing item.
static ox::log::Log const log("common.player");

namespace common {

namespace {

    // Size limits handed to answer::Text, one for each group of text items in the two answers.
    constexpr size_t kStartStatusSize = 40;
    constexpr size_t kStartTextSize = 250;
    constexpr size_t kTransferIdSize = 255;
    constexpr size_t kInstantStatusSize = 100;
    constexpr size_t kServerConfigSize = 250;

    // The amount as the money stream output writes it.
    std::string StreamText(xmoney const& amount)
    {
        std::ostringstream text;
        text << amount;
        return text.str();
    }

} // namespace

void Player::BindGameStartPolls()
{
    Poll(RequestKind::StartGame).Bind(this, &Player::WaitingForStartGame, RequestKind::StartGame);
    Poll(RequestKind::StartInstantGame).Bind(this, &Player::WaitingForStartInstantGame, RequestKind::StartInstantGame);
}

// The config is asked only while m_minimumBuyIn is negative. With -1 the config decides; with 0 or
// 500 the result is true whatever the config holds.
bool Player::CheckZeroHoldingsWhenGameStarts() const
{
    if (m_minimumBuyIn < 0)
        return ConfigMainXrs::Instance().CheckZeroHoldingsWhenGameStarts();
    return true;
}

// A start that still waits for its answer wins: the call then returns true without sending, and
// the new game id and buy-in are dropped. The tournament id is kept in m_lastStartTournamentId
// because ReadStartGameAnswer needs it to know whether balance items belong to the answer.
bool Player::StartGame(int32_t gameId, int32_t tournamentId, xmoney const& buyIn, bool flag)
{
    if (!m_loggedIn)
        return log.Error("StartGame(): not logged in");
    if (Poll(RequestKind::StartGame).IsActive())
        return true;
    UpdateZktTransferId("", "");
    m_lastStartTournamentId = tournamentId;
    bool const plx = ConfigMainXrs::Instance().IsPLXClient();
    // Buy-in items go out only for a PLX client outside tournaments. ReadStartGameAnswer applies
    // the same test before it reads balance items, so the two conditions must change together.
    bool const buyInItems = plx && tournamentId == 0;
    if (!SendRequest(
            RequestKind::StartGame, "StartGame",
            [&](CKCBL& items) {
                return items.NewItem("StartGame", KLONG, gameId, KEND)
                    && items.NewItem("TournamentId", KLONG, tournamentId, KEND)
                    && (!buyInItems
                        || (items.NewItem(messages::kPLXBuyinAmount, KMONEY, &buyIn, KBOOL, flag, KEND)
                            && items.NewItem(messages::kPLXGetMaxBuyinFlag, KBOOL, !m_transferMaxAtBuyInKnown, KEND)));
            },
            "StartGame(): Unable to send KCBL packet on node"))
        return false;
    // Set only once the packet is out, so a failed send leaves the previous game id in place.
    if (buyInItems)
        m_plxCurrentGameId = gameId;
    if (UsingPlxReservedAmount())
        m_effectiveReservedAtGameStart = GetPlxEffectiveReservedAmount(true);
    AddRecentGame(gameId);
    return true;
}

void Player::WaitingForStartGame()
{
    PollInfoNode(RequestKind::StartGame, "StartGame", [this](CKCBL& answer) { ReadStartGameAnswer(answer); });
}

void Player::ReadStartGameAnswer(CKCBL& answer)
{
    // Held values of an earlier game are dropped with every answer, accepted or refused.
    m_heldGameBonus = xmoney();
    m_heldGameId = 0;
    std::string status = "unknown";
    std::string texts[3];
    std::string transferIds[2];
    bool complete = answer::Find(answer, "StartGame") && answer::Text(answer, 0, kStartStatusSize, status);
    // The read stands before "&& complete", so every text is fetched even after one has failed.
    // The refusal message can then still carry the texts that did arrive.
    for (int32_t n = 0; n < 3; ++n)
        complete = answer::Text(answer, 1 + n, kStartTextSize, texts[n]) && complete;
    complete = answer::Text(answer, 4, kStartTextSize, transferIds[0]) && complete;
    complete = answer::Text(answer, 5, kTransferIdSize, transferIds[1]) && complete;

    bool const plx = ConfigMainXrs::Instance().IsPLXClient();
    bool accepted = false;
    if (complete && status == "OK") {
        accepted = true;
        // The answer to a PLX cash start carries the new balance as well. If it can't be read, or
        // the lobby can't be updated, an "OK" is turned into a refusal and takes the clean-up path
        // below.
        if (plx && m_lastStartTournamentId == 0) {
            if (!PLXReadBalanceInfoResponse(answer, true, true)) {
                log.Error("WaitingForStartGame(): missing items in response");
                accepted = false;
            } else {
                if (UsingPlxReservedAmount())
                    UpdatePlxReservedAmount(m_chips);
                if (!PLXUpdateLobbyBalance(false)) {
                    log.Error("WaitingForStartGame(): internal error, failed to update lobby balance");
                    accepted = false;
                }
            }
        }
        UpdateZktTransferId(transferIds[0], transferIds[1]);
    } else if (complete && status == "PPLimitExceededOnLoad" && m_hasReconnect && !m_reconnectLimitExceededDone) {
        // A reconnecting player may pass this limit status once. The flag set here makes a second
        // such answer a refusal, which keeps the exception from repeating.
        accepted = true;
        m_reconnectLimitExceededDone = true;
    }
    if (accepted) {
        Post(messages::kGameExecuterStartGameSuccess);
        return;
    }
    // Undoes what StartGame noted: 0 stands for no current game and -1 for no reserved amount
    // taken at the start.
    m_plxCurrentGameId = 0;
    m_effectiveReservedAtGameStart = xmoney(-1);
    Post(messages::kGameExecuterStartGameFailed, { status, texts[0], texts[1], texts[2] });
    if (plx) {
        PLXUpdateLobbyBalance(true);
        UpdateZktTransferId("", "");
    }
}

// Works like StartGame, but a PLX client sends either the buy-in items or the session id to
// reconnect to, never both. Other clients send the game id alone.
bool Player::StartInstantGame(int32_t gameId, xmoney const& buyIn, bool flag, std::string& reconnectSessionId)
{
    if (!m_loggedIn)
        return log.Error("StartInstantGame(): not logged in");
    if (Poll(RequestKind::StartInstantGame).IsActive())
        return true;
    UpdateZktTransferId("", "");
    bool const plx = ConfigMainXrs::Instance().IsPLXClient();
    if (!SendRequest(
            RequestKind::StartInstantGame, "StartInstantGame",
            [&](CKCBL& items) {
                if (!items.NewItem("StartInstantGame", KLONG, gameId, KEND))
                    return false;
                if (!plx)
                    return true;
                if (reconnectSessionId.empty())
                    return items.NewItem(messages::kPLXBuyinAmount, KMONEY, &buyIn, KBOOL, flag, KEND)
                        && items.NewItem(messages::kPLXGetMaxBuyinFlag, KBOOL, !m_transferMaxAtBuyInKnown, KEND);
                return items.NewItem("ReconnectSessionId", KSTRING, reconnectSessionId, KEND) != 0;
            },
            "StartInstantGame(): Unable to send KCBL packet on node"))
        return false;
    if (plx)
        m_plxCurrentGameId = gameId;
    m_instantGameFunds = xmoney();
    return true;
}

void Player::WaitingForStartInstantGame()
{
    PollInfoNode(RequestKind::StartInstantGame, "StartInstantGame",
        [this](CKCBL& answer) { ReadStartInstantGameAnswer(answer); });
}

void Player::ReadStartInstantGameAnswer(CKCBL& answer)
{
    // Every answer ends in a message: the game executer waits for one.
    auto const refuse = [this](std::string const& status) {
        m_plxCurrentGameId = 0;
        m_effectiveReservedAtGameStart = xmoney(-1);
        Post(messages::kGameExecuterStartGameFailed, { status, "", "", "" });
    };
    int32_t gameId = 0;
    std::string status;
    if (!answer::Find(answer, "StartInstantGame") || !answer.GetLong(0, &gameId)
        || !answer::Text(answer, 1, kInstantStatusSize, status)) {
        refuse("unknown");
    } else if (status == "OK") {
        // The game enters the recent list on the "OK" alone, before the server settings are
        // checked.
        AddRecentGame(gameId);
        std::vector<std::string> arguments { std::to_string(gameId) };
        int32_t numbers[2] = {};
        std::string texts[4];
        xmoney amount;
        // Texts sit at positions 0, 2, 4 and 5 and numbers at 1 and 3. A single missing one
        // refuses the start, since the message below needs them all.
        if (!answer::Find(answer, "ServerConfig") || !answer::Text(answer, 0, kServerConfigSize, texts[0])
            || !answer.GetLong(1, &numbers[0]) || !answer::Text(answer, 2, kServerConfigSize, texts[1])
            || !answer.GetLong(3, &numbers[1]) || !answer::Text(answer, 4, kServerConfigSize, texts[2])
            || !answer::Text(answer, 5, kServerConfigSize, texts[3])) {
            log.Error("WaitingForStartInstantGame(): missing ServerConfig item in response");
            refuse("unknown");
        } else if (!answer::Find(answer, messages::kPLXBuyinAmount) || !answer.GetMoney(0, &amount)) {
            log.Error("WaitingForStartInstantGame(): missing PLX.MaxBuyInAmount item in response");
            refuse("unknown");
        } else {
            // Both are optional. They stay empty when absent but are still passed on, so the
            // message has ten arguments in fixed order and the receiver can go by position.
            std::string token;
            std::string sessionId;
            if (answer::Find(answer, "Token"))
                answer::Text(answer, 0, kServerConfigSize, token);
            if (answer::Find(answer, "ReconnectSessionId"))
                answer::Text(answer, 0, kServerConfigSize, sessionId);
            arguments.insert(arguments.end(),
                { texts[0], std::to_string(numbers[0]), texts[1], std::to_string(numbers[1]), texts[2], texts[3],
                    StreamText(amount), token, sessionId });
            Post(messages::kGameExecuterStartInstantGame, arguments);
        }
    } else {
        refuse(status);
    }
    // Reached from all branches: an instant start leaves no transfer ids behind, whether accepted
    // or refused.
    UpdateZktTransferId("", "");
}

// The game id is cleared before the balance is requested, and the request names game 0. The result
// is true whatever becomes of that request.
bool Player::EndInstantGame()
{
    m_plxCurrentGameId = 0;
    PLXGetBalanceInfo(0, false);
    return true;
}

// The item depends on where the connection leads: a bare "GameFinished" for a user handler,
// otherwise a "Navigator" item with three numbers. It goes through SendItems, and no poll is
// started here for an answer.
bool Player::GameFinished()
{
    bool const userHandler = m_connection.ToUserHandler();
    return SendItems(
        "GameFinished",
        [userHandler](CKCBL& items) {
            return userHandler
                ? items.NewItem("GameFinished", KEND) != 0
                : items.NewItem("Navigator", KLONG, int32_t { 0 }, KLONG, int32_t { 6 }, KLONG, int32_t { 0 }, KEND)
                    != 0;
        },
        "GameFinished(): Unable to send KCBL packet on infoNode.");
}

} // namespace common
