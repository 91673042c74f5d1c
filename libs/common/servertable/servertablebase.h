#pragma once

#include "common/history/playerhistorylogger.h"
#include "common/history/playerhistoryserver.h"
#include "common/servertable/defaultgamevalues.h"
#include "common/servertable/joinrequest.h"
#include "common/servertable/requestfloodguard.h"
#include "common/servertable/varstore.h"
#include "common/table/tablebase.h"
#include "db/conn/dbtypes.h"
#include "groundwork/core/tick.h"
#include "groundwork/money/xmoney.h"
#include "wirelink/node/commnode.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CCommRemoteServer;
class CCommRemoteServerBase;
class CDBConn;
class CServerCreateTable;
class CTimeDiffServer;
class DefaultGameSettingsReader;
class GameSessionBase;
struct SXPacket;
struct SXPacketCNode;
struct UserProcessConnection;
struct c2dbUser;
namespace ox::log {
class Log;
}

// Per-seat presentation state while the clients show a round's result.
enum CPSTATE : int32_t {
    CPSTATE_IDLE = 0,
    CPSTATE_RUNNING = 1,
    CPSTATE_NOCLIENT = 2,
};

// The server half of a game table and the base of every game module's
// server table. It owns the practice database connection, runs the round
// cycle in ServerHandler (once per pass of the module's main loop) and calls
// the module back through the virtual operations below.
//
// Calling order: construct; SetDatabase, SetReserveId and other setters;
// InitTable(link, logQueue, 0), which ends in Init(logQueue); ServerHandler()
// every pass while it returns non-zero; ExitTable(), which calls Exit().
//
// Game modules are built against this header: the order of the virtual
// operations is part of their interface. Results are 1 for success and 0 for
// failure after one line on "game.general.servertablebase". Everything,
// including the comm hooks, runs on the table's main-loop thread; several
// tables may live in one process.
//
// What the host must have done first: the process globals (glb, sglb,
// xCreateGlobals and the main thread's block: GlobalsScope in
// "groundwork/core/globalsscope.h" does it in that order). A table on
// another thread needs that thread's block (xThreadLocalData_LocalInit, and
// LocalExit at its end), and the thread closes its socket layer with
// xCommClosedown ("wirelink/socket/commcontext.h") after the table and its
// connections are gone; nothing does it for the module.
//
// Init and every new round draw a random number through the operator's
// randomness library (libbridgecalls.so in the program's folder). Without
// the library the system's generator stands in, after the console lines
// "DynamicRNGClient::DynamicRNGClient: Library 'libbridgecalls.so' not
// loaded." and the like; only a draw that fails ("No response from RNG.")
// fails Init or drops every player. With a log sink installed the nodes log
// their packets, reading the log configuration ("./serverglobals.cfg",
// "./operations/log.operations", "./deployment/log.deployment" in the
// current folder) until it reads: without those files every logged packet
// adds the error lines of the failed read. A table made for a player reads
// the game's defaults from "xrs/config_game_values.xrs" there too (see
// GetDefaultGameSettingsReader).
//
// What the module does each round, since the base does none of it: set the
// playing flags in InitNewRound, mark the bets in CheckForBets, and in
// GameHandler send "ChangeGameState" (SendChangeGameState), let the clients
// show the result (SetTablePresentationStart) and start the next round
// (BeginNewRound).
class CServerTableBase : public CTableBase {
public:
    // The round cycle's states.
    enum EServerState : int32_t {
        STATE_IDLE = 0,
        STATE_NEW_ROUND = 1,
        STATE_BETTING = 2,
        STATE_BETS_CLOSED = 3,
        STATE_TABLE_INFO = 4,
        STATE_GAME = 5,
        STATE_PRESENTATION = 6,
    };

    explicit CServerTableBase(bool nodeFlag = true);
    // Destroys the members; does not call Exit.
    ~CServerTableBase() override;
    // A member-wise copy would free the database, sessions and arrays twice.
    CServerTableBase(CServerTableBase const&) = delete;
    CServerTableBase& operator=(CServerTableBase const&) = delete;

    // ---- virtual operations, in slot order (the first fifteen are CTableBase's) ----

