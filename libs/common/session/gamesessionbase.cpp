/*
 * A repeating timer drives the session: Init starts it, and each pass measures the time since the
 * session start and sends the player whatever messages are due through the table. The booking
 * methods here touch no database; they add to the totals that the reality check reports. The limit
 * pass sets a flag that PPCheckUserLimits later turns into a lock. Init must run before any timed
 * message can appear, and the destructor removes the timers.
 */
#include "common/session/gamesessionbase.h"

#include "common/servertable/servertablebase.h"
#include "db/conn/dbconn.h"
#include "groundwork/log/log.h"

#include <string>

namespace {
ox::log::Log const log("game.general.gamesessionhandler");

constexpr uint32_t kTimerInterval = 30000; // ms
// The 30-second timer would fire a due reality check up to one interval
// late; it rather fires it up to 20 s early.
constexpr uint32_t kRealityCheckEarly = 20000; // ms
} // namespace

// Multiplied in 64 bits: 71582 minutes give 4294920000 ms and still fit, while 71583 would give
// 4294980000 and are cut to UINT32_MAX.
uint32_t GameSessionBase::MinutesToMs(uint32_t minutes)
{
    uint64_t const ms = static_cast<uint64_t>(minutes) * 60000u;
    return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

GameSessionBase::GameSessionBase(CDBConn* database, CServerTableBase* table, uint32_t customer, uint32_t gameId,
    uint32_t tableId, uint32_t realityCheckMinutes, uint32_t sessionLimitMinutes, bool limitsActive)
    : m_database(database)
    , m_table(table)
    , m_customer(customer)
    , m_gameId(gameId)
    , m_tableId(tableId)
    , m_realityCheckInterval(MinutesToMs(realityCheckMinutes))
    , m_sessionLimit(MinutesToMs(sessionLimitMinutes))
    , m_limitsActive(limitsActive)
{
    m_lastRealityCheck.Update();
    m_sessionStart.Update();
}

GameSessionBase::~GameSessionBase() { RemoveAllTimers(); }

// Without a table no timer is started and the result is still true, as there is nobody to send to.
bool GameSessionBase::Init()
{
    if (!m_table)
        return true;
    if (!AddTimer(kTimerInterval, true, false))
        return false;
    // The session time starts again here, so the time between construction and Init is not charged
    // to the player.
    m_sessionStart.Update();
    m_table->SendGameTimer(static_cast<int32_t>(m_customer), 1, 0);
    return true;
}

void GameSessionBase::TimerHandler(uint32_t, uint32_t, bool)
{
    uint32_t const elapsed = m_sessionStart.Elapsed();
    uint32_t const minutes = elapsed / 60000u;
    if (!m_table || !m_table->SendGameTimer(static_cast<int32_t>(m_customer), 1, minutes))
        log.Error("GameSessionBase::TimerHandler: Sending game timer error.");
    // Without active limits a pass ends after the game timer, whatever interval and limit are set.
    if (!m_limitsActive)
        return;

    if (m_realityCheckInterval != 0 && elapsed >= m_realityCheckInterval) {
        // With a 60-minute interval, a pass 3590000 ms after the last check gives 3610000, more
        // than 3600000, and the check goes out now instead of 20 s late at the next pass. The
        // first check gets no such lead, because the session time must have reached the full
        // interval. The 64-bit sum can't wrap.
        uint64_t const sinceLast = static_cast<uint64_t>(m_lastRealityCheck.Elapsed()) + kRealityCheckEarly;
        if (m_firstRealityCheckPending || sinceLast > m_realityCheckInterval) {
            m_firstRealityCheckPending = false;
            // Restarted before the send, so a failed message is logged and not tried again until
            // the next check is due.
            m_lastRealityCheck.Update();
            if (!m_table
                || !m_table->SendRealityCheck(static_cast<int32_t>(m_customer), minutes, m_totalWagered, m_totalWon))
                log.Error("GameSessionBase::TimerHandler: Failed to call SendRealityCheck.");
        }
    }

    // The flag makes this a one-time event and is set even if the message fails, so the lock
    // doesn't depend on the player being reached.
    if (!m_sessionLimitExceeded && m_sessionLimit != 0 && elapsed >= m_sessionLimit) {
        m_sessionLimitExceeded = true;
        if (!m_table || !m_table->SendSessionLimitExceeded(static_cast<int32_t>(m_customer), m_sessionLimit / 60000u))
            log.Error("GameSessionBase::TimerHandler: Failed to call SendSessionLimitExceeded.");
        // The game timer and the reality checks hang on the same timer and end with it.
        RemoveAllTimers();
    }
}

bool GameSessionBase::Finish(bool) { return true; }
bool GameSessionBase::StoreReconnect() { return true; }
bool GameSessionBase::RestoreReconnect() { return true; }
void GameSessionBase::DeleteReconnect() { }
void GameSessionBase::NewRound() { }

bool GameSessionBase::DecIncUserCash(xmoney const& decrease, int32_t, xmoney const& increase, int32_t)
{
    m_totalWagered += decrease;
    m_totalWon += increase;
    return true;
}

bool GameSessionBase::JPIncrease(uint32_t, uint32_t, xmoney const& amount, bool countAsBet)
{
    if (countAsBet)
        m_totalWagered += amount;
    return true;
}

// `paid` is read here and not filled in, so it must already hold the payout when this runs.
bool GameSessionBase::JPDecrease(uint32_t, uint32_t, xmoney const&, xmoney& paid)
{
    m_totalWon += paid;
    return true;
}

bool GameSessionBase::AddFreeGameRound(uint32_t) { return true; }

bool GameSessionBase::AddFreeGameWin(uint32_t, xmoney const& amount)
{
    m_totalWon += amount;
    return true;
}

// The immediate pass makes a limit that has already been passed take effect now: 30 minutes set at
// minute 45 compares 2700000 with 1800000 ms and is exceeded at once, if limits are active.
void GameSessionBase::SetSessionLimit(uint32_t minutes)
{
    m_sessionLimit = MinutesToMs(minutes);
    TimerHandler(60000, 0, true);
}

void GameSessionBase::SetRealityCheckInterval(uint32_t minutes)
{
    m_realityCheckInterval = MinutesToMs(minutes);
    TimerHandler(60000, 0, true);
}

void GameSessionBase::SetWaitForTransactionsDone(bool wait) { m_waitForTransactions = wait; }
void GameSessionBase::LogStartRound() { }

// The result tells whether the check worked; whether the player is locked is in `locked`. A caller
// must test the result first.
bool GameSessionBase::PPCheckUserLimits(bool& locked, bool lockOnly, bool thirdFlag)
{
    if (!m_table) {
        locked = false;
        return true;
    }
    std::string until;
    std::string by;
    std::string reason;
    xmoney remainingLoss;
    xmoney remainingWager;
    if (lockOnly) {
        int32_t const ok = m_database ? m_database->PPCheckUserLock(m_customer, locked, until, by, reason) : 0;
        if (!ok)
            return log.Error("GameSessionBase::PPCheckUserLimits: PPCheckUserLock failed");
        // The lock query yields no amounts, so they are filled in: 0 for a locked player, -1
        // otherwise. The -1 is not sent from here, since an unlocked player gets no message in
        // this mode.
        remainingLoss = remainingWager = xmoney(locked ? 0 : -1);
    } else {
        int32_t const ok = m_database ? m_database->PPCheckDailyResult(
                               m_customer, locked, until, by, reason, remainingLoss, remainingWager, !thirdFlag)
                                      : 0;
        if (!ok)
            return log.Error("GameSessionBase::PPCheckUserLimits: PPCheckDailyResult failed");
    }
    if (locked || !lockOnly) {
        if (!m_table->SendBetLimitUpdate(static_cast<int32_t>(m_customer), remainingLoss, remainingWager, locked,
                until.c_str(), by.c_str(), reason.c_str()))
            return log.Error("GameSessionBase::PPCheckUserLimits: SendBetLimitUpdate failed for user id %d for time %s",
                static_cast<int>(m_customer), until.c_str());
    }
    // Applied after the message, which therefore carries the database's lock alone. When the
    // session waits for transactions, the lock holds off until m_transactionsDone is set.
    if (m_sessionLimitExceeded && (!m_waitForTransactions || m_transactionsDone))
        locked = true;
    return true;
}

// A disabled game is still a successful check: the result is true and `disabled` holds the answer.
// If the lookup fails, `disabled` is left as the caller had it.
bool GameSessionBase::CheckGameStatus(bool& disabled)
{
    if (!m_table) {
        disabled = false;
        return true;
    }
    bool enabled = false;
    if (!m_database || !m_database->IsGameEnabled(m_customer, m_gameId, enabled))
        return log.Error("GameSessionBase::IsGameEnabled: IsGameDisabled failed");
    disabled = !enabled;
    if (enabled)
        return true;
    log.Info("GameSessionBase::CheckGameStatus: Player %d playing locked game %d", static_cast<int>(m_customer),
        static_cast<int>(m_gameId));
    if (!m_table->SendGameDisabled(static_cast<int32_t>(m_customer), m_gameId))
        return log.Error("GameSessionBase::CheckGameStatus: Failed to call SendGameDisabled.");
    return true;
}
