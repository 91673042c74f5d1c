/*
 * Runs the server side of a game table. Init sets up the listener, database, slot arrays and game,
 * ServerHandler then does one pass of work per call, and Exit takes everything down again. A pass
 * serves connections, expired reservations and client requests first and reaches RunState only
 * when the table is ready, awake and not going down. RunState leads a round through m_state, from
 * the new round over betting, closed bets and table info to the game. The seats, the table's one
 * deadline timer and the packet log are shared by these steps.
 */
#include "common/servertable/servertablebase.h"

#include "common/servertable/servercreatetable.h"
#include "common/servertable/userprocessconnection.h"
#include "common/session/forfungamesession.h"
#include "common/table/tableprotocol.h"
#include "db/conn/dbconn.h"
#include "db/record/c2dbuser.h"
#include "groundwork/log/log.h"
#include "groundwork/random/random.h"
#include "wirelink/comm/commremoteserver.h"
#include "wirelink/node/commnode.h"
#include "wirelink/node/timediffserver.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace {
ox::log::Log const log("game.general.servertablebase");

namespace tp = tableprotocol;

std::atomic<int> s_globalServerGameConfig { 0 };

// Which table owns which table node: the node's send hook is handed only the
// node, and several tables may live in one process.
class TableNodeOwners {
public:
    void Set(CCommNode const* node, CServerTableBase* table)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A node that is already listed gets its new table in place, so Find never meets two
        // entries for one node.
        for (auto& entry : m_entries) {
            if (entry.first == node) {
                entry.second = table;
                return;
            }
        }
        m_entries.emplace_back(node, table);
    }
    void Forget(CServerTableBase const* table)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Removes all nodes of the table. Exit and the destructor both come here; the second call
        // finds nothing and does no harm.
        std::erase_if(m_entries, [table](auto const& entry) { return entry.second == table; });
    }
    CServerTableBase* Find(CCommNode const* node)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto const& entry : m_entries) {
            if (entry.first == node)
                return entry.second;
        }
        return nullptr;
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<CCommNode const*, CServerTableBase*>> m_entries;
};

TableNodeOwners& Owners()
{
    static TableNodeOwners owners;
    return owners;
}

void CopyText(char (&to)[51], char const* from)
{
    // strncpy writes no terminator when the text has 50 characters or more, so the last byte is
    // set by hand. Longer texts are cut to 50 characters, and null becomes an empty text.
    std::strncpy(to, from ? from : "", 50);
    to[50] = '\0';
}
} // namespace

// ---- construction ----

CServerTableBase::CServerTableBase(bool nodeFlag)
    : CTableBase(DEDEVOE_SERVER, nodeFlag)
{
}

CServerTableBase::~CServerTableBase()
{
    Owners().Forget(this);
    // Sessions hold timers of this thread and a pointer to the table: they go first.
    m_gameSessions.clear();
}

void CServerTableBase::SetDatabase(
    char const* name, char const* user, char const* password, char const* database, DBType)
{
    // Nothing connects here, and the database type is ignored. Init later gives the first three
    // texts to Connect and the fourth to Use.
    CopyText(m_dbName, name);
    CopyText(m_dbUser, user);
    CopyText(m_dbPassword, password);
    CopyText(m_dbDatabase, database);
}

// A connection handed over before Init takes the place of the one Init would create. Init still
// initializes and connects it, and Exit destroys it, so a later Init starts with one of its own.
void CServerTableBase::UseDatabase(std::unique_ptr<CDBConn> database) { m_pDB = std::move(database); }

int CServerTableBase::ReadGlobalServerGameConfig() { return s_globalServerGameConfig.load(); }

void CServerTableBase::SetGlobalServerGameConfigForTesting(int answer) { s_globalServerGameConfig.store(answer); }

void CServerTableBase::SetPacketCallbackSend(NodeSendHook hook)
{
    // Without a table node the hook is dropped silently. Init installs TableNodeSendHook, so
    // another hook has to be set after Init to stay in place.
    if (m_pTableNode)
        m_pTableNode->SetPacketCallbackSend(hook);
}

void CServerTableBase::DrainDbErrors(CDBConn& database, char const* prefix, ox::log::Log const& channel)
{
    // Each call hands over one error, which the caller then owns and deletes; null ends the loop.
    while (c2dbError* error = database.GetLastDBError()) {
        channel.Error("%s%s", prefix, error->m_message);
        delete error;
    }
}

// ---- Init and Exit ----