    int32_t Init(int32_t logQueue) override;
    int32_t Exit() override;
    char const* GetTableSubType() override { return "Server"; }
    int32_t CreatePlayer(int32_t slot, int32_t user) override;
    void DeletePlayer(int32_t slot) override;
    CNODETYPES GetNodeType() override { return CNODE_SERVER; }
    // While the restore hold is set (and the table neither sleeps nor goes
    // down) the clock stands: the full time-out is returned.
    int32_t TimeLeft() override;
    int32_t SetRestoreMode(int32_t mode) override;

    // Called at the end of Init, with the database and the nodes up; 0 fails
    // it.
    virtual int32_t ServerInit() = 0;
    // Called by Exit, whose result it is.
    virtual int32_t ServerExit() = 0;
    // Starts the next round, or goes idle without players. Throws a standard
    // runtime error "Not enough space for logs" after the round has started
    // when a game session's NewRound threw.
    virtual void BeginNewRound();
    virtual bool EndRound();
    virtual int HasAllPlayersFinalFlag();
    virtual int32_t HasPlayerBet(int32_t slot);
    // Also updates the think flag and sends the think bubbles to everybody.
    virtual void SetBetFlag(int32_t slot, int32_t flag);
    virtual int32_t IsBetInSlot(int32_t slot);
    // One pass of the table; 0 ends the table.
    virtual int32_t ServerHandler();
    // The game's work, on every pass while the state is 5; 0 ends the table.
    // Only the module moves the cycle on from here: SetTablePresentationStart
    // after a result (state 6, and back to 5 once the clients presented it),
    // then BeginNewRound for the next round. Nor does the base ever tell the
    // clients that the game has begun: the module calls SendChangeGameState
    // itself, after the packets its clients read in RecvTableInfo (the
    // result, as a rule). Without it the clients stay in state 3 while the
    // server books the round, never run GameStateHandler, and the next
    // round's "NewRound" finds them there.
    virtual int32_t GameHandler() = 0;
    // The game's table information once betting closed (state 4), before the
    // game; 1 when there is none to send. 0 ends the table.
    virtual int32_t SendTableInfo() = 0;
    // Handles a table-node packet (in the table node's receive document)
    // during betting: the module reads its bet items and marks each bet with
    // SetBetFlag(slot, 1). Betting ends when every playing seat has bet
    // (HasAllPlayersFinalFlag) or the bet time is up.
    virtual void CheckForBets() = 0;
    virtual int32_t SendSlotStatusData();
    virtual int32_t SendAllocateSlot(int32_t slot, int32_t user);
    virtual int32_t SendDeallocateSlot(int32_t slot, int32_t user, int32_t reason);
    virtual int32_t SendExitSignal(int32_t user);
    // A seat was taken or released.
    virtual void SlotChanged(int32_t slot) = 0;
    // Whether an idle table starts a round, and a new round goes ahead. The
    // base's answer is any seated player, so a round starts as soon as the
    // first player sits down; a game that needs more players overrides it.
    virtual int32_t HavePlayers();
    virtual void RemoveBetFlagForInvalidPlayers(int32_t slot);
    // Lets the game add items to seat messages.
    virtual int AddCustomDataCallback(int32_t slot);
    // Lets the game add items after a seat's money.
    virtual int32_t AddPlayerMoneyCallback(int32_t slot);
    virtual int32_t SendThinkBubbles(int32_t user);
    // Adds the game's items to the open "GameSpec" chunk that a player gets
    // on joining; the client half reads them in ParseGameSpec.
    virtual void AddGameSpecData() = 0;
    virtual int32_t SavePendingCashAndTableId(uint32_t user);
    // Writes and reads back the game's own variables of a crash restore
    // (SSAdd... and SSGet..., in the same order): StoreGame when a player
    // drops out of a running round at a table that keeps reconnect data
    // (never a practice table), RestoreGame when a restored table starts.
    virtual void StoreGame() = 0;
    virtual void RestoreGame() = 0;
    virtual int32_t IsActiveGameRound(uint32_t user);
    // The user's money still at stake, stored with a crash restore.
    virtual xmoney GetPendingCash(uint32_t user) = 0;
    virtual int32_t CrashAllUsers();
    virtual int32_t DoReconnect(uint32_t user);
    // Asked when a user asks to leave the table. 0: his seats are freed and
    // his client gets the exit signal it waits for. Nonzero drops him as if
    // his connection were lost (CrashUser) and sends no exit signal, so his
    // client's exit fails after its 30-second wait: for a player who is gone.
    virtual int32_t IsPlayerNotPlaying(int32_t user) = 0;
    virtual void ReserveCallback(int32_t slot);
    // The game's data at the start of a round; 0 ends the table.
    virtual int32_t SendNewRoundData();
    // The least tournament money a player needs: with less (or none) he is
    // out of the tournament.
    virtual xmoney GetMinimumBet() = 0;
    virtual uint32_t GetServerExtraBetTime();
    virtual int32_t db_DecIncUserCash(uint32_t user, xmoney const& decrease, int32_t decreaseType,
        xmoney const& increase, int32_t increaseType, int32_t& done);
    virtual int32_t db_DecUserCash(uint32_t user, xmoney const& amount, int32_t type, int32_t& done, uint32_t unused);
    virtual int32_t db_IncUserCash(uint32_t user, xmoney const& amount, int32_t type, int32_t& done, uint32_t unused);
    // The balance is known only when the result and found are both non-zero.
    virtual int32_t db_GetUserCash(uint32_t user, xmoney& cash, int32_t& found);
    virtual int32_t db_JPIncrease(
        uint32_t user, uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, int countAsBet);
    virtual int32_t db_JPDecrease(
        uint32_t user, uint32_t jackpot1, uint32_t jackpot2, xmoney const& amount, xmoney& paid);
    virtual int32_t db_JPGetAmount(uint32_t jackpot, xmoney& amount);
    // Called instead of sending player ids while solo mode is set.
    virtual void StartServerMillionSpin(int32_t user);
    // The reader of the game's default values, asked for at Init; it must
    // outlive the table. The values are read when a table made for a player
    // (SetReserveId) starts, from "xrs/config_game_values.xrs" in the
    // current folder (the chunk named after GetTableName), a file the module
    // provides: without it each such start logs "CKCBL::Load: Unable to open
    // file: xrs/config_game_values.xrs" and the reader gets ValuesRead
    // alone. A table without a reserve id reads none.
    virtual DefaultGameSettingsReader& GetDefaultGameSettingsReader() = 0;
    virtual void ClientPresentationTimedOut();
    virtual void PlayerRestored(int32_t user);
    virtual void LogStartRound();
    // Called after a crash restore; 0 ends the table.
    virtual int RestoreGameAlterationCallback();

