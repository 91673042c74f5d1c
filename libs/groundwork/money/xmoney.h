#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <type_traits>

// Integer operands of xmoney: every built-in integer except bool and the
// character types, so that `money + 5`, `money * count` and `money == 0L`
// resolve without ambiguity whatever width the caller's integer has.
template <typename T>
concept MoneyInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>
    && !std::same_as<T, signed char> && !std::same_as<T, unsigned char> && !std::same_as<T, char8_t>
    && !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

// The decimal money value of the whole system: ten integer and ten fraction
// digits, one per byte, a sign byte and an invalid flag. The layout is shared
// by every library and crosses their boundaries by value and in arrays.
//
// Arithmetic is exact and decimal; the result of an operation that does not
// fit ten integer digits keeps the digits the wrap leaves and is marked
// invalid. A zero may carry the negative sign (from "-0", from a product of a
// zero and a negative value, from truncating a small negative value); it is
// not equal to zero, is smaller than it and prints with its minus sign.
// Text forms use '.' as the decimal point whatever the process locale.
class xmoney {
public:
    enum RoundingType : int32_t {
        ROUND_TRUNCATE = 0, // toward zero
        ROUND_HALF_UP = 1, // half away from zero
        ROUND_HALF_EVEN = 2, // half to the even last digit
    };

    static constexpr int32_t GetPackedSize() { return 11; }
    static constexpr int32_t GetNumberOfDecimals() { return 10; }
    static constexpr int32_t GetNumberOfDigits() { return 10; }
    // A sign, ten integer digits, the point, ten fraction digits and the NUL.
    static constexpr int32_t GetMaxStringSize() { return 23; }
    // Bytes the buffer of ToString(buffer, width, decimals, ...) needs, NUL
    // included: GetMaxStringSize() for every width up to 11.
    static constexpr size_t GetStringSize(int32_t width, int32_t decimals)
    {
        size_t const integer = width > 11 ? static_cast<size_t>(width) : 11;
        int32_t const shown = ShownDecimals(decimals);
        return integer + (shown > 0 ? static_cast<size_t>(shown) + 1 : 0) + 1;
    }

    constexpr xmoney() = default;
    constexpr xmoney(xmoney const&) = default;
    constexpr xmoney& operator=(xmoney const&) = default;

    // Integers beyond ten digits keep their last ten and are invalid.
    template <MoneyInteger T>
    constexpr xmoney(T value)
    {
        SetInteger(value < 0, Magnitude(value));
    }
    // Accepts optional leading blanks and tabs, an optional '-', at most ten
    // integer digits, and an optional '.' followed by fraction digits (ten are
    // read, the rest of the text is not looked at). Anything else leaves the
    // value invalid, with the digits read so far.
    constexpr xmoney(char const* text) { m_invalid = Translate(text) ? 0 : 1; }
    xmoney(std::string const& text)
        : xmoney(text.c_str())
    {
    }

    [[nodiscard]] constexpr bool IsValid() const { return m_invalid == 0; }

    // Writes the 11-byte packed form; 0 (nothing written) when size is below 11.
    int32_t GetPacked(void* buffer, int32_t size) const;
    // Reads the packed form; false (value unchanged) unless size is 11 and
    // every digit nibble is 0 to 9.
    bool SetPacked(void const* buffer, int32_t size);

    template <MoneyInteger T>
    constexpr xmoney& operator+=(T value)
    {
        return AddOperand(xmoney(value));
    }
    constexpr xmoney& operator+=(char const* text) { return AddOperand(xmoney(text)); }
    constexpr xmoney& operator+=(xmoney const& other) { return AddOperand(other); }

    template <MoneyInteger T>
    constexpr xmoney& operator-=(T value)
    {
        // The integer is negated before conversion, so that subtracting 0 adds
        // a non-negative zero.
        xmoney operand;
        operand.SetInteger(value > 0, Magnitude(value));
        return AddOperand(operand);
    }
    constexpr xmoney& operator-=(char const* text) { return AddOperand(xmoney(text).FlippedSign()); }
    constexpr xmoney& operator-=(xmoney const& other) { return AddOperand(other.FlippedSign()); }

