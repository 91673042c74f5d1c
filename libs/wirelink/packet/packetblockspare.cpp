#include "wirelink/packet/packetblockspare.h"

void PacketBlockSpare::Keep(SXPacket* packet)
{
    if (!packet)
        return;
    // The stated size is what the block is known to hold.
    uint32_t const size = packet->RawSize();
    if (size < SXPacket::kHeaderSize || size > kMaxKept || (m_block && size <= m_capacity)) {
        DeletePacket(packet);
        return;
    }
    m_block.reset(reinterpret_cast<char*>(packet));
    m_capacity = size;
}

char* PacketBlockSpare::Take(uint32_t size)
{
    if (!m_block || size > m_capacity)
        return nullptr;
    m_capacity = 0;
    return m_block.release();
}
