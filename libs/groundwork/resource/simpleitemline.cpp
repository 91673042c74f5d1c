#include "groundwork/resource/simpleitemline.h"

#include "groundwork/kcbl/kcblbarebytes.h"
#include "groundwork/kcbl/kcbllinebreak.h"
#include "groundwork/resource/resourceitems.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool IsBare(char c) { return kcbl_detail::kBareBytes[static_cast<unsigned char>(c)]; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsBreak(char c) { return c == '\n' || c == '\r'; }

// Indentation by spaces goes four at a time.
char const* SkipBlanks(char const* p, char const* end)
{
    constexpr uint32_t kFourSpaces = 0x20202020u;
    for (uint32_t word; end - p >= 4 && (std::memcpy(&word, p, 4), word == kFourSpaces);)
        p += 4;
    while (p < end && IsBlank(*p))
        ++p;
    return p;
}

#if defined(__SSE2__)
// Bits of the 16 bytes at p that end quoted text: '"', '\\', CR, LF.
unsigned QuotedStopMask(char const* p)
{
    __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    __m128i stops = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    stops = _mm_or_si128(stops, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}
#endif

// Runs are scanned 16 bytes at a time where the text allows it: these lines
// make up most of a large resource file. Inlined, so that the masks stay in
// registers across a line.
[[gnu::always_inline]] inline char const* SkipBare(char const* p, char const* end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        if (unsigned const mask = kcbl_detail::NotBareMask(p))
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && IsBare(*p))
        ++p;
    return p;
}

[[gnu::always_inline]] inline char const* SkipQuoted(char const* p, char const* end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        if (unsigned const mask = QuotedStopMask(p))
            return p + __builtin_ctz(mask);
        p += 16;
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && !IsBreak(*p))
        ++p;
    return p;
}

// The start of the line after the break at `at`, or null when that line
// begins (after blanks) with a quote, which continues the line at `at`.
char const* NextLine(char const* at, char const* end)
{
    char const* const next = kcbl_text::SkipLineBreak(at, end);
    char const* const first = SkipBlanks(next, end);
    return first < end && *first == '"' ? nullptr : next;
}

} // namespace

char const* ReadSimpleItemLine(char const* line, char const* end, ResourceItems& items)
{
    char const* p = SkipBlanks(line, end);
    if (p == end || IsBreak(*p))
        return NextLine(p, end);
    // A leading '[' or ']' gives a line of its own meaning.
    if (!IsBare(*p) || *p == '[' || *p == ']')
        return nullptr;
    char const* const keyword = p;
    p = SkipBare(p, end);
    std::string_view const key(keyword, static_cast<size_t>(p - keyword));
    p = SkipBlanks(p, end);
    if (p == end || (*p != '=' && *p != ','))
        return nullptr;

    // Left uninitialised: clearing them cost more than reading the line.
    char const* texts[kMaxSimpleItemValues];
    uint32_t lengths[kMaxSimpleItemValues];
    int count = 0;
    for (;;) {
        // p stands on a separator.
        if (count == kMaxSimpleItemValues)
            return nullptr;
        p = SkipBlanks(p + 1, end);
        if (p == end)
            return nullptr;
        char const* const start = p;
        if (*p == '"') {
            char const* const text = ++p;
            p = SkipQuoted(p, end);
            if (p == end || *p != '"')
                return nullptr;
            texts[count] = text;
            lengths[count++] = static_cast<uint32_t>(p - text);
            ++p;
        } else {
            p = SkipBare(p, end);
            if (p == start)
                return nullptr;
            texts[count] = start;
            lengths[count++] = static_cast<uint32_t>(p - start);
        }
        p = SkipBlanks(p, end);
        if (p < end && (*p == '=' || *p == ','))
            continue;
        if (p < end && !IsBreak(*p))
            return nullptr;
        break;
    }
    char const* const next = p == end ? end : NextLine(p, end);
    if (!next)
        return nullptr;
    items.AddItem(key, texts, lengths, count);
    return next;
}