int32_t CServerTableBase::Init(int32_t logQueue)
{
    int ok = 0;
    // The number drawn is thrown away; only the answer in ok counts. A table whose random
    // generator does not respond must not start.
    xRand(10, &ok);
    if (!ok)
        return log.Error("CServerTableBase::Init: No response from RNG.");

    m_logQueue = logQueue;
    if (logQueue != 0) {
        // A log queue also makes this a listening table. In mode 1 ServerHandler polls join and
        // history requests, and the table creator leaves the record in the database.
        m_mode = 1;
        if (!ReadGlobalServerGameConfig())
            return log.Error("CTableBase::InitTable Unable to read server global game config (games.cfg).");
        m_pListenServer.reset(new (std::nothrow) CCommRemoteServer());
        if (!m_pListenServer)
            return log.Error("Init: Unable to allocate memory");
        m_pListenServer->SetPort(0);
        m_pListenServer->SetCallbackFunction(ServerCallback, this, 0);
        m_pListenServer->SetClientLocationFromProxy(false);
        // Peers are not otherwise authenticated: only this machine's user
        // processes reach a table on loopback, and with a CA only those
        // holding a certificate it signed.
        m_pListenServer->SetBindAddress(m_listenAddress);
        // Encryption and the check of the peer's certificate are switched on together: a key and
        // certificate without a CA file change nothing here.
        if (!m_listenCAFile.empty()) {
            m_pListenServer->SetEncryption(true, m_listenKeyFile, m_listenCertificateFile);
            m_pListenServer->SetCAVerifyFile(m_listenCAFile);
        }
        if (!m_pListenServer->StartListen())
            return log.Error("StartListen failed");
    }

    if (!m_pTableNode || !m_pSlotAllocNode || !m_pPlayerNode || !m_pSlotStatusNode)
        return log.Error("CServerTableBase::Init: Nodes are missing");
    m_pTableNode->SetUseSessionIndex(1);
    // The owner is entered before the hook is installed, because the hook finds its table only
    // through this entry and would otherwise let packets pass unrecorded.
    Owners().Set(m_pTableNode.get(), this);
    m_pTableNode->SetPacketCallbackSend(TableNodeSendHook);

    m_pTableCreator.reset(new (std::nothrow) CServerCreateTable(this));
    if (!m_pTableCreator)
        return log.Error("CServerTableBase::Init: No memory for table creator");
    m_pTableCreator->Init(m_pSlotAllocNode.get());
    // The creator calls this from its Handler, which runs in a later pass, so setting the reader
    // on the next line is early enough.
    m_pTableCreator->SetParseFunction(&m_defaultGameValues, DefaultGameValues::ParseTableOptions);
    m_defaultGameValues.SetReader(GetTableName(), GetDefaultGameSettingsReader());

    // A negative slot count becomes 0. A new array of 0 elements is still not null, so a table
    // without slots passes the checks below; the empty parentheses set the elements to 0.
    int32_t const slots = std::max(GetSlotCount(), 0);
    m_pThinkFlags.reset(new (std::nothrow) int32_t[slots]());
    if (!m_pThinkFlags)
        return log.Error("CServerTableBase::Init: No memory for table creator");
    m_pPicIndexes.reset(new (std::nothrow) int32_t[slots]());
    if (!m_pPicIndexes)
        return log.Error("CServerTableBase::Init: No memory for picIndexes");
    m_pSlotSex.reset(new (std::nothrow) int32_t[slots]());
    if (!m_pSlotSex)
        return log.Error("CServerTableBase::Init: No memory for slotsex");
    // Noted only after all three arrays exist, so a failed allocation records no size. Exit puts
    // it back to 0.
    m_slotArrays = slots;
    m_pSlotAllocNode->SnoopSetSnooping(1);

    if (!m_pDB) {
        m_pDB.reset(new (std::nothrow) CDBConn());
        if (!m_pDB)
            return log.Error("CServerTableBase::Init: No memory for db");
    }
    if (!m_pDB->Init()) {
        DrainDbErrors(*m_pDB, "CServerTableBase::Init: db error: ", log);
        return log.Error("CServerTableBase::Init: Couldn't init db");
    }
    if (!m_pDB->Connect(m_dbName, m_dbUser, m_dbPassword, GetTableName())) {
        DrainDbErrors(*m_pDB, "CServerTableBase::Init: db error: ", log);
        // The password stays out of the line: a configured sink would write it.
        return log.Error("CServerTableBase::Init: Db couldn't connect (name: %s user: %s)", m_dbName, m_dbUser);
    }
    if (!m_pDB->Use(m_dbDatabase)) {
        DrainDbErrors(*m_pDB, "CServerTableBase::Init: db error: ", log);
        return log.Error("CServerTableBase::Init: Db couldn't use %s.", m_dbDatabase);
    }

    int32_t found = 0;
    uint32_t const tableId = static_cast<uint32_t>(GetTable().tableId());
    c2dbTable record;
    // The call can succeed without finding a row, so both answers are tested.
    if (!m_pDB->GetTableInfo(tableId, &record, found) || found == 0) {
        log.Error("GetTableInfo db call returned error:");
        DrainDbErrors(*m_pDB, "GetTableInfo error: ", log);
        return 0;
    }
    // Overwrites only the record part of this object. Reading into a local first means that a
    // failed read leaves the table's own fields as they were.
    static_cast<c2dbTable&>(*this) = record;

    std::string gameText;
    uint32_t gameNumber = 0;
    int gameInfo = 0;
    if (!m_pDB->GetGameInfo(static_cast<uint32_t>(GetTable().gameId()), gameText, gameNumber, gameInfo)) {
        DrainDbErrors(*m_pDB, "CServerTableBase::Init: db error: ", log);
        return log.Error("CServerTableBase::Init: Db couldn't get GameInfo");
    }
    m_gameInfo = gameInfo;

    if (m_restoreMode) {
        if (!LoadAndFilterReconnectLog())
            return log.Error("CServerTableBase::Init: Couldn't load and filter reconnect log");
        // Holds RunState back until ServerHandler has finished the restore and sets this to 1
        // again.
        m_ready = 0;
    }

    if (!m_playerHistoryLogger.Init(m_pDB.get(), GetTable(), slots))
        return log.Error("CServerTableBase::Init: Failed to init playerhistory.");
    if (!m_playerHistoryServer.Init(m_pDB.get(), m_pPlayerHistoryRequestNode.get()))
        return log.Error("CServerTableBase::Init: Failed to init playerhistory server.");

    m_pClientPresentation.reset(new (std::nothrow) ClientPresentation[slots]);
    if (!m_pClientPresentation)
        return log.Error("CServerTableBase::Init: No memory for presentation records");

    // The game's own setup comes after the nodes, arrays, database and history objects, so it can
    // rely on them, and before the timer starts, so its duration does not count against the
    // creation time.
    if (!ServerInit())
        return log.Error("CServerTableBase::Init: ServerInit failed");

    // The time-out is in seconds, the timer in milliseconds: 60 becomes 60000. While m_reserveId
    // is set and the creator is not ready, ServerHandler ends the table once this time has run
    // out.
    SetTimeoutTime(m_creationTimeOut * 1000, -1);
    StartTimer();
    if (m_restoreMode)
        SetSaveReconnect(1);
    if (IsPlayingTournament()) {
        log.Info("CServerTableBase::Init: Retrieving info about tournament %d", static_cast<int>(m_tournamentId));
        ReloadTournamentInfo();
    }
    return 1;
}

