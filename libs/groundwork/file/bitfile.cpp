/*
 * Packs single bits into bytes and back on top of CFile's byte calls. Reading and writing share
 * one buffer byte and one counter, so pending bits must be flushed or dropped before switching
 * between them, and FlushBits must run before Close or a last partial byte is lost.
 */
#include "groundwork/file/bitfile.h"

bool CBitFile::Open(char const* name, int32_t flags)
{
    FlushBitbuf();
    return CFile::Open(name, flags);
}

int16_t CBitFile::ReadBit()
{
    if (m_count == 0) {
        signed char byte = 0;
        m_bits = ReadByte(&byte) ? static_cast<uint8_t>(byte) : 0;
        m_count = 8;
    }
    int16_t const bit = (m_bits & 0x80) ? 1 : 0;
    m_bits = static_cast<uint8_t>(m_bits << 1);
    --m_count;
    return bit;
}

int16_t CBitFile::ReadBits(int16_t count)
{
    if (count < 1)
        return 0;
    uint32_t value = 0;
    for (int16_t i = 0; i < count; ++i)
        value = (value << 1) | static_cast<uint32_t>(ReadBit());
    return static_cast<int16_t>(value);
}

int32_t CBitFile::WriteBit(unsigned char bit)
{
    m_bits = static_cast<uint8_t>((m_bits << 1) | (bit & 1));
    if (++m_count < 8)
        return 1;
    signed char const byte = static_cast<signed char>(m_bits);
    // Emptied before the write, so a failed write leaves no old bits behind.
    FlushBitbuf();
    return WriteByte(byte);
}

int32_t CBitFile::WriteBits(uint32_t value, unsigned char count)
{
    int32_t ok = 1;
    for (int bit = count - 1; bit >= 0; --bit)
        if (!WriteBit(bit < 32 ? static_cast<unsigned char>((value >> bit) & 1) : 0))
            ok = 0;
    return ok;
}

int32_t CBitFile::FlushBits()
{
    if (m_count == 0)
        return 1;
    // Three pending bits 101 are 5; moved up by 5 places they give 0xA0.
    signed char const byte = static_cast<signed char>(m_bits << (8 - m_count));
    FlushBitbuf();
    return WriteByte(byte);
}

void CBitFile::FlushBitbuf()
{
    m_bits = 0;
    m_count = 0;
}
