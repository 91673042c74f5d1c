/*
 * Assigns, compares and mixes opaque colours; a pixel with alpha is mixed in through Add, while
 * another opaque colour simply replaces this one.
 */
#include "groundwork/render/rgb.h"

Rgb& Rgb::operator=(Rgb const* other)
{
    if (other) {
        r = other->r;
        g = other->g;
        b = other->b;
    }
    return *this;
}

Rgb& Rgb::operator=(Rgba const* pixel)
{
    if (pixel) {
        r = pixel->r;
        g = pixel->g;
        b = pixel->b;
    }
    return *this;
}

bool Rgb::operator==(Rgb const* other) const
{
    return other && r == other->r && g == other->g && b == other->b;
}

namespace {

// The difference may be negative, and the shift then rounds down: from 200 towards 100 at alpha
// 128 gives 200 - 50 = 150, and from 10 towards 0 at alpha 1 gives 9.
uint8_t Mix(uint8_t channel, int colour, int alpha)
{
    return uint8_t(channel + (((colour & 255) - channel) * alpha >> 8));
}

} // namespace

Rgb& Rgb::Add(int red, int green, int blue, int alpha)
{
    int const low = alpha & 255;
    if (low == 255) {
        r = uint8_t(red);
        g = uint8_t(green);
        b = uint8_t(blue);
    } else if (low != 0) {
        r = Mix(r, red, low);
        g = Mix(g, green, low);
        b = Mix(b, blue, low);
    }
    return *this;
}

Rgb& Rgb::operator+=(Rgba const* pixel)
{
    return pixel ? Add(pixel->r, pixel->g, pixel->b, pixel->a) : *this;
}

Rgb& Rgb::operator+=(Rgb const* other)
{
    return *this = other;
}