int32_t CServerTableBase::Exit()
{
    // Each session is destroyed while the map is still whole. A lookup made from its destructor
    // finds a null entry for its own user instead of a map in the middle of being cleared.
    for (auto& [user, session] : m_gameSessions)
        session.reset();
    m_gameSessions.clear();
    // The logger works on the connection Init lent it, so it has to end before the database is
    // released below.
    m_playerHistoryLogger.Exit();
    if (m_pTableCreator) {
        m_pTableCreator->Exit();
        m_pTableCreator.reset();
    }
    m_timeDiffServers.clear();
    ErasePackets();
    m_pThinkFlags.reset();
    m_pPicIndexes.reset();
    m_pSlotSex.reset();
    // The game shuts down while the database and the users still exist. The sessions and the three
    // slot arrays are already gone, so ServerExit must not touch them.
    int32_t const result = ServerExit();
    if (m_pDB) {
        m_pDB->Disconnect();
        m_pDB->Exit();
        m_pDB.reset();
    }
    m_users.clear();
    m_pClientPresentation.reset();
    m_slotArrays = 0;
    m_requestQueue.clear();
    ClearFloodList();
    DeleteAllComms();
    Owners().Forget(this);
    return result;
}

// ---- the table node's send hook ----

int32_t CServerTableBase::TableNodeSendHook(CCommNode* node, char*& data, uint32_t& length, int32_t& send)
{
    // Preset so that a packet from a node without a registered table still goes out.
    send = 1;
    CServerTableBase* table = Owners().Find(node);
    return table ? table->SendPacketCallback(data, length, send) : 1;
}

int32_t CServerTableBase::SendPacketCallback(char*& data, uint32_t& length, int32_t& keep)
{
    // Storing never holds a packet back: even when the copy cannot be allocated, the flag stays 1
    // and only the return value tells of the failure.
    keep = 1;
    if (m_packetStore != 1 || !data)
        return 1;
    try {
        m_packetLog.emplace_back(data, length);
    } catch (std::bad_alloc const&) {
        return log.Error("CServerTableBase::SendPacketCallback: Can't allocate memory for packet in log");
    }
    return 1;
}

// ---- the handler ----

int32_t CServerTableBase::HasChangedState() { return m_state != m_prevState || m_gameState != m_prevGameState ? 1 : 0; }

