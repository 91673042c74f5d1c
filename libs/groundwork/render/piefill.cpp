/*
 * Walks the circle's bounding box, clipped to the bitmap, and tests each pixel centre first by
 * distance and then by angle; those that pass are overwritten, not blended.
 */
#include "groundwork/render/piefill.h"

#include "groundwork/render/bitmap.h"

#include <algorithm>
#include <cmath>

void FillPie(Bitmap& target, double centreX, double centreY, double radius, double fraction, Rgba colour)
{
    Rgba* pixels = target.GetImage();
    // The negated comparisons also reject NaN, which a plain radius <= 0.0 test would let through.
    if (!pixels || !(radius > 0.0) || !(fraction > 0.0) || !std::isfinite(centreX) || !std::isfinite(centreY))
        return;
    constexpr double kTurn = 2.0 * 3.14159265358979323846;
    double const sweep = std::min(fraction, 1.0) * kTurn;
    int const width = target.GetWidth();
    int const height = target.GetHeight();
    int const top = static_cast<int>(std::max(0.0, std::floor(centreY - radius)));
    int const bottom = static_cast<int>(std::min(static_cast<double>(height), std::ceil(centreY + radius)));
    int const left = static_cast<int>(std::max(0.0, std::floor(centreX - radius)));
    int const right = static_cast<int>(std::min(static_cast<double>(width), std::ceil(centreX + radius)));
    double const limit = radius * radius;
    for (int y = top; y < bottom; ++y) {
        double const dy = y + 0.5 - centreY;
        for (int x = left; x < right; ++x) {
            double const dx = x + 0.5 - centreX;
            if (dx * dx + dy * dy > limit)
                continue;
            // A full disc skips the angle test, so rounding near twelve o'clock cannot leave gaps.
            if (fraction < 1.0) {
                // Clockwise from twelve o'clock, with y growing downwards.
                double angle = std::atan2(dx, -dy);
                // atan2 gives negative angles for the left half: a pixel due left yields -pi/2,
                // which becomes three quarters of a turn.
                if (angle < 0.0)
                    angle += kTurn;
                if (angle > sweep)
                    continue;
            }
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = colour;
        }
    }
}
