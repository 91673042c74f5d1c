#include "common/cards/highhand.h"

#include <algorithm>

namespace highhand {

namespace {

    constexpr int32_t kRoyalFlush = 10;
    constexpr int32_t kStraightFlush = 9;
    constexpr int32_t kFourOfAKind = 8;
    constexpr int32_t kFullHouse = 7;
    constexpr int32_t kFlush = 6;
    constexpr int32_t kStraight = 5;
    constexpr int32_t kThreeOfAKind = 4;
    constexpr int32_t kTwoPairs = 3;
    constexpr int32_t kPair = 2;
    constexpr int32_t kHighCard = 1;
    constexpr int32_t kJack = 10;
    constexpr int32_t kSuits = 5;
    // The three's bits are scaled so that they outweigh any pair under them.
    constexpr uint32_t kHouseFactor = 3000;

    // A full house of three aces and a pair of kings still ranks below four twos,
    // and three twos with a pair of threes above the best flush.
    static_assert(3u * 8192u * kHouseFactor + 0x2000000u + 2u * 4096u < 0x8000000u);
    static_assert(3u * 2u * kHouseFactor + 0x2000000u > 0x1000000u + 8192u + 4096u + 2048u + 1024u + 512u);

    uint32_t Bit(int32_t value) { return 1u << value; }

    // The top value of the highest run of five consecutive values in `mask`, or -1.
    int32_t StraightTop(uint32_t mask)
    {
        uint32_t const runs = mask & (mask >> 1) & (mask >> 2) & (mask >> 3) & (mask >> 4);
        if (!runs)
            return -1;
        return 31 - __builtin_clz(runs) + 4;
    }

    // Sorts descending by a key of each card; stable, and at most seven cards.
    template<typename Key> void SortDescending(cardarray** cards, int32_t n, Key key)
    {
        for (int32_t i = 1; i < n; ++i) {
            cardarray* const card = cards[i];
            int32_t const k = key(*card);
            int32_t j = i;
            for (; j > 0 && key(*cards[j - 1]) < k; --j)
                cards[j] = cards[j - 1];
            cards[j] = card;
        }
    }

    int32_t ByValue(cardarray const& card) { return card.value * 8 + card.type; }
    int32_t ByType(cardarray const& card) { return card.type * 16 + card.value; }

    // Moves cards from an ordered source to the front of the result as the hand
    // asks for them; what is not taken follows in the source's order.
    class HandBuilder {
    public:
        HandBuilder(cardarray* const* source, int32_t n, cardarray** out)
            : m_source(source)
            , m_n(n)
            , m_out(out)
        {
        }

        // The first card not yet taken with that value (and suit, when given).
        bool Take(int32_t value, int32_t suit = -1)
        {
            for (int32_t i = 0; i < m_n; ++i) {
                cardarray* const card = m_source[i];
                if (!m_used[i] && card->value == value && (suit < 0 || card->type == suit)) {
                    m_used[i] = true;
                    m_out[m_taken++] = card;
                    return true;
                }
            }
            return false;
        }
        void Take(int32_t value, int32_t copies, int32_t suit)
        {
            for (int32_t i = 0; i < copies; ++i)
                Take(value, suit);
        }
        // In a straight counted from below the ace stands for the ace-low value.
        void TakeRunCard(int32_t value, int32_t aceLow, int32_t suit)
        {
            if (!Take(value, suit) && value == aceLow)
                Take(CPokerCalc::kAceHigh, suit);
        }
        void Rest()
        {
            for (int32_t i = 0; i < m_n; ++i)
                if (!m_used[i])
                    m_out[m_taken++] = m_source[i];
        }

