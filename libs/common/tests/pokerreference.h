#pragma once

// A poker evaluator written apart from CPokerCalc, plain rather than fast:
// the best of every five-card choice, each ranked by counting. The tests
// check CPokerCalc's order against it and the bench sets its speed beside it.

#include "common/cards/pokercalc.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

namespace pokerreference {

// Standard categories: 0 high card ... 8 straight flush.
constexpr uint32_t Category(uint32_t rank) { return rank >> 20; }

// The rank of five cards: the category in bits 20 and up, then the values
// that break ties, most important first, four bits each (ace 14).
inline uint32_t RankFive(cardarray const* const five[5])
{
    std::array<int, 5> values {};
    bool flush = true;
    for (int i = 0; i < 5; ++i) {
        values[i] = five[i]->value == 0 ? 14 : five[i]->value + 1;
        flush = flush && five[i]->type == five[0]->type;
    }
    std::sort(values.begin(), values.end(), [](int a, int b) { return a > b; });

    bool const distinct = std::adjacent_find(values.begin(), values.end()) == values.end();
    int straightTop = 0;
    if (distinct && values[0] - values[4] == 4)
        straightTop = values[0];
    else if (values == std::array<int, 5> { 14, 5, 4, 3, 2 })
        straightTop = 5;

    // Groups of equal values, larger groups first, then higher values.
    std::array<std::pair<int, int>, 5> groups {}; // (copies, value)
    int groupCount = 0;
    for (int value : values) {
        if (groupCount > 0 && groups[groupCount - 1].second == value)
            ++groups[groupCount - 1].first;
        else
            groups[groupCount++] = { 1, value };
    }
    for (int i = 1; i < groupCount; ++i)
        for (int j = i; j > 0 && groups[j - 1] < groups[j]; --j)
            std::swap(groups[j - 1], groups[j]);

    uint32_t category = 0;
    if (straightTop && flush)
        category = 8;
    else if (groups[0].first == 4)
        category = 7;
    else if (groups[0].first == 3 && groups[1].first == 2)
        category = 6;
    else if (flush)
        category = 5;
    else if (straightTop)
        category = 4;
    else if (groups[0].first == 3)
        category = 3;
    else if (groups[0].first == 2 && groups[1].first == 2)
        category = 2;
    else if (groups[0].first == 2)
        category = 1;

    uint32_t rank = category << 20;
    if (straightTop)
        return rank | static_cast<uint32_t>(straightTop) << 16;
    int shift = 16;
    for (int i = 0; i < groupCount; ++i, shift -= 4)
        rank |= static_cast<uint32_t>(groups[i].second) << shift;
    return rank;
}

// The best rank among every five of `count` cards (five to seven).
inline uint32_t RankBest(cardarray const* cards, int count)
{
    uint32_t best = 0;
    cardarray const* five[5];
    for (int a = 0; a < count; ++a)
        for (int b = a + 1; b < count; ++b)
            for (int c = b + 1; c < count; ++c)
                for (int d = c + 1; d < count; ++d)
                    for (int e = d + 1; e < count; ++e) {
                        five[0] = &cards[a];
                        five[1] = &cards[b];
                        five[2] = &cards[c];
                        five[3] = &cards[d];
                        five[4] = &cards[e];
                        best = std::max(best, RankFive(five));
                    }
    return best;
}

// CPokerCalc's category as a standard one (its 0 and 1 are both high card,
// its 9 and 10 both straight flush).
constexpr uint32_t StandardCategory(int32_t category)
{
    constexpr uint32_t map[] = { 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8 };
    return category >= 0 && category <= 10 ? map[category] : 99;
}

} // namespace pokerreference
