#include "groundwork/render/blendspan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void BlendSpanScalar(Rgba* target, Rgba const* source, int n, int opacity)
{
    if (opacity < 1)
        return;
    for (int i = 0; i < n; ++i) {
        Rgba const s = source[i];
        int const alpha = opacity < 255 ? (s.a * opacity) >> 8 : s.a;
        target[i].Blend(s.r, s.g, s.b, alpha);
    }
}

#if defined(__SSE2__)

namespace {

// Each of the four 32-bit lanes' low 16 bits copied to all four 16-bit lanes of
// its pixel once the pixels are widened: [a0 a0 a0 a0 a1 a1 a1 a1] for the low
// two pixels, [a2 .. a3 ..] for the high two.
inline void SpreadPerPixel(__m128i value32, __m128i& low, __m128i& high)
{
    __m128i const pairs = _mm_or_si128(value32, _mm_slli_epi32(value32, 16));
    low = _mm_unpacklo_epi32(pairs, pairs);
    high = _mm_unpackhi_epi32(pairs, pairs);
}

// The general blend on two widened pixels: colour lanes
// ((P.c * P.a) * k) >> 16 + (C * A) >> 8, alpha lanes ((k * P.a) >> 8) + A.
// Every product fits 16 bits and the sums stay below 256.
inline __m128i BlendWide(__m128i target, __m128i source, __m128i alpha, __m128i targetAlpha)
{
    __m128i const k = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    __m128i const kept = _mm_mulhi_epu16(_mm_mullo_epi16(target, targetAlpha), k);
    __m128i const added = _mm_srli_epi16(_mm_mullo_epi16(source, alpha), 8);
    __m128i const colour = _mm_add_epi16(kept, added);
    __m128i const newAlpha = _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(k, targetAlpha), 8), alpha);
    __m128i const alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_andnot_si128(alphaLanes, colour), _mm_and_si128(alphaLanes, newAlpha));
}

inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

} // namespace

void BlendSpan(Rgba* target, Rgba const* source, int n, int opacity)
{
    if (opacity < 1)
        return;
    __m128i const zero = _mm_setzero_si128();
    __m128i const opaque = _mm_set1_epi32(255);
    __m128i const alphaByte = _mm_set1_epi32(int(0xFF000000u));
    __m128i const scale = _mm_set1_epi32(opacity < 255 ? opacity : 256);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i const s = _mm_loadu_si128(reinterpret_cast<__m128i const*>(source + i));
        __m128i alpha = _mm_srli_epi32(s, 24);
        if (opacity < 255)
            alpha = _mm_srli_epi32(_mm_mullo_epi16(alpha, scale), 8);
        int const clear = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero));
        if (clear == 0xFFFF)
            continue;
        __m128i const full = _mm_cmpeq_epi32(alpha, opaque);
        __m128i const replaced = _mm_or_si128(s, alphaByte);
        if (_mm_movemask_epi8(full) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), replaced);
            continue;
        }
        __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const*>(target + i));
        __m128i alphaLow, alphaHigh, targetAlphaLow, targetAlphaHigh;
        SpreadPerPixel(alpha, alphaLow, alphaHigh);
        SpreadPerPixel(_mm_srli_epi32(d, 24), targetAlphaLow, targetAlphaHigh);
        __m128i const low = BlendWide(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), alphaLow, targetAlphaLow);
        __m128i const high = BlendWide(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), alphaHigh, targetAlphaHigh);
        __m128i result = _mm_packus_epi16(low, high);
        result = Select(full, replaced, result);
        result = Select(_mm_cmpeq_epi32(alpha, zero), d, result);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), result);
    }
    BlendSpanScalar(target + i, source + i, n - i, opacity);
}

#else

void BlendSpan(Rgba* target, Rgba const* source, int n, int opacity)
{
    BlendSpanScalar(target, source, n, opacity);
}

#endif

void BlendFill(Rgba* target, int n, Rgba const& colour)
{
    if (colour.a == 0)
        return;
    if (colour.a == 255) {
        Rgba const opaque(colour.r, colour.g, colour.b, 255);
        for (int i = 0; i < n; ++i)
            target[i] = opaque;
        return;
    }
    for (int i = 0; i < n; ++i)
        target[i].Blend(colour.r, colour.g, colour.b, colour.a);
}
