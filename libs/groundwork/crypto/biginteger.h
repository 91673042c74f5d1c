#pragma once

#include <cstdint>
#include <string>

// An unsigned integer of at most 255 digits in a chosen base (2 to 2^32 - 1),
// least significant digit first, that converts numbers written in one
// alphabet of digits into another. Results that would need more than 255
// digits are cut to the lowest 255 and logged; the Init forms that build
// from another value then fail.
class CBigInteger {
public:
    // An alphabet of digit characters: the character at index d writes the
    // digit d, and the base is the alphabet's length.
    class CRep {
    public:
        CRep() = default;
        virtual ~CRep() = default;
        CRep(CRep const&) = default;
        CRep& operator=(CRep const&) = default;

        // 0 (logged, unchanged) for null or fewer than 2 characters.
        int Init(char const* alphabet);
        // 0 while there is no alphabet.
        [[nodiscard]] uint32_t GetBase() const { return static_cast<uint32_t>(m_alphabet.size()); }
        // '0' without an alphabet or for a digit beyond it.
        [[nodiscard]] char DigitToChar(uint32_t digit) const;
        // The first index of `c`; 0 without an alphabet or when `c` is not in it.
        [[nodiscard]] uint32_t CharToDigit(char c) const;

    private:
        std::string m_alphabet;
    };

    static constexpr uint32_t kMaxDigits = 255;

    CBigInteger() = default;
    virtual ~CBigInteger() = default;
    CBigInteger(CBigInteger const&) = default;
    CBigInteger& operator=(CBigInteger const&) = default;

    // Each Init returns 1, or 0 after a log line for a base below 2 (and for
    // the reasons each names).
    int Init(uint32_t base);
    int Init(uint32_t base, uint32_t value);
    // The other's value in this base; 0 when it needs more than 255 digits.
    int Init(uint32_t base, CBigInteger const& other);
    // The value `text` writes in `alphabet`; characters not in it count as
    // digit 0. 0 for null text or more than 255 digits.
    int Init(uint32_t base, CRep const& alphabet, char const* text);
    // A new NUL-terminated text of the value in `alphabet`, freed by the
    // caller with delete[]; 0 (text untouched) when the alphabet has no base.
    int Convert(CRep const& alphabet, char*& text) const;

    CBigInteger& operator+=(uint32_t value);
    CBigInteger& operator+=(CBigInteger const& other);
    CBigInteger& operator*=(uint32_t value);
    CBigInteger& operator*=(CBigInteger const& other);
    // Multiplies by base^n; 0 (logged) when the result would need more than
    // 255 digits.
    int BaseShiftL(uint32_t n);
    void Swap(CBigInteger& other);
    [[nodiscard]] uint32_t GetBase() const { return m_base; }

    // Digit count and digits, least significant first.
    [[nodiscard]] uint32_t GetDigitCount() const { return m_count; }
    [[nodiscard]] uint32_t GetDigit(uint32_t index) const { return index < m_count ? m_digits[index] : 0; }

private:
    void Clear();
    bool Usable(char const* method) const;
    // Adds `carry` at digit `index` and upward; false when it runs past the limit.
    bool Carry(uint32_t index, uint64_t carry);
    void Trim();

    uint32_t m_digits[kMaxDigits] {};
    uint32_t m_count { 0 };
    uint32_t m_base { 0 };
    bool m_overflow { false };
};
