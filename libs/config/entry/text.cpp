/*
 * Implements the text helpers without depending on the locale: trimming, case folding, replacing,
 * formatting and number scanning. The two integer scanners share ScanMagnitude, which reads sign
 * and digits against a limit, and then fit the result to their own type. The scanners write their
 * outputs only on success, so a caller's default survives a refused number.
 */
#include "config/entry/text.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace ox2::config::text {

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// What isspace() skips in the C locale, as the scanf conversions do.
bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c)
{
    // Only A to Z change; bytes outside ASCII stay as they are, so keys compare alike under every
    // locale.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Sign and magnitude of a leading decimal integer; false when none is there
// or when the magnitude exceeds `limit`.
bool ScanMagnitude(std::string_view text, uint64_t limit, bool& negative, uint64_t& magnitude, size_t& end)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    size_t const firstDigit = i;
    magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        magnitude = magnitude * 10 + static_cast<uint64_t>(text[i] - '0');
        // Checked after each digit, so the product cannot overflow: the callers' limits fit 32
        // bits, and ten times such a number plus 9 fits easily into 64.
        if (magnitude > limit)
            return false;
        ++i;
    }
    // A sign or white space alone is not a number.
    if (i == firstDigit)
        return false;
    end = i;
    return true;
}

} // namespace

void TrimLeft(std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    text.erase(0, i);
}

void TrimRight(std::string& text)
{
    size_t n = text.size();
    // A line feed is not a blank here and stops the trimming.
    while (n > 0 && IsBlank(text[n - 1]))
        --n;
    text.resize(n);
}

void Trim(std::string& text)
{
    TrimRight(text);
    TrimLeft(text);
}

std::string Trimmed(std::string_view text)
{
    std::string copy(text);
    Trim(copy);
    return copy;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

std::string ToLower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = LowerAscii(c);
    return lower;
}

void ReplaceAll(std::string& text, std::string_view what, std::string_view with)
{
    // An empty search text is found at every position and would keep the loop going forever.
    if (what.empty())
        return;
    size_t position = 0;
    while ((position = text.find(what, position)) != std::string::npos) {
        text.replace(position, what.size(), with);
        position += with.size();
    }
}

std::string Format(char const* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    // The first vsnprintf only measures, but it uses up its argument list, so the second pass
    // needs one of its own.
    va_copy(copy, arguments);
    int const length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string result;
    if (length > 0) {
        result.resize(static_cast<size_t>(length));
        // The size passed includes the terminator, which lands on the string's own closing null. A
        // failed measurement gives a negative length and an empty result.
        std::vsnprintf(result.data(), result.size() + 1, format, arguments);
    }
    va_end(arguments);
    return result;
}

bool ScanInt32(std::string_view text, int32_t& value, size_t* end)
{
    bool negative = false;
    uint64_t magnitude = 0;
    size_t stop = 0;
    // The limit is one above the largest int32_t so that "-2147483648" passes. The next check
    // refuses the same magnitude without a minus sign.
    if (!ScanMagnitude(text, 2147483648u, negative, magnitude, stop))
        return false;
    if (!negative && magnitude > 2147483647u)
        return false;
    // Negated in 64 bits, because 2147483648 has no positive int32_t form.
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    if (end)
        *end = stop;
    return true;
}

bool ScanUInt32(std::string_view text, uint32_t& value, size_t* end)
{
    bool negative = false;
    uint64_t magnitude = 0;
    size_t stop = 0;
    if (!ScanMagnitude(text, 4294967295u, negative, magnitude, stop))
        return false;
    uint32_t const low = static_cast<uint32_t>(magnitude);
    // Unsigned subtraction wraps, so "-1" gives 4294967295.
    value = negative ? static_cast<uint32_t>(0u - low) : low;
    if (end)
        *end = stop;
    return true;
}

bool ScanDouble(std::string_view text, double& value)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    // from_chars takes a minus sign but not a plus sign.
    if (i + 1 < text.size() && text[i] == '+' && text[i + 1] != '-' && text[i + 1] != '+')
        ++i;
    double parsed = 0;
    auto const [stop, error] = std::from_chars(text.data() + i, text.data() + text.size(), parsed);
    // Numbers outside the range of a double also end here.
    if (error != std::errc())
        return false;
    (void)stop;
    value = parsed;
    return true;
}

} // namespace ox2::config::text
