/*
 * Stores an unsigned number as digits of m_base and changes it from one base or alphabet to
 * another. Text and numbers in a different base are read most significant digit first, multiplying
 * by the old base and adding the next digit, so conversions run through the single-value
 * operators, which hand their remainder to Carry. Convert goes the other way and writes the digits
 * out as characters. A default-constructed object has base 0 and needs an Init before arithmetic.
 * The operators set m_overflow but never clear it, which lets the Init forms do a whole conversion
 * and check for overflow once at the end.
 */
#include "groundwork/crypto/biginteger.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <new>
#include <utility>

namespace {
ox::log::Log const log("crypto.biginteger");
}

int CBigInteger::CRep::Init(char const* alphabet)
{
    // Checked before the assignment, so a rejected alphabet leaves the previous one in place. One
    // character would mean base 1, which CBigInteger refuses.
    if (alphabet == nullptr || alphabet[0] == '\0' || alphabet[1] == '\0')
        return log.Error("CBigInteger::CRep::Init: Alphabet needs at least 2 characters: %s",
            alphabet != nullptr ? alphabet : "(null)");
    m_alphabet = alphabet;
    return 1;
}

char CBigInteger::CRep::DigitToChar(uint32_t digit) const
{
    return digit < m_alphabet.size() ? m_alphabet[digit] : '0';
}

uint32_t CBigInteger::CRep::CharToDigit(char c) const
{
    size_t const index = m_alphabet.find(c);
    return index == std::string::npos ? 0 : static_cast<uint32_t>(index);
}

// Keeps m_base; the Init that calls this sets the new base afterwards.
void CBigInteger::Clear()
{
    std::fill(m_digits, m_digits + m_count, 0u);
    m_count = 0;
    m_overflow = false;
}

// Keeps the top stored digit nonzero, so that zero is always m_count == 0 and GetDigitCount gives
// the true length.
void CBigInteger::Trim()
{
    while (m_count > 0 && m_digits[m_count - 1] == 0)
        --m_count;
}

// Guards the operators: base 0 would make their % m_base and / m_base divide by zero. On false
// they return with the number unchanged.
bool CBigInteger::Usable(char const* method) const
{
    if (m_base < 2)
        return log.Error("CBigInteger::%s: No base set: %u", method, m_base);
    return true;
}

// Spreads a carry that may be far larger than one digit. Adding 255 at index 0 to an empty number
// in base 10 stores 5 and carries 25, stores 5 and carries 2, then stores 2, giving the digits 5,
// 5, 2. Places at or above m_count count as 0, and m_count grows with each new digit.
bool CBigInteger::Carry(uint32_t index, uint64_t carry)
{
    for (; carry != 0; ++index) {
        if (index >= kMaxDigits) {
            m_overflow = true;
            // What did not fit is dropped, and the remaining top digits may be zero: 255 nines
            // plus 1 in base 10 leaves only zeros, which Trim reduces to a count of 0.
            m_count = kMaxDigits;
            Trim();
            return log.Error("CBigInteger::Carry: More than %u digits in base %u", kMaxDigits, m_base);
        }
        uint64_t const sum = (index < m_count ? m_digits[index] : 0) + carry;
        m_digits[index] = static_cast<uint32_t>(sum % m_base);
        carry = sum / m_base;
        if (index >= m_count)
            m_count = index + 1;
    }
    return true;
}

int CBigInteger::Init(uint32_t base)
{
    if (base < 2)
        return log.Error("CBigInteger::Init: Base below 2: %u", base);
    Clear();
    m_base = base;
    return 1;
}

int CBigInteger::Init(uint32_t base, uint32_t value)
{
    if (!Init(base))
        return 0;
    // The result can be ignored: a 32-bit value needs at most 32 digits even in base 2.
    Carry(0, value);
    return 1;
}

int CBigInteger::Init(uint32_t base, CBigInteger const& other)
{
    // Init(base) clears this object, so its own digits have to be read from a copy.
    if (&other == this) {
        CBigInteger const copy(other);
        return Init(base, copy);
    }
    if (!Init(base))
        return 0;
    if (other.m_base == base) {
        std::copy(other.m_digits, other.m_digits + other.m_count, m_digits);
        m_count = other.m_count;
        return 1;
    }
    // Worked from the top digit down. Hexadecimal digits 15, 15 going to base 10 give 0 * 16 + 15
    // = 15, then 15 * 16 + 15 = 255.
    for (uint32_t i = other.m_count; i-- > 0;) {
        *this *= other.m_base;
        *this += other.m_digits[i];
    }
    return m_overflow ? 0 : 1;
}

int CBigInteger::Init(uint32_t base, CRep const& alphabet, char const* text)
{
    if (text == nullptr)
        return log.Error("CBigInteger::Init: Null text in base %u", base);
    if (!Init(base))
        return 0;
    // Same scheme as the conversion from another number. Empty text gives zero and succeeds, and
    // leading zero digits add nothing to the count.
    for (char const* c = text; *c != '\0'; ++c) {
        *this *= alphabet.GetBase();
        *this += alphabet.CharToDigit(*c);
    }
    return m_overflow ? 0 : 1;
}