    template <MoneyInteger T>
    constexpr xmoney& operator*=(T value)
    {
        return MulOperand(xmoney(value));
    }
    constexpr xmoney& operator*=(char const* text) { return MulOperand(xmoney(text)); }
    constexpr xmoney& operator*=(xmoney const& other) { return MulOperand(other); }
    // The factor is first cut after ten decimals; a factor of 10^10 or more,
    // infinity or NaN makes the value invalid.
    xmoney& operator*=(double factor);

    template <typename T>
    constexpr xmoney operator+(T const& value) const
        requires requires(xmoney m, T const& v) { m += v; }
    {
        xmoney result(*this);
        result += value;
        return result;
    }
    template <typename T>
    constexpr xmoney operator-(T const& value) const
        requires requires(xmoney m, T const& v) { m -= v; }
    {
        xmoney result(*this);
        result -= value;
        return result;
    }
    template <typename T>
    constexpr xmoney operator*(T const& value) const
        requires requires(xmoney m, T const& v) { m *= v; }
    {
        xmoney result(*this);
        result *= value;
        return result;
    }
    constexpr xmoney operator+(char const* text) const { return xmoney(*this) += text; }
    constexpr xmoney operator-(char const* text) const { return xmoney(*this) -= text; }
    constexpr xmoney operator*(char const* text) const { return xmoney(*this) *= text; }
    // Negates a non-zero value; a zero keeps its sign byte.
    constexpr xmoney operator-() const
    {
        xmoney result(*this);
        if (!result.IsZero())
            result.m_sign = result.m_sign == kNegative ? 0 : kNegative;
        return result;
    }

    // The exact decimal quotient, cut after ten decimals. The double divisor
    // is taken as its decimal value cut after ten decimals. A zero divisor
    // (also a double below 10^-10), infinity or NaN give zero marked invalid;
    // a quotient of 10^10 or more wraps and is invalid; an invalid divisor
    // makes the result invalid. The result is negative exactly when the two
    // signs differ.
    xmoney ConvertDoubleThenDivide(double divisor) const;
    constexpr xmoney ConvertDoubleThenDivide(xmoney const& divisor) const
    {
        xmoney result(*this);
        result /= divisor;
        return result;
    }

    // Comparisons order by value with the sign: a negative zero is below zero.
    // Invalid flags play no part. A text operand that does not convert makes
    // <, > and == false (and so >=, <= and != true).
    constexpr bool operator<(xmoney const& other) const { return IsSmaller(*this, other); }
    constexpr bool operator>(xmoney const& other) const { return IsSmaller(other, *this); }
    constexpr bool operator<=(xmoney const& other) const { return !IsSmaller(other, *this); }
    constexpr bool operator>=(xmoney const& other) const { return !IsSmaller(*this, other); }
    constexpr bool operator==(xmoney const& other) const { return Equals(*this, other); }
    constexpr bool operator!=(xmoney const& other) const { return !Equals(*this, other); }

    constexpr bool operator<(char const* text) const { return CompareText(text, Order::Less); }
    constexpr bool operator>(char const* text) const { return CompareText(text, Order::Greater); }
    constexpr bool operator<=(char const* text) const { return !CompareText(text, Order::Greater); }
    constexpr bool operator>=(char const* text) const { return !CompareText(text, Order::Less); }
    constexpr bool operator==(char const* text) const { return CompareText(text, Order::Equal); }
    constexpr bool operator!=(char const* text) const { return !CompareText(text, Order::Equal); }

    // Integers beyond ten digits compare by their true value.
    template <MoneyInteger T>
    constexpr bool operator<(T value) const
    {
        return CompareInteger(value < 0, Magnitude(value), Order::Less);
    }
    template <MoneyInteger T>
    constexpr bool operator>(T value) const
    {
        return CompareInteger(value < 0, Magnitude(value), Order::Greater);
    }
    template <MoneyInteger T>
    constexpr bool operator<=(T value) const
    {
        return !(*this > value);
    }
    template <MoneyInteger T>
    constexpr bool operator>=(T value) const
    {
        return !(*this < value);
    }
    template <MoneyInteger T>
    constexpr bool operator==(T value) const
    {
        return CompareInteger(value < 0, Magnitude(value), Order::Equal);
    }
    template <MoneyInteger T>
    constexpr bool operator!=(T value) const
    {
        return !(*this == value);
    }

