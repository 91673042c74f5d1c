#pragma once

#include <cstdint>

// Reads or writes bits most significant first, in value and in byte. One
// stream is used either for reading or for writing. Every byte is checked
// against the size given to InitStream: running out leaves the stream failed
// (sticky), writes nothing more and reads 0.
class CBitStream {
public:
    CBitStream() = default;

    // Attaches `size` writable bytes; the buffer stays the caller's and must
    // outlive the writing.
    void InitStream(uint8_t* buffer, uint32_t size);
    // Attaches `size` bytes to read from; they stay the caller's and must
    // outlive the reading.
    void InitStream(uint8_t const* data, uint32_t size);
    // Forgets the partial byte and starts again at byte 0.
    void FlushBitbuf();
    // Bytes stored (writing) or loaded (reading) so far.
    [[nodiscard]] uint32_t GetLen() const { return m_position; }
    // Bits written so far, the partial byte included.
    [[nodiscard]] uint64_t GetBitsWritten() const { return static_cast<uint64_t>(m_position) * 8 + m_bitCount; }
    [[nodiscard]] bool Failed() const { return m_failed; }

    // Writes the low `n` bits of `value`, highest first; nothing for n below 1.
    void WriteBits(uint32_t value, int32_t n);
    // Reads `n` bits into the low end of the result; 0 for n below 1 and once
    // the data has run out.
    uint32_t ReadBits(int32_t n);
    // Stores a partly filled byte with its bits at the top. The partial byte
    // is kept, so a second call stores it again at the next position.
    void FlushBits();

    // Bits not yet read: the rest of the loaded byte and the bytes after it.
    [[nodiscard]] uint64_t GetBitsLeft() const
    {
        return static_cast<uint64_t>(m_size - m_position) * 8 + m_bitCount;
    }
    // True when the bits of the loaded byte not yet read are all zero.
    [[nodiscard]] bool HeldBitsAreZero() const { return m_partial == 0; }

private:
    bool StoreByte(uint8_t byte);

    uint8_t m_partial { 0 };
    uint8_t m_bitCount { 0 };
    uint8_t* m_buffer { nullptr };
    uint32_t m_position { 0 };
    uint8_t const* m_data { nullptr };
    uint32_t m_size { 0 };
    bool m_failed { false };
};
