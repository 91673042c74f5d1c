/*
 * Runs one table request over the info node, from sending it to acknowledging its outcome. Each
 * constructor passes Send a writer for the request's items and the wait step for the matching
 * answer. The timer then calls WaitingForResponse, which runs that step through WaitFor until the
 * answer is read, an error occurs or the time is up. All these outcomes end in Finish; a request
 * that could not leave gets there through Update instead of the timer.
 */
#include "common/business/gamestartupcomm/gamestartupcommforreal.h"

#include "common/business/gamestartupcomm/gamestartupparameters.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "wirelink/node/commnode.h"

static ox::log::Log const log("common.gamestartup");

namespace common {

GameStartupCommForReal::GameStartupCommForReal(GameStartupParameters const& p, Connection& connection)
    : m_connection(connection)
{
    Send(
        [&p](CKCBL& items) {
            // The writer runs inside Send, so holding p by reference is enough. Counted from 0,
            // "Tbl" holds the game id, values 1 and 2, the mode, the eight parameters at 4 to 11,
            // two zeros, then value 14.
            return items.NewItem("CreateTable", KEND) && items.NewItem("StartAtTableId", KLONG, p.startAtTableId, KEND)
                && items.NewItem("TournamentId", KLONG, p.tournamentId, KEND)
                && items.NewItem("TournamentMultiPlayer", KBOOL, p.tournamentMultiPlayer != 0, KEND)
                && items.NewItem("Tbl", KLONG, p.gameId, KLONG, p.tblValue1, KLONG, p.tblValue2, KLONG, p.tableMode,
                    KLONG, p.tableParameters[0], KLONG, p.tableParameters[1], KLONG, p.tableParameters[2], KLONG,
                    p.tableParameters[3], KLONG, p.tableParameters[4], KLONG, p.tableParameters[5], KLONG,
                    p.tableParameters[6], KLONG, p.tableParameters[7], KLONG, int32_t { 0 }, KLONG, int32_t { 0 },
                    KLONG, p.tblValue14, KEND)
                && items.NewItem("BetLimits", KMONEY, &p.betLimits[0], KMONEY, &p.betLimits[1], KEND);
        },
        &GameStartupCommForReal::WaitResponse_Create, 0);
}

GameStartupCommForReal::GameStartupCommForReal(int32_t tableId, Connection& connection)
    : m_connection(connection)
{
    Send(
        [tableId](CKCBL& items) {
            return items.NewItem("JoinTable", KEND)
                && items.NewItem("TableId", KLONG, tableId, KLONG, int32_t { -1 }, KEND);
        },
        &GameStartupCommForReal::WaitResponse_Join, tableId);
}

GameStartupCommForReal::GameStartupCommForReal(int32_t tableId, char const* text, Connection& connection)
    : m_connection(connection)
{
    // A null text is sent as an empty one.
    std::string const request = text ? text : "";
    Send(
        [tableId, &request](CKCBL& items) {
            return items.NewItem("RequestJoin", KEND)
                && items.NewItem("TableId", KLONG, tableId, KLONG, int32_t { -1 }, KSTRING, request, KEND);
        },
        &GameStartupCommForReal::WaitResponse_InviteReqJoin, tableId);
}

// The timer calls into this object, so it must not run on after it.
GameStartupCommForReal::~GameStartupCommForReal() { m_timer.Stop(); }

void GameStartupCommForReal::Send(std::function<bool(CKCBL& items)> const& write, WaitStep step, int32_t tableId)
{
    m_timer.SetNotify(this, &GameStartupCommForReal::WaitingForResponse, "GameStartupCommForReal::WaitingForResponse");
    // Set before anything can fail, since the failure acknowledgement carries it too.
    m_tableId = tableId;
    CCommNode* node = m_connection.GetInfoNode();
    if (!node) {
        log.Error("GameStartupCommForReal: infoNode for connection is not created");
        SetError(true);
        m_failedAtStart = true;
        return;
    }
    bool sent = node->SendInit() != 0;
    if (sent && !write(node->sendKCBL)) {
        node->SendInit(); // nothing half-written goes out with the next packet
        sent = false;
    }
    if (sent)
        sent = node->SendKCBLPacket(false) != 0;
    if (!sent) {
        // No answer can come to a request that never left.
        log.Info("Unable to send KCBL packet on node\n");
        // Update sends the acknowledgement later, outside the constructor.
        m_failedAtStart = true;
        return;
    }
    m_waitStep = step;
    m_since = ::Tick(true);
    m_timer.Start(100, -1);
}

Task::UpdateCode GameStartupCommForReal::Update(float /*seconds*/)
{
    if (m_failedAtStart && !m_finished)
        Finish(0);
    return m_finished ? Finished : Continue;
}

void GameStartupCommForReal::Finish(int32_t answer)
{
    // Without a step, a further timer call returns at once.
    m_waitStep = nullptr;
    m_timer.Stop();
    m_finished = true;
    SendNotificationMessage(answer, m_tableId);
    EndTask();
}

// Returns false when the answer cannot be read; true with `done` untouched means keep waiting.
// Peeking first means that a packet is received only once the awaited item shows. From then on
// every way out frees the received packet.
bool GameStartupCommForReal::WaitFor(char const* answerItem, int& done, bool (GameStartupCommForReal::*read)(CKCBL&))
{
    if (!m_connection.PeekInfoNodeItem(answerItem))
        return true;
    CCommNode* node = m_connection.GetInfoNode();
    if (!node->RecvKCBLPacket()) {
        node->RecvKCBLFree();
        return false;
    }
    CKCBL& answer = node->recvKCBL;
    answer.RestartMode(1);
    answer.MainChunk();
    answer.FirstItem();
    if (!answer.FindItem(answerItem)) {
        node->RecvKCBLFree();
        return true;
    }
    // `read` takes its values from the "Answer" item, so that item must be found first.
    if (!answer.FindItem("Answer") || !(this->*read)(answer)) {
        log.Error("Couldn't get answer");
        node->RecvKCBLFree();
        return false;
    }
    done = 1;
    node->RecvKCBLFree();
    return true;
}

bool GameStartupCommForReal::ReadCreated(CKCBL& answer)
{
    int32_t accepted = 0;
    int32_t tableId = 0;
    if (!answer.GetLong(0, &accepted) || !answer.GetLong(1, &tableId))
        return false;
    // Kept even on a refusal, so the acknowledgement carries the server's table id. Accepted 1
    // with table 0 still counts as refused: the answer becomes 0.
    m_tableId = tableId;
    m_answer = accepted != 0 && tableId != 0 ? 1 : 0;
    return true;
}

bool GameStartupCommForReal::ReadJoined(CKCBL& answer)
{
    int32_t accepted = 0;
    if (!answer.GetLong(0, &accepted))
        return false;
    m_answer = accepted != 0 ? 1 : 0;
    return true;
}

// Unlike the other two readers, this passes the server's number on unchanged instead of reducing
// it to 0 or 1.
bool GameStartupCommForReal::ReadInvited(CKCBL& answer) { return answer.GetLong(0, &m_answer) != 0; }

bool GameStartupCommForReal::WaitResponse_Create(int& done)
{
    return WaitFor("ProcessCreated", done, &GameStartupCommForReal::ReadCreated);
}

bool GameStartupCommForReal::WaitResponse_Join(int& done)
{
    return WaitFor("RequestAnswer", done, &GameStartupCommForReal::ReadJoined);
}

bool GameStartupCommForReal::WaitResponse_InviteReqJoin(int& done)
{
    return WaitFor("RequestAnswer", done, &GameStartupCommForReal::ReadInvited);
}

void GameStartupCommForReal::WaitingForResponse()
{
    if (!m_waitStep)
        return;
    int done = 0;
    if (!(this->*m_waitStep)(done)) {
        log.Error("WaitingForResponse: WaitResponse_* function returned false!");
        Finish(0);
        return;
    }
    if (done == 1) {
        Finish(m_answer);
        return;
    }
    // Checked after the step, so an answer found on the last call still counts. With the default
    // limit, 60000 ms elapsed still waits and 60001 gives up.
    if (m_since.Elapsed() > m_waitLimit) {
        log.Warning(
            "GameStartupCommForReal::WaitingForResponse: No answer within %u ms", static_cast<unsigned>(m_waitLimit));
        Finish(0);
    }
}

} // namespace common
