/*
 * Converts between text and 32-bit integers or floating-point values without consulting the
 * process locale. The two signed scans try a short loop over plain digits first and leave all
 * other input to ScanMagnitude by way of ScanSigned, while both floating scans share ScanFloating.
 * A scan that fails leaves the caller's value untouched. The formatters return a length and write
 * no NUL, so the caller must use that length or terminate the text.
 */
#include "groundwork/kcbl/kcblnumber.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace kcbl_number {

namespace {

    bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

    char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

    // The sign and the magnitude of a decimal integer text; false when there
    // is no digit or the magnitude passes `limit`. A bounded text ends at
    // `end` or at a NUL before it, an unbounded one at its NUL.
    template<bool Bounded>
    bool ScanMagnitude(char const* text, char const* end, uint64_t limit, bool* negative, uint64_t* magnitude)
    {
        // An unbounded scan ignores `end`, which is null there; the NUL stops it, being neither
        // space, sign nor digit.
        auto const more = [end](char const* at) { return !Bounded || at < end; };
        while (more(text) && IsSpace(*text))
            ++text;
        *negative = false;
        if (more(text) && (*text == '+' || *text == '-'))
            *negative = *text++ == '-';
        if (!more(text) || *text < '0' || *text > '9')
            return false;
        uint64_t result = 0;
        for (; more(text) && *text >= '0' && *text <= '9'; ++text) {
            result = result * 10 + static_cast<uint64_t>(*text - '0');
            // Testing after each digit keeps the result within `limit` before the next
            // multiplication, so the 64-bit arithmetic cannot overflow however long the text is.
            if (result > limit)
                return false;
        }
        *magnitude = result;
        return true;
    }

    template<bool Bounded> bool ScanSigned(char const* text, char const* end, int32_t* value)
    {
        bool negative = false;
        uint64_t magnitude = 0;
        // The limit is one above the largest positive value so that "-2147483648" gets through;
        // the next test turns down the same magnitude without a minus.
        if (!ScanMagnitude<Bounded>(text, end, 2147483648ull, &negative, &magnitude))
            return false;
        if (!negative && magnitude > 2147483647ull)
            return false;
        *value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
        return true;
    }

    template<typename T> bool ScanFloating(char const* text, T* value)
    {
        if (!text)
            return false;
        while (IsSpace(*text))
            ++text;
        bool negative = false;
        if (*text == '+' || *text == '-')
            negative = *text++ == '-';
        // std::from_chars takes a minus of its own, so without this test "+-5" would be read as
        // -5.
        if (*text == '+' || *text == '-')
            return false;
        T result {};
        // from_chars skips neither white space nor a '+', hence the steps above. It reads "1.5e3"
        // as 1500 and stops at the first character that does not fit, so "1.5abc" gives 1.5.
        auto const [end, error] = std::from_chars(text, text + std::strlen(text), result, std::chars_format::general);
        // Out of range fails rather than guessing infinity or zero.
        if (end == text || error != std::errc())
            return false;
        *value = negative ? -result : result;
        return true;
    }

} // namespace

bool ScanLong(char const* text, int32_t* value)
{
    if (!text)
        return false;
    // As in ScanLongView: up to nine plain digits cannot leave the range, and
    // the scan stops at the first other byte either way.
    uint32_t result = 0;
    size_t digits = 0;
    for (; digits < 9; ++digits) {
        // A byte below '0' wraps to a huge unsigned number, so the one comparison catches bytes on
        // both sides of the digits, the NUL included.
        unsigned const digit = static_cast<unsigned char>(text[digits]) - unsigned { '0' };
        if (digit > 9)
            break;
        result = result * 10 + digit;
    }
    // text[9] is read only after nine digits, so never beyond the NUL. "12abc" gives 12 here; "-5"
    // has no leading digit and "1234567890" has a tenth, so both go to the general scan.
    if (digits > 0 && (digits < 9 || static_cast<unsigned char>(text[9]) - unsigned { '0' } > 9)) {
        *value = static_cast<int32_t>(result);
        return true;
    }
    return ScanSigned<false>(text, nullptr, value);
}

bool ScanLongView(std::string_view text, int32_t* value)
{
    // Most numbers of a file are a few plain digits, and nine of them cannot
    // leave the range: those need none of the general scan's checks.
    if (!text.empty() && text.size() <= 9) {
        uint32_t result = 0;
        size_t digits = 0;
        for (; digits < text.size(); ++digits) {
            unsigned const digit = static_cast<unsigned char>(text[digits]) - unsigned { '0' };
            if (digit > 9)
                break;
            result = result * 10 + digit;
        }
        // Only a text made up entirely of digits is settled here; "12 " stops at the blank and
        // gets its 12 from the general scan.
        if (digits == text.size()) {
            *value = static_cast<int32_t>(result);
            return true;
        }
    }
    return ScanSigned<true>(text.data(), text.data() + text.size(), value);
}

bool ScanULong(char const* text, uint32_t* value)
{
    bool negative = false;
    uint64_t magnitude = 0;
    // The limit applies to the magnitude without its sign, so "-4294967295" passes and wraps round
    // to 1.
    if (!text || !ScanMagnitude<false>(text, nullptr, 4294967295ull, &negative, &magnitude))
        return false;
    *value = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude)) : static_cast<uint32_t>(magnitude);
    return true;
}

bool ScanDouble(char const* text, double* value) { return ScanFloating(text, value); }

bool ScanFloat(char const* text, float* value) { return ScanFloating(text, value); }

size_t FormatLong(int32_t value, char* buffer)
{
    // The buffer must hold 16 bytes; the longest text, "-2147483648", takes 11.
    return static_cast<size_t>(std::to_chars(buffer, buffer + 16, value).ptr - buffer);
}

size_t FormatULong(uint32_t value, char* buffer)
{
    return static_cast<size_t>(std::to_chars(buffer, buffer + 16, value).ptr - buffer);
}

size_t FormatDouble(double value, int32_t digits, char* buffer)
{
    if (digits < 0)
        digits = 6;
    if (digits > 10)
        digits = 10;
    // With at most 10 fraction digits even the largest double, 309 digits before the point, fits
    // in kDoubleTextSize.
    auto const result = std::to_chars(buffer, buffer + kDoubleTextSize, value, std::chars_format::fixed, digits);
    if (result.ec != std::errc())
        return 0;
    return TrimZeros(buffer, static_cast<size_t>(result.ptr - buffer));
}

size_t TrimZeros(char const* text, size_t length)
{
    char const* point = static_cast<char const*>(std::memchr(text, '.', length));
    if (!point)
        return length;
    size_t const pointAt = static_cast<size_t>(point - text);
    // "2.500" becomes "2.5" and "10.000" becomes "10": the loop stops once the point is gone, so
    // zeros before it stay.
    while (length > pointAt && (text[length - 1] == '0' || text[length - 1] == '.'))
        --length;
    return length;
}

bool EqualsNoCase(char const* a, char const* b)
{
    for (;; ++a, ++b) {
        if (Lower(*a) != Lower(*b))
            return false;
        // Both characters matched, so `b` ends here too; a shorter text already differed at its
        // NUL.
        if (*a == '\0')
            return true;
    }
}

} // namespace kcbl_number