    // Writes the text into `buffer` (nothing for null), which must hold
    // GetStringSize(width, decimals) bytes. width -1 (or any value below 1)
    // means no padding; otherwise the integer part with its sign is
    // right-aligned in at least `width` characters and never cut. decimals -1
    // means all ten (values above 10 count as 10); 0 prints no point.
    // Rounding applies when fewer than ten decimals are printed.
    constexpr void ToString(char* buffer, int32_t width, int32_t decimals, RoundingType rounding) const
    {
        if (buffer == nullptr)
            return;
        char* end = ToChars(buffer, buffer + GetStringSize(width, decimals) - 1, width, decimals, rounding);
        *end = '\0';
    }
    std::string ToString(int32_t width, int32_t decimals, RoundingType rounding) const;
    // As ToString; then with decimals -1 the trailing zeros and a trailing
    // point go, and with decimals given an all-zero fraction goes with its point.
    std::string ToStringRemoveTrailingZerosAndDecimal(int32_t width, int32_t decimals, RoundingType rounding) const;
    // As ToString without a NUL, into [first, last); returns the end of the
    // text, or nullptr (nothing written) when the range is too small.
    constexpr char* ToChars(char* first, char* last, int32_t width, int32_t decimals, RoundingType rounding) const;

    // The nearest double to the value (a negative zero gives -0.0).
    [[nodiscard]] double ToDouble() const;
    // The integer part, cut toward zero, saturated to the 32-bit range.
    [[nodiscard]] int32_t ToLong() const;
    // The integer part, cut toward zero.
    [[nodiscard]] constexpr int64_t ToInt64() const
    {
        int64_t integer = static_cast<int64_t>(IntegerPart());
        return m_sign == kNegative ? -integer : integer;
    }

    // Rounds the value itself to `decimals` places with the rule; 10 or more
    // changes nothing. A negative value rounded up grows in magnitude; a
    // negative value whose kept digits are all zero becomes a negative zero.
    constexpr void Truncate(uint32_t decimals, RoundingType rounding);

private:
    static constexpr int8_t kNegative = -100;
    static constexpr uint64_t kTen10 = 10000000000ull;
    enum class Order { Less, Equal, Greater };
    using Wide = unsigned __int128;

    template <MoneyInteger T>
    static constexpr uint64_t Magnitude(T value)
    {
        if constexpr (std::is_signed_v<T>) {
            if (value < 0)
                return 0 - static_cast<uint64_t>(static_cast<int64_t>(value));
        }
        return static_cast<uint64_t>(value);
    }
    static constexpr int32_t ShownDecimals(int32_t decimals) { return decimals < 0 || decimals > 10 ? 10 : decimals; }

    static void ReportError(char const* message, char const* text);
    static constexpr void Fail(char const* message, char const* text)
    {
        if (!std::is_constant_evaluated())
            ReportError(message, text);
    }

    constexpr void Clear()
    {
        for (auto& digit : m_digits)
            digit = 0;
        m_sign = 0;
    }
    [[nodiscard]] constexpr bool IsZero() const
    {
        for (auto digit : m_digits)
            if (digit != 0)
                return false;
        return true;
    }
    [[nodiscard]] constexpr bool IsNegative() const { return m_sign == kNegative; }
    [[nodiscard]] constexpr xmoney FlippedSign() const
    {
        xmoney result(*this);
        result.m_sign = m_sign == kNegative ? 0 : kNegative;
        return result;
    }
    [[nodiscard]] constexpr uint64_t IntegerPart() const
    {
        uint64_t value = 0;
        for (int i = 0; i < 10; ++i)
            value = value * 10 + static_cast<uint64_t>(m_digits[i]);
        return value;
    }
    [[nodiscard]] constexpr uint64_t FractionPart() const
    {
        uint64_t value = 0;
        for (int i = 10; i < 20; ++i)
            value = value * 10 + static_cast<uint64_t>(m_digits[i]);
        return value;
    }
    // Digits from a magnitude in units of 10^-10; beyond ten integer digits
    // the wrapped digits stay and the value becomes invalid.
    constexpr void SetUnits(Wide units)
    {
        Wide const limit = static_cast<Wide>(kTen10) * kTen10;
        if (units >= limit) {
            units %= limit;
            m_invalid = 1;
        }
        uint64_t integer = static_cast<uint64_t>(units / kTen10);
        uint64_t fraction = static_cast<uint64_t>(units % kTen10);
        for (int i = 19; i >= 10; --i, fraction /= 10)
            m_digits[i] = static_cast<int8_t>(fraction % 10);
        for (int i = 9; i >= 0; --i, integer /= 10)
            m_digits[i] = static_cast<int8_t>(integer % 10);
    }
    constexpr void SetInteger(bool negative, uint64_t magnitude)
    {
        m_invalid = 0;
        m_sign = negative ? kNegative : 0;
        SetUnits(static_cast<Wide>(magnitude) * kTen10);
    }