    // ---- set-up (before InitTable) ----

    // Copies at most 50 characters of each; the type is not kept: Init opens
    // the practice database (CDBConn, "db/conn/dbconn.h"). That database
    // serves the table modes 0 to 4, 6 and 7 (the table record's
    // m_tableMode) but keeps no tournaments: every tournament call fails
    // ("CBDConn::GetTournamentInfo(): This should not happened."), so a
    // mode 5 table over it never sees its tournament running and refuses
    // every seat.
    void SetDatabase(char const* name, char const* user, char const* password, char const* database, DBType type);
    // Init uses this connection instead of opening a practice database of its
    // own (tests, and hosts that bring their own connection).
    void UseDatabase(std::unique_ptr<CDBConn> database);
    [[nodiscard]] CDBConn* GetDatabase() const { return m_pDB.get(); }
    void SetReserveId(int32_t user) { m_reserveId = user; }
    [[nodiscard]] int32_t GetReserveId() const { return m_reserveId; }
    [[nodiscard]] int32_t GetMode() const { return m_mode; }
    void SetSaveReconnect(int32_t save) { m_saveReconnect = save; }
    // 0 for a practice table.
    [[nodiscard]] int32_t GetSaveReconnect() const { return IsPlayingForPractice() ? 0 : m_saveReconnect; }
    void SetBetTimeout(uint32_t seconds) { m_betTime = static_cast<int32_t>(seconds); }
    void SetMaxTimeOuts(int32_t count) { m_maxTimeOuts = count; }
    void SetReservedTimeOut(int32_t ms) { m_reservedTimeOut = ms; }
    void SetClientPresentationWaitTimeOut(uint32_t seconds) { m_clientPresentationWaitTimeOut = seconds * 1000u; }
    [[nodiscard]] uint32_t GetClientPresentationWaitTimeOut() const { return m_clientPresentationWaitTimeOut; }
    void SetSoloMode(int32_t solo) { m_soloMode = solo; }
    void SetExclusive(int32_t exclusive) { m_exclusive = exclusive; }
    void SetTournamentId(int32_t id) { m_tournamentId = id; }
    [[nodiscard]] int32_t GetTournamentId() const { return m_tournamentId; }
    [[nodiscard]] int32_t GetJPBroadcastInterval() const { return m_jpBroadcastInterval; }
    [[nodiscard]] int32_t GetJPBroadcastStartDelay() const { return m_jpBroadcastStartDelay; }
    void SetPacketCallbackSend(NodeSendHook hook);
    // Where a listening table takes user processes: a dotted IPv4 address of
    // this machine, 127.0.0.1 unless set. Before Init.
    void SetListenAddress(std::string address) { m_listenAddress = std::move(address); }
    // With a CA file a listening table speaks TLS with the key and
    // certificate given and takes only user processes whose client
    // certificate that authority signed. Before Init.
    void SetListenTls(std::string keyFile, std::string certificateFile, std::string caFile);

