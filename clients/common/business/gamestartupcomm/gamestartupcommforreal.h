#pragma once

#include "common/business/gamestartupcomm/gamestartupcommbase.h"
#include "common/connection/connection.h"
#include "groundwork/core/tick.h"
#include "timer/alarm/repeatabletimer.h"

#include <cstdint>
#include <functional>

class CKCBL;

namespace common {

class GameStartupParameters;

// The real-money handshake with the user process: create a table, join one,
// or ask a table's owner to let the player in. The constructor sends the
// request; the answer is looked for every 100 ms. Whatever happens, the
// handshake acknowledges once and ends: with the answer, or with answer 0
// and its table id when the request could not go out (then on its first
// update), the answer could not be read, or none came within the wait
// limit. `connection` must outlive the handshake.
class GameStartupCommForReal : public GameStartupCommBase {
public:
    static constexpr uint32_t kDefaultWaitLimit = 60000;

    // Creates a table.
    explicit GameStartupCommForReal(
        GameStartupParameters const& parameters, Connection& connection = Connection::Instance());
    // Joins the table.
    explicit GameStartupCommForReal(int32_t tableId, Connection& connection = Connection::Instance());
    // Asks the table's owner to let the player in.
    GameStartupCommForReal(int32_t tableId, char const* text, Connection& connection = Connection::Instance());
    ~GameStartupCommForReal() override;

    UpdateCode Update(float seconds) override;

    [[nodiscard]] int32_t GetResponse() const { return m_answer; }
    [[nodiscard]] int32_t GetNewTableId() const { return m_tableId; }
    // Acknowledged: the handshake is over.
    [[nodiscard]] bool IsFinished() const { return m_finished; }
    // How long the handshake waits for its answer (the session's setting).
    void SetWaitLimit(uint32_t ms) { m_waitLimit = ms; }

private:
    using WaitStep = bool (GameStartupCommForReal::*)(int& done);

    // Sends the request's items and starts waiting with `step`.
    void Send(std::function<bool(CKCBL& items)> const& write, WaitStep step, int32_t tableId);
    bool WaitResponse_Create(int& done);
    bool WaitResponse_Join(int& done);
    bool WaitResponse_InviteReqJoin(int& done);
    // The common part of the wait steps; `read` takes the "Answer" item.
    bool WaitFor(char const* answerItem, int& done, bool (GameStartupCommForReal::*read)(CKCBL& answer));
    bool ReadCreated(CKCBL& answer);
    bool ReadJoined(CKCBL& answer);
    bool ReadInvited(CKCBL& answer);
    void WaitingForResponse();
    // Acknowledges and leaves the task manager.
    void Finish(int32_t answer);

    WaitStep m_waitStep { nullptr };
    Connection& m_connection;
    int32_t m_tableId { 0 };
    int32_t m_answer { 0 };
    timer::RepeatableTimer m_timer;
    ::Tick m_since;
    uint32_t m_waitLimit { kDefaultWaitLimit };
    // Acknowledge 0 on the first update: the request never went out.
    bool m_failedAtStart { false };
    bool m_finished { false };
};

} // namespace common
