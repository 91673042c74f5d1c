#include "common/cards/highhand.h"

#include <cstring>

// Most hands (no flush, no card twice, the four common suits) are evaluated
// from one 64-bit set of the cards with a nibble per value and a bit per suit
// in it, at 4 * value + suit. Counting the bits of each nibble gives the
// copies of each value; the order of the cards is the order of the set's
// bits once the cards that make the category are moved above all others, so
// one walk over the set from its lowest bit fills the places from the last.
// Nothing here branches on what random hands vary in, except the straight
// and the cases handed back, which few hands are.
namespace highhand {

namespace {

    constexpr int32_t kStraight = 5;
    constexpr int32_t kFullHouse = 7;
    constexpr int32_t kJack = 10;
    constexpr uint32_t kHouseFactor = 3000;

    constexpr uint64_t kNibbleLow = 0x1111111111111111ull;
    constexpr uint64_t kNibbleHigh = 0x8888888888888888ull;
    // Values 0, 14 and 15 have no place here: the set's free places above
    // value 13 take the moved cards.
    constexpr uint64_t kOutside = 0xFF0000000000000Full;
    constexpr int32_t kFirstMoved = 60;
    constexpr int32_t kSecondMoved = 56;
    constexpr int32_t kAcePlace = 4 * CPokerCalc::kAceHigh;

    constexpr uint64_t One(int32_t place) { return uint64_t { 1 } << place; }
    int32_t TopPlace(uint64_t set) { return 63 - __builtin_clzll(set); }
    // All ones when the condition holds.
    uint64_t Mask(bool condition) { return uint64_t { 0 } - condition; }

    // The number of cards of one suit: its column of the set summed by one
    // multiplication (the top nibble of the product holds the sum).
    uint64_t SuitCount(uint64_t set, int32_t suit) { return (((set >> suit) & kNibbleLow) * kNibbleLow) >> 60; }

    // Category, main value multiplier of the leading value, by the copies
    // of the leading value (1 to 4) and whether a second value follows.
    struct Shape {
        int32_t category;
        uint32_t multiplier;
    };
    constexpr Shape kShapes[10] = {
        {},
        {},
        { 0, 1 }, // no pair (a high card from the jack on)
        {},
        { 2, 2 }, // pair
        { 3, 2 }, // two pairs
        { 4, 3 }, // three of a kind
        { kFullHouse, 3 * kHouseFactor },
        { 8, 4 }, // four of a kind
        {},
    };

