/*
 * Both readers turn list text into a 32-bit number by skipping leading blanks, settling the sign
 * and the largest magnitude allowed, and leaving the digits and the tail to one shared 64-bit
 * scan.
 */
#include "common/clientupdate/listvalues.h"

namespace {

char const* SkipBlanks(char const* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

bool ParseMagnitude(char const* p, uint64_t limit, uint64_t& magnitude)
{
    if (*p < '0' || *p > '9')
        return false;
    uint64_t total = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        total = total * 10 + static_cast<uint64_t>(*p - '0');
        // Testing after each digit keeps the total within the limit, so the next multiplication by
        // ten cannot overflow 64 bits however long the digit run is.
        if (total > limit)
            return false;
    }
    if (*SkipBlanks(p) != '\0')
        return false;
    magnitude = total;
    return true;
}

} // namespace

bool ParseListUnsigned(char const* text, uint32_t& value)
{
    if (!text)
        return false;
    uint64_t magnitude = 0;
    if (!ParseMagnitude(SkipBlanks(text), UINT32_MAX, magnitude))
        return false;
    value = static_cast<uint32_t>(magnitude);
    return true;
}

bool ParseListSigned(char const* text, int32_t& value)
{
    if (!text)
        return false;
    char const* p = SkipBlanks(text);
    bool const negative = *p == '-';
    if (negative)
        ++p;
    uint64_t magnitude = 0;
    // The negative range reaches one further: "-2147483648" passes and "2147483648" fails. A blank
    // after the sign, as in "- 5", is refused because the scan wants a digit first.
    if (!ParseMagnitude(p, negative ? uint64_t { 2147483648u } : uint64_t { INT32_MAX }, magnitude))
        return false;
    value = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude)) : static_cast<int32_t>(magnitude);
    return true;
}
