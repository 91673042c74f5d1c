#include "groundwork/video/ycbcrconvert.h"

#include "groundwork/render/rgba.h"

#include <algorithm>
#include <cstdlib>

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
    for (int row = 0; row < height; ++row) {
        int64_t const chromaRow = chromaStart + static_cast<int64_t>(accumulatedY >> 4) * cb.stride;
        uint8_t const* cbRow = cb.data + chromaRow;
        uint8_t const* crRow = cr.data + chromaRow;
        Rgba* out = target + static_cast<int64_t>(row) * targetWidth;
        int accumulatedX = 0;
        for (int column = 0; column < width; ++column) {
            int const chroma = accumulatedX >> 4;
            int const c = (lumaRow[column] - 16) * 297;
            int const u = cbRow[chroma] - 128;
            int const v = crRow[chroma] - 128;
            Rgba& pixel = out[column];
            pixel.b = Clamp((u * 516 + c) >> 8);
            pixel.g = Clamp((c - v * 208 - u * 100) >> 8);
            pixel.r = Clamp((v * 408 + c) >> 8);
            pixel.a = 255;
            accumulatedX += stepX;
        }
        lumaRow += luma.stride;
        accumulatedY += stepY;
    }
    return true;
}

} // namespace video
