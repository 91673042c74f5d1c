#include "groundwork/video/ycbcrconvert.h"

#include "groundwork/render/rgba.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace video {

namespace {

    bool Inside(Plane const& plane, int64_t lastColumn, int64_t lastRow)
    {
        // Decoders that keep pictures bottom-up hand out negative strides, with
        // data at the top row.
        return plane.data != nullptr && std::abs(plane.stride) >= plane.width && lastColumn < plane.width
            && lastRow < plane.height;
    }

    inline uint8_t Clamp(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

    inline void ConvertPixel(int luma, int cb, int cr, Rgba& pixel)
    {
        int const c = (luma - 16) * 297;
        int const u = cb - 128;
        int const v = cr - 128;
        pixel.b = Clamp((u * 516 + c) >> 8);
        pixel.g = Clamp((c - v * 208 - u * 100) >> 8);
        pixel.r = Clamp((v * 408 + c) >> 8);
        pixel.a = 255;
    }

#if defined(__SSE2__)
    // Eight pixels of a row whose chroma is at half the luma's width, by the
    // same integer rule as ConvertPixel: each channel is one pairwise
    // multiply-add of 16-bit lanes into exact 32-bit sums. Green's chroma part
    // v * 208 + u * 100 does not fit 16 bits, but half of it does.
    inline void ConvertEight(uint8_t const* luma, uint8_t const* cb, uint8_t const* cr, Rgba* out)
    {
        __m128i const zero = _mm_setzero_si128();
        __m128i const y = _mm_sub_epi16(
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(luma)), zero), _mm_set1_epi16(16));
        int32_t cbBytes;
        int32_t crBytes;
        std::memcpy(&cbBytes, cb, 4);
        std::memcpy(&crBytes, cr, 4);
        __m128i u = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(cbBytes), zero), _mm_set1_epi16(128));
        __m128i v = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(crBytes), zero), _mm_set1_epi16(128));
        u = _mm_unpacklo_epi16(u, u);
        v = _mm_unpacklo_epi16(v, v);
        __m128i const halfGreen
            = _mm_add_epi16(_mm_mullo_epi16(v, _mm_set1_epi16(104)), _mm_mullo_epi16(u, _mm_set1_epi16(50)));

        auto channel = [&](__m128i chroma, int16_t chromaFactor) {
            __m128i const factors = _mm_set1_epi32(
                static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(chromaFactor)) << 16) | 297u));
            __m128i const low = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(y, chroma), factors), 8);
            __m128i const high = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(y, chroma), factors), 8);
            return _mm_packus_epi16(_mm_packs_epi32(low, high), zero);
        };
        __m128i const b8 = channel(u, 516);
        __m128i const g8 = channel(halfGreen, -2);
        __m128i const r8 = channel(v, 408);
        __m128i const bg = _mm_unpacklo_epi8(b8, g8);
        __m128i const ra = _mm_unpacklo_epi8(r8, _mm_set1_epi8(static_cast<char>(0xFF)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(bg, ra));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(bg, ra));
    }
#endif

#if defined(__x86_64__)
#define CASINO_AVX2 __attribute__((target("avx2")))
    CASINO_AVX2 inline __m256i Avx2Factors(int16_t chromaFactor)
    {
        return _mm256_set1_epi32(
            static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(chromaFactor)) << 16) | 297u));
    }

    // Eight chroma samples, each twice, as sixteen lanes in order.
    CASINO_AVX2 inline __m256i Avx2Chroma(uint8_t const* chroma)
    {
        __m128i const values = _mm_sub_epi16(
            _mm_cvtepu8_epi16(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(chroma))), _mm_set1_epi16(128));
        return _mm256_set_m128i(_mm_unpackhi_epi16(values, values), _mm_unpacklo_epi16(values, values));
    }

    CASINO_AVX2 inline __m256i Avx2Channel(__m256i y, __m256i chroma, __m256i factors)
    {
        __m256i const low = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(y, chroma), factors), 8);
        __m256i const high = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(y, chroma), factors), 8);
        return _mm256_packus_epi16(_mm256_packs_epi32(low, high), _mm256_setzero_si256());
    }

    // The same rule sixteen pixels at a time where the processor has AVX2
    // (every 256-bit step works within its two 128-bit halves; the last
    // permutes put the pixels back in order).
    CASINO_AVX2 inline void Avx2Store(__m256i y, __m256i u, __m256i v, __m256i halfGreen, Rgba* out)
    {
        __m256i const bg
            = _mm256_unpacklo_epi8(Avx2Channel(y, u, Avx2Factors(516)), Avx2Channel(y, halfGreen, Avx2Factors(-2)));
        __m256i const ra
            = _mm256_unpacklo_epi8(Avx2Channel(y, v, Avx2Factors(408)), _mm256_set1_epi8(static_cast<char>(0xFF)));
        __m256i const first = _mm256_unpacklo_epi16(bg, ra);
        __m256i const second = _mm256_unpackhi_epi16(bg, ra);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_permute2x128_si256(first, second, 0x31));
    }

    CASINO_AVX2 inline __m256i Avx2Luma(uint8_t const* luma)
    {
        return _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<__m128i const*>(luma))), _mm256_set1_epi16(16));
    }

    // The same rule sixteen pixels at a time where the processor has AVX2, for
    // one row or for two rows that share their chroma (every 256-bit step
    // works within its 128-bit halves; the last permutes restore the order).
    // Returns the columns done.
    CASINO_AVX2 int ConvertRowsAvx2(uint8_t const* luma, uint8_t const* secondLuma, uint8_t const* cb,
        uint8_t const* cr, Rgba* out, Rgba* secondOut, int count)
    {
        int column = 0;
        for (; column + 16 <= count; column += 16) {
            __m256i const u = Avx2Chroma(cb + column / 2);
            __m256i const v = Avx2Chroma(cr + column / 2);
            __m256i const halfGreen = _mm256_add_epi16(
                _mm256_mullo_epi16(v, _mm256_set1_epi16(104)), _mm256_mullo_epi16(u, _mm256_set1_epi16(50)));
            Avx2Store(Avx2Luma(luma + column), u, v, halfGreen, out + column);
            if (secondLuma != nullptr)
                Avx2Store(Avx2Luma(secondLuma + column), u, v, halfGreen, secondOut + column);
        }
        return column;
    }
