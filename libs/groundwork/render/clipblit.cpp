#include "groundwork/render/clipblit.h"

#include <algorithm>

namespace {

// One side's pass: clips (x, y, width, height) against `clip` and moves the
// other position (ox, oy) along with a cut on the left or top. The positions
// may be the same variables; 64-bit steps keep far values from wrapping.
int ClipSide(int32_t& x, int32_t& y, int32_t& width, int32_t& height, CRect const& clip, int32_t& ox, int32_t& oy)
{
    int64_t const lastColumn = int64_t(x) + width - 1;
    if (lastColumn < clip.left || x > clip.right)
        return 0;
    if (x < clip.left) {
        ox = int32_t(int64_t(ox) + clip.left - x);
        x = clip.left;
    }
    int64_t const lastRow = int64_t(y) + height - 1;
    if (lastRow < clip.top || y > clip.bottom)
        return 0;
    if (y < clip.top) {
        oy = int32_t(int64_t(oy) + clip.top - y);
        y = clip.top;
    }
    width = int32_t(std::min<int64_t>(lastColumn, clip.right) - x + 1);
    height = int32_t(std::min<int64_t>(lastRow, clip.bottom) - y + 1);
    return 1;
}

} // namespace

int xClipBlit(int32_t& x, int32_t& y, int32_t& width, int32_t& height, CRect const& targetClip, int32_t& sx, int32_t& sy,
    CRect const& sourceClip)
{
    if (!ClipSide(x, y, width, height, targetClip, sx, sy))
        return 0;
    return ClipSide(sx, sy, width, height, sourceClip, x, y);
}
