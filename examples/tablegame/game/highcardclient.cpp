#include "highcard.h"

#include "common/table/playerconnection.h"
#include "groundwork/kcbl/kcbl.h"
#include "wirelink/node/commnode.h"

namespace highcard {

void Client::InitNewRound()
{
    for (int32_t slot = 0; slot < kSeats; ++slot) {
        if (CPlayerConnection* seat = GetPlayerConnection(slot); seat && seat->m_user == GetPlayerId())
            seat->m_playing = 1;
    }
}

// One bet per round on our seat.
int32_t Client::HandleBet()
{
    if (m_betsSent != 0 || !HaveSlot())
        return 1;
    CCommNode& node = *m_pTableNode;
    if (node.SendInit() && node.sendKCBL.NewItem(kBetItem, KLONG, GetIndex(nullptr), KEND)
        && node.SendKCBLPacket(false)) {
        m_betsSent = 1;
        m_totalBet = xmoney(kBet);
    }
    return 1;
}

// The server's result comes on the table node before it moves us on to the game's state; any
// other packet stays for the table base.
int32_t Client::RecvTableInfo()
{
    CCommNode& node = *m_pTableNode;
    if (m_resultRead || !node.SnoopIsDataAvailable() || !node.SnoopRecvKCBLPacket())
        return 1;
    CKCBL& kcbl = node.recvKCBL;
    kcbl.MainChunk();
    kcbl.FirstItem();
    int32_t slot = -1;
    bool const result = kcbl.FindItem(kResultItem) != 0
        && kcbl.GetItem(nullptr, KLONG, &slot, KLONG, &m_playerCard, KLONG, &m_houseCard, KLONG, &m_win, KEND);
    node.SnoopFreeKCBL();
    if (!result)
        return 1;
    node.SnoopDeletePacket();
    if (slot == GetIndex(nullptr)) {
        m_resultRead = true;
        m_totalBet = xmoney(0);
        SendPresentationDone();
    }
    return 1;
}

} // namespace highcard
