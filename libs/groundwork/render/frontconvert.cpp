/*
 * Copies a rectangle of 32-bit pixels into a front buffer row by row, converting each pixel to the
 * target depth on the way.
 */
#include "groundwork/render/frontconvert.h"

#include <cstring>

void UpdateFrontBuffer(Rgba const* back, int backWidth, uint8_t* front, int32_t frontRowBytes, int bitsPerPixel,
    render::Rectangle<int> const& rect, int offsetX, int offsetY)
{
    if (rect.IsEmpty())
        return;
    for (int row = 0; row < rect.height; ++row) {
        Rgba const* from = back + size_t(rect.y + row) * size_t(backWidth) + size_t(rect.x);
        // Rows step in bytes because padding can make them longer than their pixels: at 24 bits, 5
        // pixels take 15 bytes of a 16-byte row.
        uint8_t* line = front + size_t(rect.y + row + offsetY) * size_t(frontRowBytes);
        int const x = rect.x + offsetX;
        switch (bitsPerPixel) {
        case 8:
            for (int i = 0; i < rect.width; ++i)
                line[x + i] = ToGrey8(from[i]);
            break;
        case 16:
            for (int i = 0; i < rect.width; ++i) {
                uint16_t const value = To555(from[i]);
                // memcpy stores the two bytes without requiring the destination to be 2-byte
                // aligned.
                std::memcpy(line + size_t(x + i) * 2, &value, 2);
            }
            break;
        case 24:
            for (int i = 0; i < rect.width; ++i) {
                uint8_t* out = line + size_t(x + i) * 3;
                out[0] = from[i].b;
                out[1] = from[i].g;
                out[2] = from[i].r;
            }
            break;
        case 32:
            std::memcpy(line + size_t(x) * 4, from, size_t(rect.width) * 4);
            break;
        default:
            return;
        }
    }
}
