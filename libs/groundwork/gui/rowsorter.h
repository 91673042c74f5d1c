#pragma once

#include "groundwork/gui/sortcomparison.h"

#include <cstddef>
#include <cstdint>
#include <string>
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

// The rows as the sort reads them.
class SortRows {
public:
    virtual ~SortRows() = default;
    [[nodiscard]] virtual size_t Count() const = 0;
    // Each is false when the row's cell sequence does not reach the column
    // (the cell is missing, which differs from an empty cell).
    // The cell for a host's own comparison; null for an empty cell.
    virtual bool ReadControl(size_t row, size_t column, CControlBase*& out) const = 0;
    // The cell's text, or its user string; empty for an empty cell.
    virtual bool ReadText(size_t row, size_t column, bool userString, std::string& out) const = 0;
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
[[nodiscard]] std::vector<uint32_t> SortRowOrder(SortRows const& rows, RowSortSpec const& spec);
// The same over rows of cell controls.
[[nodiscard]] std::vector<uint32_t> SortRowOrder(
    std::vector<std::vector<CControlBase*> const*> const& rows, RowSortSpec const& spec);