int32_t CServerTableBase::ServerHandler()
{
    // Taken before any step can change the state, so HasChangedState compares the outcome of this
    // pass with the state before it.
    m_prevState = m_state;
    m_prevGameState = m_gameState;

    bool const commsAlive = TickComms();
    if (!commsAlive && m_exclusive == 0 && m_goingDown == 0 && m_soloMode == 0) {
        // The first pass without a live connection only starts a countdown: an m_dieTimeOut of 30
        // gives user processes 30000 ms to come back. Exclusive and solo tables are left out.
        m_goingDown = 1;
        SetTimeoutTime(m_dieTimeOut * 1000, -1);
        StartTimer();
    }
    if (m_goingDown) {
        if (m_soloMode) {
            // Exit calls ServerExit once more, so a game's ServerExit has to bear being run twice.
            ServerExit();
            Exit();
            // Nothing is left to run the rest of the pass on.
            return 0;
        }
        // The pass after the last connection went answers true again: what
        // counts is whether a user process came back.
        if (!m_connections.empty()) {
            // As long as nobody has returned and time is left, the pass goes on with requests, but
            // RunState is not called, so the round stands still.
            m_goingDown = 0;
        } else if (TimeLeft() < 0) {
            return log.Error("CServerTableBase::ServerHandler: All comms are dead. Going down! (was waiting to die)");
        }
    }

    if (!m_pTableNode) {
        ExitTable();
        return log.Error("CServerTableBase::ServerHandler: TableNode is NULL! FATAL ERROR!");
    }

    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection* seat = Seat(slot);
        if (!seat || seat->m_reservedFor == 0
            || !seat->m_reservationTime.Timeout(static_cast<uint32_t>(m_reservedTimeOut)))
            continue;
        int32_t const occupant = seat->m_user;
        // The reservation to clear is the reserving user's: the occupant is 0
        // on a seat that was free when it was reserved.
        int32_t const reserving = seat->m_reservedFor;
        // A failed deallocation is only logged; the reservation is cleared either way.
        if (!SendDeallocateSlot(slot, occupant, tp::DEALLOC_REASON_LEFT))
            log.Error("CServerTableBase::ServerHandler: failed to deallocate reserved slot: %u, (playerID: %d)",
                static_cast<unsigned>(slot), occupant);
        RemoveReservedStatus(reserving);
    }

    if (m_mode == 1) {
        PollRequestQueue();
        HandlePlayerHistoryRequests();
    }

    if (!HandleTimeDiff())
        return log.Error("CServerTableBase::ServerHandler: HandleTimeDiff failed");
    if (!CheckForClientRequests())
        return log.Error("CServerTableBase::ServerHandler: CheckClientRequests failed");
    if (!m_soloMode && !CheckForPlayerNodeMessage())
        return log.Error("CServerTableBase::ServerHandler: CheckForPracticeMessage failed");
    // A reserve id of 0 means that no creation is pending, and only then are new allocation wishes
    // looked at. Otherwise the deadline set in Init applies until the creator is ready.
    if (m_reserveId == 0) {
        if (!CheckWantAlloc())
            return log.Error("CServerTableBase::ServerHandler: CheckWantAlloc failed");
    } else if (!m_creatorReady && TimeLeft() < 0) {
        SendExitSignal(m_reserveId);
        return log.Error("CServerTableBase::ServerHandler: Going down since client timed out when creating table");
    }

    // Phase 1 ends the pass here until the wait is over. The phase is read again below, so if the
    // wait moves it to 2, the restore follows in the same pass.
    if (m_restoreMode && m_restorePhase == 1 && !WaitForReconnectEnd())
        return 0;
    if (m_restoreMode && m_restorePhase == 2) {
        log.Info("Restoring server data start\n");
        RestoreServer();
        log.Info("Calling on eventual restore callback for gamespecific security logic\n");
        // The game is asked before DeleteRestore runs. When it refuses, the pass ends with the
        // restore data not yet deleted and the phase still at 2.
        if (!RestoreGameAlterationCallback())
            return log.Error("CServerTableBase::RestoreGameAlterationCallback returned FALSE.");
        log.Info("Deleting server data start\n");
        DeleteRestore();
        m_restorePhase = 0;
        log.Info("Reconnect data recovery completed!\n");
        // No creator is waited for after a restore: with the id at 0 the idle state skips the
        // table creator, and m_ready lets RunState run again.
        m_reserveId = 0;
        m_ready = 1;
        m_restoreHold = IsPlayingTournament() ? 0 : 1;
    }

    // A sleeping table has done all the work above but makes no progress in its round. The pass
    // that wakes it returns as well, so the round goes on with the next one.
    if (m_sleeping) {
        if (m_ready && TimeLeft() < 0)
            m_sleeping = 0;
        return 1;
    }
    if (!m_goingDown && m_ready && (m_creatorReady || m_reserveId == 0))
        return RunState();
    return 1;
}

