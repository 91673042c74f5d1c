#pragma once

#include "common/dialogs/simpledialog.h"
#include "common/table/lobbyobserver.h"
#include "common/table/tablebase.h"
#include "groundwork/core/tick.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/value/gamelink.h"
#include "wirelink/node/commnode.h"

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CClientCreateTable;
class CCommRemoteClient;
class CDialog;
class CPlayerHistoryDll;
class CResData;
class CTimeDiffClient;

// What a game module hands InitializeCasinoClient.
struct TGameParameters {
    int32_t playerId { 0 };
    CGameLink gameLink;
    int32_t reserved1 { 0 };
    int32_t reserved2 { 0 };
    CCommRemoteClient* remoteClient { nullptr }; // not owned
    char const* userName { nullptr };
    int32_t startSlotPos { -1 };
};

// The table record's play mode: 3 and 4 practice, 5 tournament, 7 for fun.
using GameMode = int32_t;

// The client half of a game table. A game module derives its table from it,
// calls InitializeCasinoClient once and ClientHandler on every pass of its
// loop while that returns nonzero, and reads the want flags (WantExit,
// WantRestart, ...) to learn what the player wants next. The base runs the
// join (time difference and reconnect), the seat requests, the player
// status data, the money settlement and the exit, and calls the module's
// virtual operations at fixed points of the client state machine:
//
//   0 start -> 1 waiting for "NewRound" -> 2 betting -> 3 table info
//   -> 4 game state, moved by the server's "ChangeClientState" and
//   "ChangeGameState".
//
// It reaches the rest of the program only through coordinator messages and
// the want flags. Messages it subscribes are refused when they carry the
// outside origin mark: no web page or other program can make the table
// leave or change a limit. Results are 1 for success and 0 for failure after
// one line on "game.general.clienttablebase". Single-threaded: everything
// runs on the game module's loop thread. The order of the virtual
// operations below is the game modules' interface.
//
// What a module must know besides the operations:
// - The host makes the process globals first (GlobalsScope in
//   "groundwork/core/globalsscope.h": glb, sglb, xCreateGlobals, the main
//   thread's block), and closes the thread's socket layer with
//   xCommClosedown ("wirelink/socket/commcontext.h") once the table and its
//   connection are gone.
// - Init loads the message resources (GetMessageResName, a path from the
//   current folder) and fails without them, except in bot mode.
// - The table modes that play over the practice database (CDBConn, the
//   one the server table opens) are 0 to 4, 6 and 7; it keeps no
//   tournaments, so at a mode 5 table the server refuses every seat
//   ("CBDConn::GetTournamentInfo(): This should not happened." in its log).
// - Bot mode (SetBotMode) settles no practice money, and the state machine
//   waits until it is settled: a headless client plays only at tables of
//   the modes 0 to 2 and 6 (5 too, over a database that keeps tournaments),
//   never at a practice or for-fun table (3, 4, 7; a table record holds 7
//   unless set).
// - Each round the module sets its seats' playing flags (InitNewRound),
//   sends its bet once (HandleBet, with m_betsSent), reads the result
//   (RecvTableInfo before the server's "ChangeGameState", GameStateHandler
//   after it) and, once it has shown the result, calls
//   SendPresentationDone.
// - The base snoops the table node and the slot-allocation node: it looks at
//   each packet first. A module that takes packets from them itself asks
//   IsDataAvailable(true) or snoops as well; IsDataAvailable(false) finds
//   nothing until the base's snooping has read the packet.
class CClientTableBase : public CTableBase, public common::LobbyObserver {
public:
    CClientTableBase();
    // Leaves the nodes and arrays to ExitTable; frees what it owns.
    ~CClientTableBase() override;
    // Every field would be shared by a copy: the arrays, boxes and nodes.
    CClientTableBase(CClientTableBase const&) = delete;
    CClientTableBase& operator=(CClientTableBase const&) = delete;

    // ---- virtual operations, in slot order ----

