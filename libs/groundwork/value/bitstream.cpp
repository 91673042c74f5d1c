/*
 * Packs values into a byte buffer and reads them back, highest bit first, with m_partial holding
 * the byte in progress. m_bitCount counts bits gathered when writing but bits left when reading,
 * so FlushBitbuf must come between the two; InitStream does not reset this state.
 */
#include "groundwork/value/bitstream.h"

void CBitStream::InitStream(uint8_t* buffer, uint32_t size)
{
    m_buffer = buffer;
    m_data = buffer;
    m_size = buffer != nullptr ? size : 0;
}

void CBitStream::InitStream(uint8_t const* data, uint32_t size)
{
    // Without a writable buffer StoreByte fails, which makes the stream read-only.
    m_buffer = nullptr;
    m_data = data;
    m_size = data != nullptr ? size : 0;
}

void CBitStream::FlushBitbuf()
{
    m_partial = 0;
    m_bitCount = 0;
    m_position = 0;
    m_failed = false;
}

bool CBitStream::StoreByte(uint8_t byte)
{
    if (m_failed || m_buffer == nullptr || m_position >= m_size) {
        m_failed = true;
        return false;
    }
    m_buffer[m_position++] = byte;
    return true;
}

void CBitStream::WriteBits(uint32_t value, int32_t n)
{
    for (int32_t bit = n - 1; bit >= 0 && !m_failed; --bit) {
        // Shifting a 32-bit value by 32 or more is undefined, so the extra high bits are written
        // as 0.
        uint32_t const b = bit < 32 ? (value >> bit) & 1u : 0u;
        m_partial = static_cast<uint8_t>((m_partial << 1) | b);
        if (++m_bitCount == 8) {
            StoreByte(m_partial);
            m_partial = 0;
            m_bitCount = 0;
        }
    }
}

uint32_t CBitStream::ReadBits(int32_t n)
{
    uint32_t result = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (m_bitCount == 0) {
            if (m_failed || m_data == nullptr || m_position >= m_size) {
                m_failed = true;
                return 0;
            }
            m_partial = m_data[m_position++];
            m_bitCount = 8;
        }
        result = (result << 1) | (m_partial >> 7);
        m_partial = static_cast<uint8_t>(m_partial << 1);
        --m_bitCount;
    }
    return result;
}

void CBitStream::FlushBits()
{
    if (m_bitCount == 0)
        return;
    // Moves the gathered bits to the top, where ReadBits starts: WriteBits(5, 3) leaves 101,
    // stored as 0xA0.
    StoreByte(static_cast<uint8_t>(m_partial << (8 - m_bitCount)));
}
