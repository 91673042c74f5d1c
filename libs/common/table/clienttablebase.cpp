// Construction, set-up, the per-pass handler and the table node's state
// items of CClientTableBase.
#include "common/table/clienttablebase.h"

#include "common/history/playerhistorydll.h"
#include "common/table/clientcreatetable.h"
#include "common/table/playerprotectionmessages.h"
#include "common/table/tableprotocol.h"
#include "common/tournament/tournamentbusinessmessages.h"
#include "groundwork/core/globals.h"
#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/frame/clientgui.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/log/log.h"
#include "groundwork/process/quitrequest.h"
#include "groundwork/random/random.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "wirelink/node/commnode.h"
#include "wirelink/node/timediffclient.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace tp = tableprotocol;

static ox::log::Log const log("game.general.clienttablebase");

namespace {

constexpr int32_t kHiddenStartWindow = 3000;
constexpr int32_t kPracticeMoneyWindow = 200;

// The subscribed messages, in subscription order.
using Handler = void (CClientTableBase::*)(msgcoord::Message const&);
// Pairs a message name with the member function that Init subscribes for it.
struct Subscription {
    char const* name;
    Handler handler;
};

} // namespace

// The two raw storage arrays have no initialisers in the class, so they are cleared here; the
// three ticks are restarted from the moment of construction.
CClientTableBase::CClientTableBase()
    : CTableBase(DEDEVOE_CLIENT, false)
{
    std::memset(m_gameStorage, 0, sizeof m_gameStorage);
    std::memset(m_gameStorage2, 0, sizeof m_gameStorage2);
    m_delayedExitStart.Update();
    m_timeRequestSent.Update();
    m_autoTestPlayStart.Update();
}

CClientTableBase::~CClientTableBase()
{
    m_playerHistory.reset();
    m_practiceMoneyBox.reset();
    m_joinRequestBox.reset();
    m_maxRoundBox.reset();
    m_depositBox.reset();
    m_hookup.reset();
    m_packetLog.clear();
}

// The whole buffer is zeroed first and at most 29 characters are copied, so the text stays
// terminated and no part of a longer earlier name remains. A null name leaves it empty.
int32_t CClientTableBase::SetUserName(char const* name)
{
    std::memset(m_userName, 0, sizeof m_userName);
    if (name)
        std::strncpy(m_userName, name, sizeof m_userName - 1);
    return 1;
}

void CClientTableBase::SetBotParams(int32_t a, int32_t b, int32_t c, int32_t d)
{
    m_botParams[0] = a;
    m_botParams[1] = b;
    m_botParams[2] = c;
    m_botParams[3] = d;
}

void CClientTableBase::PushToFront() { xShowSystemWindow(); }

// While m_restoreHold is set the answer is m_secondTime instead of the base class's value.
// SetRestoreMode sets the hold, and CheckChangeState lifts it at a mode 5 table when the reconnect
// ends.
int32_t CClientTableBase::TimeLeft() { return m_restoreHold ? m_secondTime : CTableBase::TimeLeft(); }

// The hold follows the mode only when the base class accepts the change; after a refusal it keeps
// its old value.
int32_t CClientTableBase::SetRestoreMode(int32_t mode)
{
    int32_t const result = CTableBase::SetRestoreMode(mode);
    if (result)
        m_restoreHold = mode != 0 ? 1 : 0;
    return result;
}

// Does nothing while there is no table node, so a hook passed too early is not remembered. The
// table goes along as user data, which is what RecvHook casts back.
void CClientTableBase::SetPacketCallbackRecv(NodeRecvHook hook)
{
    if (m_pTableNode)
        m_pTableNode->SetPacketCallbackRecv(hook, this);
}

