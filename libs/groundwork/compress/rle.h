#pragma once

#include <cstdint>

class xmoney;

// Run-length packer for arrays of fixed-width symbols (1 to 32 bits each,
// most significant bit first), with front ends that first turn doubles or
// money amounts into unsigned fixed-point symbols. A token is a single symbol
// (a 0 bit and the symbol) or a run of 2 to 16 (a 1 bit, the length minus 1
// in 4 bits, and the symbol); the packed data ends on a whole byte.
class CRle {
public:
    CRle() = default;

    void Init(int32_t integerBits, int32_t fractionBits);

    // Packs `count` symbols from `in` into at most `outCapacity` bytes of
    // `out`; the packed length, or -1 when the widths are unusable, the input
    // is empty or the output does not fit.
    int32_t Pack(uint8_t const* in, uint8_t* out, int32_t count, uint32_t outCapacity);
    // Unpacks `packedBytes` bytes into at most `outCapacity` bytes of `out`;
    // the unpacked length, or -1 on unusable widths, damaged input or an
    // output that does not fit.
    int32_t Unpack(uint8_t const* in, uint8_t* out, int32_t packedBytes, uint32_t outCapacity);

    // The fixed-point front ends. Values are truncated toward zero and only
    // their low `width` bits are kept, so negative values do not survive. The
    // unpacking forms return 1 when exactly `count` values were restored.
    int32_t PackDoubles(double const* values, uint8_t* out, int32_t count, uint32_t outCapacity);
    int32_t UnpackDoubles(double* values, uint8_t const* in, int32_t packedBytes, int32_t count);
    int32_t PackMoneys(xmoney const* values, uint8_t* out, int32_t count, uint32_t outCapacity);
    int32_t UnpackMoneys(xmoney* values, uint8_t const* in, int32_t packedBytes, int32_t count);

private:
    [[nodiscard]] bool Usable() const { return m_width >= 1 && m_width <= 32 && m_fractionBits >= 0; }
    // Room for `count` symbols as the fixed-point forms lay them out.
    [[nodiscard]] uint32_t SymbolBufferSize(int32_t count) const;
    // Writes one symbol per value, from `symbolOf(i)`, and packs them.
    template<typename SymbolOf>
    int32_t PackValues(int32_t count, uint8_t* out, uint32_t outCapacity, SymbolOf symbolOf);
    // Unpacks and hands each symbol to `store(i, symbol)`; 1 when exactly
    // `count` symbols came out.
    template<typename Store>
    int32_t UnpackValues(uint8_t const* in, int32_t packedBytes, int32_t count, Store store);

    int32_t m_fractionBits { 0 };
    int32_t m_integerBits { 0 };
    int32_t m_width { 0 };
};
