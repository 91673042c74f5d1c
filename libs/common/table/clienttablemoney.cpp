// Money settlement, cash, bet limits and player-protection requests of
// CClientTableBase.
#include "common/table/clienttablebase.h"

#include "common/table/tableprotocol.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "groundwork/resource/resdata.h"
#include "wirelink/node/commnode.h"

#include <charconv>
#include <string>

namespace tp = tableprotocol;

// Settles practice and tournament money through small request packets on the player node, and
// works out how much the local player may stake from the balance and remaining limits kept per
// slot. A negative limit stands for no limit, and the queries build on that: the loss and wager
// limits are merged into one, the balance is capped by it, and the open bet is then subtracted.
// The handlers at the end turn coordinator messages into packets or a notice and drop whatever
// comes from outside.
static ox::log::Log const log("game.general.clienttablebase");

namespace {

constexpr int32_t kPracticeMoneyBox = 350;

// The first argument as an unsigned decimal number; false when there is
// none or it is not one.
bool FirstUnsigned(std::list<std::string> const& arguments, uint32_t& value)
{
    if (arguments.empty())
        return false;
    std::string const& text = arguments.front();
    // from_chars skips no blanks and takes no sign, and the end check rejects leftovers: "30"
    // gives 30, while "30s", "-5", an empty text and anything above 4294967295 all fail.
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

// A state machine meant to be called again and again. State 0 either asks the server and waits in
// 1, or goes straight to 2; state 2 sends the default amount and ends in 3. State 1 only returns 1
// here, because CheckPlayerStatusData moves it to 3 when the answer arrives. A result of 0 means a
// send failed with the state unchanged, so the next call tries the same step again.
int CClientTableBase::HandlePlayForPracticeMoney()
{
    CCommNode* node = m_pPlayerNode.get();
    switch (m_practiceMoneyState) {
    case 0:
        if (!m_defaultMoneyMissing) {
            m_practiceMoneyState = 2;
            return 1;
        }
        if (!node || !node->SendInit() || !SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kGetForPracticeMoney)
            || !SendExitPrivatePlayerData(node) || !node->SendKCBLPacket(false))
            return 0;
        m_practiceMoneyState = 1;
        return 1;
    case 2: {
        std::string const text
            = m_messageRes ? m_messageRes->GetResString("FORPRACTICE_DEFAULT_MONEY", "1000.0") : "1000.0";
        xmoney const amount(text.c_str());
        if (!node || !node->SendInit() || !SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kSetForPracticeMoney)
            || !node->sendKCBL.NewItem(tp::kPracticeMoney, KMONEY, &amount, KEND) || !SendExitPrivatePlayerData(node)
            || !node->SendKCBLPacket(false))
            return 0;
        if (!m_practiceMoneyBox)
            m_practiceMoneyBox = std::make_unique<CDialog>();
        // The amount is already sent at this point, so a box that cannot be created does not fail
        // the step, and the state still moves to 3.
        if (m_messageRes
            && m_practiceMoneyBox->Create(
                   m_messageRes.get(), kPracticeMoneyBox, &CClientTableBase::MaxRoundCallback, 0, this)
                == 1)
            m_practiceMoneyBox->ToFront();
        m_practiceMoneyState = 3;
        return 1;
    }
    default:
        return 1;
    }
}

int CClientTableBase::HandlePlayTournamentMoney()
{
    // The request goes out once. The state leaves 0 only after a successful send, so a failed one
    // is repeated by the next call.
    if (m_tournamentMoneyState != 0)
        return 1;
    CCommNode* node = m_pPlayerNode.get();
    if (!node || !node->SendInit() || !SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kGetForTournamentMoney)
        || !SendExitPrivatePlayerData(node) || !node->SendKCBLPacket(false))
        return 0;
    m_tournamentMoneyState = 1;
    return 1;
}

void CClientTableBase::SetPracticeDlgPos(int32_t x, int32_t y)
{
    if (m_practiceMoneyBox)
        m_practiceMoneyBox->SetPos(x, y);
}

// An invalid slot, such as the -1 GetIndex gives without a seat, yields the same -1 as an
// unlimited slot; callers cannot tell the two apart.
xmoney CClientTableBase::GetLossLimit(int32_t slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_lossLimit.size() ? m_lossLimit[slot] : xmoney(-1);
}

xmoney CClientTableBase::GetWagerLimit(int32_t slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_wagerLimit.size() ? m_wagerLimit[slot] : xmoney(-1);
}

// The stricter of two limits, where a negative one does not count: loss 50 and wager 20 give 20,
// loss 50 and wager -1 give 50, and two negative ones give a negative result. Only the size of
// m_lossLimit is checked, so both vectors must keep the same length.
xmoney CClientTableBase::GetBetLimit(int32_t slot) const
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_lossLimit.size())
        return xmoney(-1);
    xmoney const loss = m_lossLimit[slot];
    xmoney const wager = m_wagerLimit[slot];
    if (wager < 0)
        return loss;
    if (loss < 0)
        return wager;
    return loss < wager ? loss : wager;
}