int32_t CServerTableBase::RunState()
{
    // One case runs per call, so a state set by a step is acted on in the next pass at the
    // earliest, after connections and requests have been served again.
    switch (m_state) {
    case STATE_IDLE:
        // A pending creation comes first: the creator's Handler reads the record and finishes in
        // one call, which clears the id. Players are looked for from the next pass on, and an
        // empty table runs towards its idle time-out.
        if (m_reserveId != 0) {
            int32_t finished = 0;
            if (!m_pTableCreator || !m_pTableCreator->Handler(finished))
                return log.Error("CServerTableBase::ServerHandler: Error in tableCreator->Handler");
            if (finished)
                m_reserveId = 0;
        } else if (HavePlayers()) {
            RemoveIdleTimeout();
            BeginNewRound();
        } else {
            HandleIdleTimeout();
        }
        return 1;
    case STATE_NEW_ROUND:
        return StepNewRound();
    case STATE_BETTING:
        return StepBetting();
    case STATE_BETS_CLOSED:
        StepBetsClosed();
        return 1;
    case STATE_TABLE_INFO:
        return StepTableInfo();
    case STATE_GAME:
        // No next state is set here; leaving this state is up to the game.
        if (!GameHandler())
            return log.Error("CServerTableBase::ServerHandler: GameHandler failed");
        return 1;
    case STATE_PRESENTATION:
        if (m_soloMode) {
            m_state = STATE_GAME;
            return 1;
        }
        // A finished presentation leads back to STATE_GAME and not to a new round, so the game
        // regains control and may present again in the same round.
        CheckForPresentationDone();
        if (IsTablePresentationDone())
            m_state = STATE_GAME;
        return 1;
    default:
        return log.Error("CServerTableBase::ServerHandler: Default case reached. Server state is instable!");
    }
}

namespace {
// Milliseconds held to what the table clock takes: none below 0 (a
// negative time is no time), none beyond the 32-bit range.
int32_t ClockMilliseconds(int64_t ms) { return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, INT32_MAX)); }
} // namespace

int32_t CServerTableBase::StepNewRound()
{
    if (m_soloMode) {
        m_state = STATE_BETS_CLOSED;
        return 1;
    }
    // Stopping, erasing and starting again leaves the log with nothing but the packets sent from
    // this round's first message on.
    StopPacketStore();
    ErasePackets();
    StartPacketStore();
    // Raised before the message is built, so RoundID carries the new number. A failed send below
    // leaves the state at STATE_NEW_ROUND with the number already used.
    ++m_roundId;
    if (!SendChangeClientState(tp::CLIENTTABLEWAITNEWROUND))
        return log.Error("CServerTableBase::ServerHandler: SendChangeClientState CLIENTTABLEWAITNEWROUND");
    CCommNode& node = *m_pTableNode;
    if (!node.SendInit())
        return log.Error("CServerTableBase::ServerHandler: tableNode SendInit failed");
    if (!node.sendKCBL.NewItem(tp::kCommand, KSTRING, tp::kNewRound, KEND))
        return log.Error("CServerTableBase::ServerHandler: tableNode NewItem 'Command' failed");
    if (!node.sendKCBL.NewItem(tp::kTimeOut, KLONG, m_betTime, KEND))
        return log.Error("CServerTableBase::ServerHandler: tableNode NewItem 'TimeOut' failed");
    if (!node.sendKCBL.NewItem(tp::kServerTime, KLONG, static_cast<int32_t>(Tick(true).GetValue()), KEND))
        return log.Error("CServerTableBase::ServerHandler: tableNode NewItem 'ServerTime' failed");
    if (!node.sendKCBL.NewItem(tp::kRoundId, KULONG, m_roundId, KEND))
        return log.Error("CServerTableBase::ServerHandler: tableNode NewItem 'RoundID' failed");
    if (!node.SendKCBLPacket(false))
        return log.Error("CServerTableBase::ServerHandler: tableNode SendKCBLPacket failed");
    // A bet time comes from the game or from a crash store: any 32-bit
    // number. The clock takes what fits.
    int64_t const extra = GetServerExtraBetTime();
    // The product is formed in 64 bits: a bet time of 3,000,000 seconds gives 3,000,000,000 ms,
    // more than 32 bits with a sign can hold, and is cut to 2,147,483,647.
    SetTimeoutTime(ClockMilliseconds((int64_t { m_betTime } + extra) * 1000), -1);
    // The mark is compared with the time left, so the extra time is added to it. With 20 seconds
    // of bet time and 5 extra, the timer starts at 25000 and the mark is 15000, which is reached
    // after 10 seconds, half the plain bet time.
    m_halfTimeMark = ClockMilliseconds(int64_t { m_betTime } * 1000 / 2 + int64_t { m_extraBetTime } * 1000);
    m_halfTimeDone = 0;
    StartTimer();
    if (m_playerHistoryLogger.IsLogging()) {
        for (int32_t slot = 0; slot < SlotCount(); ++slot)
            m_playerHistoryLogger.ClearBetClicks(slot);
    }
    if (!SendChangeClientState(tp::CLIENTTABLECHECKBETS))
        return log.Error("CServerTableBase::ServerHandler: SendChangeClientState CLIENTTABLECHECKBETS");
    // Set before the game sends its own data, so an override of SendNewRoundData already sees the
    // betting state. If it fails, the table is in betting all the same.
    m_state = STATE_BETTING;
    if (!SendNewRoundData())
        return log.Error("CServerTableBase::ServerHandler: SendNewRoundData returned False");
    return 1;
}

