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
    // The rule again in 16-bit lanes, exact: with 297 = 256 + 41, 516 = 2 * 256 + 4,
    // 208 = 256 - 48 and 408 = 256 + 152, each channel (256 * base + rest) >> 8 is
    // base + (rest >> 8), and every rest fits 16 bits (green's spans -19,500 to
    // 28,695). What depends on chroma alone is worked out once for the two rows
    // that share it; the luma goes in as it is.
    struct Avx2Chroma {
        __m256i blueBase;
        __m256i blueRest;
        __m256i greenBase; // subtracted
        __m256i greenRest;
        __m256i redBase;
        __m256i redRest;
    };

    // A factor in every lane, opaque to the compiler: it turns a multiply by
    // a constant into three or four shifts and adds, slower than the one
    // multiply they replace.
    CASINO_AVX2 inline __m256i Avx2Factor(int16_t factor)
    {
        __m256i lanes = _mm256_set1_epi16(factor);
        __asm__("" : "+x"(lanes));
        return lanes;
    }

    // Sixteen pixels go through the 256-bit steps as pixels 0-3 and 8-11 in
    // the low half and 4-7 and 12-15 in the high half: the in-half unpacks at
    // the end then leave pixels 0-7 and 8-15 in order, with no permutes.
    CASINO_AVX2 inline __m128i Avx2Order(__m128i bytes, __m128i order) { return _mm_shuffle_epi8(bytes, order); }

    // Eight chroma samples, each twice, in that pixel order.
    CASINO_AVX2 inline __m256i Avx2Twice(uint8_t const* chroma)
    {
        __m128i const order = _mm_setr_epi8(0, 0, 1, 1, 4, 4, 5, 5, 2, 2, 3, 3, 6, 6, 7, 7);
        __m128i const samples = _mm_loadl_epi64(reinterpret_cast<__m128i const*>(chroma));
        return _mm256_sub_epi16(_mm256_cvtepu8_epi16(Avx2Order(samples, order)), _mm256_set1_epi16(128));
    }

    CASINO_AVX2 inline Avx2Chroma Avx2Prepare(uint8_t const* cb, uint8_t const* cr)
    {
        __m256i const u = Avx2Twice(cb);
        __m256i const v = Avx2Twice(cr);
        // The luma's offset of 16 is folded in here: base - 16, rest - 16 * 41.
        __m256i const sixteen = _mm256_set1_epi16(16);
        __m256i const offset = _mm256_set1_epi16(16 * 41);
        return { _mm256_sub_epi16(_mm256_add_epi16(u, u), sixteen), _mm256_sub_epi16(_mm256_slli_epi16(u, 2), offset),
            _mm256_add_epi16(v, sixteen),
            _mm256_sub_epi16(
                _mm256_sub_epi16(_mm256_mullo_epi16(v, Avx2Factor(48)), _mm256_mullo_epi16(u, Avx2Factor(100))),
                offset),
            _mm256_sub_epi16(v, sixteen), _mm256_sub_epi16(_mm256_mullo_epi16(v, Avx2Factor(152)), offset) };
    }

    // Sixteen pixels of one row.
    CASINO_AVX2 inline void Avx2Store(uint8_t const* luma, Avx2Chroma const& chroma, Rgba* out)
    {
        __m128i const order = _mm_setr_epi8(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
        __m256i const y
            = _mm256_cvtepu8_epi16(Avx2Order(_mm_loadu_si128(reinterpret_cast<__m128i const*>(luma)), order));
        __m256i const y41 = _mm256_mullo_epi16(y, Avx2Factor(41));
        __m256i const blue = _mm256_add_epi16(
            _mm256_add_epi16(y, chroma.blueBase), _mm256_srai_epi16(_mm256_add_epi16(y41, chroma.blueRest), 8));
        __m256i const green = _mm256_add_epi16(
            _mm256_sub_epi16(y, chroma.greenBase), _mm256_srai_epi16(_mm256_add_epi16(y41, chroma.greenRest), 8));
        __m256i const red = _mm256_add_epi16(
            _mm256_add_epi16(y, chroma.redBase), _mm256_srai_epi16(_mm256_add_epi16(y41, chroma.redRest), 8));
        // Per half: eight blues then eight reds; eight greens then eight opaque alphas.
        __m256i const blueRed = _mm256_packus_epi16(blue, red);
        __m256i const greenAlpha = _mm256_packus_epi16(green, _mm256_set1_epi16(255));
        __m256i const bg = _mm256_unpacklo_epi8(blueRed, greenAlpha);
        __m256i const ra = _mm256_unpackhi_epi8(blueRed, greenAlpha);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_unpacklo_epi16(bg, ra));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8), _mm256_unpackhi_epi16(bg, ra));
    }

    // The same rule sixteen pixels at a time where the processor has AVX2, for
    // one row or for two rows that share their chroma. Returns the columns done.
    CASINO_AVX2 int ConvertRowsAvx2(uint8_t const* luma, uint8_t const* secondLuma, uint8_t const* cb,
        uint8_t const* cr, Rgba* out, Rgba* secondOut, int count)
    {
        int column = 0;
        if (secondLuma != nullptr) {
            for (; column + 16 <= count; column += 16) {
                Avx2Chroma const chroma = Avx2Prepare(cb + column / 2, cr + column / 2);
                Avx2Store(luma + column, chroma, out + column);
                Avx2Store(secondLuma + column, chroma, secondOut + column);
            }
        } else {
            for (; column + 16 <= count; column += 16)
                Avx2Store(luma + column, Avx2Prepare(cb + column / 2, cr + column / 2), out + column);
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