    constexpr bool Translate(char const* text);
    bool Translate(double value);

    // out = a + b (or a + the nines' complement of b) + carry over 20 digits,
    // eight digits per machine word; carry becomes the carry out of digit 0.
    static void AddDigits(int8_t* out, int8_t const* a, int8_t const* b, bool complementB, uint32_t& carry)
    {
        auto const a0 = LoadDigits<uint32_t>(a);
        auto const a1 = LoadDigits<uint64_t>(a + 4);
        auto const a2 = LoadDigits<uint64_t>(a + 12);
        auto b0 = LoadDigits<uint32_t>(b);
        auto b1 = LoadDigits<uint64_t>(b + 4);
        auto b2 = LoadDigits<uint64_t>(b + 12);
        if (complementB) {
            b0 = 0x09090909u - b0;
            b1 = 0x0909090909090909ull - b1;
            b2 = 0x0909090909090909ull - b2;
        }
        StoreDigits(out + 12, AddChunk(a2, b2, carry));
        StoreDigits(out + 4, AddChunk(a1, b1, carry));
        StoreDigits(out, AddChunk(a0, b0, carry));
    }
    // -1, 0 or 1 as the magnitude of a is below, equal to or above that of b.
    static int CompareDigits(int8_t const* a, int8_t const* b)
    {
        uint32_t const a0 = LoadDigits<uint32_t>(a);
        uint32_t const b0 = LoadDigits<uint32_t>(b);
        if (a0 != b0)
            return a0 < b0 ? -1 : 1;
        uint64_t const a1 = LoadDigits<uint64_t>(a + 4);
        uint64_t const b1 = LoadDigits<uint64_t>(b + 4);
        if (a1 != b1)
            return a1 < b1 ? -1 : 1;
        uint64_t const a2 = LoadDigits<uint64_t>(a + 12);
        uint64_t const b2 = LoadDigits<uint64_t>(b + 12);
        return a2 == b2 ? 0 : (a2 < b2 ? -1 : 1);
    }
    // Digits as the bytes of a word, the last digit lowest.
    template <typename U>
    static U LoadDigits(int8_t const* digits)
    {
        U value = 0;
        std::memcpy(&value, digits, sizeof(U));
        if constexpr (sizeof(U) == 8)
            return __builtin_bswap64(value);
        else
            return __builtin_bswap32(value);
    }
    template <typename U>
    static void StoreDigits(int8_t* digits, U value)
    {
        if constexpr (sizeof(U) == 8)
            value = __builtin_bswap64(value);
        else
            value = __builtin_bswap32(value);
        std::memcpy(digits, &value, sizeof(U));
    }
    // Adds bytes of 0 to 9 with decimal carries: each byte is offset by 246 so
    // that a sum of ten or more carries into the next byte by itself; bytes
    // that did not carry out take the offset back.
    template <typename U>
    static U AddChunk(U a, U b, uint32_t& carry)
    {
        constexpr U ones = static_cast<U>(~U(0)) / 0xFF;
        constexpr U offset = ones * 0xF6;
        U const sum = a + b;
        U result = 0;
        bool const over = __builtin_add_overflow(sum, offset, &result);
        bool const overCarry = __builtin_add_overflow(result, static_cast<U>(carry), &result);
        U const top = (over || overCarry) ? 1 : 0;
        U const carriedOut = (((sum ^ offset ^ result) >> 8) & ones) | static_cast<U>(top << (sizeof(U) * 8 - 8));
        U const keptOffset = static_cast<U>((ones & ~carriedOut) * 0xFF) & offset;
        carry = static_cast<uint32_t>(top);
        return result - keptOffset;
    }

