/*
 * Writes the events of one game table to a history database as rows tied to a table session and to
 * a session per customer. Init must run first: it asks the database whether logging is on and
 * opens the table session; while m_logging is 0 the event methods write nothing. LogEnterGame
 * lists the customer's session, LogData looks it up for its row, and leaving removes it unless the
 * customer may rejoin. Bet clicks are gathered per seat in memory and written as one row by
 * LogBetClicks.
 */
#include "common/history/playerhistorylogger.h"

#include "db/conn/dbconn.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

ox::log::Log const log("game.general.playerhistory");

// The database store takes single quotes doubled.
std::string DoubleQuotes(std::string const& text)
{
    std::string doubled;
    doubled.reserve(text.size());
    for (char c : text) {
        // For example, "it's" comes out as "it''s".
        doubled += c;
        if (c == '\'')
            doubled += '\'';
    }
    return doubled;
}

} // namespace

int32_t CPlayerHistoryLogger::DatabaseFailure(char const* method) const
{
    // The error object handed out by the database is owned and freed here. Its message is printed
    // with the field's size as the limit, so it need not end in a zero.
    std::unique_ptr<c2dbError> const error(m_database ? m_database->GetLastDBError() : nullptr);
    if (error)
        log.Error("CPlayerHistoryLogger::%s: db error: %.*s", method, static_cast<int>(sizeof error->m_message),
            error->m_message);
    else
        log.Error("CPlayerHistoryLogger::%s: db call returned false", method);
    return 0;
}

int32_t CPlayerHistoryLogger::Init(CDBConn* database, CGameLink const& link, int32_t seats)
{
    // A second Init, or one without a database, changes nothing and still counts as success.
    if (m_database || !database || m_logging != 0)
        return 1;
    m_database = database;
    m_gameLink = link;
    uint32_t flag = 0;
    int32_t status = 0;
    // The return value and the status are separate results: a true return with status 0 is a
    // failure too, as in the other database calls here.
    if (!m_database->PlayerHistoryGetFlag(link.gameId(), flag, status) || status == 0)
        return DatabaseFailure("Init");
    m_logging = flag;
    if (m_logging == 0)
        return 1;
    // A negative seat count becomes 0, which gives empty seat tables instead of a huge size after
    // the cast.
    m_seats = std::max(seats, 0);
    m_seatCustomers.assign(static_cast<size_t>(m_seats), 0);
    m_betClicks.assign(static_cast<size_t>(m_seats), {});
    if (m_database->PlayerHistoryGetNewTableSession(link.tableId(), m_tableSession, status) && status != 0)
        return 1;
    return DatabaseFailure("Init");
}

int32_t CPlayerHistoryLogger::Exit()
{
    if (!m_database || m_logging == 0 || m_gameLink.tableId() == -1)
        return 0;
    int32_t status = 0;
    if (!m_database->PlayerHistoryEndTableSession(m_gameLink.tableId(), status)) {
        return DatabaseFailure("Exit");
    }
    return status != 0 ? 1 : 0;
}

int CPlayerHistoryLogger::IsLoggingPlayer(int32_t customer) const
{
    return std::find(m_seatCustomers.begin(), m_seatCustomers.end(), customer) != m_seatCustomers.end() ? 1 : 0;
}

bool CPlayerHistoryLogger::MayRejoin(int32_t customer) const
{
    return std::find(m_rejoinList.begin(), m_rejoinList.end(), customer) != m_rejoinList.end();
}

CPlayerHistoryLogger::SPlayerSessionPair const* CPlayerHistoryLogger::FindSession(int32_t customer) const
{
    auto const found = std::find_if(m_playerSessions.begin(), m_playerSessions.end(),
        [customer](SPlayerSessionPair const& pair) { return pair.customer == customer; });
    return found != m_playerSessions.end() ? &*found : nullptr;
}

void CPlayerHistoryLogger::SetPlayerMayRejoin(int32_t customer, bool may)
{
    if (!may)
        std::erase(m_rejoinList, customer);
    else if (!MayRejoin(customer))
        m_rejoinList.push_back(customer);
}

int32_t CPlayerHistoryLogger::LogEnterGame(int32_t customer, int32_t seat)
{
    if (m_logging == 0)
        return 1;
    ClearBetClicks(seat);
    if (IsSeat(seat))
        m_seatCustomers[static_cast<size_t>(seat)] = customer;
    bool keepSession = false;
    // The permission is used up by one entry. A rejoining customer keeps the listed session, so
    // new rows continue under the same playerSession number instead of a new one.
    if (MayRejoin(customer)) {
        SetPlayerMayRejoin(customer, false);
        // A customer allowed to rejoin before he ever entered has no session to keep.
        keepSession = FindSession(customer) != nullptr;
    }
    if (!keepSession) {
        int32_t playerSession = 0;
        int32_t status = 0;
        if (!m_database->PlayerHistoryGetNewPlayerSession(customer, m_gameLink.tableId(), playerSession, status)
            || status == 0)
            return DatabaseFailure("LogEnterGame");
        // The list holds one session per customer; a repeated entry without permission to rejoin
        // ends here and writes no row.
        if (FindSession(customer)) {
            log.Error("CPlayerHistoryLogger::LogEnterGame: Cust id already exists in playersession id list!");
            return 0;
        }
        m_playerSessions.push_back({ customer, playerSession });
    }
    return LogData(customer, seat, ROW_ENTER_GAME, "");
}