    private:
        cardarray* const* m_source;
        int32_t m_n;
        cardarray** m_out;
        int32_t m_taken { 0 };
        bool m_used[CPokerCalc::kMaxHighCards] {};
    };

} // namespace

Result EvaluatePlain(cardarray* const* in, int32_t n, int32_t aceLow, cardarray** out)
{
    cardarray* byValue[CPokerCalc::kMaxHighCards];
    std::copy(in, in + n, byValue);
    SortDescending(byValue, n, ByValue);

    int32_t rankCount[CPokerCalc::kAceHigh + 1] {};
    int32_t suitCount[kSuits] {};
    uint32_t suitMask[kSuits] {};
    uint32_t allMask = 0;
    for (int32_t i = 0; i < n; ++i) {
        cardarray const& card = *byValue[i];
        ++rankCount[card.value];
        ++suitCount[card.type];
        suitMask[card.type] |= Bit(card.value);
        allMask |= Bit(card.value);
    }
    bool const aceLowCounts = aceLow != CPokerCalc::kAceHigh;
    auto lowAce = [&](uint32_t mask) {
        return (mask & Bit(CPokerCalc::kAceHigh)) && aceLowCounts ? (mask & ~Bit(CPokerCalc::kAceHigh)) | Bit(aceLow)
                                                                  : 0u;
    };

    Result result;
    int32_t flushSuit = -1;
    for (int32_t suit = kSuits - 1; suit >= 0 && flushSuit < 0; --suit)
        if (suitCount[suit] >= 5)
            flushSuit = suit;

    if (flushSuit >= 0) {
        cardarray* byType[CPokerCalc::kMaxHighCards];
        std::copy(in, in + n, byType);
        SortDescending(byType, n, ByType);
        HandBuilder hand(byType, n, out);
        uint32_t const mask = suitMask[flushSuit];
        int32_t top = StraightTop(mask);
        bool low = false;
        if (top < 0) {
            top = StraightTop(lowAce(mask));
            low = top >= 0;
        }
        if (top >= 0) {
            result.category = top == CPokerCalc::kAceHigh ? kRoyalFlush : kStraightFlush;
            result.main = static_cast<uint32_t>(kCategoryBits[result.category]);
            for (int32_t value = top; value > top - 5; --value) {
                result.main += Bit(value);
                if (low)
                    hand.TakeRunCard(value, aceLow, flushSuit);
                else
                    hand.Take(value, flushSuit);
            }
        } else {
            result.category = kFlush;
            result.main = static_cast<uint32_t>(kCategoryBits[kFlush]);
            int32_t taken = 0;
            for (int32_t i = 0; i < n && taken < 5; ++i) {
                if (byType[i]->type == flushSuit) {
                    result.main += Bit(byType[i]->value);
                    hand.Take(byType[i]->value, flushSuit);
                    ++taken;
                }
            }
        }
        hand.Rest();
        return result;
    }

    HandBuilder hand(byValue, n, out);
    int32_t quad = -1;
    int32_t three = -1;
    int32_t pairs[3] = { -1, -1, -1 };
    int32_t pairCount = 0;
    for (int32_t value = CPokerCalc::kAceHigh; value >= 0; --value) {
        int32_t const copies = rankCount[value];
        // A second three below the first serves as the pair of a full house.
        if (copies >= 4)
            quad = value;
        else if (copies == 3 && three < 0)
            three = value;
        else if (copies >= 2 && pairCount < 3)
            pairs[pairCount++] = value;
    }
    int32_t straightTop = -1;
    bool straightLow = false;
    if (quad < 0 && !(three >= 0 && pairCount > 0)) {
        straightTop = StraightTop(allMask);
        if (straightTop < 0) {
            straightTop = StraightTop(lowAce(allMask));
            straightLow = straightTop >= 0;
        }
    }

    if (quad >= 0) {
        result.category = kFourOfAKind;
        result.main = static_cast<uint32_t>(kCategoryBits[kFourOfAKind]) + 4 * Bit(quad);
        hand.Take(quad, 4, -1);
    } else if (three >= 0 && pairCount > 0) {
        result.category = kFullHouse;
        result.main
            = 3 * Bit(three) * kHouseFactor + static_cast<uint32_t>(kCategoryBits[kFullHouse]) + 2 * Bit(pairs[0]);
        hand.Take(three, 3, -1);
        hand.Take(pairs[0], 2, -1);
    } else if (straightTop >= 0) {
        result.category = kStraight;
        result.main = static_cast<uint32_t>(kCategoryBits[kStraight]);
        for (int32_t value = straightTop; value > straightTop - 5; --value) {
            result.main += Bit(value);
            if (straightLow)
                hand.TakeRunCard(value, aceLow, -1);
            else
                hand.Take(value);
        }
    } else if (three >= 0) {
        result.category = kThreeOfAKind;
        result.main = static_cast<uint32_t>(kCategoryBits[kThreeOfAKind]) + 3 * Bit(three);
        hand.Take(three, 3, -1);
    } else if (pairCount >= 2) {
        result.category = kTwoPairs;
        result.main = static_cast<uint32_t>(kCategoryBits[kTwoPairs]) + 2 * Bit(pairs[0]) + 2 * Bit(pairs[1]);
        hand.Take(pairs[0], 2, -1);
        hand.Take(pairs[1], 2, -1);
    } else if (pairCount == 1) {
        result.category = kPair;
        result.main = static_cast<uint32_t>(kCategoryBits[kPair]) + 2 * Bit(pairs[0]);
        hand.Take(pairs[0], 2, -1);
    } else {
        result.category = n > 0 && byValue[0]->value >= kJack ? kHighCard : 0;
        result.main = static_cast<uint32_t>(kCategoryBits[result.category]) + (n > 0 ? Bit(byValue[0]->value) : 0);
    }
    hand.Rest();

    int32_t const inHand = std::min(n, 5);
    int32_t firstKicker = inHand;
    switch (result.category) {
    case 0:
    case kHighCard:
        firstKicker = 1;
        break;
    case kPair:
        firstKicker = 2;
        break;
    case kThreeOfAKind:
        firstKicker = 3;
        break;
    case kTwoPairs:
    case kFourOfAKind:
        firstKicker = 4;
        break;
    default:
        break;
    }
    for (int32_t i = firstKicker; i < inHand; ++i)
        result.kicker += Bit(out[i]->value);
    return result;
}

void SortByValue(cardarray** cards, int32_t n) { SortDescending(cards, n, ByValue); }

namespace {

