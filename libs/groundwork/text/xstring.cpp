/*
 * Wraps the C library's memory and string functions under fixed-width types and adds fills, set
 * operations, heap copies and bounded formatting. The plain wrappers add no checks, so their
 * pointers must be valid and their targets large enough; several of the added functions do accept
 * null. The set functions share one membership test with strchr, and xSnprintf passes its
 * arguments on to xVsnprintf, where the result is decided.
 */
#include "groundwork/text/xstring.h"

#include "platform/system/cformat.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

void* xMemchr(void* block, int16_t c, uint32_t n) { return std::memchr(block, c, n); }

void const* xMemchr(void const* block, int16_t c, uint32_t n) { return std::memchr(block, c, n); }

int32_t xMemcmp(void const* a, void const* b, uint32_t n) { return std::memcmp(a, b, n); }

// Source and target may overlap here; for xMemcpy they must not.
void xMemmove(void* dst, void const* src, uint32_t n) { std::memmove(dst, src, n); }

void* xMemset(void* dst, int16_t c, uint32_t n) { return std::memset(dst, c, n); }

void* xMemcpy(void* dst, void const* src, uint32_t n)
{
    // The C library already picks the fastest copy for the processor.
    return std::memcpy(dst, src, n);
}

void* xMemset16(void* dst, uint16_t value, uint32_t count)
{
    auto* out = static_cast<unsigned char*>(dst);
    // Copying bytes lets `dst` have any alignment. The index is widened first, so the offset does
    // not wrap at 32 bits where size_t is wider.
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(out + 2 * size_t { i }, &value, 2);
    return dst;
}

void* xMemset24(void* dst, uint32_t rgb, uint32_t count)
{
    auto* out = static_cast<unsigned char*>(dst);
    // Taking the bytes by shifts fixes their order on every processor: 0x112233 is stored as 11 22
    // 33.
    unsigned char const group[3] = { static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
        static_cast<unsigned char>(rgb) };
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(out + 3 * size_t { i }, group, 3);
    return dst;
}

void xMemZero(void* dst, uint32_t n) { std::memset(dst, 0, n); }

int32_t xCheckForCharInBlock(char const* start, char const* end, char c)
{
    // An empty or reversed range holds nothing. The test also keeps the difference from turning
    // into a huge unsigned length.
    if (!start || !end || end <= start)
        return 0;
    return std::memchr(start, c, static_cast<size_t>(end - start)) ? 1 : 0;
}

int32_t xCheckForCharInBlock(char const* block, uint32_t length, char c)
{
    return block && std::memchr(block, c, length) ? 1 : 0;
}

int32_t xStrlen(char const* s) { return static_cast<int32_t>(std::strlen(s)); }

void xStrcpy(char* dst, char const* src) { std::strcpy(dst, src); }

// No terminator is written when `src` has n or more characters; a shorter one is filled up with
// zeros to n. A negative n would become a huge size.
void xStrncpy(char* dst, char const* src, int32_t n) { std::strncpy(dst, src, static_cast<size_t>(n)); }

void xStrcat(char* dst, char const* src) { std::strcat(dst, src); }

// Here n limits the characters taken from `src`, not the size of `dst`, which needs room for them
// and a terminator behind its present text.
void xStrncat(char* dst, char const* src, int32_t n) { std::strncat(dst, src, static_cast<size_t>(n)); }

// Searching for 0 finds the terminator, not null.
char* xStrchr(char* s, signed char c) { return std::strchr(s, c); }

char const* xStrchr(char const* s, signed char c) { return std::strchr(s, c); }

char* xStrrchr(char* s, signed char c) { return std::strrchr(s, c); }

char const* xStrrchr(char const* s, signed char c) { return std::strrchr(s, c); }

char* xStrstr(char* s, char const* find) { return std::strstr(s, find); }

char const* xStrstr(char const* s, char const* find) { return std::strstr(s, find); }

char* xStrpbrk(char* s, char const* set) { return std::strpbrk(s, set); }

char const* xStrpbrk(char const* s, char const* set) { return std::strpbrk(s, set); }

int32_t xStrcmp(char const* a, char const* b) { return std::strcmp(a, b); }

int32_t xStricmp(char const* a, char const* b) { return strcasecmp(a, b); }

int32_t xStrncmp(char const* a, char const* b, int32_t n) { return std::strncmp(a, b, static_cast<size_t>(n)); }

