#pragma once

#include "groundwork/value/rect.h"

#include <cstdint>

// Clips a width x height block copied from (sx, sy) to (x, y) against a clip
// rectangle on each side, updating the six values in place. The clips' right
// and bottom edges count as inside. 0 when nothing is left (the values may
// then be partly updated), else 1.
int xClipBlit(int32_t& x, int32_t& y, int32_t& width, int32_t& height, CRect const& targetClip, int32_t& sx, int32_t& sy,
    CRect const& sourceClip);
