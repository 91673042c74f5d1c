#pragma once

#include "wirelink/packet/sxpacket.h"

#include <cstdint>
#include <string>

// A node that the peer of a comm object announced, with the number of its
// registrations not yet taken back.
struct SOtherSideNode {
    uint32_t id { 0 };
    CNODETYPES type { CNODE_ANY };
    std::string name;
    uint32_t count { 1 };
};
