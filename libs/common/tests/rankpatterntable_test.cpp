#include "common/cards/pokercalc.h"
#include "common/cards/rankpatterntable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

// Not CPokerCalc itself, so BestHand takes the evaluator's way.
class EvaluatorCalc : public CPokerCalc { };

std::string Show(std::vector<cardarray> const& cards)
{
    std::string text;
    for (cardarray const& card : cards)
        text += std::to_string(card.value) + "/" + std::to_string(card.type) + " ";
    return text;
}

// The first difference between the table's way and the evaluator's, or empty.
std::string Differs(std::vector<cardarray> const& cards, int32_t aceLow)
{
    CPokerCalc table;
    EvaluatorCalc evaluator;
    int32_t const count = static_cast<int32_t>(cards.size());
    int32_t tableCategory = -1;
    int32_t evaluatorCategory = -1;
    int32_t const tableMain = table.BestHand(cards.data(), count, tableCategory, 0, aceLow, 0);
    int32_t const evaluatorMain = evaluator.BestHand(cards.data(), count, evaluatorCategory, 0, aceLow, 0);
    cardarray tableCards[CPokerCalc::kMaxCards];
    cardarray evaluatorCards[CPokerCalc::kMaxCards];
    int32_t const sorted = table.GetSortedCards(tableCards);
    bool same = tableCategory == evaluatorCategory && tableMain == evaluatorMain
        && table.GetKickerValue() == evaluator.GetKickerValue() && sorted == evaluator.GetSortedCards(evaluatorCards);
    for (int32_t k = 0; same && k < sorted; ++k)
        same = tableCards[k].type == evaluatorCards[k].type && tableCards[k].value == evaluatorCards[k].value;
    if (same)
        return {};
    return Show(cards) + "ace low " + std::to_string(aceLow) + ": " + std::to_string(tableCategory) + " "
        + std::to_string(tableMain) + "/" + std::to_string(table.GetKickerValue()) + " "
        + Show({ tableCards, tableCards + sorted }) + "against " + std::to_string(evaluatorCategory) + " "
        + std::to_string(evaluatorMain) + "/" + std::to_string(evaluator.GetKickerValue()) + " "
        + Show({ evaluatorCards, evaluatorCards + sorted });
}

// Copies of each value, ace (0) to king (12).
using Pattern = std::array<int32_t, 13>;

template<typename Visit> void EachPattern(Pattern& pattern, size_t value, int32_t left, Visit const& visit)
{
    if (value == pattern.size()) {
        if (left == 0)
            visit(pattern);
        return;
    }
    for (int32_t copies = 0; copies <= std::min(left, 4); ++copies) {
        pattern[value] = copies;
        EachPattern(pattern, value + 1, left - copies, visit);
    }
    pattern[value] = 0;
}

// Compares the hand with ace low and with ace high, counting each
// disagreement so that a broken table stops a walk after a few reports.
void CheckBothAceModes(std::vector<cardarray> const& cards, int& faults)
{
    for (int32_t aceLow : { 0, CPokerCalc::kAceHigh }) {
        std::string const difference = Differs(cards, aceLow);
        if (!difference.empty()) {
            ++faults;
            ADD_FAILURE() << difference;
        }
    }
}

// Every pattern of values of five, six and seven cards, each dealt in random
// suits (flushes included) and random order, with the ace low and high.
TEST(RankPatternTable, AgreesWithTheEvaluatorOnEveryPattern)
{
    std::mt19937 random(20261215u);
    size_t const patterns[] = { 6175, 18395, 49205 };
    for (int32_t count = 5; count <= CPokerCalc::kMaxHighCards; ++count) {
        size_t seen = 0;
        int faults = 0;
        Pattern pattern {};
        EachPattern(pattern, 0, count, [&](Pattern const& each) {
            ++seen;
            for (int deal = 0; deal < 3 && faults < 5; ++deal) {
                std::vector<cardarray> cards;
                for (size_t value = 0; value < each.size(); ++value) {
                    std::array<int32_t, 4> suits { 0, 1, 2, 3 };
                    std::shuffle(suits.begin(), suits.end(), random);
                    for (int32_t copy = 0; copy < each[value]; ++copy)
                        cards.push_back({ suits[static_cast<size_t>(copy)], static_cast<int32_t>(value) });
                }
                std::shuffle(cards.begin(), cards.end(), random);
                CheckBothAceModes(cards, faults);
            }
        });
        EXPECT_EQ(seen, patterns[count - 5]);
    }
    EXPECT_EQ(highhand::RankPatternTable::For<7>().Patterns(), 49205u);
    // Every pattern from its entry, none left to the evaluator. A hash that
    // places no pattern leaves every pattern to the evaluator: values still
    // agree, but nothing is fast.
    EXPECT_EQ(highhand::RankPatternTable::For<5>().Referred(), 0u);
    EXPECT_EQ(highhand::RankPatternTable::For<6>().Referred(), 0u);
    EXPECT_EQ(highhand::RankPatternTable::For<7>().Referred(), 0u);
    EXPECT_GT(highhand::RankPatternTable::For<5>().Bytes(), 6175u * 4);
    EXPECT_GT(highhand::RankPatternTable::For<6>().Bytes(), 18395u * 4);
    EXPECT_GT(highhand::RankPatternTable::For<7>().Bytes(), 49205u * 4);
}