// Static entry point for the nodes' receive hook: it casts the user data back to the table and
// picks the member by comparing node pointers. The null check on the node matters because a table
// without a reconnect node holds null there too. Packets of other nodes are accepted unchanged.
int32_t CClientTableBase::RecvHook(CCommNode* node, char*& data, uint32_t& length, int32_t& accept, void* user)
{
    auto* table = static_cast<CClientTableBase*>(user);
    if (table && node && node == table->m_pTableNode.get())
        return table->RecvPacketCallbackTableNode(data, length, accept);
    if (table && node && node == table->m_pReconnectNode.get())
        return table->RecvPacketCallback(data, length, accept);
    accept = 1;
    return 1;
}

// Flags are taken apart bit by bit: 2 gives create mode, 9 gives message mode 1 with restore mode,
// and 10 asks for create and restore together and is refused before anything is changed.
int CClientTableBase::InitializeCasinoClient(TGameParameters& params, int32_t flags)
{
    int32_t const messageMode = flags & 1;
    int32_t const createMode = (flags >> 1) & 1;
    int32_t const restoreMode = (flags >> 3) & 1;
    if (createMode && restoreMode)
        return 0;
    SetPlayerId(params.playerId);
    m_startSlotPos = params.startSlotPos;
    SetCommObj(params.remoteClient);
    SetCreateMode(createMode);
    SetRestoreMode(restoreMode);
    SetUserName(params.userName);
    // Outside create mode screen flipping stays off during the join. It comes back when
    // CheckChangeState sees the reconnect end, when ClientHandler leaves state 0, or below when
    // the set-up fails.
    if (!createMode)
        Render::Instance().EnableFlipScreen(false);
    if (glb && glb->windowManager) {
        CWinCtrl& manager = *glb->windowManager;
        for (size_t i = 0; i < manager.WindowCount(); ++i)
            if (CWindowBase* window = manager.WindowAt(i); window && window->GetID() == kHiddenStartWindow)
                window->HideWindow();
    }
    if (!InitTable(params.gameLink, messageMode, 0)) {
        ExitTable();
        Render::Instance().EnableFlipScreen(true);
        return 0;
    }
    return 1;
}

