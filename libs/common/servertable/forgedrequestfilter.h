#pragma once

#include "common/servertable/playerdatafilter.h"

#include <cstdint>

// Who sent a node packet to a listening table, and what the table knows to
// judge the requests in it by.
struct RequestSender {
    uint32_t m_user { 0 }; // the identified user of the connection
    uint32_t m_owner { 0 }; // the table owner, 0 for none
    uint32_t m_pendingRequest { 0 }; // the join request the owner is asked about, 0 for none
};

// A user process speaks for its own user only. Removes from the KCBL text in
// `data` (at most `length` bytes) the requests that name someone else:
// "RequestReconnect" and "RequestTimeDiff" with their "Id", "PresentationDone"
// with its "UserID", "PlayerHistory" of another customer, and "RequestAnswer"
// unless the owner answers the pending request. Each removal writes one line;
// the rest of the packet stays. The rewrite never grows the text.
PacketFilterResult RemoveForgedRequests(char* data, uint32_t length, RequestSender const& sender);
