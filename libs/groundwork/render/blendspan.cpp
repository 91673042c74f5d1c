/*
 * Blends a run of source pixels over a run of target pixels, one, four or eight at a time, by one
 * rule. BlendSpan asks HasWideBlend which form the processor can run; each vector form works
 * through its full groups and passes what is left to the next narrower one, down to ScalarSpan,
 * which calls Rgba::Blend. The source is handed on with its alpha unscaled and the opacity beside
 * it, so a pixel is scaled once, by the form that draws it. Off x86-64 the span functions all end
 * in the scalar loop.
 */
#include "groundwork/render/blendspan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The rule is a template argument, so the choice between shifting and dividing is settled at
// compile time and not once per pixel.
template<AlphaScale Scale>
void ScalarSpan(Rgba* target, Rgba const* source, int n, int opacity)
{
    if (opacity < 1)
        return;
    for (int i = 0; i < n; ++i) {
        Rgba const s = source[i];
        int alpha = s.a;
        // An opacity of 255 or more must skip the scaling: by the shift rule (255 * 255) >> 8 is
        // 254, which would make an opaque pixel slightly translucent.
        if (opacity < 255)
            alpha = Scale == AlphaScale::Shift ? (s.a * opacity) >> 8 : s.a * opacity / 255;
        target[i].Blend(s.r, s.g, s.b, alpha);
    }
}

} // namespace

void BlendSpanScalar(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale)
{
    if (scale == AlphaScale::Divide)
        ScalarSpan<AlphaScale::Divide>(target, source, n, opacity);
    else
        ScalarSpan<AlphaScale::Shift>(target, source, n, opacity);
}

#if defined(__x86_64__)

// Both vector forms widen the pixels to 16-bit lanes and compute the rule
//   colour lanes: ((P.c * P.a) * k) >> 16 + (C * A) >> 8
//   alpha lane:   ((k * P.a) >> 8) + A
// in one pass: the widened alpha lanes of target and source are set to 256,
// which turns the colour formula into the alpha one ((256 * P.a) * k >> 16 and
// 256 * A >> 8). Every product fits 16 bits unsigned and every sum stays below
// 256, so the result is exact.

namespace {

// The source with its alpha scaled by an opacity below 255, four pixels. The
// product a * opacity stays below 65536, where (x + (x >> 8) + 1) >> 8 is x / 255.
template<AlphaScale Scale>
inline __m128i ScaleAlpha(__m128i s, __m128i opacity)
{
    // The shift by 24 leaves the alpha alone in the low half of each 32-bit lane, so the 16-bit
    // multiply yields the whole product, at most 255 * 254 = 64770. For alpha 255 and opacity 128
    // it is 32640: Shift gives 127, Divide gives (32640 + 127 + 1) >> 8 = 128.
    __m128i const product = _mm_mullo_epi16(_mm_srli_epi32(s, 24), opacity);
    __m128i alpha;
    if constexpr (Scale == AlphaScale::Shift)
        alpha = _mm_srli_epi32(product, 8);
    else
        alpha = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(product, _mm_srli_epi32(product, 8)), _mm_set1_epi32(1)), 8);
    return _mm_or_si128(_mm_and_si128(s, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(alpha, 24));
}

// The target attribute enables AVX2 for this function without requiring it of the rest of the
// file, so it may run only on a processor that has passed HasWideBlend.
template<AlphaScale Scale>
__attribute__((target("avx2"))) inline __m256i ScaleAlphaWide(__m256i s, __m256i opacity)
{
    __m256i const product = _mm256_mullo_epi16(_mm256_srli_epi32(s, 24), opacity);
    __m256i alpha;
    if constexpr (Scale == AlphaScale::Shift)
        alpha = _mm256_srli_epi32(product, 8);
    else
        alpha = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(product, _mm256_srli_epi32(product, 8)), _mm256_set1_epi32(1)), 8);
    return _mm256_or_si256(_mm256_and_si256(s, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(alpha, 24));
}

// Two widened pixels with every lane holding the pixel's alpha lane.
inline __m128i SpreadAlpha(__m128i wide)
{
    // 0xFF selects lane 3 for all four places; the low shuffle serves the first pixel and the high
    // one the second.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, 0xFF), 0xFF);
}