    // Reading the server's global game configuration is not supported: 0,
    // so that Init in listening mode fails, unless a test made it answer.
    int ReadGlobalServerGameConfig();
    static void SetGlobalServerGameConfigForTesting(int answer);

    // ---- round cycle ----

    [[nodiscard]] int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }
    [[nodiscard]] int32_t GetGameState() const { return m_gameState; }
    void SetGameState(int32_t state) { m_gameState = state; }
    // 1 when the state or the game state moved since the start of the pass.
    int32_t HasChangedState();

    // ---- messages to players ----

    int32_t SendGameTimer(int32_t user, int running, uint32_t minutes);
    int32_t SendRealityCheck(int32_t user, uint32_t minutes, xmoney const& wagered, xmoney const& won);
    int32_t SendSessionLimitExceeded(int32_t user, uint32_t minutes);
    int32_t SendGameDisabled(int32_t user, uint32_t gameId);
    // A remaining limit of -1 means none; the lock texts go only when locked.
    int32_t SendBetLimitUpdate(int32_t user, xmoney const& remainingLoss, xmoney const& remainingWager, bool locked,
        char const* lockedUntil, char const* lockedBy, char const* reason);
    int32_t SendChangeClientState(int32_t state);
    // "ChangeGameState" to every client at the table: each moves to client
    // state 4 with `state` as its game state and runs GameStateHandler on
    // every pass from then on. The base never sends it; see GameHandler.
    int32_t SendChangeGameState(int32_t state);
    int32_t SendQuitAllPlayers();
    // The table id, or 0 when sendId is 0.
    int32_t SendTableId(int32_t sendId);

    // ---- seats, think bubbles and icons ----

    int32_t IsPlayerSeated(int32_t user);
    int32_t SetThinking(int32_t slot);
    int32_t ClearThinking(int32_t slot);
    int32_t HasAllPlayersBet();
    int32_t HasPlayerBetInAllSlots(int32_t slot);
    void DeallocateOtherPlayers(int32_t user);
    int32_t AddThinkBubbleData();
    int32_t AddPlayerIdData();
    int32_t AddIconData(int32_t slot);
    int32_t SendPlayerIds(int32_t user);
    int32_t SendIconData(int32_t slot, int32_t user);
    int32_t SendPlayerSeats();

    // ---- time-outs and presentation ----

    void ServerSleep(int32_t ms);
    void PlayerTimeOut(int32_t slot, int32_t reason);
    void StartIdleTimeout(int32_t ms);
    void RemoveIdleTimeout() { m_idleTimeOut = 0; }
    int32_t IdleTimeoutLeft();
    int HaveIdleTimeout() const { return m_idleTimeOut != 0 ? 1 : 0; }
    void HandleIdleTimeout();
    void AddUserToClientPresentationList(int32_t user);
    void RemoveUserFromClientPresentationList(int32_t slot);
    void ChangeClientPresentationState(int32_t user, int32_t state);
    void ChangeClientPresentationStateBySlot(int32_t slot, int32_t state);
    // Every seat with a client starts presenting; the state becomes 6. The
    // table stays there, without calling GameHandler, until each of those
    // clients has sent "PresentationDone" (the client half's
    // SendPresentationDone) or the presentation wait is up
    // (GetClientPresentationWaitTimeOut, 20 s unless set), after which the
    // late ones are marked idle, ClientPresentationTimedOut is called and
    // the state is 5 again. A client module that never sends it makes every
    // round wait out the whole time.
    void SetTablePresentationStart();
    int IsTablePresentationDone();
    void CheckForPresentationDone();
    // `buffer` takes at least 16 characters.
    static void GetPresetationStateAsText(char* buffer, int32_t state);

    // ---- users, money and time difference ----

    // The cached record, or null; with remove the caller takes it over.
    c2dbUser* GetUser(int32_t user, int32_t remove);
    void WriteUserToDb(int32_t slot);
    int32_t SynchronizeUser(uint32_t user);
    int32_t SendTimeDiffAnswer(int32_t user, int32_t answer);
    // Most passes have no clock exchange under way; they make no call.
    int32_t HandleTimeDiff() { return m_timeDiffServers.empty() ? 1 : StepTimeDiffServers(); }
    int32_t StepTimeDiffServers();
    [[nodiscard]] size_t TimeDiffServerCount() const { return m_timeDiffServers.size(); }

    // ---- seat requests ----

    // The checks of a pass are inline: most passes find their node empty and
    // make no further call.
    int32_t CheckWantAlloc()
    {
        CCommNode* node = m_pSlotAllocNode.get();
        return node && node->IsDataAvailable(true) ? ReadWantAlloc(node) : 1;
    }
    int32_t ReadWantAlloc(CCommNode* node);
    int32_t SendReserveSlot(int32_t slot, int32_t user);
    void RemoveReservedStatus(int32_t user);
    // Stores the owner; in listening mode in the database too.
    void SetTableOwner(int32_t user);
    void SetRequestId(int32_t user) { m_requestId = user; }
    // Ends the user's join request when it is the pending one and sends
    // "InviteResponse" to his user process; 0 when the answer could not be
    // written.
    int32_t SendRequestAnswer(int32_t user, int32_t answer);
    // Queues a join request; a user's second request while one is queued
    // changes nothing. Always 1.
    int32_t SendRequestToClient(uint32_t user, std::string const& name, std::string const& reason);
    // Hands the lowest queued request to a seated owner, or answers it 1
    // without one; 0 when sending to the owner failed (it stays queued).
    int32_t PollRequestQueue();
    // Non-zero when the user asked too often and must be refused.
    int CheckForRequestFlooding(uint32_t user);
    void RemoveFromFloodList(uint32_t user);
    void ClearFloodList();
    [[nodiscard]] size_t QueuedRequestCount() const { return m_requestQueue.size(); }
    [[nodiscard]] int32_t GetRequestId() const { return m_requestId; }
    int32_t CrashUser(uint32_t user);

    // ---- player-node requests and money ----

    int CheckForPlayerNodeMessage()
    {
        CCommNode* node = m_pPlayerNode.get();
        return node && node->IsDataAvailable(false) ? ReadPlayerNodeMessages(node) : 1;
    }
    // Every waiting message; the first is known to be there.
    int ReadPlayerNodeMessages(CCommNode* node);
    int32_t SendMoneyData(int32_t slot, int32_t user);
    int32_t AddPlayerMoneyData(int32_t slot);
    int32_t TrigSendGameSpecData(uint32_t user);

    // ---- game sessions ----

    GameSessionBase* CreateGameSession(uint32_t user);
    // Keeps a session of the game module's own kind under the user, as
    // CreateGameSession keeps its own: Init is called first; a session whose
    // Init fails, or a second one for the user, gets Finish(false), is
    // deleted and gives null.
    GameSessionBase* AdoptGameSession(uint32_t user, std::unique_ptr<GameSessionBase> session);
    // With user 0, for every session.
    void SetWaitForTransactionsDone(bool wait, uint32_t user);
    [[nodiscard]] GameSessionBase* GetGameSession(uint32_t user) const;

    // ---- tournaments (table mode 5) ----

    // State 2, and now strictly between the start and end times.
    [[nodiscard]] bool IsTournamentRunning() const;
    [[nodiscard]] bool IsTournamentCancelled() const;
    // Reloads the tournament record; true when a tournament table's
    // tournament no longer runs or is cancelled.
    bool CheckTournamentEnd();
    void AllowEndTournamentRound() { m_endTournamentRounds = 1; }
    void DisableEndTournamentRound() { m_endTournamentRounds = 0; }
    // Keeps a round's result of the seat for the end of the round (only on a
    // tournament table).
    void AddTournamentResult(int32_t user, int32_t slot, int32_t third, xmoney const& first, xmoney const& second);
    // The user's rounds played and left and tournament money; always 1.
    int32_t DoGetTournamentInfo(int32_t user, int32_t& played, int32_t& left, xmoney& money);
    // "TournamentInfo" with every player's standing (1 off a tournament table).
    int32_t SendTournamentInfo();
    // The same for the players who bet this round, counted as played, with
    // money -1.
    int32_t SendUpdatedTournamentInfo();
    int32_t SendUpdatedTournamentInfoNoCheck();
    // Whether the user has rounds left for every seat he holds.
    bool CheckRoundsLeft(int32_t user);
    // Stores the seat's kept results; false when the store failed or no
    // rounds are left.
    bool SavePlayerResult(int32_t slot, int32_t user);
    // The user's tournament results (-1: those of every seat that plays in
    // the round without a bet).
    void DoSaveTournamentPlayerResults(int32_t user);
    void EndTournamentRound();
    void DeallocateTournamentPlayers();
    void RemovePlayersWithNoRoundsLeft();
    void RemovePlayersWithNoMoneyLeft();
    void DoCheckMoneyLeft(int32_t user);

    // ---- var store ----

    int32_t InitVarStore() { return m_varStore.Init() ? 1 : 0; }
    int32_t ReallocateVarStore(uint32_t extra) { return m_varStore.Reallocate(extra) ? 1 : 0; }
    void SSAddLong(uint32_t value) { m_varStore.AddLong(value); }
    void SSAddDouble(double value) { m_varStore.AddDouble(value); }
    void SSAddString(char const* text) { m_varStore.AddString(text); }
    void SSAddMoney(xmoney const& value) { m_varStore.AddMoney(value); }
    uint32_t SSGetLong() { return m_varStore.GetLong(); }
    double SSGetDouble() { return m_varStore.GetDouble(); }
    char const* SSGetString() { return m_varStore.GetString(); }
    xmoney SSGetMoney() { return m_varStore.GetMoney(); }

    // ---- packet store ----

    int32_t StartPacketStore()
    {
        m_packetStore = 1;
        return 1;
    }
    int32_t StopPacketStore()
    {
        m_packetStore = 0;
        return 1;
    }
    // The table node's send hook: keeps a copy of the packet while the store
    // runs; the packet is always sent.
    int32_t SendPacketCallback(char*& data, uint32_t& length, int32_t& keep);
    void ErasePackets() { m_packetLog.clear(); }
    [[nodiscard]] std::vector<std::string> const& StoredPackets() const { return m_packetLog; }
    // Removes the player's "PlayerData" (public) and "PrivatePlayerData"
    // (private) chunks and every "Hello" from the stored packets.
    void ErasePacketsForPlayer(int32_t user, int publicData, int privateData);
    // Keeps only the player's chunks (and "Hello").
    void ErasePacketsExceptForPlayer(int32_t user, int publicData, int privateData);
    // The stored packets as "reconnectLog" 6, 7, ... of the user.
    int32_t SaveReconnectLog(uint32_t user);
    // Reads the reserve user's reconnect log and keeps what is his.
    int32_t LoadAndFilterReconnectLog();
    // Strips other users' private chunks from a node packet for `user`; false
    // when nothing may be sent (a raw packet, unreadable text that may hold a
    // private chunk, nothing left, or a rewrite that would not fit).
    static bool FilterPacket(SXPacketCNode* packet, uint32_t user);

    // ---- crash store and restore ----

    int32_t SaveVarStore(uint32_t user);
    int32_t LoadVarStore();
    // The var store of a crash: seats, per-slot arrays, the round's values,
    // the game's own (StoreGame), the time-out and the states.
    void StoreServer();
    void RestoreServerPlayerConnections();
    void RestoreServer();
    // Deletes the reserve user's crash records.
    void DeleteRestore();
    int32_t WaitForReconnectEnd();
    int32_t SendReconnectAnswer(int32_t user, int32_t answer);
    // The seat, money, bubble, tournament, id and icon data a returning
    // client needs, private for him where it is private.
    int32_t SendPlayerNodeReconnectData(int32_t user);

    // ---- reconnect, time difference and user processes ----

    // Handles "RequestTimeDiff", and the creator's leaving while the table is
    // being made, from the slot allocation node without taking other packets.
    int32_t CheckForClientRequests()
    {
        CCommNode* node = m_pSlotAllocNode.get();
        return node && node->SnoopIsDataAvailable() ? ReadClientRequests(node) : 1;
    }
    int32_t ReadClientRequests(CCommNode* node);
    // Once per pass: accepts user processes, pings them every 10 s, drops
    // silent ones and crashes the seated users whose connection went. False
    // once the listening server stopped, or when the last connection went.
    bool TickComms();
    // Flushes the connections for at most 5 s, then closes them and the
    // listening server.
    void DeleteAllComms();
    // Closes every connection of the user; the records go in the next TickComms.
    void DisconnectUser(uint32_t user);
    [[nodiscard]] CCommRemoteServer* GetListenServer() const { return m_pListenServer.get(); }
    [[nodiscard]] size_t ConnectionCount() const { return m_connections.size(); }
    // The listening server's accept hook; `table` is the table.
    static bool ServerCallback(CCommRemoteServerBase* server, void* table, int32_t socket);
    // A connection's receive hook: identification, join requests and node
    // packets of the connection's user. `record` is the connection record.
    static bool RecvPacketCallback(SXPacket* packet, SXPacketCNode* nodePacket, bool& keep, void* record);
    // A connection's send hook: node packets leave only for an identified
    // user, without other users' private chunks, and are logged.
    static bool SendPacketCallback(SXPacket* packet, SXPacketCNode* nodePacket, bool& keep, void* record);
    // Writes "Name: .. Id: .. Session: .. Data: .." under `label` to the log
    // queue; 0 when the packet's node fields or data do not read.
    static int32_t LogNodePacket(int32_t queue, char const* label, SXPacketCNode* packet);

    // ---- player history ----

    void HandlePlayerHistoryRequests();

    // Drains the connection's pending errors, each logged on `channel` as
    // `prefix` followed by the error's text.
    static void DrainDbErrors(CDBConn& database, char const* prefix, ox::log::Log const& channel);

