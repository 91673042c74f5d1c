/*
 * Holds the fast hand evaluation to a plain counting one: both get the same cards, and any
 * difference in category, main value, kicker value or card order is a failure. The first two tests
 * call the two functions directly, on random hands and on picked shapes. The last one goes through
 * CPokerCalc::BestHand, against a subclass whose HandCompare counts plainly. Seeds are fixed, so a
 * failing hand comes up again on the next run, and each random loop ends early after a few faults
 * to keep the log short.
 */
#include "common/cards/highhand.h"
#include "common/cards/pokercalc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
// GCC announces its sanitizers with macros, while Clang answers through __has_feature, which may
// be used only where it exists.
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// A million hands of each size in the optimised build; fewer under the
// sanitizers.
int const kHands = kSanitized ? 100000 : 1000000;

// Each card is written as value/type, the reverse of the { type, value } order of the tables
// below: { 0, 13 } reads "13/0".
std::string Show(cardarray* const* cards, int32_t n)
{
    std::string text;
    for (int32_t i = 0; i < n; ++i)
        text += std::to_string(cards[i]->value) + "/" + std::to_string(cards[i]->type) + " ";
    return text;
}

// Both evaluations of one hand; the first difference in category, main
// value, kicker value or order as a text, or empty.
std::string Differs(cardarray* cards, int32_t n, int32_t aceLow)
{
    // Both evaluators get the same pointers into the caller's array and write their order to
    // separate arrays, so neither result can disturb the other. n must not exceed kMaxHighCards.
    cardarray* in[CPokerCalc::kMaxHighCards];
    for (int32_t i = 0; i < n; ++i)
        in[i] = &cards[i];
    cardarray* fast[CPokerCalc::kMaxHighCards];
    cardarray* plain[CPokerCalc::kMaxHighCards];
    highhand::Result const a = highhand::Evaluate(in, n, aceLow, fast);
    highhand::Result const b = highhand::EvaluatePlain(in, n, aceLow, plain);
    // std::equal compares pointers, not card values. When a hand holds the same card twice, both
    // evaluators must therefore put the same copy in the same place.
    if (a.category == b.category && a.main == b.main && a.kicker == b.kicker && std::equal(fast, fast + n, plain))
        return {};
    return Show(in, n) + "ace low " + std::to_string(aceLow) + ": " + std::to_string(a.category) + " "
        + std::to_string(a.main) + "/" + std::to_string(a.kicker) + " " + Show(fast, n) + "against "
        + std::to_string(b.category) + " " + std::to_string(b.main) + "/" + std::to_string(b.kicker) + " "
        + Show(plain, n);
}

// Deals distinct cards of `suits` suits, aces high as the evaluator sees them.
class Shoe {
public:
    Shoe(uint32_t seed, int32_t suits)
        : m_random(seed)
    {
        // Values start at 1, so no ace is ever dealt as 0; the picked hands below cover that form.
        for (int32_t suit = 0; suit < suits; ++suit)
            for (int32_t value = 1; value <= CPokerCalc::kAceHigh; ++value)
                m_cards.push_back({ suit, value });
    }
    void Deal(cardarray* out, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) {
            // A partial shuffle: place i takes a card from i to the end, so no card dealt earlier
            // in this hand can return. The deck stays a permutation of itself and needs no reset
            // between hands. count must not exceed the deck size, or the range would be empty.
            std::uniform_int_distribution<size_t> pick(static_cast<size_t>(i), m_cards.size() - 1);
            std::swap(m_cards[static_cast<size_t>(i)], m_cards[pick(m_random)]);
            out[i] = m_cards[static_cast<size_t>(i)];
        }
    }

private:
    std::mt19937 m_random;
    std::vector<cardarray> m_cards;
};