    int32_t Init(int32_t messageMode) override;
    int32_t Exit() override;
    char const* GetTableSubType() override { return "Client"; }
    int32_t CreatePlayer(int32_t slot, int32_t user) override { return CreateGamePlayer(slot, user); }
    void DeletePlayer(int32_t slot) override { DeleteGamePlayer(slot); }
    CNODETYPES GetNodeType() override { return CNODE_CLIENT; }
    int32_t TimeLeft() override;
    int32_t SetRestoreMode(int32_t mode) override;
    // The module's own set-up, at the end of Init with the nodes and per-seat
    // arrays made; anything but 1 fails Init.
    virtual int32_t InitClient() = 0;
    // Called last by Exit, whose result it is.
    virtual int32_t ExitClient() = 0;
    // Operations of the game modules' own that the base never calls.
    virtual int32_t GameOperation1() = 0;
    virtual int32_t GameOperation2() = 0;
    virtual int32_t GameOperation3() = 0;
    virtual int32_t GameOperation4() = 0;
    virtual int32_t GameOperation5() = 0;
    virtual int32_t GameOperation6() = 0;
    virtual int32_t GameOperation7() = 0;
    // Sends the leave request, unless the join-request box is showing.
    virtual void ExitGame();
    virtual int32_t WantExit() { return m_exitState == 3 ? 1 : 0; }
    virtual int32_t WantTournament() { return m_wantTournament; }
    virtual int32_t WantRestart() { return m_wantRestart; }
    virtual int32_t WantCashier() { return m_wantCashier; }
    virtual int32_t WantTable() { return m_wantTable; }
    // On "NewRound": the round's bet time and the part of it that passed
    // before the message arrived.
    virtual void HandleNewRoundTime(int32_t totalMs, int32_t elapsedMs) = 0;
    // After new seat statuses or changed player data (money, think bubbles,
    // names); at most once a pass for the player data.
    virtual void PlayerStatusChanged() = 0;
    // Reads the slot status node; 0 when a status list is short.
    virtual int32_t CheckAllocStatusData();
    virtual void ChangeNickName(int32_t, std::string) { }
    virtual void ChangePlayerIcon(int32_t, int32_t) { }
    virtual int32_t GetPlayerMoneyCallback(int32_t) { return 1; }
    virtual int32_t GetCustomDataCallback() { return 1; }
    // Every pass in client state 4 (after the server's "ChangeGameState");
    // its result is ClientHandler's, so 0 ends the module's loop.
    virtual int32_t GameStateHandler() = 0;
    // Every pass while the state machine waits (for the join, the time
    // difference, the practice money, or while an animation runs); its
    // result is ClientHandler's.
    virtual int32_t WaitingHandler() = 0;
    // Every pass in client state 2 once the bet time is up without a bet
    // sent.
    virtual void BetTimeout() = 0;
    // Every pass in client state 3, until the server's "ChangeGameState":
    // reads what its SendTableInfo and game sent on the table node (a snooped
    // node, see above) before it; what the server sends after it is
    // GameStateHandler's. The server's base never sends "ChangeGameState":
    // its module does (CServerTableBase::SendChangeGameState), or this is
    // called until the next round. 0 ends the loop.
    virtual int32_t RecvTableInfo() = 0;
    virtual int32_t SetOldBet() { return 1; }
    // Reads the game's items of the "GameSpec" chunk (the server's
    // AddGameSpecData) when a player joins; 0 ends the loop.
    virtual int32_t ParseGameSpec() = 0;
    virtual void HandlePacketRecv() { }
    // A seat was freed (not reported while leaving the table); before the
    // seat record is freed.
    virtual void SlotDeallocated(int32_t slot, int32_t user, int32_t reason) = 0;
    // The server's answer to a seat request, after the seat record took it:
    // 1 the player got the seat, 0 another user got one (or the slot lies
    // outside the table), -1 the player's request was refused; other answers
    // about other users pass as the server sent them.
    virtual void HandleAlloc(int32_t slot, int32_t user, int32_t answer) = 0;
    virtual int32_t HandleReserve(int32_t, int32_t, int32_t) { return 1; }
    // Every pass in client state 2 while the player may bet (IsAllowedToBet:
    // a seat of his with the playing flag that InitNewRound sets), whether
    // or not the bets went already: the base does not look at m_betsSent
    // before the call. The module returns 1 without sending while
    // m_betsSent is non-zero, and sets it once it has sent the round's bets
    // on the table node; the base clears it at each "NewRound". A module
    // that does not check it sends its bets again on every pass, and one
    // that does not set it gets BetTimeout when the time is up. 0 ends the
    // loop.
    virtual int32_t HandleBet() = 0;
    // Every pass in client state 2 while time is left.
    virtual void TimeLeftTick(int32_t msLeft) = 0;
    // Every pass in client state 2, before HandleBet; 0 ends the loop.
    virtual int32_t CheckBetData() = 0;
    // The server's "ReconnectEnd": the join, or a rejoin after a lost
    // connection, is complete (IsReconnecting turns 0).
    virtual void ReconnectEnded() = 0;
    // Whether the player holds a seat; HaveSlot() unless the game counts
    // otherwise. The seat requests go by it.
    virtual int32_t IsSeated() = 0;
    // The player has no seat and may take one (also again after a refused
    // request). Nothing is asked for until the module calls
    // SetWantToAllocSlot(slot + 1), from a button or, in a headless module,
    // here. 0 ends the loop.
    virtual int32_t EnableSlotAllocButtons() = 0;
    // A seat was asked for or taken (also one restored on a rejoin), and at
    // Init and on leaving.
    virtual void DisableSlotAllocButtons() = 0;
    // false at Init; true once the table starts and on every pass while it
    // waits for a new round.
    virtual void ShowGameWindow(bool show) = 0;
    virtual char const* GetMessageResName() { return "xrs/game_common_message.xrs"; }
    virtual void OptionsChanged() { }
    virtual int32_t OkToEnableFlipscreen() { return 1; }
    virtual bool HideMainWindowBeforeExit() { return false; }
    virtual xmoney GetClientPlayerTotalBet() { return xmoney(0); }
    // The game module's own, as GameOperation1 to 7.
    virtual int32_t GameOperation8() = 0;
    virtual int32_t IsNotRoundBased() { return 0; }
    virtual void RightUpCallback() { }
    // A button of the base's boxes (join request, maximum rounds, deposit)
    // was pressed, before the base acts on it.
    virtual void MsgBoxButtonPressed() = 0;
    virtual void PushToFront();
    virtual void CancelPushToFront() { }
    virtual int32_t ShowMaxRoundMsg();
    virtual int32_t DestroyMaxRoundMsg();
    virtual void OnMaxRoundOk(bool toCashier);
    virtual void OnMaxRoundCancel(bool) { }
    virtual int32_t DestroyDepositMsg();
    virtual void RestartToForReal();
    virtual void SetBotParams(int32_t a, int32_t b, int32_t c, int32_t d);
    virtual void AutoChat() { }
    virtual void StartAutoplay(uint32_t) { }
    virtual int32_t NextAutoplayRound() { return 0; }
    virtual void StopAutoplay() { }
    virtual void ValidateAutoplayButtons() { }
    virtual void AsyncronGameHandler() { }
    virtual void OnTournamentRebuyDone(std::list<std::string> const& arguments);