    constexpr void Add(xmoney const& other);
    constexpr void Sub(xmoney const& other);
    constexpr void Mul(xmoney const& other);
    constexpr void Divide(Wide divisorUnits, bool divisorNegative);
    static constexpr bool IsSmaller(xmoney const& a, xmoney const& b);
    static constexpr bool Equals(xmoney const& a, xmoney const& b)
    {
        for (int i = 0; i < 20; ++i)
            if (a.m_digits[i] != b.m_digits[i])
                return false;
        return a.m_sign == b.m_sign;
    }

    constexpr xmoney& AddOperand(xmoney const& operand)
    {
        if (operand.m_invalid)
            m_invalid = 1;
        Add(operand);
        return *this;
    }
    constexpr xmoney& MulOperand(xmoney const& operand)
    {
        if (operand.m_invalid)
            m_invalid = 1;
        Mul(operand);
        return *this;
    }
    constexpr bool CompareText(char const* text, Order order) const
    {
        xmoney operand;
        if (!operand.Translate(text))
            return false;
        return Holds(operand, order);
    }
    constexpr bool CompareInteger(bool negative, uint64_t magnitude, Order order) const
    {
        if (magnitude >= kTen10) // beyond every money value
            return negative ? order == Order::Greater : order == Order::Less;
        xmoney operand;
        operand.SetInteger(negative, magnitude);
        return Holds(operand, order);
    }
    constexpr bool Holds(xmoney const& operand, Order order) const
    {
        switch (order) {
        case Order::Less:
            return IsSmaller(*this, operand);
        case Order::Greater:
            return IsSmaller(operand, *this);
        case Order::Equal:
            break;
        }
        return Equals(*this, operand);
    }

    xmoney& operator/=(double divisor);
    constexpr xmoney& operator/=(xmoney const& divisor)
    {
        if (divisor.m_invalid)
            m_invalid = 1;
        Wide const units = static_cast<Wide>(divisor.IntegerPart()) * kTen10 + divisor.FractionPart();
        Divide(units, divisor.IsNegative());
        return *this;
    }

    int8_t m_digits[20] {};
    int8_t m_sign { 0 };
    uint8_t m_invalid { 0 };
};

static_assert(sizeof(xmoney) == 22, "xmoney crosses library boundaries with this layout");
static_assert(std::is_trivially_copyable_v<xmoney>);

template <MoneyInteger T>
constexpr xmoney operator+(T value, xmoney const& money)
{
    return money + value;
}
constexpr xmoney operator+(char const* text, xmoney const& money) { return money + text; }
template <MoneyInteger T>
constexpr xmoney operator*(T value, xmoney const& money)
{
    return money * value;
}
constexpr xmoney operator*(char const* text, xmoney const& money) { return money * text; }
inline xmoney operator*(double value, xmoney const& money) { return money * value; }

template <MoneyInteger T>
constexpr bool operator<(T value, xmoney const& money)
{
    return money > value;
}
template <MoneyInteger T>
constexpr bool operator>(T value, xmoney const& money)
{
    return money < value;
}
template <MoneyInteger T>
constexpr bool operator<=(T value, xmoney const& money)
{
    return money >= value;
}
template <MoneyInteger T>
constexpr bool operator>=(T value, xmoney const& money)
{
    return money <= value;
}
// `n == money` and `n != money` are the members, reversed by the language.
constexpr bool operator<(char const* text, xmoney const& money) { return money > text; }
constexpr bool operator>(char const* text, xmoney const& money) { return money < text; }
constexpr bool operator<=(char const* text, xmoney const& money) { return money >= text; }
constexpr bool operator>=(char const* text, xmoney const& money) { return money <= text; }

// Writes ToString(-1, -1, ROUND_TRUNCATE).
std::ostream& operator<<(std::ostream& stream, xmoney const& money);
// Reads one whitespace-delimited word and assigns it as text.
std::istream& operator>>(std::istream& stream, xmoney& money);