// Needs the table node and the slot-allocation node to exist already, since both are used without
// a null test. The per-seat arrays are sized before InitClient, because the module may use them
// there.
int32_t CClientTableBase::Init(int32_t messageMode)
{
    m_pTableNode->SetPacketCallbackRecv(&CClientTableBase::RecvHook, this);
    // A negative slot count becomes 0; converted to size_t as it is, it would ask for an enormous
    // array.
    size_t const slots = static_cast<size_t>(std::max(GetSlotCount(), 0));
    m_thinkBubble.assign(slots, 0);
    m_slotStatus.assign(slots, -1);
    m_balance.assign(slots, xmoney(0));
    m_lossLimit.assign(slots, xmoney(-1));
    m_wagerLimit.assign(slots, xmoney(-1));
    m_icon.assign(slots, 0);
    m_iconFlags.assign(slots, 0);
    m_names.assign(slots, std::string());
    m_messageMode = messageMode;
    m_pTableNode->SetDebugSessionIndex(false);
    // Snooping lets CheckChangeState look at a packet and leave it in place for the module when it
    // holds nothing the base handles.
    m_pTableNode->SnoopSetSnooping(1);
    m_pSlotAllocNode->SnoopSetSnooping(1);
    m_createTable = std::make_unique<CClientCreateTable>();
    m_createTable->Init(m_playerId, m_pSlotAllocNode.get(), this);
    if (InitClient() != 1) {
        m_names.clear();
        m_slotStatus.clear();
        m_thinkBubble.clear();
        m_balance.clear();
        m_lossLimit.clear();
        m_wagerLimit.clear();
        return 0;
    }
    // In bot mode m_messageRes and m_hookup stay null and m_maxAutoTestPlayTime stays -1, so code
    // that uses the resources must test the pointer first, as ClientHandler does.
    if (!m_botMode) {
        m_messageRes = std::make_unique<CResData>();
        if (m_messageRes->Load(GetMessageResName()) != 1) {
            m_messageRes.reset();
            return log.Error("Couldn't load message res");
        }
        // The flag starts at 1 and is cleared only when the resource has a default amount;
        // ClientHandler shows the practice money window only after that.
        if (!m_messageRes->GetResString("FORPRACTICE_DEFAULT_MONEY").empty())
            m_defaultMoneyMissing = 0;
        m_maxAutoTestPlayTime = ReadMaxAutoTestPlayTime();
        m_autoTestPlayStart.Update();
        m_hookup = std::make_unique<msgcoord::SubscriptionHookup<CClientTableBase>>(this);
        // Several messages share a handler: ended and cancelled are treated alike, and so are no
        // rounds left and out of money.
        Subscription const subscriptions[] = {
            { common::messages::kTournamentBusinessTournamentEnded, &CClientTableBase::OnTournamentEnded },
            { common::messages::kTournamentBusinessTournamentCancelled, &CClientTableBase::OnTournamentEnded },
            { common::messages::kTournamentBusinessTournamentNoRoundsLeft, &CClientTableBase::OnTournamentRebuyMode },
            { common::messages::kTournamentBusinessTournamentOutOfMoney, &CClientTableBase::OnTournamentRebuyMode },
            { common::messages::kTournamentBusinessTournamentForceLeave, &CClientTableBase::OnTournamentForceLeave },
            { "CashierLauncher.Launch", &CClientTableBase::OnCashierOpen },
            { "CashierLauncher.Stop", &CClientTableBase::OnCashierClose },
            { common::messages::kTournamentBusinessTournamentRebuySuccess,
                &CClientTableBase::OnTournamentRebuyDoneMessage },
            { "ButtonsDisabledDialog.Open", &CClientTableBase::OnButtonsDisabledInfoOpen },
            { common::messages::kPlayerPPSessionLimitUpdated, &CClientTableBase::OnSessionLimitUpdated },
            { common::messages::kPlayerPPRealityCheckUpdated, &CClientTableBase::OnRealityCheckUpdated },
        };
        for (Subscription const& subscription : subscriptions)
            m_hookup->SubscribeMessage(subscription.name, subscription.handler);
    }
    DisableSlotAllocButtons();
    ShowGameWindow(false);
    return 1;
}

// The order matters to modules: by the time ExitClient runs, the per-seat arrays are empty and the
// message resources are gone, but m_gameBuffer is still there and is released only afterwards.
int32_t CClientTableBase::Exit()
{
    DestroyDepositMsg();
    DestroyMaxRoundMsg();
    m_messageRes.reset();
    if (m_createTable) {
        m_createTable->Exit();
        m_createTable.reset();
    }
    m_icon.clear();
    m_balance.clear();
    m_lossLimit.clear();
    m_wagerLimit.clear();
    m_iconFlags.clear();
    m_thinkBubble.clear();
    m_slotStatus.clear();
    m_names.clear();
    m_timeDiffClient.reset();
    m_pReconnectNode.reset();
    m_packetLog.clear();
    int32_t const result = ExitClient();
    m_gameBuffer.reset();
    return result;
}

// Gives a random play time based on the number in the text file, or -1 when the file is missing,
// empty or unreadable or its number is refused. A file with 5000 gives xRand(5000) + 1000.
int32_t CClientTableBase::ReadMaxAutoTestPlayTime()
{
    char const* const name = "autotestplay.txt";
    CFile file;
    if (!xFileExists(name) || !file.Open(name, XFILE_READ))
        return -1;
    uint32_t size = 0;
    if (!file.GetSize(&size) || size == 0)
        return -1;
    // Ten bytes are enough for the largest 32-bit value, 2147483647. Parsing stops at the first
    // character that is not a digit, so a line break after the number does no harm, but a leading
    // space makes the file count as having no number.
    uint32_t const read = std::min<uint32_t>(size, 10);
    char text[11] {};
    if (!file.Read(text, read))
        return -1;
    int32_t range = 0;
    auto const [end, error] = std::from_chars(text, text + read, range);
    // A range that is not a positive number, or whose play time would not
    // fit 32 bits, is no play time.
    if (error != std::errc() || end == text || range <= 0 || range > std::numeric_limits<int32_t>::max() - 1000)
        return -1;
    return static_cast<int32_t>(xRand(static_cast<uint32_t>(range))) + 1000;
}

