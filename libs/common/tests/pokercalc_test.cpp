/*
 * Checks CPokerCalc against tables of written-out hands and against the independent evaluator in
 * pokerreference.h. Cards turns text such as "As Kh" into cards, and Evaluate runs BestHand on
 * them and gathers category, main value and kicker. The getters take no cards and report on the
 * hand evaluated last, so BestHand or LowHand has to run before them. Strength is compared by main
 * value and then by kicker, so the comparisons with the reference test the order of hands and not
 * the numbers themselves.
 */
#include "common/cards/pokercalc.h"
#include "common/tests/pokerreference.h"
#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// "As Kh 9d 2c": ranks A 2-9 T J Q K, suits c d h s (0 to 3) and x (4).
std::vector<cardarray> Cards(std::string const& text)
{
    std::string const ranks = "A23456789TJQK";
    std::string const suits = "cdhsx";
    std::vector<cardarray> cards;
    // A card takes three characters, rank, suit and space, and the last needs no space: for "As
    // Kh" i is 0, then 3, and the loop ends at 6. The place in the string is the number stored, so
    // s is type 3 and K is value 12. Empty text gives no cards.
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        cards.push_back({ static_cast<int32_t>(suits.find(text[i + 1])), static_cast<int32_t>(ranks.find(text[i])) });
    return cards;
}

// Keeps the three results of one evaluation together, so that hands can be compared after their
// calculators are gone.
struct High {
    int32_t category;
    int32_t main;
    int32_t kicker;
};

High Evaluate(std::string const& text, int32_t aceLow = 0, int32_t twoOfFour = 0)
{
    auto const cards = Cards(text);
    CPokerCalc calc;
    // Starts outside 0 to 10, so a BestHand that left the category unset would not match an
    // expected one.
    int32_t category = -1;
    int32_t const main
        = calc.BestHand(cards.data(), static_cast<int32_t>(cards.size()), category, 0, aceLow, twoOfFour);
    return { category, main, calc.GetKickerValue() };
}

// The kicker matters only when the main values are equal. The category plays no part, so a ladder
// across categories holds only if the main value already ranks them. Equal hands give false.
bool Beats(High const& a, High const& b) { return std::tie(a.main, a.kicker) > std::tie(b.main, b.kicker); }

TEST(PokerCalc, Categories)
{
    struct Case {
        char const* cards;
        int32_t aceLow;
        int32_t category;
    };
    // High card has two categories: 1 for the ace high and jack high hands here, 0 for ten high,
    // for two cards and for none. An aceLow of 0 lets the ace also stand below the two, while 13
    // keeps it high only.
    Case const cases[] = {
        { "As Ks Qs Js Ts 2d 3c", 0, 10 },
        { "9h 8h 7h 6h 5h Ah Kd", 0, 9 },
        { "Ad 2d 3d 4d 5d Kc Qc", 0, 9 }, // steel wheel
        { "Ad 2d 3d 4d 5d Kc Qc", 13, 6 }, // no ace low: only the flush
        { "Ac 2d 3h 4s 5c 9d 8h", 0, 5 }, // the wheel
        { "Ac 2d 3h 4s 5c 9d 8h", 13, 1 }, // without it: ace high
        { "9c 8d 7h 6s 5c 9d 9h", 0, 5 }, // the straight beats the three nines it holds
        { "Kc Kd Kh Ks 2c 2d 2h", 0, 8 },
        { "Kc Kd Kh Qs Qc 2d 3h", 0, 7 },
        { "Kc Kd Kh Qs Qc Qd 3h", 0, 7 }, // two threes
        { "Kc Kd Kh 9s 7c 2d 3h", 0, 4 },
        { "Kc Kd 9h 9s 7c 7d 3h", 0, 3 },
        { "Kc Kd 9h 8s 6c 2d 3h", 0, 2 },
        { "Jc 9d 7h 5s 3c 2d 8h", 0, 1 },
        { "Tc 9d 7h 5s 3c 2d 8s", 0, 0 },
        { "Tc 9c", 0, 0 },
        { "", 0, 0 },
    };
    for (auto const& c : cases)
        EXPECT_EQ(Evaluate(c.cards, c.aceLow).category, c.category) << c.cards;
}

