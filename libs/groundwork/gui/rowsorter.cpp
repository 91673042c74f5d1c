/*
 * Computes an order of rows as a list of row indices and leaves the rows themselves untouched. The
 * keys of the sort column, and of the second column if there is one, are first read through
 * SortRows into KeyColumn arrays. Sorter then walks the index list, leaves fixed rows in their
 * places and treats each stretch between them by itself: with stable sorts as a rule, with
 * neighbour exchanges where a row of the stretch has no number to sort by. The direction is a
 * factor of 1 or -1 on a comparison's result, so ties keep their first order both ascending and
 * descending.
 */
#include "groundwork/gui/rowsorter.h"

#include "groundwork/gui/controlbase.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>

namespace {

using CellRows = std::vector<std::vector<CControlBase*> const*>;

// Rows of cell controls.
class ControlRows : public SortRows {
public:
    // The row list is held by reference and must outlive this object.
    explicit ControlRows(CellRows const& rows)
        : m_rows(rows)
    {
    }
    [[nodiscard]] size_t Count() const override { return m_rows.size(); }
    bool ReadControl(size_t row, size_t column, CControlBase*& out) const override
    {
        // Rows may differ in length, so the column is checked against this row's own length; on
        // false, out is left as it was.
        if (m_rows[row]->size() <= column)
            return false;
        out = (*m_rows[row])[column];
        return true;
    }
    bool ReadText(size_t row, size_t column, bool userString, std::string& out) const override
    {
        if (m_rows[row]->size() <= column)
            return false;
        CControlBase const* cell = (*m_rows[row])[column];
        // A null cell must clear the text: KeyColumn reuses one string for the number columns, and
        // the previous row's text would otherwise be read again.
        if (!cell)
            out.clear();
        else if (userString)
            out = cell->GetUserStrData();
        else
            out = cell->GetText();
        return true;
    }

private:
    CellRows const& m_rows;
};

// Gives -1, 0 or 1 without a subtraction of the values, which could overflow for 64-bit integers:
// Order(2, 5) is 0 - 1 = -1.
template<typename T> int Order(T const& a, T const& b) { return (a > b) - (a < b); }

// The keys of one column, read once per sort.
class KeyColumn {
public:
    // The column must not be negative, since it is cast to size_t below; SortRowOrder checks the
    // first column and Sorter the second before they get here.
    KeyColumn(SortRows const& rows, int column, SortCompareFunc compare)
        : m_kind(KindOfComparison(compare))
        , m_compare(compare)
        , m_state(rows.Count(), kValue)
    {
        size_t const n = rows.Count();
        // Just the array of this column's kind is sized, so Compare has to choose its array by the
        // same m_kind.
        switch (m_kind) {
        case SortKeyKind::Text:
        case SortKeyKind::Date:
            m_texts.resize(n);
            break;
        case SortKeyKind::Integer:
            m_integers.resize(n);
            break;
        case SortKeyKind::Amount:
            m_amounts.resize(n);
            break;
        case SortKeyKind::Custom:
            m_cells.resize(n);
            break;
        }
        size_t const at = static_cast<size_t>(column);
        std::string text;
        for (size_t i = 0; i < n; ++i) {
            bool present = true;
            switch (m_kind) {
            case SortKeyKind::Text:
            case SortKeyKind::Date:
                // A date is read from the cell's user string and then compared byte by byte like a
                // text, so the form of that string decides the order.
                present = rows.ReadText(i, at, m_kind == SortKeyKind::Date, m_texts[i]);
                break;
            case SortKeyKind::Integer:
                present = rows.ReadText(i, at, false, text);
                // The entry of a text that gives no number is not a key. Callers ask None before
                // they compare, so it never takes part in a comparison.
                if (present && !ReadIntegerKey(PrepareNumberText(text), m_integers[i]))
                    m_state[i] = kNone;
                break;
            case SortKeyKind::Amount:
                present = rows.ReadText(i, at, false, text);
                if (present && !ReadAmountKey(PrepareNumberText(text), m_amounts[i]))
                    m_state[i] = kNone;
                break;
            case SortKeyKind::Custom:
                present = rows.ReadControl(i, at, m_cells[i]);
                break;
            }
            if (!present)
                m_state[i] = kAbsent;
        }
    }

    [[nodiscard]] bool Absent(uint32_t i) const { return m_state[i] == kAbsent; }
    [[nodiscard]] bool None(uint32_t i) const { return m_state[i] == kNone; }
    // Both keys present and numbers where numbers are compared.
    [[nodiscard]] int Compare(uint32_t i, uint32_t j) const
    {
        switch (m_kind) {
        case SortKeyKind::Text:
        case SortKeyKind::Date: {
            // string::compare promises only a sign, so the result is brought down to -1, 0 or 1.
            int const r = m_texts[i].compare(m_texts[j]);
            return (r > 0) - (r < 0);
        }
        case SortKeyKind::Integer:
            return Order(m_integers[i], m_integers[j]);
        case SortKeyKind::Amount:
            return Order(m_amounts[i], m_amounts[j]);
        case SortKeyKind::Custom:
            break;
        }
        // The host's function gets the cells as they were read, null among them for an empty cell.
        return m_compare(m_cells[i], m_cells[j]);
    }

private:
    enum : uint8_t { kValue, kNone, kAbsent };

    SortKeyKind m_kind;
    SortCompareFunc m_compare;
    // This and the arrays below are indexed by the row's original index, not by its place in the
    // order being built.
    std::vector<uint8_t> m_state;
    std::vector<std::string> m_texts;
    std::vector<int64_t> m_integers;
    std::vector<double> m_amounts;
    std::vector<CControlBase*> m_cells;
};

// Sorts indices against keys that stay where they are: moving an entry of the order never moves a
// key.
class Sorter {
public:
    Sorter(SortRows const& rows, RowSortSpec const& spec)
        : m_primary(rows, spec.column, spec.compare)
        , m_direction(spec.ascending ? 1 : -1)
    {
        if (spec.secondaryCompare && spec.secondaryColumn >= 0 && spec.secondaryColumn < spec.columnCount)
            m_secondary.emplace(rows, spec.secondaryColumn, spec.secondaryCompare);
    }