TEST(HighHand, MasksAgreeWithPlainCountingOnRandomHands)
{
    for (int32_t suits : { 4, 5 }) {
        Shoe shoe(20261215u + static_cast<uint32_t>(suits), suits);
        for (int32_t count = 0; count <= CPokerCalc::kMaxHighCards; ++count) {
            // Only hands of five or more cards from four suits get the full number. The rest get a
            // twentieth, 50,000 instead of 1,000,000, or 5,000 under the sanitizers.
            int const hands = count >= 5 && suits == 4 ? kHands : kHands / 20;
            int faults = 0;
            cardarray cards[CPokerCalc::kMaxHighCards];
            // The fault limit ends only the current hand size, and the next size starts again from
            // zero. Both aceLow values of a hand are still tried, so a size can report six faults.
            for (int i = 0; i < hands && faults < 5; ++i) {
                shoe.Deal(cards, count);
                for (int32_t aceLow : { 0, CPokerCalc::kAceHigh }) {
                    std::string const difference = Differs(cards, count, aceLow);
                    if (!difference.empty()) {
                        ++faults;
                        ADD_FAILURE() << difference;
                    }
                }
            }
        }
    }
}

// Hands the masks leave to plain counting, and the shapes whose order is
// easy to get wrong.
TEST(HighHand, AgreesOnUncommonShapes)
{
    std::vector<std::vector<cardarray>> const hands = {
        { { 0, 13 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 0, 5 } }, // the wheel: the ace goes last
        { { 0, 13 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 1, 13 }, { 2, 9 } }, // steel wheel beside an ace
        { { 0, 13 }, { 1, 13 }, { 2, 2 }, { 3, 3 }, { 0, 4 }, { 1, 5 }, { 2, 6 } }, // a straight over a pair
        { { 0, 9 }, { 1, 9 }, { 2, 9 }, { 0, 4 }, { 1, 4 }, { 3, 4 }, { 2, 12 } }, // two threes
        { { 0, 9 }, { 1, 9 }, { 2, 9 }, { 3, 9 }, { 1, 4 }, { 3, 4 }, { 2, 4 } }, // four and three
        { { 4, 9 }, { 4, 2 }, { 4, 3 }, { 4, 7 }, { 4, 12 }, { 3, 12 }, { 2, 12 } }, // flush of the fifth suit
        { { 1, 9 }, { 1, 9 }, { 2, 9 }, { 0, 3 }, { 0, 8 } }, // a card twice
        { { 1, 0 }, { 2, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 3, 4 } }, // aces given as 0
        { { 1, 5 }, { 1, 6 }, { 1, 7 }, { 1, 8 }, { 1, 9 }, { 1, 10 }, { 1, 11 } }, // seven of a run in a suit
        { { 1, 10 }, { 1, 2 }, { 2, 2 }, { 4, 2 }, { 0, 2 }, { 3, 2 } }, // five of a value: four and a kicker
        { { 0, 7 }, { 1, 7 }, { 2, 7 }, { 2, 4 }, { 3, 4 }, { 1, 4 }, { 0, 9 } }, // two threes, the fuller lower
        { { 3, 13 }, { 1, 13 }, { 2, 2 }, { 3, 3 }, { 0, 4 }, { 1, 1 }, { 2, 9 } }, // the wheel with a second ace
    };
    // The hand is copied because Differs takes cards that are not const. Every aceLow from 0 to
    // kAceHigh is tried, where the random test uses only the two ends.
    for (auto hand : hands)
        for (int32_t aceLow = 0; aceLow <= CPokerCalc::kAceHigh; ++aceLow)
            EXPECT_EQ(Differs(hand.data(), static_cast<int32_t>(hand.size()), aceLow), "");
}

