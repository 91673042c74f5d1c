/*
 * Plays the server's side of a round. InitNewRound marks the occupied seats, CheckForBets flags
 * those that bet, and GameHandler deals only to flagged seats. GameHandler works in two passes
 * told apart by m_presented: one deals, books and sends the results, the next begins a new round.
 */
#include "highcard.h"

#include "common/table/playerconnection.h"
#include "groundwork/kcbl/kcbl.h"
#include "wirelink/node/commnode.h"

namespace highcard {

Server::Server()
    : CServerTableBase(false)
{
}

// Every seat with a player plays the new round.
void Server::InitNewRound()
{
    for (int32_t slot = 0; slot < kSeats; ++slot) {
        if (CPlayerConnection* seat = GetPlayerConnection(slot))
            seat->m_playing = seat->m_user != 0 ? 1 : 0;
    }
}

void Server::CheckForBets()
{
    int32_t slot = -1;
    // The slot number comes out of the packet, so only 0 and 1 reach SetBetFlag.
    if (m_pTableNode->recvKCBL.GetItem(kBetItem, KLONG, &slot, KEND) && slot >= 0 && slot < kSeats)
        SetBetFlag(slot, 1);
}

// First pass of a round: deal, book and tell each player; the next pass starts the next round.
int32_t Server::GameHandler()
{
    if (m_presented) {
        m_presented = false;
        BeginNewRound();
        return 1;
    }
    m_presented = true;
    std::uniform_int_distribution<int32_t> card(1, 13);
    for (int32_t slot = 0; slot < kSeats; ++slot) {
        CPlayerConnection const* seat = GetPlayerConnection(slot);
        if (!seat || !seat->m_user || !seat->m_betFlag)
            continue;
        int32_t const player = card(m_cards);
        int32_t const house = card(m_cards);
        int32_t const win = Payout(player, house);
        int32_t done = 0;
        // Bet and payout are booked in one call, before the result is sent: a 9 against a 5 takes
        // 10 and adds 20.
        if (!db_DecIncUserCash(static_cast<uint32_t>(seat->m_user), xmoney(kBet), 1, xmoney(win), 2, done) || !done)
            return 0;
        CCommNode& node = *m_pTableNode;
        // Same order as the client's RecvTableInfo reads: slot, player, house, win.
        if (!node.SendInit()
            || !node.sendKCBL.NewItem(kResultItem, KLONG, slot, KLONG, player, KLONG, house, KLONG, win, KEND)
            || !node.SendKCBLPacket(false))
            return 0;
    }
    SetTablePresentationStart();
    return SendChangeGameState(1);
}

} // namespace highcard