protected:
    struct ClientPresentation {
        int32_t state { CPSTATE_NOCLIENT };
        int32_t user { -1 };
    };
    struct TournamentResult {
        int32_t m_user { 0 };
        int32_t m_slot { 0 };
        int32_t m_third { 0 }; // kept, never read
        xmoney m_second;
        xmoney m_first;
    };

    // Fields in the order game modules see them.
    int32_t m_saveReconnect { 1 };
    uint32_t m_clientPresentationWaitTimeOut { 20000 }; // ms
    Tick m_presentationStart { true };
    VarStore m_varStore;
    std::unique_ptr<CDBConn> m_pDB;
    int32_t m_crashDeallocation { 0 }; // 1 while DoReconnect releases a broken user's seats
    CPlayerHistoryLogger m_playerHistoryLogger;
    int32_t m_soloMode { 0 };
    CPlayerHistoryServer m_playerHistoryServer;
    std::unique_ptr<ClientPresentation[]> m_pClientPresentation;
    char m_dbName[51] {};
    char m_dbUser[51] {};
    char m_dbPassword[51] {};
    char m_dbDatabase[51] {};
    int32_t m_state { STATE_IDLE };
    int32_t m_gameState { 0 };
    int32_t m_prevState { 0 };
    int32_t m_prevGameState { 0 };
    std::unique_ptr<int32_t[]> m_pThinkFlags;
    std::unique_ptr<int32_t[]> m_pPicIndexes;
    std::unique_ptr<int32_t[]> m_pSlotSex;
    int32_t m_betTime { 0 }; // s
    int32_t m_halfTimeMark { 0 }; // ms
    int32_t m_halfTimeDone { 0 };
    int32_t m_sleeping { 0 };
    std::vector<std::string> m_packetLog; // the table-node packets of the running round
    int32_t m_packetStore { 0 };
    std::vector<std::unique_ptr<CTimeDiffServer>> m_timeDiffServers;
    int32_t m_reserveId { 0 };
    std::unique_ptr<CServerCreateTable> m_pTableCreator;
    int32_t m_mode { 0 }; // 1 while listening for user processes
    int32_t m_requestId { 0 };
    int32_t m_tableOwner { 0 };
    int32_t m_maxTimeOuts { 1 };
    int32_t m_reservedTimeOut { 0 }; // ms
    int32_t m_gameSpecUser { 0 };
    int32_t m_creatorReady { 0 };
    std::vector<std::unique_ptr<c2dbUser>> m_users;
    int32_t m_goingDown { 0 };
    int32_t m_ready { 1 };
    int32_t m_restorePhase { 0 }; // 1 waiting for the client's reconnect end, 2 restoring
    int32_t m_exclusive { 0 };
    Tick m_idleStart { true };
    int32_t m_idleTimeOut { 0 }; // ms, 0 for none
    int32_t m_extraBetTime { 10 }; // s
    int32_t m_creationTimeOut { 120 }; // s
    int32_t m_dieTimeOut { 30 }; // s
    int32_t m_gameInfo { 0 };
    TournamentQT m_tournament;
    int32_t m_floodCount { 3 };
    int32_t m_floodWindow { 60 }; // s
    int32_t m_floodBlock { 300 }; // s
    std::map<uint32_t, int32_t> m_roundsLeft;
    std::map<uint32_t, int32_t> m_roundsPlayed;
    std::map<uint32_t, xmoney> m_tournamentMoney;
    std::vector<TournamentResult> m_tournamentResults;
    std::map<uint32_t, std::unique_ptr<GameSessionBase>> m_gameSessions;
    std::unique_ptr<CCommRemoteServer> m_pListenServer;
    int32_t m_logQueue { 0 };
    Tick m_pingStart { true };
    std::vector<std::unique_ptr<UserProcessConnection>> m_connections;
    DefaultGameValues m_defaultGameValues;
    std::map<uint32_t, JoinRequest> m_requestQueue;
    RequestFloodGuard m_floodList { static_cast<uint32_t>(m_floodCount), static_cast<uint32_t>(m_floodWindow) * 1000u,
        static_cast<uint32_t>(m_floodBlock) * 1000u };
    uint8_t m_endTournamentRounds { 1 };
    uint8_t m_checkTournamentMoney { 1 };
    int32_t m_jpBroadcastInterval { 30 };
    int32_t m_jpBroadcastStartDelay { 5 };

