#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zzip {

// Quotients by a model total without a division: for every 32-bit n and
// total >= 2, n / total == (n * ceil(2^64 / total)) >> 64. The table covers
// every total the models reach; anything else divides.
constexpr uint32_t kReciprocals = 16400;
inline constexpr std::array<uint64_t, kReciprocals> kReciprocal = [] {
    std::array<uint64_t, kReciprocals> table {};
    for (uint32_t total = 2; total < kReciprocals; ++total)
        table[total] = UINT64_MAX / total + 1;
    return table;
}();

inline uint32_t DivideByTotal(uint32_t n, uint32_t total)
{
    if (total - 2u < kReciprocals - 2u) {
        __extension__ using Wide = unsigned __int128;
        return static_cast<uint32_t>((static_cast<Wide>(n) * kReciprocal[total]) >> 64);
    }
    return n / total;
}

// The 16-bit integer arithmetic coder of both streams, with underflow bits
// kept pending. Bits fill each byte from bit 0 upwards; Finish always writes
// a last byte, a 0 when no bit is left over.
class ArithmeticEncoder {
public:
    explicit ArithmeticEncoder(std::vector<uint8_t>& out)
        : m_out(out)
    {
    }

    // Codes the interval [low, high) of `total`.
    void Encode(uint32_t low, uint32_t high, uint32_t total)
    {
        uint32_t const range = m_high - m_low + 1;
        m_high = m_low + DivideByTotal(range * high, total) - 1;
        m_low = m_low + DivideByTotal(range * low, total);
        for (;;) {
            if (m_high < kHalf) {
                PutWithPending(0);
            } else if (m_low >= kHalf) {
                PutWithPending(1);
                m_low -= kHalf;
                m_high -= kHalf;
            } else if (m_low >= kQuarter && m_high < kHalf + kQuarter) {
                ++m_pending;
                m_low -= kQuarter;
                m_high -= kQuarter;
            } else {
                break;
            }
            m_low = 2 * m_low;
            m_high = 2 * m_high + 1;
        }
    }

    void Finish()
    {
        ++m_pending;
        PutWithPending(m_low >= kQuarter ? 1 : 0);
        m_out.push_back(static_cast<uint8_t>(m_byte >> (8 - m_bits)));
        m_byte = 0;
        m_bits = 0;
    }

private:
    static constexpr uint32_t kHalf = 0x8000;
    static constexpr uint32_t kQuarter = 0x4000;

    void PutWithPending(uint32_t bit)
    {
        Put(bit);
        for (; m_pending > 0; --m_pending)
            Put(bit ^ 1u);
    }
    void Put(uint32_t bit)
    {
        m_byte = (m_byte >> 1) | (bit << 7);
        if (++m_bits == 8) {
            m_out.push_back(static_cast<uint8_t>(m_byte));
            m_byte = 0;
            m_bits = 0;
        }
    }

    std::vector<uint8_t>& m_out;
    uint32_t m_low { 0 };
    uint32_t m_high { 0xFFFF };
    uint32_t m_pending { 0 };
    uint32_t m_byte { 0 };
    uint32_t m_bits { 0 };
};

// Decodes what ArithmeticEncoder wrote from `size` bytes at `code` (valid
// while the decoder is used). Bits past the end read as 0; a complete code
// never needs more than two bytes of them, so a decoder that has run further
// than a few bytes past the end has a damaged or lying block (Overrun).
class ArithmeticDecoder {
public:
    ArithmeticDecoder(uint8_t const* code, uint32_t size)
        : m_code(code)
        , m_size(size)
    {
        for (int i = 0; i < 16; ++i)
            m_value = (m_value << 1) | NextBit();
    }

    // Starts a symbol of a model with `total` counts. The next symbol's
    // interval holds the cumulative count (Point() / range), always below
    // total since low <= value <= high; Below compares without dividing.
    void Begin(uint32_t total)
    {
        m_range = m_high - m_low + 1;
        m_point = (m_value - m_low + 1) * total - 1;
    }
    // Whether the cumulative count of the next symbol is below `bound`.
    [[nodiscard]] bool Below(uint32_t bound) const { return m_point < bound * m_range; }

    // Narrows to [low, high) of `total` after Begin; the same steps as the encoder.
    void Consume(uint32_t low, uint32_t high, uint32_t total)
    {
        m_high = m_low + DivideByTotal(m_range * high, total) - 1;
        m_low = m_low + DivideByTotal(m_range * low, total);
        for (;;) {
            if (m_high < kHalf) {
            } else if (m_low >= kHalf) {
                m_value -= kHalf;
                m_low -= kHalf;
                m_high -= kHalf;
            } else if (m_low >= kQuarter && m_high < kHalf + kQuarter) {
                m_value -= kQuarter;
                m_low -= kQuarter;
                m_high -= kQuarter;
            } else {
                break;
            }
            m_low = 2 * m_low;
            m_high = 2 * m_high + 1;
            m_value = 2 * m_value + NextBit();
        }
    }

    [[nodiscard]] bool Overrun() const { return m_next > m_size + kSlack; }

private:
    static constexpr uint32_t kHalf = 0x8000;
    static constexpr uint32_t kQuarter = 0x4000;
    static constexpr uint32_t kSlack = 4;

    uint32_t NextBit()
    {
        if (m_bits == 0) {
            m_byte = m_next < m_size ? m_code[m_next] : 0;
            if (m_next <= m_size + kSlack)
                ++m_next;
            m_bits = 8;
        }
        uint32_t const bit = m_byte & 1u;
        m_byte >>= 1;
        --m_bits;
        return bit;
    }

    uint8_t const* m_code;
    uint32_t m_size;
    uint32_t m_next { 0 };
    uint32_t m_byte { 0 };
    uint32_t m_bits { 0 };
    uint32_t m_low { 0 };
    uint32_t m_high { 0xFFFF };
    uint32_t m_value { 0 };
    uint32_t m_range { 0x10000 };
    uint32_t m_point { 0 };
};

} // namespace zzip