    // Expects order to hold valid row indices. With first keys 3, missing, 2, 1, ascending and
    // without a second column, row 1 is fixed, row 0 is a stretch of its own and rows 2 and 3 are
    // sorted, which gives 0, 1, 3, 2.
    void Run(std::vector<uint32_t>& order) const
    {
        size_t const n = order.size();
        size_t start = 0;
        while (start < n) {
            if (IsFixed(order[start])) {
                ++start;
                continue;
            }
            size_t end = start;
            bool passes = false;
            while (end < n && !IsFixed(order[end])) {
                // A row without a number that is not fixed has a second key. One such row is
                // enough to rule out the sort for this stretch.
                passes = passes || m_primary.None(order[end]);
                ++end;
            }
            if (passes)
                Exchange(order, start, end);
            else
                SortRun(order, start, end);
            start = end;
        }
    }

private:
    // No second key: missing, or not a number under a number comparison.
    [[nodiscard]] bool SecondBlank(uint32_t i) const
    {
        return !m_secondary || m_secondary->Absent(i) || m_secondary->None(i);
    }
    // Compares equal to every row: nothing ever passes it.
    [[nodiscard]] bool IsFixed(uint32_t i) const
    {
        return m_primary.Absent(i) || (m_primary.None(i) && SecondBlank(i));
    }
    // The comparison of two rows, as the passes make it.
    [[nodiscard]] int Full(uint32_t a, uint32_t b) const
    {
        // A row without a number ties with its neighbour here and leaves the decision to the
        // second column. Rows whose sort cell is missing are fixed and do not reach this point.
        int const r = m_primary.None(a) || m_primary.None(b) ? 0 : m_primary.Compare(a, b);
        if (r != 0 || SecondBlank(a) || SecondBlank(b))
            return r;
        return m_secondary->Compare(a, b);
    }

    // The rows between two fixed ones, all with a sort key: a stable sort
    // by it, then each tie sorted by the second key between its rows
    // without one.
    void SortRun(std::vector<uint32_t>& order, size_t start, size_t end) const
    {
        auto const first = order.begin() + static_cast<ptrdiff_t>(start);
        auto const last = order.begin() + static_cast<ptrdiff_t>(end);
        // This needs a number or text for each row of the stretch, as Run has made sure; a row
        // equal to all others would break the ordering that stable_sort requires.
        std::stable_sort(
            first, last, [this](uint32_t a, uint32_t b) { return m_direction * m_primary.Compare(a, b) < 0; });
        if (!m_secondary)
            return;
        // Equal first keys now stand side by side, so comparing with the first row of a tie finds
        // its end.
        for (auto tie = first; tie != last;) {
            auto tieEnd = std::next(tie);
            while (tieEnd != last && m_primary.Compare(*tie, *tieEnd) == 0)
                ++tieEnd;
            for (auto run = tie; run != tieEnd;) {
                // A row without a second key stays put and splits the tie: second keys 5, blank,
                // 2, 1 become 5, blank, 1, 2 when ascending.
                if (SecondBlank(*run)) {
                    ++run;
                    continue;
                }
                auto runEnd = run;
                while (runEnd != tieEnd && !SecondBlank(*runEnd))
                    ++runEnd;
                std::stable_sort(run, runEnd,
                    [this](uint32_t a, uint32_t b) { return m_direction * m_secondary->Compare(a, b) < 0; });
                run = runEnd;
            }
            tie = tieEnd;
        }
    }

    // Rows whose sort cell is no number yet whose second cell decides: no
    // order holds, so the passes themselves run. A host's comparison that is
    // no order cannot keep them going beyond one pass per row.
    void Exchange(std::vector<uint32_t>& order, size_t start, size_t end) const
    {
        // Allows one pass more than there are rows: 4 rows get at most 5 passes, where 3 settle
        // any consistent order and one more finds nothing to swap.
        for (size_t pass = start; pass <= end; ++pass) {
            bool swapped = false;
            for (size_t i = start; i + 1 < end; ++i) {
                // The comparison can run in a circle. Take A with keys 2 and 1, B with no number
                // and 5, C with 1 and 9: A comes before B and B before C by the second key, yet C
                // comes before A by the first. The passes compare only neighbours, so A, B, C
                // stays as it is.
                int const r = m_direction * Full(order[i], order[i + 1]);
                if (r > 0) {
                    std::swap(order[i], order[i + 1]);
                    swapped = true;
                }
            }
            if (!swapped)
                return;
        }
    }

    KeyColumn m_primary;
    std::optional<KeyColumn> m_secondary;
    int m_direction;
};

} // namespace

std::vector<uint32_t> SortRowOrder(SortRows const& rows, RowSortSpec const& spec)
{
    std::vector<uint32_t> order(rows.Count());
    std::iota(order.begin(), order.end(), 0u);
    // A spec that names no usable column gives the rows in their present order, and fewer than two
    // rows need no keys read.
    if (!spec.compare || spec.column < 0 || spec.column >= spec.columnCount || rows.Count() < 2)
        return order;
    Sorter(rows, spec).Run(order);
    return order;
}

std::vector<uint32_t> SortRowOrder(CellRows const& rows, RowSortSpec const& spec)
{
    // The temporary ControlRows lives until the call returns, and the returned indices do not
    // refer to it.
    return SortRowOrder(ControlRows(rows), spec);
}
