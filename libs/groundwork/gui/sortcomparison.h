#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CControlBase;

// Compares two cells of one column (either may be null: an empty cell):
// negative when a sorts before b, 0 when equal, positive after. The list and
// tree views sort with these. A host's own function must be an order
// (consistent and transitive): the views sort with a stable O(n log n) sort
// that agrees with a pass-by-pass exchange of neighbours only then.
using SortCompareFunc = int (*)(CControlBase* a, CControlBase* b);

// Byte-wise comparison of the texts (unsigned bytes, a prefix first, case
// counts); a null cell is the empty text.
int StaticTextSort(CControlBase* a, CControlBase* b);
// The same over the cells' user strings, which hold a text whose byte order
// is the date order.
int StaticDateSort(CControlBase* a, CControlBase* b);
// The texts read as whole numbers once commas and blanks are dropped
// (1,000 and 1 000 read 1000), compared by value in 64 bits (saturating).
// A text without a number compares equal to every text.
int StaticIntegerSort(CControlBase* a, CControlBase* b);
// The texts read as decimal amounts once commas and blanks are dropped
// (1,234.50 reads 1234.5, 12.3e1 reads 123), compared in double precision.
// A text without a number (or "nan") compares equal to every text.
int StaticDecimalAmountSort(CControlBase* a, CControlBase* b);

// The text the two number comparisons read: every comma removed, then
// every blank (space and tab).
[[nodiscard]] std::string PrepareNumberText(std::string_view text);
// Reads a prepared text as strtoll does in base 10 (leading white space, an
// optional sign, the digits up to the first other character), saturating at
// the 64-bit limits; false without digits.
[[nodiscard]] bool ReadIntegerKey(std::string const& prepared, int64_t& value);
// Reads a prepared text as strtod does in the C locale; false without a
// number and for a NaN, which cannot be ordered.
[[nodiscard]] bool ReadAmountKey(std::string const& prepared, double& value);

// The key a comparison orders by.
enum class SortKeyKind { Text, Date, Integer, Amount, Custom };
[[nodiscard]] SortKeyKind KindOfComparison(SortCompareFunc compare);
// Whether a cell compares equal to every cell under `compare` (a number
// comparison over a text that does not read as a number).
[[nodiscard]] bool ComparesEqualToAll(SortCompareFunc compare, CControlBase* cell);