TEST(PokerCalc, OrderAcrossAndWithinCategories)
{
    // Each beats the next.
    char const* const ladder[] = {
        "As Ks Qs Js Ts",
        "Ks Qs Js Ts 9s",
        "Ad 2d 3d 4d 5d",
        "2c 2d 2h 2s 3c", // the lowest four of a kind
        "Ac Ad Ah Ks Kc", // the highest full house
        "2c 2d 2h 3s 3c", // the lowest full house
        "Ac Kc Qc Jc 9c", // the highest flush
        "Ac Kd Qh Js Tc",
        "6c 5d 4h 3s 2c",
        "Ac 2d 3h 4s 5c", // the wheel is the lowest straight
        "Ac Ad Ah Ks Qc",
        "Kc Kd Qh Qs Ac",
        "Kc Kd Qh Qs Jc", // the kicker decides
        "Kc Kd Ah Qs Jc",
        "Kc Kd Ah Qs Tc",
        "Ac Kd Qh Js 9c",
        "Tc 9d 8h 6s 5c",
    };
    // Checking neighbours is enough, since the order is transitive. Beats is strict, so two steps
    // that tie fail as well.
    for (size_t i = 0; i + 1 < std::size(ladder); ++i)
        EXPECT_TRUE(Beats(Evaluate(ladder[i]), Evaluate(ladder[i + 1]))) << ladder[i] << " over " << ladder[i + 1];
    // Same hand in other suits ties.
    High const a = Evaluate("Kc Kd Ah Qs Jc");
    High const b = Evaluate("Kh Ks Ac Qd Jd");
    EXPECT_EQ(std::tie(a.main, a.kicker), std::tie(b.main, b.kicker));
}

TEST(PokerCalc, SortedCardsShowTheHandFirstWithAcesGivenBack)
{
    CPokerCalc calc;
    auto const cards = Cards("2c Kd 9h Ks Ac 9d 3h");
    int32_t category = 0;
    calc.BestHand(cards.data(), 7, category, 0, 0, 0);
    EXPECT_EQ(category, 3);
    cardarray sorted[CPokerCalc::kMaxCards];
    ASSERT_EQ(calc.GetSortedCards(sorted), 7);
    std::string shown;
    for (int i = 0; i < 7; ++i)
        shown += std::string(1, "A23456789TJQK"[sorted[i].value]) + "cdhsx"[sorted[i].type] + " ";
    // The higher pair comes first, then the lower, then the single cards downwards. Within a pair
    // the higher suit number leads: Ks (3) stands before Kd (1), although Kd was dealt first.
    EXPECT_EQ(shown, "Ks Kd 9h 9d Ac 3h 2c ");
    // Each card of the two pairs adds the bit of its value: kings are value 12, nines value 8.
    EXPECT_EQ(calc.GetMainValue(), CPokerCalc::GetHandValue(3) + 2 * (1 << 12) + 2 * (1 << 8));
    // The ace counts as 13, one above the king, though its sorted card shows value 0. The three
    // and the two add nothing, as one kicker completes the five cards.
    EXPECT_EQ(calc.GetKickerValue(), 1 << 13);

    // A wheel puts the ace last.
    auto const wheel = Cards("3h Ac 5c 2d 4s");
    calc.BestHand(wheel.data(), 5, category, 0, 0, 0);
    calc.GetSortedCards(sorted);
    EXPECT_EQ(sorted[0].value, 4);
    EXPECT_EQ(sorted[4].value, 0);
    // In the wheel the ace adds bit 0 instead of bit 13. The sum is 31, below the 62 that 2 to 6
    // give by the same rule, which keeps the wheel the lowest straight.
    EXPECT_EQ(calc.GetMainValue(), CPokerCalc::GetHandValue(5) + 1 + 2 + 4 + 8 + 16);
}

TEST(PokerCalc, BoardOnlyTakesTheThirdToTheSixthCard)
{
    CPokerCalc calc;
    auto const cards = Cards("Ac Ad 7h 7s 2c 9d Kh");
    int32_t category = 0;
    calc.BestHand(cards.data(), 7, category, 1, 0, 0);
    EXPECT_EQ(category, 2); // the aces in the hand and the king on the seventh place do not count
    cardarray sorted[CPokerCalc::kMaxCards];
    // Taking in the king would still leave one pair, so it is this count of four that shows the
    // seventh card stayed out.
    EXPECT_EQ(calc.GetSortedCards(sorted), 4);
}