    constexpr uint32_t TopBit(uint32_t mask) { return 31u - static_cast<uint32_t>(__builtin_clz(mask)); }

    // The top value of the highest run of five in a value mask, or -1; with
    // `wheel` the ace (13) counts as 0 as well.
    int32_t RunTop(uint32_t mask, bool wheel)
    {
        if (wheel)
            mask |= (mask >> CPokerCalc::kAceHigh) & 1u;
        uint32_t const runs = mask & (mask >> 1) & (mask >> 2) & (mask >> 3) & (mask >> 4);
        return runs ? static_cast<int32_t>(TopBit(runs)) + 4 : -1;
    }

    // The values of a run of five by its top; the wheel's ace stands at 13.
    uint32_t RunValues(int32_t top) { return top == 4 ? 0x1Eu | Bit(CPokerCalc::kAceHigh) : 0x1Fu << (top - 4); }

    // The place of each card is decided by one number: the cards of the hand
    // above the rest, then the order within each. Eight places sort with a
    // fixed network of compare-exchanges, without branches.
    void SortPlaces(uint32_t (&places)[8])
    {
        // Masks rather than max and min: the compiler must not branch here,
        // where random hands would mispredict half the time.
        auto exchange = [&](int a, int b) {
            uint32_t const swap = (places[a] ^ places[b]) & -static_cast<uint32_t>(places[a] < places[b]);
            places[a] ^= swap;
            places[b] ^= swap;
        };
        exchange(0, 2), exchange(1, 3), exchange(4, 6), exchange(5, 7);
        exchange(0, 4), exchange(1, 5), exchange(2, 6), exchange(3, 7);
        exchange(0, 1), exchange(2, 3), exchange(4, 5), exchange(6, 7);
        exchange(2, 4), exchange(3, 5);
        exchange(1, 4), exchange(3, 6);
        exchange(1, 2), exchange(3, 4), exchange(5, 6);
    }

