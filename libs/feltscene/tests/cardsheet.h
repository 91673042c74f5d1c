#pragma once

#include "groundwork/render/rgba.h"
#include "groundwork/testing/bmpfile.h"

#include <cstdint>
#include <fstream>
#include <string>

// Pictures for the card table's tests, written as 24-bit BMP files: a sheet
// whose every cell has a colour of its own (its card code's) and a back.
namespace cardsheet {

struct Colour {
    uint8_t r, g, b;
};

// Distinct for codes 0 ... 59, and far from the back's colour and from black.
inline Colour CodeColour(int code)
{
    return { uint8_t(20 + 4 * code), uint8_t(250 - 4 * code), uint8_t(40 + (code % 4) * 60) };
}

inline Colour const kBack { 150, 20, 20 };

// A sheet of `columns` cells of w x h per row, `count` cells in all.
inline void WriteSheet(std::string const& path, int w, int h, int columns, int rows, int count)
{
    std::ofstream(path, std::ios::binary) << BmpFile(w * columns, h * rows, [&](int x, int y) {
        int const code = (y / h) * columns + x / w;
        return code < count ? CodeColour(code) : Colour { 0, 0, 0 };
    });
}

inline void WriteBack(std::string const& path, int w, int h)
{
    std::ofstream(path, std::ios::binary) << BmpFile(w, h, [](int, int) { return kBack; });
}

inline bool Is(Rgba const& pixel, Colour c, int tolerance = 0)
{
    auto near = [tolerance](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
    return near(pixel.r, c.r) && near(pixel.g, c.g) && near(pixel.b, c.b);
}

} // namespace cardsheet
