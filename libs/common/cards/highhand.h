#pragma once

#include "common/cards/pokercalc.h"

#include <cstdint>

// The high-hand evaluation behind CPokerCalc::HandCompare, as free functions
// over cards already checked (suits 0 to 4, values 0 to 13, an ace high as
// 13) so that they can be set beside each other.
namespace highhand {

inline constexpr int32_t kCategoryBits[]
    = { 0, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000, 0x1000000, 0x2000000, 0x8000000, 0x10000000, 0x20000000 };

struct Result {
    int32_t category { 0 };
    uint32_t main { 0 };
    uint32_t kicker { 0 };
};

// Evaluates `n` (at most seven) cards; `out` receives them in hand order:
// the cards that make the category first, then the rest by value (by suit
// after a flush). `in` and `out` may be the same array.
Result Evaluate(cardarray* const* in, int32_t n, int32_t aceLow, cardarray** out);

// Evaluate for the hands most deals give, five to seven distinct cards of
// suits 0 to 3 without a flush, from cards not yet checked (no pointer
// null): false, with `out` and `result` as they were, for every other hand
// and for a card outside suits 0 to 3 and values 1 to 13.
bool EvaluateQuick(cardarray* const* in, int32_t n, int32_t aceLow, cardarray** out, Result& result);

// The same by plain counting and sorting: the yardstick of Evaluate, which
// hands it the inputs its masks do not cover (a card twice, a value 0 card,
// an ace-low value other than 0 or 13).
Result EvaluatePlain(cardarray* const* in, int32_t n, int32_t aceLow, cardarray** out);

// Sorts descending by value, on equal values by suit; stable.
void SortByValue(cardarray** cards, int32_t n);

} // namespace highhand
