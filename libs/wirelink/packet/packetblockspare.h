#pragma once

#include "wirelink/packet/sxpacket.h"

#include <cstdint>
#include <memory>

// One released packet block kept for the next packet that fits in it. A
// connection that sends and receives packets of about one size in turn (a
// node conversation) then takes no heap block per packet. Blocks above
// kMaxKept bytes are not kept, so a spare never holds much memory.
class PacketBlockSpare {
public:
    static constexpr uint32_t kMaxKept = 4096;

    // Takes a packet made by BuildPacket or MakeNewPacket (or null) whose
    // header states no more than its block holds: kept when it is larger
    // than the spare held so far and small enough, else deleted.
    void Keep(SXPacket* packet);
    // A block of at least `size` bytes, now the caller's (delete[] or
    // DeletePacket); null when the spare is empty or too small.
    [[nodiscard]] char* Take(uint32_t size);

private:
    std::unique_ptr<char[]> m_block;
    uint32_t m_capacity { 0 };
};
