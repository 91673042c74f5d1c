#pragma once

#include "groundwork/render/rgba.h"

#include <cstdint>

// An opaque colour (screen and bitmap clears).
struct Rgb {
    uint8_t r { 0 };
    uint8_t g { 0 };
    uint8_t b { 0 };

    constexpr Rgb() = default;
    constexpr Rgb(uint8_t red, uint8_t green, uint8_t blue)
        : r(red)
        , g(green)
        , b(blue)
    {
    }

    // Copies the other colour; nothing for null.
    Rgb& operator=(Rgb const* other);
    // Takes r, g and b of the pixel; nothing for null.
    Rgb& operator=(Rgba const* pixel);
    // Compares the three bytes; false for null.
    bool operator==(Rgb const* other) const;
    constexpr bool operator==(Rgb const& other) const = default;

    // Mixes the colour in by the low byte of alpha: 255 replaces, 0 keeps,
    // otherwise c += ((C & 255) - c) * alpha >> 8 (arithmetic shift).
    Rgb& Add(int red, int green, int blue, int alpha);
    // Add with the pixel's r, g, b, a.
    Rgb& operator+=(Rgba const* pixel);
    // An opaque colour mixed in: the colour is replaced.
    Rgb& operator+=(Rgb const* other);
};
