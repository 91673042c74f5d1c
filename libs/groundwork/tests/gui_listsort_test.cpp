/*
 * Checks SortRowOrder against a slow reference, Passes, which exchanges neighbouring rows until
 * none is out of order. The tests build rows of cell pointers, describe the sort in a RowSortSpec
 * and compare the resulting row indices, so the order of ties must match as well. The reference
 * matters because some comparisons are not a consistent ordering: a text that is no number ties
 * with its neighbours, and the result then depends on where the rows started. Fixed examples pin
 * how keys are read, and random rows cover the combinations.
 */
#include "guifixture.h"

#include "groundwork/gui/rowsorter.h"
#include "groundwork/gui/sortcomparison.h"
#include "groundwork/gui/static.h"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<CControlBase*>>;

// Cells with a text and a user string, as the list makes them.
class Cells {
public:
    CControlBase* Make(std::string const& text, std::string const& date = "")
    {
        auto cell = std::make_unique<CStatic>();
        cell->Create("", 0, 0, 10, 10, 0);
        cell->SetText(text);
        cell->SetUserStrData(date);
        m_cells.push_back(std::move(cell));
        return m_cells.back().get();
    }

private:
    // Owns the cells, so a Cells object must outlive the rows that point into it. Growth of the
    // vector moves only the owning pointers, not the controls, and pointers handed out earlier
    // stay valid.
    std::vector<std::unique_ptr<CStatic>> m_cells;
};

// The comparison of two rows and the exchange passes, as written out for
// the list: the order the sort must give.
int CompareItems(std::vector<CControlBase*> const& a, std::vector<CControlBase*> const& b, RowSortSpec const& spec)
{
    // A negative column becomes a huge value here, but the sign is tested below before any cell is
    // read.
    auto const column = size_t(spec.column);
    // A row too short for the column ties with any other row, and the second column is then not
    // consulted. A null cell within the row is passed on, so comparisons must accept null.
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

// Returns row indices: the entry at position k is the input row that belongs there. Rows that tie
// are not exchanged, so they keep their order unless a row that differs from them moves between.
std::vector<uint32_t> Passes(Rows const& rows, RowSortSpec const& spec)
{
    std::vector<uint32_t> order(rows.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Written as i + 1 < size because size() - 1 would wrap around for an empty list.
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            int const r = CompareItems(rows[order[i]], rows[order[i + 1]], spec);
            // Descending order tests for a negative result instead of reversing the finished
            // order, so ties keep their input order in both directions.
            if ((spec.ascending && r > 0) || (!spec.ascending && r < 0)) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
        }
    }
    return order;
}

std::vector<uint32_t> Sorted(Rows const& rows, RowSortSpec const& spec)
{
    std::vector<std::vector<CControlBase*> const*> pointers;
    for (auto const& row : rows)
        pointers.push_back(&row);
    return SortRowOrder(pointers, spec);
}

// Shows the first column only; a row with no cell there, or a null one, appears as "-".
std::vector<std::string> Texts(Rows const& rows, std::vector<uint32_t> const& order)
{
    std::vector<std::string> texts;
    for (uint32_t i : order)
        texts.push_back(rows[i].empty() || !rows[i][0] ? "-" : rows[i][0]->GetText());
    return texts;
}

using Sorting = GuiFixture;

} // namespace

TEST_F(Sorting, ComparisonsReadTheirKeysAsTheExamplesSay)
{
    Cells cells;
    // Each call also compares the sort with Passes, so the words listed below check the reference
    // along with the sort.
    auto sorted = [&](SortCompareFunc compare, std::vector<std::string> const& texts, bool ascending = true) {
        Rows rows;
        for (std::string const& text : texts)
            rows.push_back({ cells.Make(text) });
        RowSortSpec spec;
        spec.column = 0;
        spec.compare = compare;
        spec.columnCount = 1;
        spec.ascending = ascending;
        auto const order = Sorted(rows, spec);
        EXPECT_EQ(order, Passes(rows, spec));
        return Texts(rows, order);
    };
    using Words = std::vector<std::string>;
    // Capitals come before small letters, as in byte order, and a prefix comes before the longer
    // text.
    EXPECT_EQ(sorted(&StaticTextSort, { "b", "B", "ab", "a" }), (Words { "B", "a", "ab", "b" }));
    // Commas and spaces are skipped, so both spellings of 1000 tie and stay in input order.
    EXPECT_EQ(sorted(&StaticIntegerSort, { "1,000", "20", "1 000", "-5" }), (Words { "-5", "20", "1,000", "1 000" }));
    // A text without digits is never passed: the rows on either side sort
    // among themselves.
    EXPECT_EQ(sorted(&StaticIntegerSort, { "9", "3", "n/a", "2", "1" }), (Words { "3", "9", "n/a", "1", "2" }));
    // The exponent is read: 12.3e1 is 123, just below 123.01.
    EXPECT_EQ(sorted(&StaticDecimalAmountSort, { "1,234.50", "12.3e1", "1234.49", "123.01" }),
        (Words { "12.3e1", "123.01", "1234.49", "1,234.50" }));
    // Near 12 million, single precision steps by 1, so both amounts would become 12345678 and tie,
    // leaving them in the wrong order.
    EXPECT_EQ(sorted(&StaticDecimalAmountSort, { "12,345,678.02", "12,345,678.01" }),
        (Words { "12,345,678.01", "12,345,678.02" }))
        << "double precision";
    // Cut to 32 bits, 9999999999 would be 1410065407, the value of the next text. The twenty-digit
    // text exceeds the 64-bit range.
    EXPECT_EQ(sorted(&StaticIntegerSort, { "9999999999", "1410065407", "99999999999999999999", "-3" }, false),
        (Words { "99999999999999999999", "9999999999", "1410065407", "-3" }))
        << "64 bits, saturating, not wrapped";
    EXPECT_EQ(sorted(&StaticTextSort, { "b", "a", "c" }, false), (Words { "c", "b", "a" }));

    int64_t integer = 0;
    // The comma is a group separator here, not a decimal mark, so 1 000,5 reads as 10005.
    EXPECT_TRUE(ReadIntegerKey(PrepareNumberText(" 1 000,5"), integer));
    EXPECT_EQ(integer, 10005);
    EXPECT_FALSE(ReadIntegerKey(PrepareNumberText("-"), integer));
    double amount = 0;
    EXPECT_TRUE(ReadAmountKey(PrepareNumberText("1,234.50"), amount));
    EXPECT_EQ(amount, 1234.5);
    // A NaN key would be neither below, above nor equal to any amount, so the text yields no key.
    EXPECT_FALSE(ReadAmountKey("nan", amount));
    EXPECT_FALSE(ReadAmountKey("abc", amount));

    // Dates compare by the user strings, whatever the texts show.
    Rows rows = { { cells.Make("1 May", "2024-05-01") }, { cells.Make("3 Jan", "2024-01-03") } };
    RowSortSpec spec;
    spec.column = 0;
    spec.compare = &StaticDateSort;
    spec.columnCount = 1;
    // By text, "1 May" would come first; the January user string puts the other row ahead.
    EXPECT_EQ(Texts(rows, Sorted(rows, spec)), (Words { "3 Jan", "1 May" }));
}