// The button acts only at a table opened without a start slot; with any other m_startSlotPos it is
// ignored.
void CClientTableBase::ExitButtonPressed()
{
    if (m_startSlotPos == -1)
        ExitGame();
}

// Refused before the join and the time difference are done, during an animation, and while a
// dialog exists. ClientHandler frees the dialog once its Handler returns 0, and then a new one can
// be made.
int CClientTableBase::CreatePlayerHistoryDialog()
{
    if (!m_joinFlag || m_animation || !m_timeDiffDone || m_playerHistory)
        return 0;
    m_playerHistory = std::make_unique<CPlayerHistoryDll>();
    CGameLink link = GetTable();
    return m_playerHistory->Init(m_pPlayerHistoryRequestNode.get(), m_playerId, link) ? 1 : 0;
}

int32_t CClientTableBase::EnableBtn(CDialog* dialog, int32_t id)
{
    CControlBase* control = dialog ? dialog->GetCtrl(id) : nullptr;
    if (!control)
        return 0;
    control->SetState(XGUI_RELEASED);
    return 1;
}

int32_t CClientTableBase::DisableBtn(CDialog* dialog, int32_t id)
{
    CControlBase* control = dialog ? dialog->GetCtrl(id) : nullptr;
    if (!control)
        return 0;
    control->SetState(XGUI_DISABLED);
    return 1;
}

int32_t CClientTableBase::HideBtn(CDialog* dialog, int32_t id)
{
    CControlBase* control = dialog ? dialog->GetCtrl(id) : nullptr;
    if (!control)
        return 0;
    control->SetState(XGUI_HIDDEN);
    // The area the control covered is marked for redrawing, so that its old picture does not stay
    // on the screen.
    Render::Instance().InvalidateArea(control->GetX(), control->GetY(), control->GetWidth(), control->GetHeight());
    return 1;
}

int32_t CClientTableBase::SetTextBuffer(CDialog* dialog, int32_t id, char const* text)
{
    CControlBase* control = dialog ? dialog->GetCtrl(id) : nullptr;
    if (!control)
        return log.Error("Couldn't find control to display text");
    control->SetText(text ? text : "");
    return 1;
}

int CClientTableBase::SendPresentationDone()
{
    int32_t const slot = GetIndex(nullptr);
    if (slot == -1)
        return 1;
    CCommNode* node = m_pTableNode.get();
    if (!node || !node->SendInit())
        return log.Error("CClientTableBase::SendPresentationDone() - Failed to initSend");
    // The chain stops at the first step that fails, so the packet goes out only when both the
    // marker and the user id were added.
    if (!node->sendKCBL.NewItem(tp::kPresentationDone, KEND)
        || !node->sendKCBL.NewItem(tp::kUserId, KLONG, m_playerId, KEND) || !node->SendKCBLPacket(false))
        return log.Error("CClientTableBase::SendPresentationDone() - Failed to send KCBLPacket");
    return 1;
}

