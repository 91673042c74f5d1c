#pragma once

#include "groundwork/gui/sortcomparison.h"

#include <cstdint>
#include <vector>

class CControlBase;

// How rows of cells are sorted: by the cells of one column, ties broken by
// a second column when one is given, in either direction.
struct RowSortSpec {
    int column { -1 };
    SortCompareFunc compare { nullptr };
    int secondaryColumn { -1 };
    SortCompareFunc secondaryCompare { nullptr };
    // Columns at or beyond this count are not sorted by.
    int columnCount { 0 };
    bool ascending { true };
};

// The order that repeated passes exchanging unordered neighbours would give
// the rows (rows comparing equal keep their order), computed in O(n log n):
// entry i is the index of the row that goes to place i. A row that compares
// equal to every row (its sort cell missing, or not a number under a number
// comparison without a second column to decide) stays in its place and the
// rows between such rows are sorted among themselves; within a tie of the
// sort column, a row whose second cell is missing or no number stays among
// its ties likewise. Only where a second column decides for a row whose
// sort cell is no number are the passes run, over keys read once.
//
// Each cell's key is read once: its text (or user string, or number) for the
// four exported comparisons, the cell itself for a host's own.
[[nodiscard]] std::vector<uint32_t> SortRowOrder(
    std::vector<std::vector<CControlBase*> const*> const& rows, RowSortSpec const& spec);
