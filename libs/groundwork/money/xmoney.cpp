#include "groundwork/money/xmoney.h"

#include "groundwork/log/log.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <limits>
#include <ostream>

namespace {
ox::log::Log const moneyLog("container.money");

// Fixed notation with eleven decimals, so that a double such as 0.29 (stored
// as 0.28999999999999998) reads as 0.29 once the eleventh decimal is cut.
// Only called for magnitudes below 10^20, which fit comfortably.
char* FormatDouble(char* first, char* last, double value)
{
    auto const [end, error] = std::to_chars(first, last, value, std::chars_format::fixed, 11);
    if (error != std::errc())
        return nullptr;
    *end = '\0';
    return end;
}
} // namespace

void xmoney::ReportError(char const* message, char const* text)
{
    if (text != nullptr)
        moneyLog.Error("%s: %s", message, text);
    else
        moneyLog.Error("%s", message);
}

// Clear leaves the invalid flag alone, so a refused value reads as zero and the caller must set
// the flag from the result. Values from 10^10 up to 10^11 pass the first check and are refused by
// the text form for their eleventh integer digit.
bool xmoney::Translate(double value)
{
    Clear();
    if (!std::isfinite(value) || std::fabs(value) >= 1e11) {
        if (std::isfinite(value))
            Fail("CRITICAL ERROR: xmoney::Translate(): integer part is to big!", nullptr);
        else
            Fail("xmoney::Translate(): not a decimal number", std::isnan(value) ? "nan" : "inf");
        return false;
    }
    char buffer[64];
    if (FormatDouble(buffer, buffer + sizeof(buffer) - 1, value) == nullptr)
        return false;
    return Translate(buffer);
}

xmoney& xmoney::operator*=(double factor)
{
    xmoney operand;
    if (!operand.Translate(factor))
        m_invalid = 1;
    // A refused factor left the operand at zero, so the product is zero and invalid.
    Mul(operand);
    return *this;
}

xmoney& xmoney::operator/=(double divisor)
{
    if (!std::isfinite(divisor)) {
        Clear();
        m_invalid = 1;
        return *this;
    }
    bool const negative = std::signbit(divisor);
    double const magnitude = std::fabs(divisor);
    if (magnitude >= 1e20) {
        // Every dividend times 10^10 is below 10^30, so the quotient is 0.
        SetUnits(0);
        m_sign = IsNegative() != negative ? kNegative : 0;
        return *this;
    }
    // The divisor is not sent through Translate, which would refuse more than ten integer digits;
    // here 5e10 is a valid divisor.
    char buffer[64];
    char const* end = FormatDouble(buffer, buffer + sizeof(buffer) - 1, magnitude);
    Wide units = 0;
    int decimals = -1;
    // Collects the divisor in units of 10^-10 and stops before the eleventh decimal: 0.5 prints as
    // 0.50000000000 and gives 5000000000. A divisor below 10^-10 gives 0, which Divide turns into
    // an invalid zero.
    for (char const* c = buffer; c != end && decimals < 10; ++c) {
        if (*c == '.') {
            decimals = 0;
            continue;
        }
        units = units * 10 + static_cast<unsigned>(*c - '0');
        if (decimals >= 0)
            ++decimals;
    }
    Divide(units, negative);
    return *this;
}

xmoney xmoney::ConvertDoubleThenDivide(double divisor) const
{
    xmoney result(*this);
    result /= divisor;
    return result;
}

int32_t xmoney::GetPacked(void* buffer, int32_t size) const
{
    if (buffer == nullptr || size < GetPackedSize())
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Two digits per byte, the earlier one in the high half: 12.5 has 0x12 in byte 4 and 0x50 in
    // byte 5.
    for (int k = 0; k < 10; ++k)
        out[k] = static_cast<uint8_t>((m_digits[2 * k] << 4) | m_digits[2 * k + 1]);
    out[10] = static_cast<uint8_t>((IsNegative() ? 1 : 0) | (m_invalid ? 2 : 0));
    return GetPackedSize();
}

bool xmoney::SetPacked(void const* buffer, int32_t size)
{
    if (buffer == nullptr || size != GetPackedSize())
        return moneyLog.Error("xmoney::SetPacked: packed form must be 11 bytes: %d", static_cast<int>(size));
    auto const* in = static_cast<uint8_t const*>(buffer);
    for (int k = 0; k < 10; ++k) {
        // Digits above 9 would corrupt every later sum and text.
        if ((in[k] >> 4) > 9 || (in[k] & 0x0F) > 9)
            return moneyLog.Error("xmoney::SetPacked: digit above 9 in byte %d: 0x%02x", k, static_cast<unsigned>(in[k]));
    }
    // Stored only after all ten bytes passed, so a refused buffer never leaves a half-read value.
    for (int k = 0; k < 10; ++k) {
        m_digits[2 * k] = static_cast<int8_t>(in[k] >> 4);
        m_digits[2 * k + 1] = static_cast<int8_t>(in[k] & 0x0F);
    }
    m_sign = (in[10] & 1) != 0 ? kNegative : 0;
    m_invalid = (in[10] & 2) != 0 ? 1 : 0;
    return true;
}

std::string xmoney::ToString(int32_t width, int32_t decimals, RoundingType rounding) const
{
    // The size is an upper bound without the NUL, so ToChars cannot run out of room; the unused
    // tail is cut below.
    std::string text(GetStringSize(width, decimals) - 1, '\0');
    char* end = ToChars(text.data(), text.data() + text.size(), width, decimals, rounding);
    text.resize(static_cast<size_t>(end - text.data()));
    return text;
}

std::string xmoney::ToStringRemoveTrailingZerosAndDecimal(int32_t width, int32_t decimals, RoundingType rounding) const
{
    std::string text = ToString(width, decimals, rounding);
    size_t const point = text.find('.');
    // Without this return, the zeros of a whole number such as 100 would be stripped.
    if (point == std::string::npos)
        return text;
    if (decimals == -1) {
        // The search stops at the point at the latest: 100.0000000000 becomes "100." and then
        // "100".
        size_t const last = text.find_last_not_of('0');
        text.resize(last + 1);
        if (!text.empty() && (text.back() == '.' || text.back() == ','))
            text.pop_back();
    } else if (text.find_first_not_of('0', point + 1) == std::string::npos) {
        text.resize(point);
    }
    return text;
}

double xmoney::ToDouble() const
{
    char buffer[32];
    char* end = ToChars(buffer, buffer + sizeof(buffer), -1, -1, ROUND_TRUNCATE);
    double value = 0.0;
    std::from_chars(buffer, end, value);
    return value;
}

int32_t xmoney::ToLong() const
{
    int64_t const value = ToInt64();
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

std::ostream& operator<<(std::ostream& stream, xmoney const& money)
{
    char buffer[xmoney::GetMaxStringSize()];
    money.ToString(buffer, -1, -1, xmoney::ROUND_TRUNCATE);
    return stream << buffer;
}

std::istream& operator>>(std::istream& stream, xmoney& money)
{
    std::string word;
    // Text that does not convert leaves the stream good and the amount invalid, so callers must
    // check IsValid too. When no word can be read, the amount keeps its old value.
    if (stream >> word)
        money = word;
    return stream;
}