TEST_F(Sorting, SecondColumnDecidesTiesAndBlankSecondsStayAmongTheirTies)
{
    Cells cells;
    auto row = [&](std::string const& a, std::string const& b) {
        return std::vector<CControlBase*> { cells.Make(a), cells.Make(b) };
    };
    // Row 3 has no second cell and ties with the other rows of 2. Rows 0 and 2 before it sort to
    // a, b, and row 4 stays behind it. Row 5 passes them all, since 1 is below 2 in the first
    // column.
    Rows rows = { row("2", "b"), row("1", "z"), row("2", "a"), { cells.Make("2") }, row("2", "c"), row("1", "y") };
    RowSortSpec spec;
    spec.column = 0;
    spec.compare = &StaticIntegerSort;
    spec.secondaryColumn = 1;
    spec.secondaryCompare = &StaticTextSort;
    spec.columnCount = 2;
    std::vector<uint32_t> const order = Sorted(rows, spec);
    EXPECT_EQ(order, Passes(rows, spec));
    // Ties of 1: y, z. Ties of 2: b, a | (no second) | c.
    EXPECT_EQ(order, (std::vector<uint32_t> { 5, 1, 2, 0, 3, 4 }));
}

TEST_F(Sorting, RandomRowsSortAsThePassesDo)
{
    Cells cells;
    // The fixed seed repeats the same rows on each run with the same standard library, so a
    // reported round can be reproduced.
    std::mt19937 random(20261214);
    char const* const words[] = { "", "0", "7", "-5", "12", "1,000", "1 000", "3.5", "-2.25", "1e2", "abc", "Abc",
        "n/a", " 42", "+3", "0x10", "inf", "-inf", "nan", "9999999999", "-99999999999999999999", "12,345,678.01",
        "12,345,678.02", "b", "ab" };
    SortCompareFunc const comparisons[]
        = { &StaticTextSort, &StaticDateSort, &StaticIntegerSort, &StaticDecimalAmountSort };
    std::uniform_int_distribution<size_t> word(0, std::size(words) - 1);
    for (int round = 0; round < 3000; ++round) {
        size_t const count = std::uniform_int_distribution<size_t>(0, 30)(random);
        Rows rows(count);
        for (auto& cellsOfRow : rows) {
            // About one row in eleven gets 0 to 2 cells instead of 3, which exercises the
            // short-row ties.
            size_t const length = std::uniform_int_distribution<size_t>(0, 10)(random) == 0
                ? std::uniform_int_distribution<size_t>(0, 2)(random)
                : 3;
            for (size_t k = 0; k < length; ++k)
                cellsOfRow.push_back(
                    random() % 12 == 0 ? nullptr : cells.Make(words[word(random)], words[word(random)]));
        }
        RowSortSpec spec;
        spec.column = int(random() % 3);
        spec.compare = comparisons[random() % 4];
        spec.columnCount = 3;
        spec.ascending = random() % 2 == 0;
        if (random() % 2 == 0) {
            // Yields -2 to 3. With three columns, -2, -1 and 3 are out of range, and the second
            // comparison must then be ignored.
            spec.secondaryColumn = int(random() % 4) - (random() % 5 == 0 ? 2 : 0);
            spec.secondaryCompare = comparisons[random() % 4];
        }
        ASSERT_EQ(Sorted(rows, spec), Passes(rows, spec))
            << "round " << round << " column " << spec.column << " second " << spec.secondaryColumn;
    }
}