    template<int32_t N> bool Quick(cardarray* const* in, int32_t aceLow, cardarray** out, Result& result)
    {
        static_assert(N >= 5 && N <= CPokerCalc::kMaxHighCards);
        // The card at each place of the set, moved places included; only
        // places in the set are ever read.
        cardarray* card[64];
        uint64_t set = 0;
        uint32_t suits = 0;
        uint32_t values = 0;
        for (int32_t i = 0; i < N; ++i) {
            uint32_t const suit = static_cast<uint32_t>(in[i]->type);
            uint32_t const value = static_cast<uint32_t>(in[i]->value);
            suits |= suit;
            values |= value;
            uint32_t const place = (value * 4 + suit) & 63u;
            set |= One(static_cast<int32_t>(place));
            card[place] = in[i];
        }
        if (((suits & ~3u) | (values & ~15u)) != 0 || (set & kOutside) != 0)
            return false;
        uint64_t const counts[4] = { SuitCount(set, 0), SuitCount(set, 1), SuitCount(set, 2), SuitCount(set, 3) };
        // Fewer places than cards: a card twice. Five of a suit: a flush.
        if (counts[0] + counts[1] + counts[2] + counts[3] != N
            || (((counts[0] + 3) | (counts[1] + 3) | (counts[2] + 3) | (counts[3] + 3)) & 8) != 0)
            return false;

        uint64_t const halves = (set & 0x5555555555555555ull) + ((set >> 1) & 0x5555555555555555ull);
        uint64_t const copies = (halves & 0x3333333333333333ull) + ((halves >> 2) & 0x3333333333333333ull);
        // Bit 3 of a value's nibble: held at least once, twice, ...
        uint64_t const ones = (copies + 0x7777777777777777ull) & kNibbleHigh;
        uint64_t const twos = (copies + 0x6666666666666666ull) & kNibbleHigh;
        uint64_t const threes = (copies + 0x5555555555555555ull) & kNibbleHigh;
        uint64_t const fours = (copies + 0x4444444444444444ull) & kNibbleHigh;

        uint64_t held = ones >> 3;
        if (aceLow == 0)
            held |= held >> kAcePlace; // the ace below the two as well
        uint64_t const runs = held & (held >> 4) & (held >> 8) & (held >> 12) & (held >> 16);
        uint64_t moved = 0;
        uint64_t rest = set;
        int32_t inHand = 0;
        if (runs) {
            // With no more than seven cards a straight leaves no room for a
            // full house or four of a kind. Its hand is the highest suit of
            // each value, from the top down, the wheel's ace last.
            int32_t const top = TopPlace(runs) / 4 + 4;
            for (int32_t k = 0; k < 5; ++k) {
                int32_t const value = top - k == 0 ? CPokerCalc::kAceHigh : top - k;
                int32_t const place = value * 4 + TopPlace((set >> (value * 4)) & 15u);
                rest &= ~One(place);
                card[63 - k] = card[place];
            }
            moved = 0x1Full << 59;
            inHand = 5;
            result.category = kStraight;
            result.main = static_cast<uint32_t>(kCategoryBits[kStraight]) + (0x1Fu << (top - 4));
        } else {
            // The value that leads the hand has the most copies, the highest
            // among equals; a second value of two copies or more follows it
            // unless four lead. Masks rather than conditions: whether a
            // random hand holds a pair is a coin toss for the branch
            // predictor.
            uint64_t const leading = fours | (threes & ~Mask(fours != 0)) | (twos & ~Mask(threes != 0))
                | (ones & ~Mask(twos != 0));
            int32_t const first = TopPlace(leading) & ~3;
            uint32_t const firstCopies = static_cast<uint32_t>(copies >> first) & 15u;
            uint64_t const seconds = twos & ~One(first + 3) & ~Mask(firstCopies == 4);
            int32_t const second = TopPlace(seconds | 1u) & ~3;
            uint64_t const firstCards = (set >> first) & 15u;
            // Of a second three the lowest suit stays out of the hand.
            uint64_t secondCards = (set >> second) & 15u;
            secondCards &= (secondCards - 1) | ~Mask(((copies >> second) & 15u) == 3);
            rest &= ~(firstCards << first) & ~(secondCards << second);
            moved = firstCards << kFirstMoved | secondCards << kSecondMoved;
            // Bytes rather than pointers: suits the hand does not hold are
            // copied as well, unread.
            std::memcpy(card + kFirstMoved, card + first, 4 * sizeof *card);
            std::memcpy(card + kSecondMoved, card + second, 4 * sizeof *card);

            bool const hasSecond = seconds != 0;
            Shape const shape = kShapes[firstCopies * 2 + hasSecond];
            uint32_t const firstValue = static_cast<uint32_t>(first) / 4;
            result.category = shape.category + ((firstCopies == 1) & (firstValue >= kJack));
            result.main = static_cast<uint32_t>(kCategoryBits[result.category])
                + shape.multiplier * (1u << firstValue) + ((2u << (second / 4)) & static_cast<uint32_t>(Mask(hasSecond)));
            inHand = static_cast<int32_t>(firstCopies) + 2 * hasSecond;
        }

        // Kickers are the places after the hand's own cards up to the fifth.
        uint64_t ordered = rest | moved;
        uint32_t kicker = 0;
        for (int32_t i = N - 1; i >= 0; --i) {
            int32_t const place = __builtin_ctzll(ordered);
            ordered &= ordered - 1;
            out[i] = card[place];
            if (i < 5)
                kicker += (1u << (place / 4 & 15)) & -static_cast<uint32_t>(i >= inHand);
        }
        result.kicker = kicker;
        return true;
    }

} // namespace

bool EvaluateQuick(cardarray* const* in, int32_t n, int32_t aceLow, cardarray** out, Result& result)
{
    if (aceLow != 0 && aceLow != CPokerCalc::kAceHigh)
        return false;
    switch (n) {
    case 5:
        return Quick<5>(in, aceLow, out, result);
    case 6:
        return Quick<6>(in, aceLow, out, result);
    case 7:
        return Quick<7>(in, aceLow, out, result);
    default:
        return false;
    }
}

} // namespace highhand
