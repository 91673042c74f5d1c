#pragma once

#include <cstdint>

// One card: its suit (0 to 4) and its value (0 for the ace, 1 to 12 for two
// to king).
struct cardarray {
    int32_t type;
    int32_t value;
};

// Evaluates poker hands for the poker game modules: the best high hand of up
// to seven cards, the mode in which exactly two of four hole cards are used,
// and the eight-or-better low hand of such games.
//
// A high hand is a main value (category bit plus the card bits, 2^value, of
// the cards that make the category) and a kicker value (the card bits of the
// kickers): the greater main value wins, on equal main values the greater
// kicker value, equal both is a tie. During high evaluation an ace counts 13;
// `aceLow` is the value an ace takes in a straight counted from below (0 lets
// the wheel count, 13 forbids it).
//
// Refused input (more than nine cards loaded or seven in one high
// evaluation, a suit outside 0-4, a value outside 0-12, an ace-low value
// outside 0-13) gives 0 after one line on "game.general.pokercalc". Not
// locked: one thread uses an object.
class CPokerCalc {
public:
    static constexpr int32_t kMaxCards = 9;
    static constexpr int32_t kMaxHighCards = 7;
    static constexpr int32_t kAceHigh = 13;

    CPokerCalc();
    virtual ~CPokerCalc();
    // Copies point into their own cards.
    CPokerCalc(CPokerCalc const& other);
    CPokerCalc& operator=(CPokerCalc const& other);

    // ---- virtual operations, in slot order ----

    // Evaluates the cards loaded in the sorted places: sets main value,
    // kicker value and the order of the sorted places (the first five are
    // the hand, best first; the rest follow by value). Returns the category.
    // While the two-of-four flag is set, the first two sorted places are the
    // hole cards and only hands that use both of them (and three of the rest
    // when there are more) count.
    virtual int32_t HandCompare(int32_t aceLow);

    // Loads `count` cards and evaluates them; `category` receives the
    // category. With `boardOnly` set only the cards from the third on (at
    // most four) count. With `twoOfFour` set the first four cards are hole
    // cards of which exactly two are used, with the rest as the board.
    // Returns the main value.
    int32_t BestHand(
        cardarray const* cards, int32_t count, int32_t& category, int32_t boardOnly, int32_t aceLow, int32_t twoOfFour);
    // The eight-or-better low of two of the first four cards and three of the
    // others (7 to 9 cards): the sum of 2^rank (ace 1 to eight 8) of the best
    // five, the smallest qualifying value; 0 when no five qualify.
    int32_t LowHand(cardarray const* cards, int32_t count);

    // Copies the sorted cards in order; returns their number. `out` holds
    // at least kMaxCards entries.
    int32_t GetSortedCards(cardarray* out) const;
    // The five ranks of the last low hand, highest first.
    [[nodiscard]] int32_t const* GetSortedLowCards() const { return m_lowValues; }
    static int32_t GetCardValue(int32_t value, int32_t type);
    // The category bit; 0 for a number that is no category.
    static int32_t GetHandValue(int32_t category);
    // No names are kept here: null.
    char const* HandName(int32_t category) const;
    void PrintSorted() const;
    void PrintSortedLow() const;

    [[nodiscard]] int32_t GetMainValue() const { return m_mainValue; }
    [[nodiscard]] int32_t GetKickerValue() const { return m_kickerValue; }

protected:
    int32_t m_mainValue { 0 };
    int32_t m_kickerValue { 0 };
    cardarray m_cards[kMaxCards] {};
    cardarray* m_sorted[kMaxCards] {}; // into m_cards
    int32_t m_lowValues[5] {};
    int32_t m_sortedCount { 0 };
    int32_t m_cardCount { 0 };
    int32_t m_unused { 0 };
    int32_t m_twoOfFour { 0 };
    cardarray m_firstHole {};
    cardarray m_secondHole {};

private:
    void CopyFrom(CPokerCalc const& other);
    bool LoadCards(cardarray const* cards, int32_t count, char const* method);
    int32_t BestOfTwoOfFour(int32_t& category, int32_t aceLow);
    template<int32_t N> bool TableHand(cardarray const* cards, int32_t& category, int32_t aceLow);
    template<int32_t N> bool BestHighHand(cardarray const* cards, int32_t& category, int32_t aceLow);
    int32_t HoleHandCompare(int32_t aceLow);
};
