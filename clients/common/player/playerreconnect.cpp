// Reconnect to a game the player dropped out of, and the pending instant games.
#include "common/player/player.h"

#include "common/business/gamelist/gamelist.h"
#include "common/player/answerreading.h"
#include "common/player/playermessages.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <cstdlib>
#include <string>

// Asks the server for a dropped game, has it restored or deleted, and fetches the list of pending
// instant games. A request method sends one named item under its RequestKind; the handler bound to
// that kind hands the answer to a Read method or lambda, which stores the result in members and
// posts a message. Callers therefore learn the outcome from the posted message, while the bool
// from a request comes from SendRequest alone. BindReconnectPolls has to run first, since it ties
// the kinds to their handlers.
static ox::log::Log const log("common.player");

namespace common {

namespace {

    constexpr size_t kGameNameSize = 200;
    constexpr size_t kMessageSize = 100;
    constexpr size_t kDateSize = 25;
    constexpr size_t kSessionIdSize = 512;

    // Decimal seconds, read as 64 bits so that dates after 2038 stay
    // positive; a text that is no number gives 0.
    int64_t ParseDate(std::string const& text) { return std::strtoll(text.c_str(), nullptr, 10); }

} // namespace

void Player::BindReconnectPolls()
{
    Poll(RequestKind::ReconnectInfo).Bind(this, &Player::WaitingForReconnectInfoResponse, RequestKind::ReconnectInfo);
    Poll(RequestKind::CreateReconnect)
        .Bind(this, &Player::WaitingForCreateReconnectResponse, RequestKind::CreateReconnect);
    Poll(RequestKind::DeleteReconnect)
        .Bind(this, &Player::WaitingForDeleteReconnectResponse, RequestKind::DeleteReconnect);
    Poll(RequestKind::InstantReconnectInfo)
        .Bind(this, &Player::WaitingForInstantReconnectInfoResponse, RequestKind::InstantReconnectInfo);
}

bool Player::RequestReconnectInfo()
{
    return SendRequest(RequestKind::ReconnectInfo, "RequestReconnectInfo",
        [](CKCBL& items) { return items.NewItem("GetReconnectInfo", KEND); });
}

bool Player::CreateReconnect()
{
    return SendRequest(RequestKind::CreateReconnect, "CreateReconnect",
        [](CKCBL& items) { return items.NewItem("RestoreReconnect", KEND); });
}

bool Player::DeleteReconnect()
{
    return SendRequest(RequestKind::DeleteReconnect, "DeleteReconnect",
        [](CKCBL& items) { return items.NewItem("DeleteReconnect", KEND); });
}

bool Player::RequestInstantReconnectInfo()
{
    return SendRequest(RequestKind::InstantReconnectInfo, "RequestInstantReconnectInfo",
        [](CKCBL& items) { return items.NewItem("GetInstantReconnectInfo", KEND); });
}

void Player::WaitingForReconnectInfoResponse()
{
    PollInfoNode(RequestKind::ReconnectInfo, "ReconnectAnswer", [this](CKCBL& answer) { ReadReconnectInfo(answer); });
}

// Amount and game id must both be readable before a member changes, so a failed answer leaves the
// earlier reconnect data as it was.
void Player::ReadReconnectInfo(CKCBL& answer)
{
    xmoney amount;
    int32_t gameId = 0;
    if (answer::Find(answer, "Success") && answer.GetMoney(0, &amount) && answer.GetLong(1, &gameId)) {
        std::string name;
        answer::Text(answer, 2, 0, name); // a missing name stays empty
        m_reconnectAmount = amount;
        m_reconnectGameId = gameId;
        m_reconnectGameName = name;
        if (answer::Find(answer, "TournamentReconnect")) {
            // The marker item may come without a number of its own; the game id is the starting
            // value.
            int32_t tournament = gameId;
            answer.GetLong(0, &tournament);
            // Just the fact of a tournament is kept here, not its id: 55 gives -1 and 0 gives 0.
            // ReadCreatedReconnect later stores the id itself.
            m_reconnectTournamentId = tournament != 0 ? -1 : 0;
            bool transferMax = false;
            // The reserve drops to zero unless the transfer-max setting is known and on; an
            // unknown setting counts as off.
            if (UsingPlxReservedAmount() && (!GetTransferMaxAtBuyIn(transferMax) || !transferMax))
                SetPlxReservedAmount(xmoney());
        } else {
            m_reconnectTournamentId = 0;
        }
        Post(messages::kPlayerGetReconnectInfoSuccess);
        return;
    }
    // A refusal without readable text posts the failure with no argument, so receivers must cope
    // with both forms.
    std::string message;
    if (answer::Find(answer, "Message") && answer::Text(answer, 0, 0, message))
        Post(messages::kPlayerGetReconnectInfoFailed, { message });
    else
        Post(messages::kPlayerGetReconnectInfoFailed);
}

void Player::WaitingForCreateReconnectResponse()
{
    PollInfoNode(
        RequestKind::CreateReconnect, "ReconnectCreated", [this](CKCBL& answer) { ReadCreatedReconnect(answer); });
}

// All five values have to be present, even the fourth, which is read and then dropped. Members are
// written after the last check, so a partial answer changes nothing.
void Player::ReadCreatedReconnect(CKCBL& answer)
{
    int32_t tableId = 0;
    int32_t gameId = 0;
    int32_t tableType = 0;
    int32_t unused = 0;
    std::string name;
    if (answer::Find(answer, "Success") && answer.GetLong(0, &tableId) && answer.GetLong(1, &gameId)
        && answer.GetLong(2, &tableType) && answer.GetLong(3, &unused)
        && answer::Text(answer, 4, kGameNameSize, name)) {
        m_reconnectGameId = gameId;
        m_reconnectTableId = tableId;
        m_reconnectTableType = static_cast<ETableType>(tableType);
        m_reconnectGameName = name;
        // The link is built just to learn from the ids and the table type whether this is a
        // tournament.
        CGameLink const link(tableId, gameId, m_reconnectTableType, 0);
        int32_t tournamentId = 0;
        // The search moves to another item, which is why the values of "Success" are read before
        // it. A tournament without a readable id ends up with 0, like an ordinary game.
        if (link.isTournament() && !(answer::Find(answer, "TournamentId") && answer.GetLong(0, &tournamentId)))
            tournamentId = 0;
        m_reconnectTournamentId = tournamentId;
        Post(messages::kPlayerCreateReconnectSuccess);
        return;
    }
    // Unlike the info request, this failure carries one argument in every case, an empty one when
    // there is no text.
    std::string message;
    if (!answer::Find(answer, "Message") || !answer::Text(answer, 0, kMessageSize, message))
        message.clear();
    Post(messages::kPlayerCreateReconnectFailed, { message });
}

void Player::WaitingForDeleteReconnectResponse()
{
    // The arrival of the item is enough; its values are not looked at, and the m_reconnect members
    // keep their contents.
    PollInfoNode(
        RequestKind::DeleteReconnect, "DeleteReconnect", [](CKCBL&) { Post(messages::kPlayerDeleteReconnectSuccess); });
}

void Player::WaitingForInstantReconnectInfoResponse()
{
    PollInfoNode(RequestKind::InstantReconnectInfo, "InstantReconnectInfo",
        [this](CKCBL& answer) { ReadInstantReconnects(answer); });
}

// Rebuilds the list from the answer. The old entries go first, so an answer without games leaves
// an empty list, and the done message is posted either way.
void Player::ReadInstantReconnects(CKCBL& answer)
{
    m_instantReconnects.clear();
    if (answer::Find(answer, "GetGameInfo")) {
        // Each search goes on from the item last read: one walk through the packet.
        answer.RestartMode(0);
        while (answer.FindItem("GetGameInfo")) {
            InstantReconnectInfo entry;
            std::string date;
            // An entry with a missing value ends the walk; the entries stored before it stay in
            // the list.
            if (!answer.GetLong(0, &entry.gameId) || !answer.GetMoney(1, &entry.pendingBet)
                || !answer::Text(answer, 2, kDateSize, date)
                || !answer::Text(answer, 3, kSessionIdSize, entry.sessionId))
                break;
            if (entry.gameId != 0) {
                log.Info("InstantReconnectInfo : gameID %d, pendingBet: %s, date: %s, sessionId : '%s'\n",
                    static_cast<int>(entry.gameId), entry.pendingBet.ToString(-1, -1, xmoney::ROUND_TRUNCATE).c_str(),
                    date.c_str(), entry.sessionId.c_str());
                entry.date = ParseDate(date);
                // The key is the low 32 bits of the date, while entry.date keeps all 64: a date of
                // 4294967301 gives key 5.
                entry.key = static_cast<uint32_t>(entry.date);
                if (GamestxtCFVModule const* module = GameList::Instance().GetModule(entry.gameId))
                    entry.moduleName = module->GetModName();
                m_instantReconnects.emplace(entry.key, std::move(entry));
            }
            // Steps past the entry just read, so that the next search does not start on it again.
            if (!answer.NextItem(0))
                break;
        }
        // Each way out of the loop passes here, so the packet gets its restart mode back before
        // the method ends.
        answer.RestartMode(1);
    }
    Post(messages::kPlayerInstantReconnectInfoDone);
}

} // namespace common
