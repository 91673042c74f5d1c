#pragma once

#include <cstdint>

// The row of a list or tree view under a point `offset` pixels below the
// top of its rows, the view scrolled by `first` rows of `height` pixels with
// `rows` rows held; -1 above the rows or past the last one held. A view may
// be 2^31 pixels high: the row is taken in 64 bits and refused before it is
// narrowed.
[[nodiscard]] inline int RowUnder(int64_t offset, int32_t height, int first, int rows)
{
    if (offset < 0 || height < 1)
        return -1;
    int64_t const row = int64_t { first } + offset / height;
    return row >= 0 && row < rows ? static_cast<int>(row) : -1;
}