// Every set of five to seven values of one suit, in a random suit, with
// random other cards to make five to seven cards.
TEST(RankPatternTable, AgreesWithTheEvaluatorOnEveryFlush)
{
    std::mt19937 random(20261216u);
    int faults = 0;
    for (uint32_t mask = 0; mask < (1u << 13) && faults < 5; ++mask) {
        int32_t const values = __builtin_popcount(mask);
        if (values < 5 || values > CPokerCalc::kMaxHighCards)
            continue;
        int32_t const suit = static_cast<int32_t>(random() % 4);
        std::vector<cardarray> cards;
        for (int32_t value = 0; value < 13; ++value)
            if (mask & (1u << value))
                cards.push_back({ suit, value });
        std::vector<cardarray> others;
        for (int32_t card = 0; card < 52; ++card)
            if (card / 13 != suit)
                others.push_back({ card / 13, card % 13 });
        std::shuffle(others.begin(), others.end(), random);
        std::uniform_int_distribution<int32_t> count(values, CPokerCalc::kMaxHighCards);
        cards.insert(cards.end(), others.begin(), others.begin() + (count(random) - values));
        std::shuffle(cards.begin(), cards.end(), random);
        CheckBothAceModes(cards, faults);
    }
}

// Hands the table leaves to the evaluator, and the shapes it moves by hand.
TEST(RankPatternTable, AgreesOnTheHandsItRefersOrMovesApart)
{
    std::vector<std::vector<cardarray>> const hands = {
        { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 0, 4 }, { 1, 12 }, { 2, 8 } }, // the wheel
        { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 0, 4 }, { 1, 5 }, { 2, 0 } }, // six high over the wheel, two aces
        { { 0, 6 }, { 1, 6 }, { 2, 6 }, { 0, 3 }, { 1, 3 }, { 3, 3 }, { 2, 11 } }, // two threes
        { { 0, 6 }, { 1, 6 }, { 2, 6 }, { 3, 6 }, { 0, 3 }, { 1, 3 }, { 3, 3 } }, // four and three
        { { 0, 6 }, { 1, 6 }, { 0, 3 }, { 1, 3 }, { 2, 9 }, { 3, 9 }, { 2, 0 } }, // three pairs
        { { 2, 1 }, { 2, 5 }, { 2, 8 }, { 2, 10 }, { 2, 12 }, { 1, 12 }, { 0, 12 } }, // a flush
        { { 3, 0 }, { 3, 1 }, { 3, 2 }, { 3, 3 }, { 3, 4 }, { 1, 5 }, { 0, 0 } }, // the steel wheel
        { { 1, 0 }, { 1, 9 }, { 1, 10 }, { 1, 11 }, { 1, 12 }, { 1, 8 }, { 3, 7 } }, // royal flush over a nine
        { { 1, 9 }, { 1, 9 }, { 2, 9 }, { 0, 3 }, { 0, 8 }, { 3, 2 }, { 3, 0 } }, // a card twice
        { { 1, 9 }, { 1, 9 }, { 2, 10 }, { 0, 11 }, { 0, 12 }, { 3, 8 }, { 3, 2 } }, // ... in a straight
        { { 1, 9 }, { 1, 9 }, { 1, 10 }, { 1, 11 }, { 1, 2 }, { 3, 8 }, { 3, 2 } }, // ... in a flush
        { { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 }, { 3, 8 }, { 3, 2 } }, // five of one card
        { { 2, 0 }, { 2, 0 }, { 2, 0 }, { 2, 0 }, { 2, 0 }, { 2, 0 }, { 2, 0 } }, // seven of one card
        { { 0, 1 }, { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 0, 4 }, { 1, 5 } }, // twice among two pairs
        { { 1, 9 }, { 1, 9 }, { 1, 9 }, { 2, 3 }, { 0, 8 }, { 3, 2 }, { 3, 0 } }, // three times: places run out early
        { { 1, 9 }, { 1, 9 }, { 2, 3 }, { 2, 3 }, { 0, 8 }, { 3, 2 }, { 1, 0 } }, // two cards twice
        { { 1, 9 }, { 1, 9 }, { 1, 9 }, { 1, 9 }, { 2, 3 }, { 2, 3 }, { 2, 3 } }, // two places for seven cards
        { { 4, 9 }, { 1, 9 }, { 2, 9 }, { 0, 3 }, { 0, 8 }, { 3, 2 }, { 3, 0 } }, // the fifth suit
    };
    for (auto const& hand : hands)
        for (int32_t aceLow = 0; aceLow <= CPokerCalc::kAceHigh; ++aceLow)
            EXPECT_EQ(Differs(hand, aceLow), "");
}

} // namespace