TEST(PokerCalc, TwoOfFourUsesExactlyTwoHoleCards)
{
    struct Case {
        char const* cards; // four hole cards, then the board
        int32_t category;
    };
    // Four hole cards allow six pairs, and each is to be joined by three cards from the board. In
    // the third case only A with 2 completes a straight, so the result depends on trying that
    // pair.
    Case const cases[] = {
        { "Ah Kc Qd Js 2h 5h 8h 9h 3c", 1 }, // one heart in the hand, four on the board: no flush
        { "Ah Kh Qd Js 2h 5h 8h 9c Tc", 6 }, // two hearts in the hand and three on the board
        { "Ac 2d Kd Ks 3h 4h 5h 9c Tc", 5 }, // the wheel from A and 2
        { "Kc 2d 2h 3s Kh Ks Kd 9c Tc", 8 }, // one hole king and three on the board
        { "2c 3d 4h 5s Kh Ks Kd Kc 9h", 4 }, // four kings on the board give three of them
        { "9c 8d 2h 3s Ts Js Qh 2c 5c", 5 }, // queen high straight with 9 8
        { "2c 7d 2h 3s Ks Kd Kh Qh Qd", 7 }, // the board's full house alone does not count: kings with twos
    };
    for (auto const& c : cases)
        EXPECT_EQ(Evaluate(c.cards, 0, 1).category, c.category) << c.cards;

    // The best pair wins, and its hole cards are noted in the hand.
    CPokerCalc calc;
    auto const cards = Cards("2c 7d Ah Ad Ks Qd Jh 3c 4c");
    int32_t category = 0;
    int32_t const main = calc.BestHand(cards.data(), 9, category, 0, 0, 1);
    EXPECT_EQ(category, 2);
    EXPECT_EQ(main, CPokerCalc::GetHandValue(2) + 2 * (1 << 13));
    cardarray sorted[CPokerCalc::kMaxCards];
    ASSERT_EQ(calc.GetSortedCards(sorted), 7);
    EXPECT_EQ(sorted[0].value, 0);
    EXPECT_EQ(sorted[1].value, 0);
    // Two aces need three kickers: king, queen and jack at bits 12, 11 and 10.
    EXPECT_EQ(calc.GetKickerValue(), (1 << 12) + (1 << 11) + (1 << 10));
}

TEST(PokerCalc, LowHands)
{
    struct Case {
        char const* cards;
        int32_t low;
    };
    // A low is a sum of bits by rank, with the ace as 1: 7-4-3-2-A gives 2 + 4 + 8 + 16 + 128 =
    // 158. The smaller sum is the better low, as 8-4-3-2-A would give 286, so zero has to be read
    // as no low at all and not as the best one.
    Case const cases[] = {
        { "Ac 2d Kh Ks 3c 4d 5h", 2 + 4 + 8 + 16 + 32 }, // the wheel is the best low
        { "Ac 2d Kh Ks 3c 4d 8h 7c", 2 + 4 + 8 + 16 + 128 }, // 7-4-3-2-A beats 8-4-3-2-A
        { "Ac Ad Kh Ks 2c 3d 4h", 0 }, // a pair of aces leaves a pair in every low
        { "Ac 2d Kh Ks 9c Td Jh", 0 }, // nothing of eight or below on the board
        { "Ac 2d 3h 4s 5c 6d", 0 }, // fewer than seven cards
    };
    for (auto const& c : cases) {
        auto const cards = Cards(c.cards);
        CPokerCalc calc;
        EXPECT_EQ(calc.LowHand(cards.data(), static_cast<int32_t>(cards.size())), c.low) << c.cards;
    }
    CPokerCalc calc;
    auto const cards = Cards("Ac 2d Kh Ks 3c 4d 8h 7c");
    calc.LowHand(cards.data(), 8);
    // These are the ranks of the low found by the call above, highest first. They count the ace as
    // 1, unlike cardarray, where it is 0.
    int32_t const* ranks = calc.GetSortedLowCards();
    EXPECT_EQ(std::vector<int32_t>(ranks, ranks + 5), (std::vector<int32_t> { 7, 4, 3, 2, 1 }));
}