// ---------------------------------------------------------------------------
// Arithmetic and text forms, constexpr so that the edge cases below are
// checked by the compiler.

constexpr bool xmoney::Translate(char const* text)
{
    Clear();
    if (text == nullptr) {
        Fail("CRITICAL ERROR: xmoney::Translate(): szVal is NULL!", nullptr);
        return false;
    }
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '\0') {
        Fail("xmoney::Translate(): szBuf has zero length!", nullptr);
        return false;
    }
    char const* point = nullptr;
    char const* end = text;
    for (; *end != '\0'; ++end)
        if (*end == '.' && point == nullptr)
            point = end;
    char const* integerEnd = point != nullptr ? point : end;
    bool const negative = *text == '-';
    char const* integerBegin = negative ? text + 1 : text;
    // Refused with or without a point: cutting the leading digits would
    // silently turn the amount into another one.
    if (integerEnd - integerBegin > 10) {
        Fail("CRITICAL ERROR: xmoney::Translate(): integer part is to big!", nullptr);
        return false;
    }
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    // A point with no digit on either side is no number; "-" alone stays the
    // negative zero it has always been.
    if (point != nullptr && integerEnd == integerBegin && end == point + 1) {
        Fail("xmoney::Translate(): not a decimal number", text);
        return false;
    }
    if (point != nullptr) {
        for (int i = 0; i < 10 && point[1 + i] != '\0'; ++i) {
            char const c = point[1 + i];
            if (!isDigit(c)) {
                Fail("xmoney::Translate(): not a decimal number", text);
                return false;
            }
            m_digits[10 + i] = static_cast<int8_t>(c - '0');
        }
        // Decimals beyond the tenth are cut off, but they must be decimals:
        // "1.0000000000e9" is not the amount 1.
        for (auto i = end - point - 1; i > 10; --i) {
            if (!isDigit(point[i])) {
                Fail("xmoney::Translate(): not a decimal number", text);
                return false;
            }
        }
    }
    if (negative)
        m_sign = kNegative;
    int position = 10 - static_cast<int>(integerEnd - integerBegin);
    for (char const* c = integerBegin; c != integerEnd; ++c, ++position) {
        if (!isDigit(*c)) {
            Fail("xmoney::Translate(): not a decimal number", text);
            return false;
        }
        m_digits[position] = static_cast<int8_t>(*c - '0');
    }
    return true;
}

constexpr bool xmoney::IsSmaller(xmoney const& a, xmoney const& b)
{
    bool const aNegative = a.IsNegative();
    if (aNegative != b.IsNegative())
        return aNegative;
    if (!std::is_constant_evaluated()) {
        int const order = CompareDigits(a.m_digits, b.m_digits);
        return aNegative ? order > 0 : order < 0;
    }
    for (int i = 0; i < 20; ++i) {
        if (a.m_digits[i] != b.m_digits[i])
            return aNegative ? a.m_digits[i] > b.m_digits[i] : a.m_digits[i] < b.m_digits[i];
    }
    return false;
}

constexpr void xmoney::Add(xmoney const& other)
{
    if (!std::is_constant_evaluated()) {
        uint32_t carry = 0;
        if (IsNegative() == other.IsNegative()) {
            AddDigits(m_digits, m_digits, other.m_digits, false, carry);
            if (carry != 0)
                m_invalid = 1;
            return;
        }
        // Opposite signs: the larger magnitude less the smaller; the result is
        // negative only when the negative operand is strictly larger.
        int const order = CompareDigits(m_digits, other.m_digits);
        carry = 1;
        if (order < 0) {
            AddDigits(m_digits, other.m_digits, m_digits, true, carry);
            m_sign = other.m_sign;
        } else {
            AddDigits(m_digits, m_digits, other.m_digits, true, carry);
            if (order == 0)
                m_sign = 0;
        }
        return;
    }
    if (IsNegative() && !other.IsNegative()) {
        m_sign = 0;
        xmoney difference(other);
        difference.Sub(*this);
        for (int i = 0; i < 20; ++i)
            m_digits[i] = difference.m_digits[i];
        m_sign = difference.m_sign;
        return;
    }
    if (!IsNegative() && other.IsNegative()) {
        xmoney magnitude(other);
        magnitude.m_sign = 0;
        Sub(magnitude);
        return;
    }
    uint32_t carry = 0;
    for (int i = 19; i >= 0; --i) {
        uint32_t const sum = static_cast<uint32_t>(m_digits[i] + other.m_digits[i]) + carry;
        carry = sum >= 10 ? 1 : 0;
        m_digits[i] = static_cast<int8_t>(sum - 10 * carry);
    }
    if (carry != 0)
        m_invalid = 1;
}

