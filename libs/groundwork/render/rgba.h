#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "Rgba is laid out as the word 0xAARRGGBB on a little-endian machine");

// The one pixel format of every bitmap and of the back buffer: bytes b, g, r, a
// in memory, not premultiplied, alpha 255 opaque.
struct Rgba {
    uint8_t b { 0 };
    uint8_t g { 0 };
    uint8_t r { 0 };
    uint8_t a { 0 };

    constexpr Rgba() = default;
    constexpr Rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : b(blue)
        , g(green)
        , r(red)
        , a(alpha)
    {
    }

    // The pixel as the word 0xAARRGGBB, and back.
    [[nodiscard]] static constexpr Rgba FromWord(uint32_t word)
    {
        return Rgba(uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word), uint8_t(word >> 24));
    }
    [[nodiscard]] constexpr uint32_t ToWord() const
    {
        return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }

    // Blends the colour (red, green, blue, alpha) over this pixel and returns it.
    // Alpha 255 (low byte) replaces the pixel opaque, 0 leaves it; otherwise the
    // pixel's colour is weighted by its own alpha:
    //   c = ((c * (255 - alpha) * a) >> 16) + ((C * alpha) >> 8),
    //   a = (((255 - alpha) * a) >> 8) + alpha, each kept in 8 bits.
    Rgba& Blend(int red, int green, int blue, int alpha)
    {
        int const low = alpha & 255;
        if (low == 255) {
            r = uint8_t(red);
            g = uint8_t(green);
            b = uint8_t(blue);
            a = 255;
        } else if (low != 0) {
            // 64 bits: callers may pass any int, and the product must not overflow.
            int64_t const k = 255 - int64_t(alpha);
            int64_t const weight = k * a;
            r = uint8_t(((r * weight) >> 16) + ((int64_t(red) * alpha) >> 8));
            g = uint8_t(((g * weight) >> 16) + ((int64_t(green) * alpha) >> 8));
            b = uint8_t(((b * weight) >> 16) + ((int64_t(blue) * alpha) >> 8));
            a = uint8_t((weight >> 8) + alpha);
        }
        return *this;
    }
    Rgba& Blend(Rgba const& colour) { return Blend(colour.r, colour.g, colour.b, colour.a); }

    constexpr bool operator==(Rgba const& other) const = default;
};

static_assert(sizeof(Rgba) == 4);
