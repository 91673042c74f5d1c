/*
 * Draws the selection bar of a row from up to three clips, laying the middle down first and the
 * end pieces over it.
 */
#include "groundwork/gui/selectionbar.h"

#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/render.h"

#include <algorithm>

void TileClip(BitmapClip const* clip, int x, int y, int w, int h, int opacity)
{
    // An empty clip must be refused here, since a tile size of 0 would keep the loops below from
    // ever advancing.
    if (!clip || clip->GetWidth() <= 0 || clip->GetHeight() <= 0 || w <= 0 || h <= 0)
        return;
    Render& render = Render::Instance();
    int const cw = clip->GetWidth();
    int const ch = clip->GetHeight();
    // A clip 10 wide over a width of 25 is drawn at 0, 10 and 20, the last one cut to 5.
    for (int top = 0; top < h; top += ch)
        for (int left = 0; left < w; left += cw)
            render.Blit(clip, x + left, y + top, 0, 0, std::min(cw, w - left), std::min(ch, h - top), opacity);
}

void DrawSelectionEnds(
    SelectionEnds const& ends, int x0, int y, int rowWidth, int middleWidth, int rowHeight, bool withRight, int rightX)
{
    Render& render = Render::Instance();
    int const leftWidth = ends.left ? ends.left->GetWidth() : 0;
    if (ends.middle) {
        if (ends.middle->GetWidth() < rowWidth)
            TileClip(ends.middle, x0 + leftWidth, y, middleWidth, rowHeight, 255);
        else
            render.Blit(ends.middle, x0 + leftWidth, y, 0, 0, rowWidth, ends.middle->GetHeight(), 255);
    }
    if (ends.left)
        render.Blit(ends.left, x0, y, 255);
    if (ends.right && withRight)
        render.Blit(ends.right, rightX, y, 255);
}