// Both magnitudes non-negative; the result carries the sign of the difference.
// The compile-time form of the opposite-sign addition above.
constexpr void xmoney::Sub(xmoney const& other)
{
    xmoney const* larger = this;
    xmoney const* smaller = &other;
    bool const swapped = IsSmaller(*this, other);
    xmoney const copy(*this);
    if (swapped) {
        larger = &other;
        smaller = &copy;
    }
    int borrow = 0;
    int8_t result[20] {};
    for (int i = 19; i >= 0; --i) {
        int difference = larger->m_digits[i] - smaller->m_digits[i] - borrow;
        borrow = difference < 0 ? 1 : 0;
        result[i] = static_cast<int8_t>(difference + 10 * borrow);
    }
    for (int i = 0; i < 20; ++i)
        m_digits[i] = result[i];
    if (swapped)
        m_sign = kNegative;
}

constexpr void xmoney::Mul(xmoney const& other)
{
    uint64_t const ia = IntegerPart();
    uint64_t const fa = FractionPart();
    uint64_t const ib = other.IntegerPart();
    uint64_t const fb = other.FractionPart();
    // In units of 10^-10, cut toward zero after ten decimals.
    Wide const fractions = static_cast<Wide>(fa) * fb / kTen10;
    Wide const units = static_cast<Wide>(ia) * ib * kTen10 + static_cast<Wide>(ia) * fb
        + static_cast<Wide>(fa) * ib + fractions;
    SetUnits(units);
    m_sign = m_sign != other.m_sign ? kNegative : 0;
}

constexpr void xmoney::Divide(Wide divisorUnits, bool divisorNegative)
{
    if (divisorUnits == 0) {
        Clear();
        m_invalid = 1;
        return;
    }
    Wide const dividend = (static_cast<Wide>(IntegerPart()) * kTen10 + FractionPart()) * kTen10;
    SetUnits(dividend / divisorUnits);
    m_sign = IsNegative() != divisorNegative ? kNegative : 0;
}

constexpr void xmoney::Truncate(uint32_t decimals, RoundingType rounding)
{
    if (decimals >= 10)
        return;
    int const firstDropped = 10 + static_cast<int>(decimals);
    int const lastKept = firstDropped - 1;
    bool roundUp = false;
    int8_t const dropped = m_digits[firstDropped];
    if (rounding == ROUND_HALF_UP) {
        roundUp = dropped >= 5;
    } else if (rounding == ROUND_HALF_EVEN) {
        if (dropped > 5) {
            roundUp = true;
        } else if (dropped == 5) {
            bool laterNonZero = false;
            for (int i = firstDropped + 1; i < 20; ++i)
                laterNonZero = laterNonZero || m_digits[i] != 0;
            roundUp = laterNonZero || (m_digits[lastKept] % 2) == 1;
        }
    }
    if (roundUp) {
        xmoney unit;
        unit.m_digits[lastKept] = 1;
        unit.m_sign = m_sign;
        Add(unit);
    }
    for (int i = firstDropped; i < 20; ++i)
        m_digits[i] = 0;
}

