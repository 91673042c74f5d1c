#pragma once

class BitmapClip;

// One end of the selection bar of the list and tree views: a left piece, a
// middle piece and a right piece (not owned; any may be missing, and the
// set counts only with a middle piece).
struct SelectionEnds {
    BitmapClip const* left { nullptr };
    BitmapClip const* middle { nullptr };
    BitmapClip const* right { nullptr };
};

// Tiles the clip over the rectangle at the opacity: whole tiles first, the
// rest cut. Nothing for a missing or empty clip.
void TileClip(BitmapClip const* clip, int x, int y, int w, int h, int opacity);

// Draws an end set over one row from x0: the middle piece over `middleWidth`
// after the left piece (tiled when narrower than `rowWidth`, else once at
// the row's width), the left piece at x0 and, with `withRight`, the right
// piece at rightX. All opaque.
void DrawSelectionEnds(
    SelectionEnds const& ends, int x0, int y, int rowWidth, int middleWidth, int rowHeight, bool withRight, int rightX);