int32_t CServerTableBase::StepBetting()
{
    if (m_soloMode) {
        m_state = STATE_BETS_CLOSED;
        return 1;
    }
    CCommNode& node = *m_pTableNode;
    // At most one packet is taken per pass. CheckForBets works on the received document, so the
    // packet is freed only after it.
    if (node.IsDataAvailable(false)) {
        if (!node.RecvKCBLPacket())
            return log.Error(
                "CServerTableBase::ServerHandler: CLIENTTABLEWAITNEWROUND tableNode RecvKCBLPacket failed!");
        log.Info("CServerTableBase::ServerHandler: Packet recvieved. Checking for bets table=%d",
            static_cast<int>(GetTable().tableId()));
        CheckForBets();
        node.RecvKCBLFree();
    }
    // Read after the packet was handled, so a bet that arrived just before the deadline is still
    // taken in before the bets close.
    int32_t const left = TimeLeft();
    int32_t const slots = SlotCount();
    if (left < 0 || HasAllPlayersFinalFlag() == 1) {
        for (int32_t slot = 0; slot < slots; ++slot)
            RemoveBetFlagForInvalidPlayers(slot);
        m_state = STATE_BETS_CLOSED;
        return 1;
    }
    if (!m_halfTimeDone && left <= m_halfTimeMark) {
        // Set before the loop so that the seats are cleared once per round; StepNewRound resets
        // it.
        m_halfTimeDone = 1;
        for (int32_t slot = 0; slot < slots; ++slot) {
            CPlayerConnection* seat = Seat(slot);
            // Only secondary seats that are taken or reserved and have no bet are given up. The
            // base IsBetInSlot answers 1 for each slot, so this happens only in games that
            // override it.
            if (!seat || !seat->m_secondarySeat || (seat->m_user == 0 && seat->m_reservedFor == 0) || IsBetInSlot(slot))
                continue;
            int32_t const user = seat->m_user;
            if (!SendDeallocateSlot(slot, user, tp::DEALLOC_REASON_LEFT))
                log.Error(
                    "CServerTableBase::ServerHandler: SendDeallocateSlot failed for player: %d slot: %d", user, slot);
        }
    }
    return 1;
}

void CServerTableBase::StepBetsClosed()
{
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection* seat = Seat(slot);
        // A swap makes this seat the secondary one; it is looked at once more.
        for (int pass = 0; pass < 2; ++pass) {
            if (!seat || seat->m_user == 0 || !seat->m_playing)
                break;
            // A bet sets the count of missed rounds back to 0, and so does a reservation, which
            // protects an absent user's seat from counting up.
            if (seat->m_betFlag || seat->m_reservedFor != 0) {
                log.Info("Player Bet: %d\n", slot);
                seat->m_timeOuts = 0;
                break;
            }
            int32_t const user = seat->m_user;
            // A secondary seat without a bet is given up at once, while a primary seat is kept and
            // has the missed round counted.
            if (seat->m_secondarySeat) {
                if (!SendDeallocateSlot(slot, user, tp::DEALLOC_REASON_LEFT))
                    log.Error("CServerTableBase::ServerHandler: SendDeallocateSlot failed for player: %d slot: %d",
                        user, slot);
                break;
            }
            // Say user 7 has his primary seat in slot 1 without a bet and a secondary seat in slot
            // 3 with one. The flags are swapped, slot 3 becomes primary, and the second pass finds
            // slot 1 to be secondary without a bet and gives it up. The user keeps the seat he has
            // bet on.
            int32_t swapWith = -1;
            for (int32_t other = 0; other < slots; ++other) {
                CPlayerConnection const* candidate = Seat(other);
                if (other != slot && candidate && candidate->m_user == user && candidate->m_secondarySeat
                    && candidate->m_betFlag) {
                    swapWith = other;
                    break;
                }
            }
            if (swapWith >= 0) {
                CPlayerConnection* other = Seat(swapWith);
                std::swap(seat->m_secondarySeat, other->m_secondarySeat);
                // The swap changed both seats, so both are sent to the clients and written to the
                // database.
                SendIconData(slot, 0);
                SendIconData(swapWith, 0);
                WriteUserToDb(slot);
                WriteUserToDb(swapWith);
            }
            // BeginNewRound compares this count with m_maxTimeOuts. With a limit of 3, the third
            // missed round in a row costs the seat when the next round begins.
            ++seat->m_timeOuts;
            log.Info("Player Timeout: %d, %d\n", slot, seat->m_timeOuts);
            if (swapWith < 0)
                break;
        }
    }
    // Runs after the seats are settled, so only the bets that remain are logged.
    LogStartRound();
    m_state = STATE_TABLE_INFO;
}