constexpr char* xmoney::ToChars(char* first, char* last, int32_t width, int32_t decimals, RoundingType rounding) const
{
    int32_t const shown = ShownDecimals(decimals);
    xmoney value(*this);
    if (shown < 10 && (rounding == ROUND_HALF_UP || rounding == ROUND_HALF_EVEN))
        value.Truncate(static_cast<uint32_t>(shown), rounding);
    int leading = 0;
    while (leading < 9 && value.m_digits[leading] == 0)
        ++leading;
    size_t const integerLength = static_cast<size_t>(10 - leading) + (value.IsNegative() ? 1 : 0);
    size_t const padding
        = width > 0 && static_cast<size_t>(width) > integerLength ? static_cast<size_t>(width) - integerLength : 0;
    size_t const length = padding + integerLength + (shown > 0 ? static_cast<size_t>(shown) + 1 : 0);
    if (last < first || static_cast<size_t>(last - first) < length)
        return nullptr;
    char* out = first;
    for (size_t i = 0; i < padding; ++i)
        *out++ = ' ';
    if (value.IsNegative())
        *out++ = '-';
    for (int i = leading; i < 10; ++i)
        *out++ = static_cast<char>('0' + value.m_digits[i]);
    if (shown > 0) {
        *out++ = '.';
        for (int i = 10; i < 10 + shown; ++i)
            *out++ = static_cast<char>('0' + value.m_digits[i]);
    }
    return out;
}

namespace xmoney_checks {

constexpr bool Prints(xmoney const& value, int32_t width, int32_t decimals, xmoney::RoundingType rounding,
    char const* expected)
{
    char buffer[64] {};
    value.ToString(buffer, width, decimals, rounding);
    for (int i = 0;; ++i) {
        if (buffer[i] != expected[i])
            return false;
        if (buffer[i] == '\0')
            return true;
    }
}

static_assert(xmoney("9999999999.9999999999").IsValid());
static_assert(!xmoney("1.0000000000e9").IsValid() && xmoney("1.12345678901").IsValid() && !xmoney(".").IsValid());
static_assert(xmoney("-9999999999.9999999999") < xmoney("-9999999999.9999999998"));
static_assert(!xmoney("12345678901.5").IsValid() && xmoney("12345678901.5") == 0);
static_assert(!xmoney("12345678901").IsValid() && xmoney("12345678901") == 0);
static_assert(xmoney("-0") != 0 && xmoney("-0") < 0 && Prints(xmoney("-0"), -1, -1, xmoney::ROUND_TRUNCATE, "-0.0000000000"));
static_assert(!(xmoney("9999999999") + 1).IsValid() && xmoney("9999999999") + 1 == 0);
static_assert(xmoney("0.1") * xmoney("0.1") == xmoney("0.01"));
static_assert(xmoney("0.0000000001") * xmoney("0.1") == 0);
static_assert(xmoney(0) * -5 == xmoney("-0"));
static_assert(xmoney(3).ConvertDoubleThenDivide(xmoney(3)) == 1);
static_assert(xmoney(1).ConvertDoubleThenDivide(xmoney(3)) == xmoney("0.3333333333"));
static_assert(!xmoney(1).ConvertDoubleThenDivide(xmoney(0)).IsValid());
static_assert(xmoney(int64_t { INT64_MIN }) == xmoney("-6854775808") && !xmoney(int64_t { INT64_MIN }).IsValid());
static_assert(xmoney(int64_t { 9999999999 }).IsValid() && xmoney(5) < int64_t { 10000000000 });
static_assert(xmoney(-2147483647 - 1).IsValid() && xmoney(-2147483647 - 1) == "-2147483648");
static_assert(Prints(xmoney("1234.5"), -1, -1, xmoney::ROUND_TRUNCATE, "1234.5000000000"));
static_assert(Prints(xmoney("1234.5"), -1, 2, xmoney::ROUND_TRUNCATE, "1234.50"));
static_assert(Prints(xmoney("-0.005"), -1, 2, xmoney::ROUND_HALF_UP, "-0.01"));
static_assert(Prints(xmoney(123), 6, 0, xmoney::ROUND_TRUNCATE, "   123"));
static_assert(Prints(xmoney(0), -1, 0, xmoney::ROUND_TRUNCATE, "0"));
static_assert(Prints(xmoney(1234567), 3, 2, xmoney::ROUND_TRUNCATE, "1234567.00"));
static_assert(Prints(xmoney("1.999"), -1, 2, xmoney::ROUND_TRUNCATE, "1.99"));
static_assert(!(xmoney(5) < "abc") && xmoney(5) >= "abc" && xmoney(5) != "abc");

} // namespace xmoney_checks