private:
    // The node send hook that forwards to the table owning the node.
    static int32_t TableNodeSendHook(CCommNode* node, char*& data, uint32_t& length, int32_t& send);
    // Sends one private item group ("PlNode" for `user`, or to everybody).
    template<typename Items> int32_t SendPlayerNodeGroup(char const* op, int32_t user, Items&& items);
    template<typename Items> int32_t SendPrivate(char const* op, int32_t user, Items&& items);
    int32_t RunState();
    int32_t StepNewRound();
    int32_t StepBetting();
    void StepBetsClosed();
    int32_t StepTableInfo();
    // Index of the cached user, or -1.
    [[nodiscard]] int32_t FindUser(int32_t user) const;
    [[nodiscard]] bool HoldsSeat(int32_t user) const;
    [[nodiscard]] int32_t SlotCount() { return std::min(GetSlotCount(), m_slotArrays); }
    [[nodiscard]] CPlayerConnection* Seat(int32_t slot) const { return GetPlayerConnection(slot); }
    // `caller` names the operation in the lines.
    void FinishSession(uint32_t user, bool keep, char const* caller);
    // Brings a returning client up to date over a reconnect node of his own;
    // in restore mode his seats, session and the table's variables come back
    // first. 0 ends the table.
    int32_t HandleReconnectRequest(int32_t user);
    // Keeps the database's tournament record when it answers.
    void ReloadTournamentInfo();
    int32_t SendTournamentInfoMessage(bool updated);
    void SetTournamentPlayerOut(int32_t user);
    void ReleaseSeatsOf(int32_t user, int32_t reason);
    [[nodiscard]] int32_t SeatsOf(int32_t user) const;

    int32_t m_slotArrays { 0 }; // the size of the per-slot arrays and presentation records
    std::string m_listenAddress { "127.0.0.1" };
    std::string m_listenKeyFile;
    std::string m_listenCertificateFile;
    std::string m_listenCAFile;
};