int32_t CServerTableBase::StepTableInfo()
{
    if (m_soloMode) {
        m_state = STATE_GAME;
        return 1;
    }
    if (!SendThinkBubbles(0))
        return log.Error("CServerTableBase::ServerHandler: SendThinkBubbles failed");
    if (!SendChangeClientState(tp::CLIENTTABLERECVTABLEINFO))
        return log.Error("CServerTableBase::ServerHandler: SendChangeClientState CLIENTTABLERECVTABLEINFO");
    if (!SendTableInfo())
        return log.Error("CServerTableBase::ServerHandler: SendTableInfo failed");
    // The state moves on before the tournament update, whose result is not looked at, so trouble
    // there cannot hold up the round.
    m_state = STATE_GAME;
    SendUpdatedTournamentInfo();
    return 1;
}

void CServerTableBase::BeginNewRound()
{
    if (m_pTableNode)
        m_pTableNode->NewSessionIndex();
    // RunState has already asked this; the check serves other callers, returning a table without
    // players to idle with its packet log emptied.
    if (!HavePlayers()) {
        log.Info("Going inactive...for Table=%d\n", static_cast<int>(GetTable().tableId()));
        StopPacketStore();
        ErasePackets();
        m_state = STATE_IDLE;
        return;
    }
    m_state = STATE_NEW_ROUND;
    int32_t const slots = SlotCount();
    if (!m_soloMode) {
        for (int32_t slot = 0; slot < slots; ++slot) {
            CPlayerConnection* seat = Seat(slot);
            if (!seat)
                continue;
            // The array has the size Init allocated, so the slot count must not have grown since.
            // Taken seats get 1, free ones 0.
            m_pThinkFlags[slot] = seat->m_user != 0 ? 1 : 0;
            if (seat->m_playing && seat->m_reservedFor == 0 && seat->m_timeOuts >= m_maxTimeOuts) {
                // The permission to rejoin and the timer message both need the user's number, so
                // they come before PlayerTimeOut, which takes the player off the seat. Reserved
                // seats are spared even when their count has reached the limit.
                m_playerHistoryLogger.SetPlayerMayRejoin(seat->m_user, true);
                SendGameTimer(seat->m_user, 0, 0);
                PlayerTimeOut(slot, tp::DEALLOC_REASON_LEFT);
            }
        }
        SendMoneyData(-1, 0);
        SendThinkBubbles(0);
        SendTournamentInfo();
    }
    ZeroPlayerBetFlags();
    InitNewRound();

    // One session that throws does not keep the others from starting their round. The failure is
    // raised once after the loop, as a runtime_error whatever was thrown, and then the generator
    // check below is not reached.
    bool threw = false;
    for (auto& [user, session] : m_gameSessions) {
        try {
            if (session)
                session->NewRound();
        } catch (...) {
            threw = true;
        }
    }
    if (threw)
        throw std::runtime_error("Not enough space for logs");

    // The same probe as in Init, repeated with each round because the generator may stop
    // responding while the table runs.
    int ok = 0;
    xRand(10, &ok);
    if (!ok) {
        log.Error("CServerTableBase::BeginNewRound: No response from RNG.");
        CrashAllUsers();
    }
}

bool CServerTableBase::EndRound()
{
    EndTournamentRound();
    return true;
}

void CServerTableBase::LogStartRound()
{
    int32_t const slots = SlotCount();
    for (int32_t slot = 0; slot < slots; ++slot) {
        CPlayerConnection const* seat = Seat(slot);
        if (!seat || seat->m_user == 0 || !seat->m_betFlag)
            continue;
        // A user who has bet on two seats gets this call twice, once for each seat. A user without
        // a session is passed over.
        if (GameSessionBase* session = GetGameSession(static_cast<uint32_t>(seat->m_user)))
            session->LogStartRound();
    }
}

// ---- game sessions ----

GameSessionBase* CServerTableBase::GetGameSession(uint32_t user) const
{
    auto const found = m_gameSessions.find(user);
    // The map keeps ownership: the pointer is good only until FinishSession or Exit removes the
    // session.
    return found == m_gameSessions.end() ? nullptr : found->second.get();
}