// Blends two widened pixels. With target colour 200 at alpha 255 and source colour 100 at alpha
// 128, k is 127, kept is (51000 * 127) >> 16 = 98, added is 12800 >> 8 = 50, and the result is
// 148. The alpha lane gives 126 + 128 = 254.
inline __m128i BlendWide(__m128i target, __m128i source, __m128i alpha, __m128i targetAlpha)
{
    __m128i const k = _mm_sub_epi16(_mm_set1_epi16(255), alpha);
    // The high multiply has to be the unsigned one: the first product reaches 256 * 255 = 65280,
    // which a signed multiply would take as negative.
    __m128i const kept = _mm_mulhi_epu16(_mm_mullo_epi16(target, targetAlpha), k);
    __m128i const added = _mm_srli_epi16(_mm_mullo_epi16(source, alpha), 8);
    return _mm_add_epi16(kept, added);
}

// Picks bits by mask, since SSE2 has no blend instruction. The masks come from 32-bit compares, so
// a pixel is taken whole from one side.
inline __m128i Select(__m128i mask, __m128i ifSet, __m128i ifClear)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}

template<AlphaScale Scale>
void BaselineSpan(Rgba* target, Rgba const* source, int n, int opacity)
{
    if (opacity < 1)
        return;
    __m128i const zero = _mm_setzero_si128();
    __m128i const alphaMask = _mm_set1_epi32(int(0xFF000000u));
    __m128i const colourMask = _mm_set1_epi32(0x00FFFFFF);
    // Unpacked as the high bytes beside the pixels, this puts 256 into the alpha lanes.
    __m128i const alphaLanes = _mm_set1_epi32(0x01000000);
    __m128i const scale = _mm_set1_epi32(opacity);
    bool const scaled = opacity < 255;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<__m128i const*>(source + i));
        // Scaling comes before the tests below, as it can turn a faint pixel into a clear one:
        // alpha 1 at opacity 100 becomes 0. It also means that a scaled group never counts as
        // fully opaque, 254 being the highest alpha it can reach.
        if (scaled)
            s = ScaleAlpha<Scale>(s, scale);
        __m128i const alphas = _mm_and_si128(s, alphaMask);
        __m128i const clear = _mm_cmpeq_epi32(alphas, zero);
        __m128i const full = _mm_cmpeq_epi32(alphas, alphaMask);
        // The mask has one bit per byte, so 0xFFFF means that all four pixels are clear and the
        // target can stay as it is.
        int const clearBits = _mm_movemask_epi8(clear);
        if (clearBits == 0xFFFF)
            continue;
        if (_mm_movemask_epi8(full) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), s);
            continue;
        }
        __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const*>(target + i));
        // The alpha byte has to be cleared first, or the widened alpha lane would hold 256 plus
        // the alpha instead of exactly 256.
        __m128i const sColour = _mm_and_si128(s, colourMask);
        __m128i const dColour = _mm_and_si128(d, colourMask);
        __m128i const sLow = _mm_unpacklo_epi8(sColour, alphaLanes);
        __m128i const sHigh = _mm_unpackhi_epi8(sColour, alphaLanes);
        __m128i const dLow = _mm_unpacklo_epi8(dColour, alphaLanes);
        __m128i const dHigh = _mm_unpackhi_epi8(dColour, alphaLanes);
        // These widen the unmasked pixels, because the multipliers need the real alpha that the
        // colour copies above have lost.
        __m128i const aLow = SpreadAlpha(_mm_unpacklo_epi8(s, zero));
        __m128i const aHigh = SpreadAlpha(_mm_unpackhi_epi8(s, zero));
        __m128i const daLow = SpreadAlpha(_mm_unpacklo_epi8(d, zero));
        __m128i const daHigh = SpreadAlpha(_mm_unpackhi_epi8(d, zero));
        __m128i result
            = _mm_packus_epi16(BlendWide(dLow, sLow, aLow, daLow), BlendWide(dHigh, sHigh, aHigh, daHigh));
        // Mixed groups need both corrections, as the formula is inexact at the ends. At source
        // alpha 255 a colour of 255 would come out as 65025 >> 8 = 254; at source alpha 0 an
        // opaque target colour of 255 would drop to 253.
        result = Select(full, s, result);
        result = Select(clear, d, result);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), result);
    }
    // At most three pixels remain. They go on with the original source and opacity, since the
    // scaled copy existed only in the register.
    ScalarSpan<Scale>(target + i, source + i, n - i, opacity);
}