TEST(PokerCalc, RefusesWhatIsNoHand)
{
    struct Case {
        char const* cards;
        int32_t aceLow;
        int32_t twoOfFour;
        char const* line;
    };
    // Each case breaks one limit. Eight cards can be loaded, since the two-of-four rule takes up
    // to nine, but without that rule seven are the most. 14 is the first aceLow above the ace-high
    // value 13.
    Case const cases[] = {
        { "Ac 2d 3h 4s 5c 6d 7h 8s 9c Tc", 0, 0, "10 cards, at most 9 can be loaded" },
        { "Ac 2d 3h 4s 5c 6d 7h 8s", 0, 0, "8 cards, at most 7 make a hand" },
        { "Ac 2d 3h", 0, 1, "3 cards hold no four hole cards" },
        { "Ac 2d 3h 4s 5c", 14, 0, "Ace-low value 14 out of range" },
    };
    for (auto const& c : cases) {
        ox::log::CaptureSink sink;
        auto const cards = Cards(c.cards);
        CPokerCalc calc;
        int32_t category = -1;
        EXPECT_EQ(
            calc.BestHand(cards.data(), static_cast<int32_t>(cards.size()), category, 0, c.aceLow, c.twoOfFour), 0);
        EXPECT_EQ(category, 0);
        EXPECT_TRUE(sink.Contains(std::string("game.general.pokercalc: CPokerCalc::BestHand: ") + c.line)) << c.cards;
    }
    // Each bad card lies one step outside the valid types 0 to 4 or values 0 to 12. The six cards
    // before it are valid, so only the last can cause the refusal.
    for (cardarray const bad : { cardarray { 5, 1 }, cardarray { -1, 1 }, cardarray { 0, 13 }, cardarray { 0, -1 } }) {
        ox::log::CaptureSink sink;
        cardarray cards[7] = { { 0, 1 }, { 1, 2 }, { 2, 3 }, { 3, 4 }, { 0, 5 }, { 1, 6 }, bad };
        CPokerCalc calc;
        int32_t category = -1;
        EXPECT_EQ(calc.BestHand(cards, 7, category, 0, 0, 0), 0);
        EXPECT_EQ(calc.LowHand(cards, 7), 0);
        EXPECT_EQ(sink.Lines().size(), 2u);
    }
}

TEST(PokerCalc, CopiesPointIntoTheirOwnCards)
{
    auto const cards = Cards("As Ks Qs Js Ts 2d 3c");
    auto* original = new CPokerCalc;
    int32_t category = 0;
    original->BestHand(cards.data(), 7, category, 0, 0, 0);
    // Copy constructor and assignment are separate operations, so each makes one of the two
    // objects checked below.
    CPokerCalc copy(*original);
    CPokerCalc assigned;
    assigned = *original;
    delete original; // a copy that still pointed into it would read freed memory below
    for (CPokerCalc const* calc : { &copy, &assigned }) {
        cardarray sorted[CPokerCalc::kMaxCards];
        ASSERT_EQ(calc->GetSortedCards(sorted), 7);
        EXPECT_EQ(sorted[0].value, 0);
        EXPECT_EQ(sorted[1].value, 12);
        // 0x3E00 sets bits 9 to 13, ten to ace, with the ace counted high.
        EXPECT_EQ(calc->GetMainValue(), CPokerCalc::GetHandValue(10) + 0x3E00);
    }
}

