#pragma once

#include <cstdint>

// How much one comm object holds for a slow or hostile peer. Each direction
// is bounded on its own: the send side (packets accepted and not yet written)
// and the receive side (packets read and not yet taken by the owner).
struct CommLimits {
    static constexpr uint32_t kDefaultQueueBytes = 32u * 1024u * 1024u;
    static constexpr uint32_t kDefaultQueuePackets = 10000;
    static constexpr uint32_t kDefaultOtherSideNodes = 10000;
    static constexpr uint32_t kDefaultPacketSize = 16u * 1024u * 1024u;

    // Bytes and packets waiting per direction.
    uint32_t maxQueueBytes { kDefaultQueueBytes };
    uint32_t maxQueuePackets { kDefaultQueuePackets };
    // Distinct nodes the peer may announce.
    uint32_t maxOtherSideNodes { kDefaultOtherSideNodes };
    // Largest packet a peer may announce in a header, header included.
    uint32_t maxPacketSize { kDefaultPacketSize };
};