// The evaluator with plain counting in every step, two-of-four included.
class PlainCalc : public CPokerCalc {
public:
    int32_t HandCompare(int32_t aceLow) override
    {
        // With five cards or fewer there is no board card to leave out, so one evaluation will do
        // even in two-of-four mode. m_sorted is both input and output of that call.
        if (!m_twoOfFour || m_sortedCount <= 5) {
            highhand::Result const result = highhand::EvaluatePlain(m_sorted, m_sortedCount, aceLow, m_sorted);
            m_mainValue = static_cast<int32_t>(result.main);
            m_kickerValue = static_cast<int32_t>(result.kicker);
            return result.category;
        }
        // Both hole cards and the best three of the board.
        cardarray* const* board = m_sorted + 2;
        // The hole cards are the first two of m_sorted. Seven sorted cards leave five on the
        // board, which gives ten triples with a < b < c, each visited once.
        int32_t const boardCount = m_sortedCount - 2;
        highhand::Result best;
        std::vector<cardarray*> bestOrder;
        for (int32_t a = 0; a < boardCount; ++a)
            for (int32_t b = a + 1; b < boardCount; ++b)
                for (int32_t c = b + 1; c < boardCount; ++c) {
                    cardarray* five[5] = { m_sorted[0], m_sorted[1], board[a], board[b], board[c] };
                    cardarray* order[5];
                    highhand::Result const result = highhand::EvaluatePlain(five, 5, aceLow, order);
                    // The empty check lets the first triple in whatever its values are. After that
                    // only a strictly better hand replaces it, so among equal hands the first one
                    // found decides the card order.
                    if (bestOrder.empty() || result.main > best.main
                        || (result.main == best.main && result.kicker > best.kicker)) {
                        best = result;
                        bestOrder.assign(order, order + 5);
                    }
                }
        // The board cards outside the best five follow it, sorted by value, so m_sorted keeps all
        // m_sortedCount pointers: with seven cards, five and then two.
        std::vector<cardarray*> rest;
        for (int32_t i = 0; i < boardCount; ++i)
            if (std::find(bestOrder.begin(), bestOrder.end(), board[i]) == bestOrder.end())
                rest.push_back(board[i]);
        highhand::SortByValue(rest.data(), static_cast<int32_t>(rest.size()));
        bestOrder.insert(bestOrder.end(), rest.begin(), rest.end());
        // Written back only now, because board points into m_sorted and an earlier write would
        // change the cards still to be tried.
        std::copy(bestOrder.begin(), bestOrder.end(), m_sorted);
        m_mainValue = static_cast<int32_t>(best.main);
        m_kickerValue = static_cast<int32_t>(best.kicker);
        return best.category;
    }
};

TEST(HighHand, BestHandAgreesWithPlainCountingInEveryMode)
{
    struct Mode {
        int32_t count;
        int32_t boardOnly;
        int32_t twoOfFour;
    };
    Mode const modes[] = { { 5, 0, 0 }, { 6, 0, 0 }, { 7, 0, 0 }, { 7, 1, 0 }, { 7, 0, 1 }, { 8, 0, 1 }, { 9, 0, 1 } };
    // One generator serves all modes, so changing a mode or its number of hands also changes the
    // cards of every later mode.
    std::mt19937 random(7);
    for (Mode const& mode : modes) {
        // The two-of-four mode evaluates up to sixty hands per call.
        int const hands = mode.twoOfFour ? kHands / 20 : kHands / 4;
        std::vector<cardarray> deck;
        // Here the values run from 0 to 12, unlike in Shoe: i = 13 gives { 1, 0 }, an ace in its
        // low form.
        for (int32_t i = 0; i < 52; ++i)
            deck.push_back({ i / 13, i % 13 });
        CPokerCalc fast;
        PlainCalc plain;
        int faults = 0;
        for (int i = 0; i < hands && faults < 5; ++i) {
            // Both calculators read the first mode.count cards of this one shuffled deck.
            std::shuffle(deck.begin(), deck.end(), random);
            int32_t const aceLow = i % 2 ? 0 : CPokerCalc::kAceHigh;
            int32_t fastCategory = -1;
            int32_t plainCategory = -1;
            int32_t const fastMain
                = fast.BestHand(deck.data(), mode.count, fastCategory, mode.boardOnly, aceLow, mode.twoOfFour);
            int32_t const plainMain
                = plain.BestHand(deck.data(), mode.count, plainCategory, mode.boardOnly, aceLow, mode.twoOfFour);
            cardarray fastCards[CPokerCalc::kMaxCards];
            cardarray plainCards[CPokerCalc::kMaxCards];
            int32_t const sorted = fast.GetSortedCards(fastCards);
            bool same = fastCategory == plainCategory && fastMain == plainMain
                && fast.GetKickerValue() == plain.GetKickerValue() && sorted == plain.GetSortedCards(plainCards);
            // If an earlier comparison failed, plainCards may never have been filled; testing same
            // first keeps the loop from reading it.
            for (int32_t k = 0; same && k < sorted; ++k)
                same = fastCards[k].type == plainCards[k].type && fastCards[k].value == plainCards[k].value;
            if (!same) {
                ++faults;
                ADD_FAILURE() << mode.count << " cards, two of four " << mode.twoOfFour << ", hand " << i;
            }
        }
    }
}

} // namespace