    void LobbyNotify(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override { }

    // ---- set-up and the loop ----

    // Flags: bit 0 the message mode (0 max-round box, 1 deposit box), bit 1
    // create mode, bit 3 restore mode (not both). 1 when the table is up.
    int InitializeCasinoClient(TGameParameters& params, int32_t flags);
    // One pass; 0 ends the game module's loop.
    int32_t ClientHandler();
    void SetBotMode(int32_t mode) { m_botMode = mode; }
    // A receive hook for the table node with the table as user data; to
    // replace the base's own, call it after Init.
    void SetPacketCallbackRecv(NodeRecvHook hook);

    // ---- accessors ----

    void SetPlayerId(int32_t id) { m_playerId = id; }
    [[nodiscard]] int32_t GetPlayerId() const { return m_playerId; }
    // Keeps at most 29 characters.
    int32_t SetUserName(char const* name);
    [[nodiscard]] char const* GetUserNameA() const { return m_userName; }
    int32_t SetCreateMode(int32_t mode)
    {
        m_createMode = mode;
        return 1;
    }
    int32_t SetCommObj(CCommRemoteClient* client)
    {
        m_remoteClient = client;
        return 1;
    }
    int32_t SetCurrentChip(int32_t chip)
    {
        m_currentChip = chip;
        return 1;
    }
    [[nodiscard]] int32_t GetCurrentChip() const { return m_currentChip; }
    [[nodiscard]] int32_t GetStartSlotPos() const { return m_startSlotPos; }
    void SetStartSlotPos(int32_t position) { m_startSlotPos = position; }
    int32_t BeginAnimation(int32_t value)
    {
        m_animation = value;
        return 1;
    }
    int32_t EndAnimation()
    {
        m_animation = 0;
        return 1;
    }
    [[nodiscard]] int32_t GetMaxAutoPlayTestTime() const { return m_maxAutoTestPlayTime; }
    [[nodiscard]] int HasTimeDiffTimedout() const { return m_timeDiffFailed; }
    [[nodiscard]] int IsPlayerHistoryVisible() const { return m_playerHistory ? 1 : 0; }
    [[nodiscard]] bool IsTournamentEnded() const { return m_tournamentEnded != 0; }
    [[nodiscard]] bool IsInRebuyMode() const { return m_inRebuyMode != 0; }
    [[nodiscard]] bool IsInTournamentBonusGame() const { return m_inTournamentBonusGame != 0; }
    void SetInTournamentBonusGame(bool on) { m_inTournamentBonusGame = on ? 1 : 0; }
    [[nodiscard]] bool IsInCashier() const { return m_inCashier != 0; }
    [[nodiscard]] GameMode GetTableMode() const { return m_tableMode; }
    [[nodiscard]] int32_t IsReconnecting() const { return m_reconnectEnded == 0 ? 1 : 0; }

    void ExitButtonPressed();
    int CreatePlayerHistoryDialog();
    static int32_t EnableBtn(CDialog* dialog, int32_t id);
    static int32_t DisableBtn(CDialog* dialog, int32_t id);
    static int32_t HideBtn(CDialog* dialog, int32_t id);
    static int32_t SetTextBuffer(CDialog* dialog, int32_t id, char const* text);
    static int32_t ClientInitScroll() { return 1; }
    static int32_t ClientExitScroll() { return 1; }
    static int32_t ClientClearScroll() { return 0; }
    static int32_t ClientFlushScroll() { return 0; }

    // ---- seats and join requests ----

    int32_t AllocStatusDataAvailable() const;
    // The slot number plus 1; refused while a request is pending.
    int32_t SetWantToAllocSlot(int32_t value);
    int32_t SetWantToReserveSlot(int32_t value);
    int32_t SendWantAlloc();
    int32_t SendWantReserve();
    int32_t AllocRequestHandler();
    int32_t CheckAllocationData();
    int32_t ShowRequestBox(int32_t requestId, char const* name, char const* reason);
    static void InviteRequestCallback(int32_t event, int32_t windowId, intptr_t control, intptr_t, void* table);
    int32_t SendRequestAnswer(int32_t answer);
    int32_t HaveSlot() const;
    // The highest slot of the player, -1 when none; `mySlots` (one entry
    // per slot) receives 1 for each slot of the player.
    int32_t GetIndex(int32_t* mySlots) const;
    static int32_t DiscardPendingPacket(CCommNode* node);

    // ---- player status ----

    int32_t CheckPlayerStatusData();
    int32_t GetPlayerStatusData(int32_t& changed);
    // Sends at most 31 characters.
    int SendChangeNickname(std::string nickname);
    int SendChangePlayerIcon(int32_t icon);

    // ---- money and limits ----

    int HandlePlayForPracticeMoney();
    int HandlePlayTournamentMoney();
    void SetPracticeDlgPos(int32_t x, int32_t y);
    xmoney GetBetLimit(int32_t slot) const;
    xmoney GetLossLimit(int32_t slot) const;
    xmoney GetWagerLimit(int32_t slot) const;
    xmoney GetMaxBet(int32_t slot) const;
    xmoney GetMaxBet();
    xmoney GetCash();
    int32_t CheckCash(xmoney const& amount);
    xmoney GetAvailableCash();
    int32_t CheckAvailableCash(xmoney const& amount);
    int32_t IsAllowedToBet() const;
    int ServerRoundFinished() const;

    // ---- exit ----

    int32_t SendLeaveMsg();
    int WaitForExitSignal(int& got);
    static void MaxRoundCallback(int32_t event, int32_t windowId, intptr_t control, intptr_t, void* table);
    void MaxRoundButtonHandler();

    // ---- subscribed messages ----

    void OnTournamentEnded(msgcoord::Message const& message);
    void OnTournamentRebuyMode(msgcoord::Message const& message);
    void OnTournamentRebuyDoneMessage(msgcoord::Message const& message);
    void OnTournamentForceLeave(msgcoord::Message const& message);
    void OnCashierOpen(msgcoord::Message const& message);
    void OnCashierClose(msgcoord::Message const& message);
    void OnButtonsDisabledInfoOpen(msgcoord::Message const& message);
    void OnSessionLimitUpdated(msgcoord::Message const& message);
    void OnRealityCheckUpdated(msgcoord::Message const& message);

protected:
    // ---- join, time difference and reconnect ----

    int32_t SetupTimeDiff();
    int32_t SendTimeDiffRequest();
    int32_t WaitTimeDiffAnswer(int32_t& answer);
    int32_t SetupReconnectNode();
    int32_t SendReconnectRequest();
    int32_t WaitReconnectAnswer(int32_t& answer);
    int32_t RecvPacketCallbackTableNode(char*& data, uint32_t& length, int32_t& accept);
    int32_t RecvPacketCallback(char*& data, uint32_t& length, int32_t& accept);
    // The join sequence while the exit state is 0, else the exit states.
    int32_t InitExitHandler();
    int32_t CheckChangeState();
    // Tells the server that the player has shown the round's result
    // ("PresentationDone" on the table node): once a round, after the
    // server's module started the presentation with its result
    // (CServerTableBase::SetTablePresentationStart), typically where the
    // module has read or shown it (RecvTableInfo, GameStateHandler). The
    // server waits for it from every seated player before its GameHandler
    // runs again (and starts the next round); without it the server waits
    // out its presentation time, 20 s unless it sets another, every round.
    // Sends nothing, and gives 1, while the player holds no seat; 0 when
    // the packet could not be sent.
    int SendPresentationDone();
    void UseDelayedExit(uint32_t ms);
    int32_t ReadMaxAutoTestPlayTime();
    // Practice play as the money, exit and notices treat it: 3, 4, and 7
    // (for fun) once the server has named the mode; a new table record
    // holds 7 too, meaning not known yet.
    [[nodiscard]] bool IsPracticePlay() const
    {
        return m_tableMode == 3 || m_tableMode == 4 || (m_tableMode == 7 && m_playModeKnown);
    }
    void SetPlayMode(int32_t mode)
    {
        m_tableMode = mode;
        m_playModeKnown = true;
    }

    static int32_t RecvHook(CCommNode* node, char*& data, uint32_t& length, int32_t& accept, void* table);

    // One live table-node packet held during a reconnect.
    struct HeldPacket {
        std::vector<char> data;
        uint32_t sessionIndex;
    };

    int32_t m_botMode { 0 };
    int32_t m_botParams[4] { 10, 10, -1, -1 };
    std::unique_ptr<CResData> m_messageRes;
    SimpleDialog m_practiceMoneyWindow;
    std::unique_ptr<CDialog> m_maxRoundBox;
    std::unique_ptr<CDialog> m_depositBox;
    std::unique_ptr<CDialog> m_practiceMoneyBox;
    std::unique_ptr<CDialog> m_joinRequestBox;
    int32_t m_gameValue1 { 0 };
    uint8_t m_defaultMoneyMissing { 1 };
    int32_t m_gameValue2 { 5 };
    int32_t m_gameValue3 { 0 };
    int32_t m_maxRoundButton { 0 };
    int32_t m_pendingRequestAnswer { -1 };
    xmoney m_money { -1 };
    int32_t m_gameValue4 { 0 };
    int32_t m_timeDiffFailed { 0 };
    uint8_t m_delayedExit { 0 };
    Tick m_delayedExitStart { true };
    uint32_t m_delayedExitTime { 0 };
    Tick m_timeRequestSent { true };
    std::unique_ptr<uint8_t[]> m_gameBuffer;
    int32_t m_gameValue5 { 0 };
    std::vector<int32_t> m_slotStatus;
    std::vector<int32_t> m_thinkBubble;
    std::vector<int32_t> m_icon;
    std::vector<int32_t> m_iconFlags;
    std::vector<std::string> m_names;
    int32_t m_seatWanted { 0 };
    int32_t m_seatToReserve { 0 };
    int32_t m_clientState { 0 };
    int32_t m_animation { 0 };
    int32_t m_gameState { 0 };
    int32_t m_playerId { 0 };
    int32_t m_betsSent { 0 };
    int32_t m_replaying { 0 };
    int32_t m_seatRequestState { 0 };
    int32_t m_createMode { 0 };
    int32_t m_exitState { 0 };
    int32_t m_wantRestart { 0 };
    int32_t m_wantCashier { 0 };
    int32_t m_wantTable { 0 };
    int32_t m_wantTournament { 0 };
    char m_userName[30] {};
    std::unique_ptr<CClientCreateTable> m_createTable;
    int32_t m_currentChip { 0 };
    int32_t m_lastDeallocReason { 0 };
    int32_t m_joinRequestId { 0 };
    int32_t m_joinFlag { 0 };
    int32_t m_reconnectMode { 1 };
    int32_t m_reconnectEnded { 0 };
    int32_t m_reconnectStep { 0 };
    int32_t m_practiceMoneyState { 0 };
    int32_t m_tournamentMoneyState { 0 };
    int32_t m_timeAnswerReceived { 0 };
    int32_t m_timeStep { 0 };
    int32_t m_timeDiffDone { 0 };
    std::unique_ptr<CTimeDiffClient> m_timeDiffClient;
    int32_t m_keepWindow { 1 };
    int32_t m_seatAnswer { 0 };
    std::deque<HeldPacket> m_packetLog;
    uint8_t m_gameStorage[256];
    int32_t m_maxIdle { 5 };
    CCommRemoteClient* m_remoteClient { nullptr }; // not owned
    int32_t m_startSlotPos { -1 };
    xmoney m_gameMoney1;
    xmoney m_gameMoney2;
    uint8_t m_gameStorage2[300];
    int32_t m_gameValue6 { 0 };
    int32_t m_gameValue7 { 1 };
    int32_t m_maxAutoTestPlayTime { -1 };
    Tick m_autoTestPlayStart { true };
    std::vector<xmoney> m_balance;
    std::vector<xmoney> m_lossLimit;
    std::vector<xmoney> m_wagerLimit;
    int32_t m_messageMode { -1 };
    int32_t m_playerIdsReceived { 0 };
    int32_t m_hadBet { 0 };
    std::unique_ptr<CPlayerHistoryDll> m_playerHistory;
    uint8_t m_buttonsDisabledPosted { 0 };
    std::unique_ptr<msgcoord::SubscriptionHookup<CClientTableBase>> m_hookup;
    uint8_t m_tournamentEnded { 0 };
    uint8_t m_inTournamentBonusGame { 0 };
    uint8_t m_inRebuyMode { 0 };
    uint8_t m_inCashier { 0 };

    // Kept per table: the time-difference resend threshold, the reconnect
    // answer wait and the exit-signal wait.
    uint32_t m_resendThreshold { 10000 };
    Tick m_reconnectRequestSent { true };
    Tick m_exitSignalStart { true };
    bool m_waitingForExit { false };
    // Whether the server has sent the play mode ("TableType").
    bool m_playModeKnown { false };
};