GameSessionBase* CServerTableBase::CreateGameSession(uint32_t user)
{
    log.Info("creating game session for cust %u", static_cast<unsigned>(user));
    log.Info("game session type: for fun");
    // The session is given plain pointers to the database connection and to this table. That is
    // why Exit drops the sessions before it releases the connection.
    std::unique_ptr<GameSessionBase> session(new (std::nothrow) ForFunGameSession(m_pDB.get(), this, user,
        static_cast<uint32_t>(GetTable().gameId()), static_cast<uint32_t>(GetTable().tableId())));
    if (!session) {
        log.Error("no game session allocated");
        return nullptr;
    }
    return AdoptGameSession(user, std::move(session));
}

GameSessionBase* CServerTableBase::AdoptGameSession(uint32_t user, std::unique_ptr<GameSessionBase> session)
{
    if (!session)
        return nullptr;
    // A session enters the map only after its Init has succeeded. One that fails is finished with
    // false and destroyed on return, so callers must not use it after a null result.
    if (!session->Init()) {
        session->Finish(false);
        log.Error("game session failed to init for cust %u", static_cast<unsigned>(user));
        return nullptr;
    }
    // Called without a value, try_emplace adds an empty entry only for a new user; an existing
    // session stays untouched and the new one is given up. The empty entry is filled right below,
    // so the map holds no null session.
    auto [at, inserted] = m_gameSessions.try_emplace(user);
    if (!inserted) {
        log.Error("game session already exists for cust %u", static_cast<unsigned>(user));
        session->Finish(false);
        return nullptr;
    }
    at->second = std::move(session);
    return at->second.get();
}

void CServerTableBase::SetWaitForTransactionsDone(bool wait, uint32_t user)
{
    // User 0 stands for all sessions; a number without a session is ignored.
    if (user != 0) {
        if (GameSessionBase* session = GetGameSession(user))
            session->SetWaitForTransactionsDone(wait);
        return;
    }
    for (auto& [id, session] : m_gameSessions)
        session->SetWaitForTransactionsDone(wait);
}

void CServerTableBase::FinishSession(uint32_t user, bool keep, char const* caller)
{
    auto const found = m_gameSessions.find(user);
    if (found == m_gameSessions.end())
        return;
    log.Info("%s: finishing game session for cust %u", caller, static_cast<unsigned>(user));
    // A failed Finish is only logged and the session is destroyed all the same, so it cannot be
    // tried again. The caller's name serves the log lines alone.
    if (!found->second->Finish(keep))
        log.Error("%s: game session could not be finished for cust %u", caller, static_cast<unsigned>(user));
    m_gameSessions.erase(found);
}

// ---- defaults of the virtual operations ----

int32_t CServerTableBase::SetRestoreMode(int32_t mode)
{
    CTableBase::SetRestoreMode(mode);
    // Phase 0 matches neither the wait nor the restore in ServerHandler, so switching the mode on
    // restores nothing until the phase moves on.
    if (mode)
        m_restorePhase = 0;
    else
        m_restoreHold = 0;
    return 1;
}

// The defaults that answer 1 let the calling step go on, so a game overrides only what it needs.
// In SendNewRoundData and RestoreGameAlterationCallback a 0 from an override makes ServerHandler
// fail.
int32_t CServerTableBase::IsBetInSlot(int32_t) { return 1; }
void CServerTableBase::RemoveBetFlagForInvalidPlayers(int32_t) { }
int CServerTableBase::AddCustomDataCallback(int32_t) { return 1; }
int32_t CServerTableBase::AddPlayerMoneyCallback(int32_t) { return 1; }
int32_t CServerTableBase::IsActiveGameRound(uint32_t) { return 1; }
void CServerTableBase::ReserveCallback(int32_t) { }
int32_t CServerTableBase::SendNewRoundData() { return 1; }
uint32_t CServerTableBase::GetServerExtraBetTime() { return static_cast<uint32_t>(m_extraBetTime); }
void CServerTableBase::StartServerMillionSpin(int32_t) { }
void CServerTableBase::ClientPresentationTimedOut() { }
void CServerTableBase::PlayerRestored(int32_t) { }
int CServerTableBase::RestoreGameAlterationCallback() { return 1; }

void CServerTableBase::HandlePlayerHistoryRequests()
{
    CCommNode* node = m_pPlayerHistoryRequestNode.get();
    // The tests run from left to right, so a packet is fetched only when one is waiting, and at
    // most one per pass. None of these exits leaves a received packet behind to be freed.
    if (!node || !node->IsDataAvailable(false) || !node->RecvKCBLPacket())
        return;
    CKCBL& received = node->recvKCBL;
    received.MainChunk();
    received.FirstItem();
    if (received.FindItem(tp::kPlayerHistory)) {
        // FindItem has moved the position, so it is set back for HandleCmd to read the document
        // from its start.
        received.MainChunk();
        received.FirstItem();
        m_playerHistoryServer.HandleCmd(received, -1);
    }
    // Runs for packets without a history request too, so each packet received here is released.
    node->RecvKCBLFree();
}
