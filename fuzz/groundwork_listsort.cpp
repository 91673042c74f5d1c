// The number keys the list's sort reads, against strtoll and strtod of the
// same prepared text; and rows made from the input, sorted, against the
// passes that exchange unordered neighbours until none is left.
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/rowsorter.h"
#include "groundwork/gui/sortcomparison.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Row = std::vector<CControlBase*>;

// Splits the input into rows of cells and checks two things: each cell's text must give the same
// number keys as the C library, and SortRowOrder must return the same order as the simple exchange
// sort in Passes. The first two bytes choose comparisons, columns and direction; the rest is the
// table. CompareRows is the model's ordering: the secondary column counts only on a tie, and a
// column out of range or missing from either row makes the rows equal.
int CompareRows(Row const& a, Row const& b, RowSortSpec const& spec)
{
    auto const column = size_t(spec.column);
    if (spec.column < 0 || spec.column >= spec.columnCount || column >= a.size() || column >= b.size() || !spec.compare)
        return 0;
    if (int const r = spec.compare(a[column], b[column]); r != 0)
        return r;
    auto const second = size_t(spec.secondaryColumn);
    if (spec.secondaryColumn < 0 || spec.secondaryColumn >= spec.columnCount || second >= a.size() || second >= b.size()
        || !spec.secondaryCompare)
        return 0;
    return spec.secondaryCompare(a[second], b[second]);
}

// Returns row indexes, not rows. Only strictly unordered neighbours change places, so equal rows
// keep their input order in both directions. Ascending keys 2, 1, 1 go from order 0, 1, 2 to 1, 2,
// 0.
std::vector<uint32_t> Passes(std::vector<Row> const& rows, RowSortSpec const& spec)
{
    std::vector<uint32_t> order(rows.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Comparing i + 1 avoids the wrap-around that size() - 1 would have on an empty list.
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            int const r = CompareRows(rows[order[i]], rows[order[i + 1]], spec);
            if ((spec.ascending && r > 0) || (!spec.ascending && r < 0)) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
    }
    return order;
}

void CheckKeys(std::string const& text)
{
    std::string const prepared = PrepareNumberText(text);
    char const* start = prepared.c_str();
    char* end = nullptr;
    errno = 0;
    long long const expectedInteger = std::strtoll(start, &end, 10);
    int64_t integer = 0;
    bool const readInteger = ReadIntegerKey(prepared, integer);
    // An end pointer still at the start means that no number was read. Beyond the 64-bit range
    // strtoll returns the nearest limit, so the reader must give that limit too.
    if (readInteger != (end != start) || (readInteger && integer != expectedInteger))
        std::abort();
    double const expectedAmount = std::strtod(start, &end);
    double amount = 0;
    bool const readAmount = ReadAmountKey(prepared, amount);
    bool const expectRead = end != start && !std::isnan(expectedAmount);
    // NaN must be refused. Comparing bytes also tells 0.0 from -0.0, which == would treat as
    // equal.
    if (readAmount != expectRead || (readAmount && std::memcmp(&amount, &expectedAmount, sizeof amount) != 0))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    // strtod takes its decimal point from the locale, so the locale is fixed before any cell is
    // checked.
    std::setlocale(LC_ALL, "C");
    SortCompareFunc const comparisons[]
        = { &StaticTextSort, &StaticDateSort, &StaticIntegerSort, &StaticDecimalAmountSort };
    RowSortSpec spec;
    spec.columnCount = 3;
    spec.compare = comparisons[data[0] & 3];
    // Gives 0 to 3 for three columns, so 3 tests the out-of-range case. A first byte of 0x0D picks
    // StaticDateSort, column 3 and ascending: all rows compare equal and keep their order.
    spec.column = (data[0] >> 2) % 4;
    spec.ascending = (data[0] & 0x10) == 0;
    if (data[1] & 1) {
        spec.secondaryCompare = comparisons[(data[1] >> 1) & 3];
        // Ranges from -1 to 3, so both ends lie outside the columns.
        spec.secondaryColumn = int((data[1] >> 3) % 5) - 1;
    }
    // Rows end at '\n', cells at '\t'; a cell "~" is missing; the text
    // after '|' is the cell's user string.
    std::string const text(reinterpret_cast<char const*>(data + 2), size - 2);
    // Owns the controls; rows hold plain pointers, which stay valid when this vector grows because
    // only the unique_ptrs move.
    std::vector<std::unique_ptr<CControlBase>> cells;
    std::vector<Row> rows(1);
    std::string cell;
    auto const endCell = [&] {
        CheckKeys(cell);
        if (cell == "~") {
            rows.back().push_back(nullptr);
        } else {
            auto made = std::make_unique<CControlBase>();
            size_t const bar = cell.find('|');
            made->SetText(cell.substr(0, bar));
            if (bar != std::string::npos)
                made->SetUserStrData(cell.substr(bar + 1));
            rows.back().push_back(made.get());
            cells.push_back(std::move(made));
        }
        cell.clear();
    };
    for (char c : text) {
        if (c == '\t') {
            endCell();
        } else if (c == '\n') {
            endCell();
            rows.emplace_back();
        } else {
            cell += c;
        }
    }
    // The last cell has no separator after it. Empty text thus still gives one row with one empty
    // cell.
    endCell();
    // Passes may need a number of comparisons that grows with the square of the rows. The cell
    // keys have been checked by this point.
    if (rows.size() > 200)
        return 0;
    // Addresses are taken only once rows is complete, since adding a row could move the others.
    std::vector<Row const*> pointers;
    for (Row const& row : rows)
        pointers.push_back(&row);
    if (SortRowOrder(pointers, spec) != Passes(rows, spec))
        std::abort();
    return 0;
}
