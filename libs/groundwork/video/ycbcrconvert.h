#pragma once

#include <cstdint>

struct Rgba;

namespace video {

// One 8-bit plane of a decoded picture; `data` is its top row and `stride`
// (negative for a plane kept bottom-up) steps to the row below.
struct Plane {
    uint8_t const* data { nullptr };
    int width { 0 };
    int height { 0 };
    int stride { 0 };
};

// Converts the picture (x, y, width, height) of Y'CbCr planes into opaque
// pixels at the top left of a target of targetWidth x targetHeight pixels:
// c = (Y - 16) * 297; blue = ((Cb - 128) * 516 + c) >> 8, green =
// (c - (Cr - 128) * 208 - (Cb - 128) * 100) >> 8, red = ((Cr - 128) * 408 + c) >> 8,
// each clamped to 0..255. Chroma follows the luma in 1/16 steps of the planes'
// size ratio, starting at (x / 2, y / 2). False, with nothing written, when the
// picture does not lie inside the planes or does not fit the target.
bool ConvertYCbCr(Plane const& luma, Plane const& cb, Plane const& cr, int x, int y, int width, int height,
    Rgba* target, int targetWidth, int targetHeight);

} // namespace video