template<AlphaScale Scale>
__attribute__((target("avx2"))) void WideSpan(Rgba* target, Rgba const* source, int n, int opacity)
{
    if (opacity < 1)
        return;
    __m256i const zero = _mm256_setzero_si256();
    __m256i const alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    __m256i const colourMask = _mm256_set1_epi32(0x00FFFFFF);
    __m256i const alphaLanes = _mm256_set1_epi32(0x01000000);
    __m256i const k255 = _mm256_set1_epi16(255);
    // Each pixel's alpha byte into the four 16-bit lanes of its widened form.
    __m256i const spreadLow = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, //
        3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    // The byte shuffle works within each 128-bit half, so the index pattern is given twice; an
    // index of -1 writes zero and keeps the lane's high byte empty.
    __m256i const spreadHigh = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, //
        11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    __m256i const scale = _mm256_set1_epi32(opacity);
    bool const scaled = opacity < 255;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(source + i));
        if (scaled)
            s = ScaleAlphaWide<Scale>(s, scale);
        // True when no alpha bit is set in any of the eight pixels.
        if (_mm256_testz_si256(s, alphaMask))
            continue;
        // The carry test is true when the source has every bit of the mask, that is, when all
        // eight pixels are opaque.
        if (_mm256_testc_si256(s, alphaMask)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), s);
            continue;
        }
        __m256i const d = _mm256_loadu_si256(reinterpret_cast<__m256i const*>(target + i));
        __m256i const sColour = _mm256_and_si256(s, colourMask);
        __m256i const dColour = _mm256_and_si256(d, colourMask);
        __m256i const aLow = _mm256_shuffle_epi8(s, spreadLow);
        __m256i const aHigh = _mm256_shuffle_epi8(s, spreadHigh);
        __m256i const daLow = _mm256_shuffle_epi8(d, spreadLow);
        __m256i const daHigh = _mm256_shuffle_epi8(d, spreadHigh);
        __m256i const keptLow = _mm256_mulhi_epu16(
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(dColour, alphaLanes), daLow), _mm256_sub_epi16(k255, aLow));
        __m256i const keptHigh = _mm256_mulhi_epu16(
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(dColour, alphaLanes), daHigh), _mm256_sub_epi16(k255, aHigh));
        __m256i const addedLow = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sColour, alphaLanes), aLow), 8);
        __m256i const addedHigh
            = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sColour, alphaLanes), aHigh), 8);
        // Unpacking and packing both work per 128-bit half: the low parts hold pixels 0, 1, 4 and
        // 5, the high parts 2, 3, 6 and 7, and packing them puts the eight back in order without a
        // permute.
        __m256i result = _mm256_packus_epi16(_mm256_add_epi16(keptLow, addedLow), _mm256_add_epi16(keptHigh, addedHigh));
        __m256i const alphas = _mm256_and_si256(s, alphaMask);
        result = _mm256_blendv_epi8(result, s, _mm256_cmpeq_epi32(alphas, alphaMask));
        result = _mm256_blendv_epi8(result, d, _mm256_cmpeq_epi32(alphas, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), result);
    }
    // Up to seven pixels remain; a span of 15 is drawn as 8, then 4, then 3 single ones.
    BaselineSpan<Scale>(target + i, source + i, n - i, opacity);
}

} // namespace

void BlendSpanBaseline(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale)
{
    if (scale == AlphaScale::Divide)
        BaselineSpan<AlphaScale::Divide>(target, source, n, opacity);
    else
        BaselineSpan<AlphaScale::Shift>(target, source, n, opacity);
}

void BlendSpanWide(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale)
{
    if (scale == AlphaScale::Divide)
        WideSpan<AlphaScale::Divide>(target, source, n, opacity);
    else
        WideSpan<AlphaScale::Shift>(target, source, n, opacity);
}

bool HasWideBlend()
{
    // The processor is asked once, on the first call, and the answer is kept for later spans.
    static bool const available = __builtin_cpu_supports("avx2");
    return available;
}

void BlendSpan(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale)
{
    if (HasWideBlend())
        BlendSpanWide(target, source, n, opacity, scale);
    else
        BlendSpanBaseline(target, source, n, opacity, scale);
}

#else

// Without the x86 instructions both vector names still exist and draw through the scalar loop, so
// callers need no platform check.
void BlendSpanBaseline(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale)
{
    BlendSpanScalar(target, source, n, opacity, scale);
}

void BlendSpanWide(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale)
{
    BlendSpanScalar(target, source, n, opacity, scale);
}

bool HasWideBlend() { return false; }

void BlendSpan(Rgba* target, Rgba const* source, int n, int opacity, AlphaScale scale)
{
    BlendSpanScalar(target, source, n, opacity, scale);
}

#endif

void BlendFill(Rgba* target, int n, Rgba const& colour)
{
    if (colour.a == 0)
        return;
    // An opaque colour replaces the target outright, so the loop is a plain store that never reads
    // the old pixels.
    if (colour.a == 255) {
        Rgba const opaque(colour.r, colour.g, colour.b, 255);
        for (int i = 0; i < n; ++i)
            target[i] = opaque;
        return;
    }
    for (int i = 0; i < n; ++i)
        target[i].Blend(colour.r, colour.g, colour.b, colour.a);
}