xmoney CClientTableBase::GetMaxBet(int32_t slot) const
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_balance.size())
        return xmoney(0);
    xmoney const balance = m_balance[slot];
    xmoney const limit = GetBetLimit(slot);
    // A limit of 0 is a real limit and brings the maximum down to 0; only a negative one lets the
    // whole balance through.
    if (limit < 0)
        return balance;
    return balance < limit ? balance : limit;
}

xmoney CClientTableBase::GetMaxBet() { return GetMaxBet(GetIndex(nullptr)); }

xmoney CClientTableBase::GetCash()
{
    int32_t const slot = GetIndex(nullptr);
    if (slot < 0)
        return xmoney(0);
    // Bet limits play no part here, unlike in GetAvailableCash. With a balance of 80, a limit of
    // 50 and 20 already bet, this gives 60 and GetAvailableCash gives 30.
    return m_balance[slot] - GetClientPlayerTotalBet();
}

int32_t CClientTableBase::CheckCash(xmoney const& amount) { return amount <= GetCash() ? 1 : 0; }

xmoney CClientTableBase::GetAvailableCash()
{
    int32_t const slot = GetIndex(nullptr);
    if (slot < 0)
        return xmoney(0);
    return GetMaxBet(slot) - GetClientPlayerTotalBet();
}

int32_t CClientTableBase::CheckAvailableCash(xmoney const& amount) { return amount <= GetAvailableCash() ? 1 : 0; }

int32_t CClientTableBase::IsAllowedToBet() const
{
    // The mere existence of either box object blocks betting, whether or not its window is
    // showing.
    if (m_maxRoundBox || m_depositBox)
        return 0;
    if (m_reconnectMode != 0)
        return 0;
    int32_t const slots = static_cast<int32_t>(m_slotStatus.size());
    for (int32_t slot = 0; slot < slots; ++slot)
        if (CPlayerConnection const* seat = GetPlayerConnection(slot);
            seat && seat->m_user == m_playerId && seat->m_playing == 1)
            return 1;
    return 0;
}

int CClientTableBase::ServerRoundFinished() const
{
    if (!m_pPlayerConnections) {
        log.Error("CClientTableBase::ServerRoundFinished(): No player connections.");
        return 1;
    }
    if (GetIndex(nullptr) < 0)
        return 1;
    // The round is still open only when bets were sent and the player had one; without a seat or
    // connections it counts as finished.
    return m_betsSent && m_hadBet ? 0 : 1;
}

// ---- player-protection and buttons-disabled messages ----

void CClientTableBase::OnSessionLimitUpdated(msgcoord::Message const& message)
{
    uint32_t limit = 0;
    CCommNode* node = m_pPlayerNode.get();
    if (message.IsFromOutside() || !node || !FirstUnsigned(message.Arguments(), limit))
        return;
    // The chain stops at the first step that fails, so a half-built packet is never sent.
    if (node->SendInit() && SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kSetSessionLimit)
        && node->sendKCBL.NewItem(tp::kNewLimit, KULONG, limit, KEND) && SendExitPrivatePlayerData(node))
        node->SendKCBLPacket(false);
}

void CClientTableBase::OnRealityCheckUpdated(msgcoord::Message const& message)
{
    uint32_t limit = 0;
    CCommNode* node = m_pPlayerNode.get();
    if (message.IsFromOutside() || !node || !FirstUnsigned(message.Arguments(), limit))
        return;
    if (node->SendInit() && SendEnterPrivatePlayerData(node, 0, m_playerId, tp::kSetRealityCheck)
        && node->sendKCBL.NewItem(tp::kNewLimit, KULONG, limit, KEND) && SendExitPrivatePlayerData(node))
        node->SendKCBLPacket(false);
}

void CClientTableBase::OnButtonsDisabledInfoOpen(msgcoord::Message const& message)
{
    if (message.IsFromOutside())
        return;
    xmoney const betLimit = GetBetLimit(GetIndex(nullptr));
    xmoney limit = betLimit;
    if (!message.Arguments().empty()) {
        // The argument replaces only the amount shown. Whether a notice is due still depends on
        // the player's own betLimit.
        limit = xmoney(message.Arguments().front().c_str());
        if (!limit.IsValid())
            return;
    }
    // A betLimit of -1 (no seat or no limit) or 0 fails the last test. The posted flag drops
    // repeats while it is set.
    if (m_buttonsDisabledPosted || IsPracticePlay() || m_tableMode == 5 || !(betLimit > 0))
        return;
    msgcoord::Message notice("ClientGame.ButtonsDisabledDialog.Open");
    notice.AddArgument(limit.ToString(-1, -1, xmoney::ROUND_TRUNCATE));
    msgcoord::Coordinator::Instance().SendAsync(std::move(notice));
    m_buttonsDisabledPosted = 1;
}
