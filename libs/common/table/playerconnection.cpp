/*
 * Tracks one seat through being free, occupied and reserved, using two user ids in which 0 means
 * nobody. Reserving leaves the occupant in place, and a later allocation by the reserved user
 * consumes the reservation and starts the seat's round state afresh. Deallocating clears both ids,
 * whatever the state was.
 */
#include "common/table/playerconnection.h"

#include "groundwork/log/log.h"

#include <cstring>

namespace {
ox::log::Log const log("game.general.tablebase");
}

CPlayerConnection::CPlayerConnection(int32_t slot)
    : m_slot(slot)
{
    m_reservationTime.Update();
}

int32_t CPlayerConnection::AllocateConnection(int32_t user)
{
    // The occupant alone is not enough on a taken seat: user 57 sitting there gets it again only
    // while it is reserved for 57. A free seat also admits anyone when it has no reservation.
    bool const allowed = m_user != 0 ? m_reservedFor == user : m_reservedFor == 0 || m_reservedFor == user;
    if (!allowed) {
        log.Error("CPlayerConnection::AllocateConnection: Seat reserved for another player");
        return 0;
    }
    int32_t result = 1;
    if (m_reservedFor != 0) {
        m_reservedFor = 0;
        result = 2;
    }
    log.Debug("AllocateConnection no %d: %d %d %d %d\n", m_slot, m_playing, m_betFlag, m_user, m_timeOuts);
    m_playing = 0;
    m_betFlag = 0;
    m_timeOuts = 0;
    m_secondarySeat = 0;
    m_user = user;
    return result;
}

void CPlayerConnection::DeallocateConnection()
{
    if (m_user != 0)
        log.Debug("DeAllocateConnection no %d: %d %d %d %d\n", m_slot, m_playing, m_betFlag, m_user, m_timeOuts);
    m_playing = 0;
    m_betFlag = 0;
    m_user = 0;
    m_secondarySeat = 0;
    m_timeOuts = 0;
    m_reservedFor = 0;
}

int32_t CPlayerConnection::ReserveConnection(int32_t user, int32_t)
{
    if (m_user != 0 && m_user != user) {
        log.Error("CPlayerConnections::ReserveConnection: User hasn't got this seat");
        return 0;
    }
    if (m_reservedFor != 0) {
        log.Error("CPlayerConnections::ReserveConnection: Seat was already reserved");
        return 0;
    }
    m_playing = 0;
    m_betFlag = 0;
    m_timeOuts = 0;
    m_reservedFor = user;
    m_reservationTime.Update();
    return 1;
}

int32_t CPlayerConnection::SlotStatus() const
{
    // The reservation is tested before the occupant, so a seat that user 57 holds and has reserved
    // reports 57, not 1.
    if (m_reservedFor != 0)
        return m_reservedFor;
    return m_user != 0 ? 1 : 0;
}

int32_t CPlayerConnection::SetUserName(char const* name)
{
    // Clearing the whole field first keeps the tail of a longer earlier name from showing after a
    // shorter one; a null name thus leaves it empty.
    std::memset(m_userName, 0, sizeof m_userName);
    if (name)
        std::memcpy(m_userName, name, strnlen(name, sizeof m_userName));
    return 1;
}

std::string CPlayerConnection::UserName() const
{
    return std::string(m_userName, strnlen(m_userName, sizeof m_userName));
}