    constexpr int32_t FirstKicker(int32_t category)
    {
        switch (category) {
        case 0:
        case kHighCard:
            return 1;
        case kPair:
            return 2;
        case kThreeOfAKind:
            return 3;
        case kTwoPairs:
        case kFourOfAKind:
            return 4;
        default:
            return 5;
        }
    }

} // namespace

// Rank masks per suit and masks of the values held at least once, twice,
// three and four times decide the category; one sort of the cards by their
// place in the hand gives the order.
Result Evaluate(cardarray* const* in, int32_t n, int32_t aceLow, cardarray** out)
{
    if (Result quick; EvaluateQuick(in, n, aceLow, out, quick))
        return quick;
    if (n < 0 || n > CPokerCalc::kMaxHighCards || (aceLow != 0 && aceLow != CPokerCalc::kAceHigh))
        return EvaluatePlain(in, n, aceLow, out);
    cardarray* cards[CPokerCalc::kMaxHighCards];
    uint32_t suitMask[kSuits] {};
    uint32_t suitCounts = 0; // four bits per suit
    uint32_t ones = 0;
    uint32_t twos = 0;
    uint32_t threes = 0;
    uint32_t fours = 0;
    uint32_t fives = 0; // five suits hold a value five times
    for (int32_t i = 0; i < n; ++i) {
        cardarray* const card = in[i];
        cards[i] = card;
        uint32_t const bit = Bit(card->value);
        uint32_t& suit = suitMask[card->type];
        // The masks hold each card once; an ace below 13 is the plain way's.
        if (card->value == 0 || (suit & bit))
            return EvaluatePlain(in, n, aceLow, out);
        suit |= bit;
        suitCounts += 1u << (card->type * 4);
        fives |= fours & bit;
        fours |= threes & bit;
        threes |= twos & bit;
        twos |= ones & bit;
        ones |= bit;
    }
    bool const wheel = aceLow == 0;

    Result result;
    uint32_t places[8] {};
    // Five or more of a suit: a flush. Adding 3 to each count sets its
    // fourth bit from five on.
    uint32_t const flushes = (suitCounts + 0x33333u) & 0x88888u;
    if (flushes) {
        int32_t const flushSuit = __builtin_ctz(flushes) / 4;
        uint32_t const mask = suitMask[flushSuit];
        int32_t const top = RunTop(mask, wheel);
        uint32_t hand = mask;
        if (top >= 0) {
            result.category = top == CPokerCalc::kAceHigh ? kRoyalFlush : kStraightFlush;
            hand = RunValues(top);
            result.main = static_cast<uint32_t>(kCategoryBits[result.category]) + (0x1Fu << (top - 4));
        } else {
            result.category = kFlush;
            for (uint32_t count = (suitCounts >> (flushSuit * 4)) & 15u; count > 5; --count)
                hand &= hand - 1;
            result.main = static_cast<uint32_t>(kCategoryBits[kFlush]) + hand;
        }
        // The hand by value (the wheel's ace last), the rest by suit.
        uint32_t const wheelAce = top == 4 ? Bit(CPokerCalc::kAceHigh) : 0u;
        for (int32_t i = 0; i < n; ++i) {
            cardarray const& card = *cards[i];
            uint32_t const value = static_cast<uint32_t>(card.value);
            uint32_t const type = static_cast<uint32_t>(card.type);
            bool const inHand = (type == static_cast<uint32_t>(flushSuit)) & ((hand >> value) & 1u);
            uint32_t const handValue = ((wheelAce >> value) & 1u) ? 0u : value;
            uint32_t const place = inHand ? 128u + handValue : type * 16 + value;
            places[i] = place << 3 | static_cast<uint32_t>(i);
        }
    } else {
        // Which value (and, for a pair of three, which suits) each card must
        // have to be in the hand, and its weight there.
        uint32_t first = 0; // values of weight 2
        uint32_t second = 0; // values of weight 1
        uint32_t const three = threes & ~fours;
        uint32_t const threeTop = three ? Bit(static_cast<int32_t>(TopBit(three))) : 0u;
        uint32_t const pairs = twos & ~fours & ~threeTop;
        int32_t runTop = -1;
        uint32_t runSuits[kSuits] {}; // the straight's cards by suit
        if (fours) {
            result.category = kFourOfAKind;
            first = Bit(static_cast<int32_t>(TopBit(fours)));
            result.main = static_cast<uint32_t>(kCategoryBits[kFourOfAKind]) + 4 * first;
        } else if (threeTop && pairs) {
            result.category = kFullHouse;
            first = threeTop;
            second = Bit(static_cast<int32_t>(TopBit(pairs)));
            result.main = 3 * threeTop * kHouseFactor + static_cast<uint32_t>(kCategoryBits[kFullHouse]) + 2 * second;
        } else if ((runTop = RunTop(ones, wheel)) >= 0) {
            result.category = kStraight;
            result.main = static_cast<uint32_t>(kCategoryBits[kStraight]) + (0x1Fu << (runTop - 4));
            // One card of each value, of the highest suit.
            uint32_t left = RunValues(runTop);
            for (int32_t suit = kSuits - 1; suit >= 0; --suit) {
                runSuits[suit] = suitMask[suit] & left;
                left &= ~suitMask[suit];
            }
        } else if (threeTop) {
            result.category = kThreeOfAKind;
            first = threeTop;
            result.main = static_cast<uint32_t>(kCategoryBits[kThreeOfAKind]) + 3 * threeTop;
        } else if (pairs) {
            uint32_t const highPair = Bit(static_cast<int32_t>(TopBit(pairs)));
            uint32_t const lowPairs = pairs & ~highPair;
            first = highPair;
            if (lowPairs) {
                result.category = kTwoPairs;
                first |= Bit(static_cast<int32_t>(TopBit(lowPairs)));
                result.main = static_cast<uint32_t>(kCategoryBits[kTwoPairs]) + 2 * first;
            } else {
                result.category = kPair;
                result.main = static_cast<uint32_t>(kCategoryBits[kPair]) + 2 * first;
            }
        } else if (n > 0) {
            int32_t const high = static_cast<int32_t>(TopBit(ones));
            result.category = high >= kJack ? kHighCard : 0;
            result.main = static_cast<uint32_t>(kCategoryBits[result.category]) + Bit(high);
        }
        // The pair of a full house made of two threes leaves the lower
        // three's card of the lowest suit out.
        int32_t leftOutSuit = -1;
        if (second & threes)
            for (int32_t suit = 0; suit < kSuits && leftOutSuit < 0; ++suit)
                if (suitMask[suit] & second)
                    leftOutSuit = suit;
        // Four of a value held five times leave its lowest suit to the
        // kickers.
        int32_t fifthSuit = -1;
        if (first & fives)
            for (int32_t suit = 0; suit < kSuits && fifthSuit < 0; ++suit)
                if (suitMask[suit] & first)
                    fifthSuit = suit;
        // First, second and the straight's cards never share a value.
        uint32_t const wheelAce = runTop == 4 ? Bit(CPokerCalc::kAceHigh) : 0u;
        for (int32_t i = 0; i < n; ++i) {
            cardarray const& card = *cards[i];
            uint32_t const value = static_cast<uint32_t>(card.value);
            uint32_t const type = static_cast<uint32_t>(card.type);
            uint32_t const weight = (((first >> value) & 1u) & static_cast<uint32_t>(card.type != fifthSuit)) * 2
                + (((second >> value) & 1u) & static_cast<uint32_t>(card.type != leftOutSuit))
                + ((runSuits[type] >> value) & 1u);
            uint32_t const key = (((runSuits[type] & wheelAce) >> value) & 1u) ? type : value * 8 + type;
            places[i] = (weight << 7 | key) << 3 | static_cast<uint32_t>(i);
        }
    }
    SortPlaces(places);
    for (int32_t i = 0; i < n; ++i)
        out[i] = cards[places[i] & 7u];
    // Kickers follow only hands without a flush, whose places hold the
    // value in bits 6 to 9; a fixed count of steps keeps this free of
    // branches.
    uint32_t const firstKicker = static_cast<uint32_t>(FirstKicker(result.category));
    uint32_t const inHand = static_cast<uint32_t>(std::min(n, 5));
    for (uint32_t i = 1; i < 5; ++i) {
        uint32_t const counts = -static_cast<uint32_t>((i >= firstKicker) & (i < inHand));
        result.kicker += Bit(static_cast<int32_t>((places[i] >> 6) & 15u)) & counts;
    }
    return result;
}

} // namespace highhand