// Runs one pass in a fixed order: quit request, module hooks, state changes from the server, seat
// and status data, join or exit, money, seat requests, and last the client state. The early steps
// also run while the table is still joining, because they are what completes the join.
int32_t CClientTableBase::ClientHandler()
{
    int32_t result = 1;
    if (xDoUserWantToQuit()) {
        if (m_joinFlag)
            ExitGame();
        // Cleared whether or not the table was joined, so one request leads to at most one
        // ExitGame call.
        xSetUserWantToQuit(0);
    }
    AsyncronGameHandler();
    MaxRoundButtonHandler();
    AutoChat();
    if (!m_pTableNode) {
        m_playerHistory.reset();
        ExitTable();
        return 0;
    }
    // State changes wait while an animation runs, so the state does not move under it; the packet
    // stays on the node until a later pass. A failure here does not end the loop.
    if (m_animation == 0)
        (void)CheckChangeState();
    if (!m_pTableNode) // ExitTable from a handler
        return 0;
    if (!CheckAllocationData() || !CheckAllocStatusData() || !CheckPlayerStatusData() || !InitExitHandler())
        return 0;

    // State 3 means settled, and the state machine below waits for it. Modes 0 to 2, 5 and 6 get
    // there at once, as does a restored table. Mode 7 that the server has not named yet matches no
    // branch, so the table keeps waiting until the mode is known.
    if (m_practiceMoneyState != 3) {
        if (m_restoreMode)
            m_practiceMoneyState = 3;
        else if (IsPracticePlay()) {
            if (!m_botMode && !HandlePlayForPracticeMoney())
                return 0;
        } else if (m_tableMode >= 0 && m_tableMode <= 6)
            m_practiceMoneyState = 3;
    }
    // The same scheme for tournament money, with 1 as settled. It is not part of the running test
    // below, so only a 0 from the handler holds the pass back.
    if (m_tournamentMoneyState != 1) {
        if (m_restoreMode)
            m_tournamentMoneyState = 1;
        else if (m_tableMode == 5) {
            if (!m_botMode && !HandlePlayTournamentMoney())
                return 0;
        } else if ((m_tableMode >= 0 && m_tableMode <= 6) || IsPracticePlay())
            m_tournamentMoneyState = 1;
    }
    if (m_playerIdsReceived && !AllocRequestHandler())
        return 0;
    if (m_playerHistory && m_playerHistory->Handler() == 0)
        m_playerHistory.reset();

    // Create mode stands in for the join flag here, but only until state 0 clears it; from then on
    // the join flag is required.
    bool const running
        = m_animation == 0 && (m_joinFlag || m_createMode) && m_timeDiffDone && m_practiceMoneyState == 3;
    if (!running) {
        result = WaitingHandler();
    } else {
        switch (m_clientState) {
        case 0: {
            // Remembered because m_createMode is cleared on the next line, while the practice
            // money window further down is meant for a newly created table only.
            bool const wasCreating = m_createMode != 0;
            m_createMode = 0;
            m_clientState = 1;
            ShowGameWindow(true);
            if (!m_botMode && OkToEnableFlipscreen())
                Render::Instance().EnableFlipScreen(true);
            if (wasCreating && !m_defaultMoneyMissing && IsPracticePlay() && m_messageRes
                && !m_practiceMoneyWindow.Show(m_messageRes.get(), kPracticeMoneyWindow))
                log.Error("Could not create the IDW_FORFUNMONEY window when game window is showing");
            break;
        }
        case 1: {
            if (m_keepWindow)
                ShowGameWindow(true);
            CCommNode& node = *m_pTableNode;
            // A packet with any other command is read and dropped. A new round does not change the
            // state by itself; betting starts when CheckChangeState receives the new client state.
            if (node.IsDataAvailable(false)) {
                if (!node.RecvKCBLPacket())
                    return 0;
                CKCBL& kcbl = node.recvKCBL;
                kcbl.MainChunk();
                kcbl.FirstItem();
                char const* command = kcbl.GetString(0);
                if (command && std::strcmp(command, tp::kNewRound) == 0) {
                    int32_t timeOut = 0;
                    int32_t serverTime = 0;
                    uint32_t roundId = 0;
                    if (!kcbl.GetItem(tp::kTimeOut, KLONG, &timeOut, KEND)) {
                        // The received document must be freed on each way out, including these
                        // error returns.
                        node.RecvKCBLFree();
                        return log.Error("Couldn't extract timeout time in newround");
                    }
                    // Each lookup starts again at the first item, so the result does not depend on
                    // the order in which the server wrote them.
                    kcbl.FirstItem();
                    if (!kcbl.GetItem(tp::kServerTime, KLONG, &serverTime, KEND)) {
                        node.RecvKCBLFree();
                        return log.Error("Couldn't extract servertime time in newround");
                    }
                    kcbl.FirstItem();
                    if (!kcbl.GetItem(tp::kRoundId, KULONG, &roundId, KEND)) {
                        node.RecvKCBLFree();
                        return log.Error("Couldn't extract RoundID time in newround");
                    }
                    m_roundId = roundId;
                    // Computed in 64 bits: a time-out from the server must not
                    // overflow.
                    int64_t const total = std::clamp<int64_t>(int64_t(timeOut) * 1000, 0, INT32_MAX);
                    int64_t elapsed = 0;
                    if (m_timeDiffClient)
                        elapsed = m_timeDiffClient->GetLagObj().ElapsedSince(static_cast<uint32_t>(serverTime));
                    // At most half of the time counts as already passed, so a large clock
                    // difference cannot use up the round. With a time-out of 30 the total is 30000
                    // ms: 4000 elapsed leaves 26000, while 20000 elapsed is cut to 15000 and
                    // leaves 15000.
                    elapsed = std::min(elapsed, total / 2);
                    int64_t const remaining = std::max<int64_t>(total - elapsed, 0);
                    SetTimeoutTime(static_cast<int32_t>(remaining), static_cast<int32_t>(total));
                    HandleNewRoundTime(static_cast<int32_t>(total), static_cast<int32_t>(total - remaining));
                    StartTimer();
                    InitNewRound();
                    // Reset after InitNewRound, so a value the module sets there is lost;
                    // HandleBet is the place to set m_betsSent.
                    m_betsSent = 0;
                    m_hadBet = 0;
                }
                node.RecvKCBLFree();
            }
            break;
        }
        case 2: {
            if (!CheckBetData())
                return log.Error("Couldn't check incoming bet data");
            if (IsAllowedToBet() && !HandleBet())
                return log.Error("Couldn't handle bet");
            // The time is read after HandleBet, so a bet sent in this pass prevents the time-out.
            // At exactly 0 both TimeLeftTick and BetTimeout can run, and BetTimeout repeats on
            // each pass until m_betsSent is set or the state changes.
            int32_t const left = TimeLeft();
            if (left >= 0)
                TimeLeftTick(left);
            if (left <= 0 && m_betsSent == 0)
                BetTimeout();
            break;
        }
        case 3:
            if (!RecvTableInfo())
                return log.Error("Couldn't recieve table info");
            break;
        case 4:
            result = GameStateHandler();
            break;
        // The state number comes from the server, so a value outside 0 to 4 is possible; the loop
        // then goes on until another message changes it.
        default:
            return 1;
        }
    }
    // Tested again because a module call above may have taken the table down.
    if (m_pSlotAllocNode)
        (void)DiscardPendingPacket(m_pSlotAllocNode.get());
    return result;
}