int CBigInteger::Convert(CRep const& alphabet, char*& text) const
{
    uint32_t const base = alphabet.GetBase();
    if (base < 2)
        return log.Error("CBigInteger::Convert: Alphabet has no base: %u", base);
    // The copy is already in the alphabet's base, so the call on it takes the direct path and this
    // recurses only once. If the value does not fit in that base, text stays untouched.
    if (base != m_base) {
        CBigInteger copy;
        if (!copy.Init(base, *this))
            return 0;
        return copy.Convert(alphabet, text);
    }
    // Zero has no stored digits but is still written as one character, the alphabet's digit 0.
    uint32_t const length = m_count == 0 ? 1 : m_count;
    char* out = new (std::nothrow) char[length + 1];
    if (out == nullptr)
        return log.Error("CBigInteger::Convert: Out of memory for %u digits", length);
    if (m_count == 0)
        out[0] = alphabet.DigitToChar(0);
    // Reverses the order: digits are stored lowest first but written highest first.
    for (uint32_t i = 0; i < m_count; ++i)
        out[i] = alphabet.DigitToChar(m_digits[m_count - 1 - i]);
    out[length] = '\0';
    text = out;
    return 1;
}

CBigInteger& CBigInteger::operator+=(uint32_t value)
{
    if (Usable("operator+="))
        Carry(0, value);
    return *this;
}

CBigInteger& CBigInteger::operator+=(CBigInteger const& other)
{
    if (!Usable("operator+="))
        return *this;
    if (other.m_base != m_base) {
        CBigInteger converted;
        if (!converted.Init(m_base, other)) {
            m_overflow = true;
            return *this;
        }
        return *this += converted;
    }
    uint64_t carry = 0;
    uint32_t i = 0;
    for (; i < other.m_count; ++i) {
        // Both digits are read before the sum is stored, so adding a number to itself works. Two
        // digits plus carry reach at most 2 * m_base - 1, so the carry stays 0 or 1.
        uint64_t const sum = uint64_t { i < m_count ? m_digits[i] : 0u } + other.m_digits[i] + carry;
        m_digits[i] = static_cast<uint32_t>(sum % m_base);
        carry = sum / m_base;
        m_count = std::max(m_count, i + 1);
    }
    Carry(i, carry);
    return *this;
}

CBigInteger& CBigInteger::operator*=(uint32_t value)
{
    if (!Usable("operator*="))
        return *this;
    // Zero must have a count of 0, not a row of zero digits. Unlike Clear, this leaves m_overflow
    // as it was.
    if (value == 0) {
        std::fill(m_digits, m_digits + m_count, 0u);
        m_count = 0;
        return *this;
    }
    // digit * value + carry stays below 2^64 for every base and value.
    uint64_t carry = 0;
    for (uint32_t i = 0; i < m_count; ++i) {
        uint64_t const product = uint64_t { m_digits[i] } * value + carry;
        m_digits[i] = static_cast<uint32_t>(product % m_base);
        carry = product / m_base;
    }
    Carry(m_count, carry);
    return *this;
}

CBigInteger& CBigInteger::operator*=(CBigInteger const& other)
{
    if (!Usable("operator*="))
        return *this;
    // The converted operand has this base and is a separate object, so the nested call goes
    // straight to the multiplication below.
    if (other.m_base != m_base || &other == this) {
        CBigInteger converted;
        if (!converted.Init(m_base, other)) {
            m_overflow = true;
            return *this;
        }
        return *this *= converted;
    }
    CBigInteger product;
    product.Init(m_base);
    // Long multiplication, one row for each nonzero digit of other. In base 10, 12 * 34 adds 48
    // and then 36 shifted by one place, 360, for 408.
    for (uint32_t i = 0; i < other.m_count; ++i) {
        if (other.m_digits[i] == 0)
            continue;
        CBigInteger row(*this);
        row *= other.m_digits[i];
        if (!row.BaseShiftL(i)) {
            product.m_overflow = true;
            continue;
        }
        product += row;
        // Adding a row takes over only its digits, so its overflow mark has to be merged by hand.
        product.m_overflow = product.m_overflow || row.m_overflow;
    }
    // Swap replaces this object's flag with the product's, so an earlier overflow is carried over
    // first.
    product.m_overflow = product.m_overflow || m_overflow;
    Swap(product);
    return *this;
}

int CBigInteger::BaseShiftL(uint32_t n)
{
    // Shifting zero must not create digits, or the count would no longer be 0.
    if (m_count == 0 || n == 0)
        return 1;
    // Written as a subtraction because m_count + n could wrap around for a large n.
    if (n > kMaxDigits - m_count) {
        m_overflow = true;
        return log.Error("CBigInteger::BaseShiftL: More than %u digits: %u + %u", kMaxDigits, m_count, n);
    }
    // Copied from the top down because source and target overlap. In base 10, 12 shifted by 2
    // turns the digits 2, 1 into 0, 0, 2, 1, which is 1200.
    std::copy_backward(m_digits, m_digits + m_count, m_digits + m_count + n);
    std::fill(m_digits, m_digits + n, 0u);
    m_count += n;
    return 1;
}

void CBigInteger::Swap(CBigInteger& other)
{
    std::swap(m_digits, other.m_digits);
    std::swap(m_count, other.m_count);
    std::swap(m_base, other.m_base);
    std::swap(m_overflow, other.m_overflow);
}
