/*
 * Compares table cells for sorting, answering −1, 0 or 1. Text and date comparisons order strings,
 * while the integer and amount ones strip separators, read a number and compare that.
 * KindOfComparison maps a comparison function back to its kind, which ComparesEqualToAll uses to
 * find cells that have no number to sort by.
 */
#include "groundwork/gui/sortcomparison.h"

#include "groundwork/gui/controlbase.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// string::compare promises only the sign of its result, not its size.
int Sign(int value) { return (value > 0) - (value < 0); }

// Comparing instead of subtracting avoids overflow for int64_t values far apart.
template<typename T> int Order(T a, T b) { return (a > b) - (a < b); }

std::string TextOf(CControlBase* cell) { return cell ? cell->GetText() : std::string(); }

// The C locale, whatever the program set: a point is the decimal separator.
locale_t CLocale()
{
    static locale_t const locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

// Grouping marks would stop the number readers early: "1,250" would be read as 1.
std::string PrepareNumberText(std::string_view text)
{
    std::string prepared;
    prepared.reserve(text.size());
    for (char c : text)
        if (c != ',' && c != ' ' && c != '\t')
            prepared.push_back(c);
    return prepared;
}

// Reads the leading digits only, so "1250kg" gives 1250 and "12.9" gives 12. Numbers beyond 64
// bits stop at the nearest limit and then compare equal.
bool ReadIntegerKey(std::string const& prepared, int64_t& value)
{
    char const* start = prepared.c_str();
    char* end = nullptr;
    long long const read = std::strtoll(start, &end, 10);
    if (end == start)
        return false;
    value = static_cast<int64_t>(read);
    return true;
}

bool ReadAmountKey(std::string const& prepared, double& value)
{
    char const* start = prepared.c_str();
    char* end = nullptr;
    double const read = strtod_l(start, &end, CLocale());
    // NaN is refused because it has no place in an order.
    if (end == start || std::isnan(read))
        return false;
    value = read;
    return true;
}

int StaticTextSort(CControlBase* a, CControlBase* b) { return Sign(TextOf(a).compare(TextOf(b))); }

// Orders by the cell's user string, not its visible text, so that string must sort as text in date
// order, as 2024-01-31 does before 2024-02-01.
int StaticDateSort(CControlBase* a, CControlBase* b)
{
    static std::string const empty;
    std::string const& left = a ? a->GetUserStrData() : empty;
    std::string const& right = b ? b->GetUserStrData() : empty;
    return Sign(left.compare(right));
}

int StaticIntegerSort(CControlBase* a, CControlBase* b)
{
    int64_t left = 0;
    int64_t right = 0;
    if (!ReadIntegerKey(PrepareNumberText(TextOf(a)), left) || !ReadIntegerKey(PrepareNumberText(TextOf(b)), right))
        return 0;
    return Order(left, right);
}

int StaticDecimalAmountSort(CControlBase* a, CControlBase* b)
{
    double left = 0;
    double right = 0;
    if (!ReadAmountKey(PrepareNumberText(TextOf(a)), left) || !ReadAmountKey(PrepareNumberText(TextOf(b)), right))
        return 0;
    return Order(left, right);
}

// Recognises functions by address, so a wrapper around one of them is Custom.
SortKeyKind KindOfComparison(SortCompareFunc compare)
{
    if (compare == &StaticTextSort)
        return SortKeyKind::Text;
    if (compare == &StaticDateSort)
        return SortKeyKind::Date;
    if (compare == &StaticIntegerSort)
        return SortKeyKind::Integer;
    if (compare == &StaticDecimalAmountSort)
        return SortKeyKind::Amount;
    return SortKeyKind::Custom;
}

// A cell without a readable number ties with each other cell, though those may differ: "x" ties
// with both 3 and 5.
bool ComparesEqualToAll(SortCompareFunc compare, CControlBase* cell)
{
    switch (KindOfComparison(compare)) {
    case SortKeyKind::Integer: {
        int64_t value = 0;
        return !ReadIntegerKey(PrepareNumberText(TextOf(cell)), value);
    }
    case SortKeyKind::Amount: {
        double value = 0;
        return !ReadAmountKey(PrepareNumberText(TextOf(cell)), value);
    }
    default:
        return false;
    }
}