// Looks at one waiting packet without taking it and applies the commands the base knows. One
// packet may carry several of them, and they are applied in the order of the code, not of the
// packet.
int32_t CClientTableBase::CheckChangeState()
{
    CCommNode* node = m_pTableNode.get();
    if (!node || !node->SnoopIsDataAvailable())
        return 1;
    if (!node->SnoopRecvKCBLPacket())
        return log.Error("CClientTableBase::CheckChangeState couldn't recv packet");
    CKCBL& kcbl = node->recvKCBL;
    bool recognised = false;
    // Goes back to the main chunk and its first item before each search, since the reads after an
    // earlier match have moved the position.
    auto find = [&kcbl](char const* keyword) {
        kcbl.MainChunk();
        kcbl.FirstItem();
        return kcbl.FindItem(keyword) != 0;
    };
    int32_t result = 1;
    if (find(tp::kHello))
        recognised = true;
    if (find(tp::kChangeGameState)) {
        int32_t state = 0;
        kcbl.GetLong(0, &state);
        m_clientState = 4;
        m_gameState = state;
        recognised = true;
    }
    // Handled after the game state, so it decides m_clientState when a packet has both: game state
    // 7 with client state 1 leaves m_gameState at 7 and m_clientState at 1.
    if (find(tp::kChangeClientState)) {
        int32_t state = 0;
        kcbl.GetLong(0, &state);
        // Taken before the state is overwritten and only when betting ends, so m_hadBet tells
        // whether the player had a bet at that moment. The next new round clears it.
        if (m_clientState == 2)
            m_hadBet = GetClientPlayerTotalBet() > 0 ? 1 : 0;
        m_clientState = state;
        recognised = true;
    }
    // The flag keeps a repeated message from running ReconnectEnded and the steps below a second
    // time.
    if (m_reconnectEnded == 0 && find(tp::kReconnectEnd)) {
        m_reconnectEnded = 1;
        ReconnectEnded();
        if (m_tableMode == 5)
            m_restoreHold = 0;
        if (!m_botMode && OkToEnableFlipscreen()) {
            Render::Instance().EnableFlipScreen(true);
            xEnableUserWantToQuit(1);
        }
        m_pReconnectNode.reset();
        recognised = true;
        if (m_restoreMode) {
            // Our own document holds the snooped packet: the reply goes out
            // through the send document, which is separate.
            if (!node->SendInit() || !node->sendKCBL.NewItem(tp::kReconnectEnd, KEND) || !node->SendKCBLPacket(false))
                log.Error("CClientTableBase::CheckChangeState: Unable to send ReconnectEnd");
        }
    }
    if (find(tp::kPlayerSeats)) {
        recognised = true;
        // The seat list is applied only on a restore; otherwise the packet counts as recognised
        // and is removed unread.
        if (m_restoreMode) {
            bool mine = false;
            kcbl.FirstItem();
            for (int32_t slot = 0; slot < GetSlotCount(); ++slot) {
                int32_t playing = 0;
                int32_t betFlag = 0;
                int32_t secondary = 0;
                int32_t user = 0;
                // Each seat item follows the one before it.
                if (!kcbl.FindItem(tp::kSeat)
                    || !kcbl.GetItem(
                        nullptr, KLONG, &playing, KLONG, &betFlag, KLONG, &secondary, KLONG, &user, KEND)) {
                    // A list with fewer seats than the table fails the call, but seats already
                    // taken over stay set.
                    result = 0;
                    break;
                }
                // Moves past this seat so that the next search finds the following one. With users
                // 0, 42, 0 and player 42, only slot 1 is filled in.
                kcbl.NextItem(0);
                if (user != m_playerId)
                    continue;
                if (CPlayerConnection* seat = GetPlayerConnection(slot)) {
                    seat->AllocateConnection(m_playerId);
                    seat->m_playing = playing;
                    seat->m_betFlag = betFlag;
                    seat->m_secondarySeat = secondary;
                    mine = true;
                }
            }
            if (mine)
                DisableSlotAllocButtons();
        }
    }
    // Comes last because ExitGame may drop the node whose packet is still being read.
    if (result && find(tp::kQuit)) {
        ExitGame();
        recognised = true;
    }
    // ExitGame may have taken the table down.
    if (!m_pTableNode)
        return result;
    // The snooped document is freed in either case, but the packet is removed only when a command
    // was recognised. Otherwise it stays for the normal receive, which is how the new round
    // message reaches ClientHandler.
    node->SnoopFreeKCBL();
    if (recognised)
        node->SnoopDeletePacket();
    return result;
}
