#pragma once

#include <cstdint>

// A colour of resources, texts and controls: bytes r, g, b, a.
struct TRGBA {
    uint8_t r { 0 };
    uint8_t g { 0 };
    uint8_t b { 0 };
    uint8_t a { 0 };

    constexpr TRGBA() = default;
    constexpr TRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
        : r(red)
        , g(green)
        , b(blue)
        , a(alpha)
    {
    }

    void Set(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }

    constexpr bool operator==(TRGBA const& other) const = default;
};
