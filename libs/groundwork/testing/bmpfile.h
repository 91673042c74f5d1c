#pragma once

// The bytes of 24-bit BMP files written by hand, for tests and benches that
// need a picture on disk without an image tool.

#include <cstdint>
#include <string>

// One pixel of a picture made by BmpFile.
struct BmpRgb {
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

// A width x height BMP (24 bits, rows bottom-up, each padded to four bytes)
// whose pixel (x, y), counted from the top left, has the colour `pixel(x, y)`
// gives: anything with r, g and b.
template<typename Pixel> std::string BmpFile(int width, int height, Pixel&& pixel)
{
    int const row = (width * 3 + 3) & ~3;
    auto le32 = [](uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
    std::string bmp = "BM" + le32(uint32_t(54 + row * height)) + le32(0) + le32(54);
    bmp += le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + std::string { 1, 0, 24, 0 } + le32(0)
        + le32(uint32_t(row * height)) + le32(2835) + le32(2835) + le32(0) + le32(0);
    for (int y = height - 1; y >= 0; --y) {
        std::string line;
        for (int x = 0; x < width; ++x) {
            auto const c = pixel(x, y);
            line += std::string { char(c.b), char(c.g), char(c.r) };
        }
        line.resize(size_t(row), '\0');
        bmp += line;
    }
    return bmp;
}

// A BMP of one colour.
inline std::string SolidBmpFile(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    return BmpFile(width, height, [=](int, int) { return BmpRgb { r, g, b }; });
}