TEST(PokerCalc, AgreesWithTheReferenceOnEveryFiveCardHand)
{
    struct Ranked {
        uint32_t reference;
        int32_t main;
        int32_t kicker;
    };
    std::vector<Ranked> hands;
    hands.reserve(2598960);
    cardarray deck[52];
    for (int i = 0; i < 52; ++i)
        deck[i] = { i / 13, i % 13 };
    CPokerCalc calc;
    cardarray five[5];
    int32_t category = 0;
    // Rising indexes deal each set of five cards once, in one order, and without a repeated card.
    // That makes 52 over 5, or 2598960 hands.
    for (int a = 0; a < 52; ++a)
        for (int b = a + 1; b < 52; ++b)
            for (int c = b + 1; c < 52; ++c)
                for (int d = c + 1; d < 52; ++d)
                    for (int e = d + 1; e < 52; ++e) {
                        five[0] = deck[a];
                        five[1] = deck[b];
                        five[2] = deck[c];
                        five[3] = deck[d];
                        five[4] = deck[e];
                        int32_t const main = calc.BestHand(five, 5, category, 0, 0, 0);
                        hands.push_back({ pokerreference::RankBest(five, 5), main, calc.GetKickerValue() });
                    }
    ASSERT_EQ(hands.size(), 2598960u);
    // Ordering equal references by our own values brings any disagreement among them to
    // neighbouring places, so one pass over neighbours replaces comparing all pairs.
    std::sort(hands.begin(), hands.end(), [](Ranked const& x, Ranked const& y) {
        return std::tie(x.reference, x.main, x.kicker) < std::tie(y.reference, y.main, y.kicker);
    });
    size_t faults = 0;
    for (size_t i = 1; i < hands.size() && faults < 5; ++i) {
        Ranked const& before = hands[i - 1];
        Ranked const& now = hands[i];
        bool const ours = std::tie(before.main, before.kicker) < std::tie(now.main, now.kicker);
        bool const same = std::tie(before.main, before.kicker) == std::tie(now.main, now.kicker);
        // Hands that tie in the reference must tie here, and a step up there must be a strict step
        // up here. A pass without faults therefore proves the same order for all hands.
        if (before.reference == now.reference ? !same : !ours) {
            ++faults;
            ADD_FAILURE() << std::hex << "reference " << before.reference << " -> " << now.reference << ", ours "
                          << before.main << "/" << before.kicker << " -> " << now.main << "/" << now.kicker;
        }
    }
}

// Draws distinct cards from a shuffled deck.
class Dealer {
public:
    explicit Dealer(uint32_t seed)
        : m_random(seed)
    {
        for (int i = 0; i < 52; ++i)
            m_deck[i] = { i / 13, i % 13 };
    }
    void Deal(cardarray* out, int count)
    {
        // A partial shuffle: place i receives a card from places i to 51, so a card already dealt
        // cannot come again in this deal. Swapping keeps all 52 cards in the deck, so it needs no
        // reset between deals. count may be at most 52, and out needs room for that many.
        for (int i = 0; i < count; ++i) {
            std::uniform_int_distribution<int> pick(i, 51);
            std::swap(m_deck[i], m_deck[pick(m_random)]);
            out[i] = m_deck[i];
        }
    }

private:
    std::mt19937 m_random;
    cardarray m_deck[52];
};

// Gives -1, 0 or 1. Subtracting the unsigned numbers themselves would wrap round when b is larger.
int Sign(uint64_t a, uint64_t b) { return (a > b) - (a < b); }

TEST(PokerCalc, AgreesWithTheReferenceOnRandomSixAndSevenCardHands)
{
    // Ten million of each in the optimised build; fewer under the sanitizers.
    int const hands = kSanitized ? 400000 : 10000000;
    for (int count : { 6, 7 }) {
        // Fixed seeds make a run repeatable, so the hand number in a failure leads back to the
        // same cards.
        Dealer dealer(20261214u + static_cast<uint32_t>(count));
        CPokerCalc calc;
        cardarray cards[7];
        uint32_t previousReference = 0;
        uint64_t previousOurs = 0;
        int faults = 0;
        for (int i = 0; i < hands && faults < 5; ++i) {
            dealer.Deal(cards, count);
            int32_t category = 0;
            int32_t const main = calc.BestHand(cards, count, category, 0, 0, 0);
            uint32_t const reference = pokerreference::RankBest(cards, count);
            // Main fills the upper 32 bits and the kicker the lower, so one comparison decides by
            // main first. Going through uint32_t keeps a sign bit from spreading into the upper
            // half.
            uint64_t const ours = static_cast<uint64_t>(static_cast<uint32_t>(main)) << 32
                | static_cast<uint32_t>(calc.GetKickerValue());
            // Each hand is compared with the one dealt before it, and both evaluators must agree
            // whether it is better, equal or worse. The first hand has no predecessor, so only its
            // category is checked.
            if (pokerreference::StandardCategory(category) != pokerreference::Category(reference)
                || (i > 0 && Sign(ours, previousOurs) != Sign(reference, previousReference))) {
                ++faults;
                ADD_FAILURE() << count << " cards, hand " << i << ": category " << category << ", reference "
                              << std::hex << reference;
            }
            previousReference = reference;
            previousOurs = ours;
        }
    }
}

} // namespace
