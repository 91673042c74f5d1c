#pragma once

#include <array>
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes a KCBL value may hold outside quotes, shared by the writer's
// quoting choice and the readers that skip plain runs.
namespace kcbl_detail {

// Bytes the writer may leave outside quotes: printable ASCII other than
// , { } " ; =.
constexpr std::array<bool, 256> MakeBareBytes()
{
    std::array<bool, 256> table {};
    for (int c = 0x21; c <= 0x7E; ++c)
        table[c] = c != ',' && c != '{' && c != '}' && c != '"' && c != ';' && c != '=';
    return table;
}
inline constexpr std::array<bool, 256> kBareBytes = MakeBareBytes();

#if defined(__SSE2__)
// Bits of the 16 bytes at p that are not bare.
inline unsigned NotBareMask(char const* p)
{
    __m128i const bytes = _mm_loadu_si128(reinterpret_cast<__m128i const*>(p));
    // 0x21..0x7E land on -128..-35 after adding 0x5F; every other byte above.
    __m128i const printable = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(0x5F)), _mm_set1_epi8(-34));
    __m128i special = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')));
    special = _mm_or_si128(special, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}')));
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, printable))) & 0xFFFFu;
}
#endif

// The number of bare bytes that [text, end) starts with. Message values are
// mostly long bare runs, so they are looked at 16 bytes at a time.
inline size_t BareRunLength(char const* text, char const* end)
{
    char const* p = text;
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (unsigned const stops = NotBareMask(p))
            return static_cast<size_t>(p - text) + static_cast<size_t>(__builtin_ctz(stops));
#endif
    while (p < end && kBareBytes[static_cast<unsigned char>(*p)])
        ++p;
    return static_cast<size_t>(p - text);
}

} // namespace kcbl_detail
