#pragma once

#include "xml/tree/xmlescape.h"

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ox::xml {

// Finds where text first needs escaping, so that the writer copies text that
// needs nothing changed (nearly all of it) in one piece without a call.
class XmlEscapeScan {
public:
    enum Action : uint8_t {
        KEEP = 0,
        SPECIAL = 1, // ASCII that this type writes differently or removes
        HIGH = 2, // 0x80 and up: UTF-8 check
    };
    using Table = std::array<uint8_t, 256>;

    static Table const& TableOf(EscapeType type) { return s_tables[static_cast<size_t>(type)]; }

    // The first byte from p on that the type does not keep, or end. Text and
    // attribute values go 16 bytes at a time (control characters and bytes
    // from 0x80 on compare below 0x20 as signed bytes); names are short and
    // go byte by byte.
    template<EscapeType Type>
    [[gnu::always_inline]] static unsigned char const* FirstToEscape(unsigned char const* p, unsigned char const* end)
    {
        Table const& table = s_tables[static_cast<size_t>(Type)];
#if defined(__SSE2__)
        if constexpr (Type == ESCAPE_TEXT || Type == ESCAPE_ATTRIBUTE) {
            while (end - p >= 16) {
                __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
                __m128i hits = _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)),
                    _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('&')),
                        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('<')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>')))));
                if constexpr (Type == ESCAPE_ATTRIBUTE)
                    hits = _mm_or_si128(hits,
                        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\''))));
                auto const mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
                if (mask == 0) {
                    p += 16;
                    continue;
                }
                // A tab or line feed is a candidate the table may still keep.
                p += __builtin_ctz(mask);
                if (table[*p] != KEEP)
                    return p;
                ++p;
            }
        }
#endif
        while (end - p >= 4) {
            if (table[p[0]] != KEEP)
                return p;
            if (table[p[1]] != KEEP)
                return p + 1;
            if (table[p[2]] != KEEP)
                return p + 2;
            if (table[p[3]] != KEEP)
                return p + 3;
            p += 4;
        }
        while (p < end && table[*p] == KEEP)
            ++p;
        return p;
    }

    static unsigned char const* FirstToEscape(EscapeType type, unsigned char const* p, unsigned char const* end)
    {
        switch (type) {
        case ESCAPE_ATTRIBUTE:
            return FirstToEscape<ESCAPE_ATTRIBUTE>(p, end);
        case ESCAPE_NAME:
            return FirstToEscape<ESCAPE_NAME>(p, end);
        case ESCAPE_CDATA:
            return FirstToEscape<ESCAPE_CDATA>(p, end);
        default:
            return FirstToEscape<ESCAPE_TEXT>(p, end);
        }
    }

private:
    static constexpr bool IsNameChar(unsigned c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == ':' || c == '_';
    }

    static constexpr Table MakeTable(EscapeType type)
    {
        Table table {};
        for (unsigned c = 0; c < 256; ++c) {
            uint8_t action = KEEP;
            if (c >= 0x80)
                action = HIGH;
            else if (type == ESCAPE_NAME)
                action = IsNameChar(c) ? KEEP : SPECIAL;
            else if (c < 0x20 && c != '\t' && c != '\n')
                action = SPECIAL; // control characters and carriage return
            else if (type == ESCAPE_TEXT)
                action = (c == '&' || c == '<' || c == '>') ? SPECIAL : KEEP;
            else if (type == ESCAPE_ATTRIBUTE)
                action = (c == '&' || c == '<' || c == '>' || c == '"' || c == '\'' || c == '\t' || c == '\n')
                    ? SPECIAL
                    : KEEP;
            else if (type == ESCAPE_CDATA)
                action = c == ']' ? SPECIAL : KEEP;
            table[c] = action;
        }
        return table;
    }

    static std::array<Table, 4> const s_tables;
};

inline constexpr std::array<XmlEscapeScan::Table, 4> const XmlEscapeScan::s_tables {
    MakeTable(ESCAPE_TEXT),
    MakeTable(ESCAPE_ATTRIBUTE),
    MakeTable(ESCAPE_NAME),
    MakeTable(ESCAPE_CDATA),
};

} // namespace ox::xml