int32_t CPlayerHistoryLogger::LogLeave(int32_t customer, int32_t seat, ERowType type)
{
    ClearBetClicks(seat);
    if (IsSeat(seat))
        m_seatCustomers[static_cast<size_t>(seat)] = 0;
    // The row is written before the session is dropped, because LogData needs the list to find the
    // session number. On failure the session stays listed.
    if (!LogData(customer, seat, type, "")) {
        if (type == ROW_USER_CRASHED)
            log.Error("CPlayerHistoryLogger::LogUserCrashed: Failed to log user crashed event for user %d seat %d!",
                customer, seat);
        else
            log.Error(
                "CPlayerHistoryLogger::LogExitGame: Failed to log exit event for user %d, nSeat %d!", customer, seat);
        return 0;
    }
    // A crash withdraws the permission to rejoin, so the session is removed below. After a normal
    // exit a permitted customer keeps it for the next LogEnterGame.
    if (type == ROW_USER_CRASHED)
        SetPlayerMayRejoin(customer, false);
    PlayerSessionListRemove(customer);
    return 1;
}

int32_t CPlayerHistoryLogger::LogExitGame(int32_t customer, int32_t seat)
{
    return LogLeave(customer, seat, ROW_EXIT_GAME);
}

int32_t CPlayerHistoryLogger::LogUserCrashed(int32_t customer, int32_t seat)
{
    return LogLeave(customer, seat, ROW_USER_CRASHED);
}

int32_t CPlayerHistoryLogger::LogNewRound(int32_t customer, int32_t seat)
{
    return LogData(customer, seat, ROW_NEW_ROUND, "");
}

void CPlayerHistoryLogger::PlayerSessionListRemove(int32_t customer)
{
    // Covers seats other than the one LogLeave has just set to 0, and happens even when the
    // session is kept.
    for (int32_t& seated : m_seatCustomers) {
        if (seated == customer)
            seated = -1;
    }
    if (MayRejoin(customer))
        return;
    std::erase_if(m_playerSessions, [customer](SPlayerSessionPair const& pair) { return pair.customer == customer; });
}

int32_t CPlayerHistoryLogger::BetClick(int32_t seat, xmoney const& amount, int32_t)
{
    if (m_logging == 0)
        return 1;
    if (!IsSeat(seat))
        return 0;
    std::vector<SBetClick>& clicks = m_betClicks[static_cast<size_t>(seat)];
    // Clicks past kMaxBetClicks are dropped while the call still returns 1, which bounds the list
    // of a seat.
    if (clicks.size() < kMaxBetClicks)
        clicks.push_back({ amount, seat });
    return 1;
}

void CPlayerHistoryLogger::ClearBetClicks(int32_t seat)
{
    if (IsSeat(seat))
        m_betClicks[static_cast<size_t>(seat)].clear();
}

size_t CPlayerHistoryLogger::GetBetClickCount(int32_t seat) const
{
    return IsSeat(seat) ? m_betClicks[static_cast<size_t>(seat)].size() : 0;
}

int32_t CPlayerHistoryLogger::LogBetClicks(int32_t customer, int32_t seat)
{
    if (m_logging == 0)
        return 1;
    if (!IsSeat(seat))
        return 0;
    std::vector<SBetClick>& clicks = m_betClicks[static_cast<size_t>(seat)];
    if (clicks.empty())
        return 1;
    std::string text = "BETORDER=";
    for (SBetClick const& click : clicks) {
        // Each click starts with a comma, the first one included: amounts A and B on seat 2 give
        // "BETORDER=,A,2,B,2;", and LogData puts "SEAT=2;" in front.
        text += ',';
        text += click.amount.ToString(-1, -1, xmoney::ROUND_TRUNCATE);
        text += ',';
        text += std::to_string(click.seat);
    }
    text += ';';
    // Emptied before the row is written, so that the same clicks cannot appear in a later row.
    clicks.clear();
    LogData(customer, seat, ROW_BET_CLICKS, text.c_str());
    return 1;
}

int32_t CPlayerHistoryLogger::LogData(int32_t customer, int32_t seat, int32_t type, char const* data)
{
    // Tested before the database pointer, so no database is needed while logging is off. Customer
    // 0 also succeeds without a row.
    if (m_logging == 0 || customer == 0)
        return 1;
    if (!m_database)
        return log.Error("CPlayerHistoryLogger::LogPlayerHistory: No db object!");
    std::string text = data ? data : "";
    if (IsSeat(seat))
        text = "SEAT=" + std::to_string(seat) + ";" + text;
    std::array<std::string, kParts> parts;
    // The text is cut first and its quotes doubled afterwards, so a doubled quote is never split
    // between two parts, but a part can reach twice kPartLength. Short text leaves the later parts
    // empty; characters beyond kParts times kPartLength are not stored.
    for (size_t part = 0; part < kParts; ++part) {
        size_t const start = part * kPartLength;
        if (start < text.size())
            parts[part] = DoubleQuotes(text.substr(start, kPartLength));
    }
    SPlayerSessionPair const* const session = FindSession(customer);
    if (!session) {
        log.Error(
            "CPlayerHistoryLogger::LogData: Unable to find playersession id for cust id! (cust_id == %d)", customer);
        return 0;
    }
    int32_t status = 0;
    if (m_database->PlayerHistoryInsert(session->playerSession, m_tableSession, m_round, type, parts[0].c_str(),
            parts[1].c_str(), parts[2].c_str(), parts[3].c_str(), status)
        && status != 0)
        return 1;
    std::unique_ptr<c2dbError> const error(m_database->GetLastDBError());
    if (error)
        log.Error("LogPlayerHistory: db call returned error:%.*s", static_cast<int>(sizeof error->m_message),
            error->m_message);
    else
        log.Error("LogPlayerHistory: db call returned FALSE");
    return 0;
}
