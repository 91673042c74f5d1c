#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>
#include <string>

// One seat of a game table: who sits there, who it is reserved for, and the
// seat's state in the running round. Results are 1 for success and 0 for
// failure after one line on "game.general.tablebase".
class CPlayerConnection {
public:
    static constexpr int32_t kUserNameLength = 30;

    explicit CPlayerConnection(int32_t slot);
    CPlayerConnection(CPlayerConnection const&) = default;
    CPlayerConnection& operator=(CPlayerConnection const&) = default;

    // Seats `user`: a free seat that is not reserved for someone else, or an
    // occupied one reserved for exactly this user. 2 when a reservation for
    // the user was taken up (it is then gone), 1 otherwise, 0 refused.
    int32_t AllocateConnection(int32_t user);
    // Frees the seat and drops its reservation; the name and the reservation
    // time stay.
    void DeallocateConnection();
    // Reserves a free seat, or the reserving user's own seat, for `user`;
    // refused on another user's seat and on a seat already reserved.
    int32_t ReserveConnection(int32_t user, int32_t unused);
    // The reserving user's id while reserved, else 1 occupied, 0 free (a
    // reservation for user 1 reads as occupied).
    [[nodiscard]] int32_t SlotStatus() const;
    // Copies at most 30 characters; a name of 30 or more is kept without a
    // terminator, so read it with UserName.
    int32_t SetUserName(char const* name);
    [[nodiscard]] std::string UserName() const;

    int32_t m_slot; // never changed after construction
    int32_t m_playing { 0 }; // takes part in the current round
    int32_t m_betFlag { 0 }; // has bet in this round
    int32_t m_timeOuts { 0 }; // consecutive rounds without a bet
    int32_t m_secondarySeat { 0 }; // the user held another seat when he took this one
    int32_t m_reservedFor { 0 }; // user id, 0 when not reserved
    Tick m_reservationTime { true };
    int32_t m_user { 0 }; // occupant, 0 when free
    char m_userName[kUserNameLength] {}; // zero-terminated only when shorter
};
