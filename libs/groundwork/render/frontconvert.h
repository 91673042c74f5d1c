#pragma once

#include "groundwork/render/rectangle.h"
#include "groundwork/render/rgba.h"

#include <cstdint>

// Conversions of back-buffer pixels into a screen of another depth.

// About 0.32 r + 0.58 g + 0.125 b, at most 255.
[[nodiscard]] constexpr uint8_t ToGrey8(Rgba pixel)
{
    return uint8_t((pixel.b >> 3) + (pixel.r >> 7) + (pixel.r >> 4) + (pixel.r >> 2) + (pixel.g >> 6) + (pixel.g >> 4) + (pixel.g >> 1));
}

// 5-5-5 bits.
[[nodiscard]] constexpr uint16_t To555(Rgba pixel)
{
    return uint16_t(((pixel.r >> 3) << 10) | ((pixel.g >> 3) << 5) | (pixel.b >> 3));
}

// The row size of a front buffer of that depth: rows padded to 4 bytes.
[[nodiscard]] constexpr int32_t FrontRowBytes(int bitsPerPixel, int width)
{
    return int32_t(((int64_t(bitsPerPixel) * width + 31) >> 5) * 4);
}

// Converts the rectangle of the back buffer (rows of backWidth pixels) into
// the front buffer (rows of FrontRowBytes bytes) at the same position plus
// (offsetX, offsetY). Depths other than 8, 16, 24 and 32 do nothing. The
// caller keeps the rectangle inside both buffers.
void UpdateFrontBuffer(Rgba const* back, int backWidth, uint8_t* front, int32_t frontRowBytes, int bitsPerPixel,
    render::Rectangle<int> const& rect, int offsetX = 0, int offsetY = 0);
