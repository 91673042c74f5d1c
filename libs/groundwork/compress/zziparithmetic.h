#pragma once

#include <algorithm>
#include <array>
#include <bit>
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

// Bits travel first-to-last from bit 0 of each byte upwards, while the
// coders take them first-to-top; bytes are mirrored on their way.
inline constexpr std::array<uint8_t, 256> kMirror = [] {
    std::array<uint8_t, 256> table {};
    for (uint32_t byte = 0; byte < 256; ++byte)
        for (uint32_t bit = 0; bit < 8; ++bit)
            table[byte] |= static_cast<uint8_t>(((byte >> bit) & 1u) << (7 - bit));
    return table;
}();

// The 16-bit integer arithmetic coder of both streams, with underflow bits
// kept pending. Bits fill each byte from bit 0 upwards; Finish always writes
// a last byte, a 0 when no bit is left over.
//
// Rescaling works a whole step at once: the leading bits that low and high
// share go out together, then every underflow bit (low 01..., high 10...)
// at once; one kind never follows the other within a symbol.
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
        Narrow(m_low + DivideByTotal(range * low, total), m_low + DivideByTotal(range * high, total) - 1);
    }
    // The same for the interval that starts at 0, or the one that ends at the
    // total, whose end stays where it is.
    void EncodeBottom(uint32_t high, uint32_t total)
    {
        Narrow(m_low, m_low + DivideByTotal((m_high - m_low + 1) * high, total) - 1);
    }
    void EncodeTop(uint32_t low, uint32_t total)
    {
        Narrow(m_low + DivideByTotal((m_high - m_low + 1) * low, total), m_high);
    }

    void Finish()
    {
        ++m_pending;
        PutWithPending(m_low >= kQuarter ? 1 : 0);
        m_out.push_back(kMirror[(m_bits << (8 - m_count)) & 0xFFu]);
        m_bits = 0;
        m_count = 0;
    }

    // Leading bits that the 16-bit low and high share (16 when equal).
    static uint32_t SharedBits(uint32_t low, uint32_t high)
    {
        return std::min<uint32_t>(static_cast<uint32_t>(std::countl_zero((low ^ high) << 16)), 16);
    }
    // Underflow steps: below a differing top bit, low 1s over high 0s.
    static uint32_t UnderflowBits(uint32_t low, uint32_t high)
    {
        return static_cast<uint32_t>(std::countl_one((low & ~high & 0x7FFFu) << 17));
    }

private:
    static constexpr uint32_t kQuarter = 0x4000;

    void Narrow(uint32_t bottom, uint32_t top)
    {
        if (uint32_t const shared = SharedBits(bottom, top); shared > 0) {
            uint32_t const bits = bottom >> (16 - shared);
            PutWithPending(bits >> (shared - 1));
            Put(bits, shared - 1);
            bottom = (bottom << shared) & 0xFFFFu;
            top = ((top << shared) | ((1u << shared) - 1)) & 0xFFFFu;
        }
        if (uint32_t const underflow = UnderflowBits(bottom, top); underflow > 0) {
            m_pending += underflow;
            bottom = (bottom << underflow) & 0x7FFFu;
            top = 0x8000u | ((top << underflow) & 0x7FFFu) | ((1u << underflow) - 1);
        }
        m_low = bottom;
        m_high = top;
    }

    // One bit followed by the pending ones, inverted.
    void PutWithPending(uint32_t bit)
    {
        Put(bit, 1);
        uint32_t const inverted = bit ^ 1u;
        for (; m_pending >= 16; m_pending -= 16)
            Put(inverted * 0xFFFFu, 16);
        Put(inverted * 0xFFFFu, m_pending);
        m_pending = 0;
    }
    // The low `count` (at most 16) bits of `bits`, top first.
    void Put(uint32_t bits, uint32_t count)
    {
        m_bits = (m_bits << count) | (bits & ((1u << count) - 1));
        m_count += count;
        while (m_count >= 8) {
            m_count -= 8;
            m_out.push_back(kMirror[(m_bits >> m_count) & 0xFFu]);
        }
    }

    std::vector<uint8_t>& m_out;
    uint32_t m_low { 0 };
    uint32_t m_high { 0xFFFF };
    uint32_t m_pending { 0 };
    uint64_t m_bits { 0 }; // waiting bits, the last one at bit 0
    uint32_t m_count { 0 };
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
        m_value = Take(16);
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
    // The cumulative count itself: Below(bound) exactly when Target() < bound.
    // One division, for models searched over many bounds.
    [[nodiscard]] uint32_t Target() const { return m_point / m_range; }

    // Narrows to [low, high) of `total` after Begin; the same steps as the encoder.
    void Consume(uint32_t low, uint32_t high, uint32_t total)
    {
        Narrow(m_low + DivideByTotal(m_range * low, total), m_low + DivideByTotal(m_range * high, total) - 1);
    }
    // The same for the interval that starts at 0, or the one that ends at the
    // total, whose end stays where it is (range * total / total is the range).
    void ConsumeBottom(uint32_t high, uint32_t total)
    {
        Narrow(m_low, m_low + DivideByTotal(m_range * high, total) - 1);
    }
    void ConsumeTop(uint32_t low, uint32_t total) { Narrow(m_low + DivideByTotal(m_range * low, total), m_high); }

    // Whether more than kSlack bytes past the end have been started.
    [[nodiscard]] bool Overrun() const { return m_taken > (uint64_t { m_size } + kSlack) * 8; }

private:
    static constexpr uint32_t kSlack = 4;

    void Narrow(uint32_t bottom, uint32_t top)
    {
        uint32_t value = m_value;
        if (uint32_t const shared = ArithmeticEncoder::SharedBits(bottom, top); shared > 0) {
            bottom = (bottom << shared) & 0xFFFFu;
            top = ((top << shared) | ((1u << shared) - 1)) & 0xFFFFu;
            value = ((value << shared) | Take(shared)) & 0xFFFFu;
        }
        if (uint32_t const underflow = ArithmeticEncoder::UnderflowBits(bottom, top); underflow > 0) {
            bottom = (bottom << underflow) & 0x7FFFu;
            top = 0x8000u | ((top << underflow) & 0x7FFFu) | ((1u << underflow) - 1);
            value = (value & 0x8000u) | (((value << underflow) | Take(underflow)) & 0x7FFFu);
        }
        m_low = bottom;
        m_high = top;
        m_value = value;
    }

    // The next `count` (1 to 16) bits, the first on top.
    uint32_t Take(uint32_t count)
    {
        if (m_count < count) {
            // Whole bytes below the waiting bits; zeros past the end.
            while (m_count <= 56) {
                uint32_t const byte = m_next < m_size ? kMirror[m_code[m_next++]] : 0u;
                m_bits |= uint64_t { byte } << (56 - m_count);
                m_count += 8;
            }
        }
        uint32_t const bits = static_cast<uint32_t>(m_bits >> (64 - count));
        m_bits <<= count;
        m_count -= count;
        m_taken += count;
        return bits;
    }

    uint8_t const* m_code;
    uint32_t m_size;
    uint32_t m_next { 0 };
    uint64_t m_bits { 0 }; // waiting bits, the next one on top
    uint32_t m_count { 0 };
    uint64_t m_taken { 0 };
    uint32_t m_low { 0 };
    uint32_t m_high { 0xFFFF };
    uint32_t m_value { 0 };
    uint32_t m_range { 0x10000 };
    uint32_t m_point { 0 };
};

} // namespace zzip