int32_t xStrnicmp(char const* a, char const* b, int32_t n) { return strncasecmp(a, b, static_cast<size_t>(n)); }

// Changes the text in place and returns the same pointer, so calls can be nested. `s` must not be
// null.
char* xStrUpperCase(char* s)
{
    for (char* p = s; *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

char* xStrLowerCase(char* s)
{
    for (char* p = s; *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return s;
}

int xStrHasContent(char const* s) { return s && *s ? 1 : 0; }

int xStrHasContentMD5(char const* s)
{
    // The comparison is exact, so only the lower-case spelling of the digest counts as no content.
    return xStrHasContent(s) && std::strcmp(s, "d41d8cd98f00b204e9800998ecf8427e") != 0 ? 1 : 0;
}

// `dst` must already be terminated and have room for the name and the value, which takes up to 11
// characters ("-2147483648"), plus the terminator.
void xStrcatVariableTRUEFALSE(char* dst, char const* name, int32_t value)
{
    std::strcat(dst, name);
    if (value == 1)
        std::strcat(dst, "TRUE");
    else if (value == 0)
        std::strcat(dst, "FALSE");
    else
        std::sprintf(dst + std::strlen(dst), "%d", static_cast<int>(value));
}

void xStrcatVariableSTRING(char* dst, char const* name, char const* value)
{
    std::strcat(dst, name);
    std::strcat(dst, value);
}

uint32_t xStrCntSet(char const* s, char const* set)
{
    if (!s || !set)
        return 0;
    uint32_t count = 0;
    // strchr would also match the terminator of `set`, but the loop ends before *s is NUL.
    for (; *s; ++s)
        if (std::strchr(set, *s))
            ++count;
    return count;
}

char* xStrRemoveSet(char* s, char const* set)
{
    if (!s || !set)
        return s;
    // `out` never passes `in`, so each character is read before its place is overwritten.
    char* out = s;
    for (char const* in = s; *in; ++in)
        if (!std::strchr(set, *in))
            *out++ = *in;
    *out = '\0';
    return s;
}

// Callers must use the returned pointer, since it may be either buffer. `dst` must not overlap
// `src`, because the writing runs ahead of the reading once a character is doubled.
char const* xStuffSet(char const* src, char* dst, uint32_t dstSize, char const* set)
{
    uint32_t const count = xStrCntSet(src, set);
    // A null `src` or `set` counts as 0 and returns here before strlen is reached. The sum is made
    // in 64 bits so that a long text cannot wrap it round to a small size.
    if (count == 0 || !dst || uint64_t { std::strlen(src) } + 2u * uint64_t { count } + 1u > dstSize)
        return src;
    char* out = dst;
    for (char const* in = src; *in; ++in) {
        *out++ = *in;
        if (std::strchr(set, *in))
            *out++ = *in;
    }
    *out = '\0';
    return dst;
}

char* xStrdup(char const* s)
{
    if (!s)
        return nullptr;
    size_t const length = std::strlen(s);
    char* copy = new char[length + 1];
    std::memcpy(copy, s, length + 1);
    return copy;
}

char* xStrndup(char const* s, uint32_t n)
{
    if (!s)
        return nullptr;
    // Allocates n + 1 bytes even for a shorter text, and strncpy fills the rest with zeros.
    // Widening first keeps the largest n from wrapping to a size of 0.
    char* copy = new char[size_t { n } + 1];
    std::strncpy(copy, s, n);
    // strncpy leaves no terminator when the text has n or more characters.
    copy[n] = '\0';
    return copy;
}

// `args` is used up by the call; a caller that needs it again must make a va_copy beforehand.
int32_t xVsnprintf(char* buffer, uint32_t size, char const* format, va_list args)
{
    if (!buffer || size == 0)
        return -1;
    int const result = platform::FormatInCLocale(buffer, size, format, args);
    buffer[size - 1] = '\0';
    // The terminator takes one byte, so a size of 4 holds 3 characters: a result of 3 is returned,
    // 4 becomes -1.
    if (result < 0 || static_cast<uint32_t>(result) >= size)
        return -1;
    return result;
}

int32_t xSnprintf(char* buffer, uint32_t size, char const* format, ...)
{
    va_list args;
    va_start(args, format);
    int32_t const result = xVsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}