#undef CASINO_AVX2

    bool HasAvx2()
    {
        static bool const has = __builtin_cpu_supports("avx2");
        return has;
    }
#endif

} // namespace

bool ConvertYCbCr(Plane const& luma, Plane const& cb, Plane const& cr, int x, int y, int width, int height,
    Rgba* target, int targetWidth, int targetHeight)
{
    if (target == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0 || width > targetWidth || height > targetHeight
        || luma.width <= 0 || luma.height <= 0 || cb.width != cr.width || cb.height != cr.height
        || cb.stride != cr.stride)
        return false;
    int const stepX = cb.width * 16 / luma.width;
    int const stepY = cb.height * 16 / luma.height;
    int64_t const lastChromaColumn = x / 2 + ((static_cast<int64_t>(width) - 1) * stepX >> 4);
    int64_t const lastChromaRow = y / 2 + ((static_cast<int64_t>(height) - 1) * stepY >> 4);
    if (!Inside(luma, int64_t { x } + width - 1, int64_t { y } + height - 1)
        || !Inside(cb, lastChromaColumn, lastChromaRow) || !Inside(cr, lastChromaColumn, lastChromaRow))
        return false;

    uint8_t const* lumaRow = luma.data + static_cast<int64_t>(y) * luma.stride + x;
    int64_t const chromaStart = static_cast<int64_t>(y / 2) * cb.stride + x / 2;
    int accumulatedY = 0;
    for (int row = 0; row < height;) {
        int64_t const chromaRow = chromaStart + static_cast<int64_t>(accumulatedY >> 4) * cb.stride;
        uint8_t const* cbRow = cb.data + chromaRow;
        uint8_t const* crRow = cr.data + chromaRow;
        // Rows that share one chroma row (4:2:0) are converted together.
        int const rows = row + 1 < height && ((accumulatedY + stepY) >> 4) == (accumulatedY >> 4) ? 2 : 1;
        int done = 0;
#if defined(__x86_64__)
        if (stepX == 8 && HasAvx2())
            done = ConvertRowsAvx2(lumaRow, rows == 2 ? lumaRow + luma.stride : nullptr, cbRow, crRow,
                target + static_cast<int64_t>(row) * targetWidth, target + static_cast<int64_t>(row + 1) * targetWidth,
                width);
#endif
        for (int pass = 0; pass < rows; ++pass, ++row) {
            Rgba* out = target + static_cast<int64_t>(row) * targetWidth;
            int column = done;
#if defined(__SSE2__)
            // Chroma at half the width (4:2:0 and 4:2:2): eight pixels at a time.
            if (stepX == 8) {
                for (; column + 8 <= width; column += 8)
                    ConvertEight(lumaRow + column, cbRow + column / 2, crRow + column / 2, out + column);
            }
#endif
            for (int accumulatedX = column * stepX; column < width; ++column, accumulatedX += stepX) {
                int const chroma = accumulatedX >> 4;
                ConvertPixel(lumaRow[column], cbRow[chroma], crRow[chroma], out[column]);
            }
            lumaRow += luma.stride;
            accumulatedY += stepY;
        }
    }
    return true;
}

} // namespace video
