#include "common/cards/pokercalc.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <cstring>

static ox::log::Log const log("game.general.pokercalc");

namespace {

constexpr int32_t kCategoryBits[]
    = { 0, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000, 0x1000000, 0x2000000, 0x8000000, 0x10000000, 0x20000000 };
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

struct Evaluation {
    int32_t category { 0 };
    uint32_t main { 0 };
    uint32_t kicker { 0 };
};

// Evaluates n (at most seven) valid cards; `out` receives them in hand
// order.
Evaluation Evaluate(cardarray* const* in, int32_t n, int32_t aceLow, cardarray** out)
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

    Evaluation result;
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

bool ValidCard(cardarray const& card, int32_t maxValue)
{
    return card.type >= 0 && card.type < kSuits && card.value >= 0 && card.value <= maxValue;
}

} // namespace

CPokerCalc::CPokerCalc() = default;

CPokerCalc::~CPokerCalc() = default;

CPokerCalc::CPokerCalc(CPokerCalc const& other) { CopyFrom(other); }

CPokerCalc& CPokerCalc::operator=(CPokerCalc const& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CPokerCalc::CopyFrom(CPokerCalc const& other)
{
    m_mainValue = other.m_mainValue;
    m_kickerValue = other.m_kickerValue;
    std::memcpy(m_cards, other.m_cards, sizeof m_cards);
    // Places that point into the source's cards point into ours; anything a
    // derived game put there itself stays as it is.
    for (int32_t i = 0; i < kMaxCards; ++i) {
        cardarray* const place = other.m_sorted[i];
        bool const own = place >= other.m_cards && place < other.m_cards + kMaxCards;
        m_sorted[i] = own ? m_cards + (place - other.m_cards) : place;
    }
    std::memcpy(m_lowValues, other.m_lowValues, sizeof m_lowValues);
    m_sortedCount = other.m_sortedCount;
    m_cardCount = other.m_cardCount;
    m_unused = other.m_unused;
    m_twoOfFour = other.m_twoOfFour;
    m_firstHole = other.m_firstHole;
    m_secondHole = other.m_secondHole;
}

int32_t CPokerCalc::GetCardValue(int32_t value, int32_t /*type*/)
{
    if (value < 0 || value > kAceHigh)
        return 0;
    return static_cast<int32_t>(Bit(value));
}

int32_t CPokerCalc::GetHandValue(int32_t category)
{
    if (category < 0 || category > kRoyalFlush)
        return 0;
    return kCategoryBits[category];
}

char const* CPokerCalc::HandName(int32_t /*category*/) const { return nullptr; }

bool CPokerCalc::LoadCards(cardarray const* cards, int32_t count, char const* method)
{
    if (!cards || count < 0 || count > kMaxCards)
        return log.Error("CPokerCalc::%s: %d cards, at most %d can be loaded", method, count, kMaxCards);
    for (int32_t i = 0; i < count; ++i)
        if (!ValidCard(cards[i], kAceHigh - 1))
            return log.Error(
                "CPokerCalc::%s: Card %d is no card: Type:%d Value:%d", method, i, cards[i].type, cards[i].value);
    for (int32_t i = 0; i < count; ++i) {
        m_cards[i] = cards[i];
        if (m_cards[i].value == 0)
            m_cards[i].value = kAceHigh;
    }
    m_cardCount = count;
    return true;
}

int32_t CPokerCalc::BestHand(
    cardarray const* cards, int32_t count, int32_t& category, int32_t boardOnly, int32_t aceLow, int32_t twoOfFour)
{
    category = 0;
    m_twoOfFour = 0;
    m_mainValue = m_kickerValue = 0;
    if (aceLow < 0 || aceLow > kAceHigh)
        return log.Error("CPokerCalc::BestHand: Ace-low value %d out of range", aceLow);
    if (!LoadCards(cards, count, "BestHand"))
        return 0;
    if (twoOfFour) {
        if (count < 4)
            return log.Error("CPokerCalc::BestHand: %d cards hold no four hole cards", count);
        return BestOfTwoOfFour(category, aceLow);
    }
    if (boardOnly) {
        m_sortedCount = std::max(0, std::min(count, 6) - 2);
        for (int32_t i = 0; i < m_sortedCount; ++i)
            m_sorted[i] = &m_cards[2 + i];
    } else {
        if (count > kMaxHighCards)
            return log.Error("CPokerCalc::BestHand: %d cards, at most %d make a hand", count, kMaxHighCards);
        m_sortedCount = count;
        for (int32_t i = 0; i < count; ++i)
            m_sorted[i] = &m_cards[i];
    }
    category = HandCompare(aceLow);
    for (int32_t i = 0; i < count; ++i)
        if (m_cards[i].value == kAceHigh)
            m_cards[i].value = 0;
    return m_mainValue;
}

int32_t CPokerCalc::BestOfTwoOfFour(int32_t& category, int32_t aceLow)
{
    static constexpr int32_t kPairs[6][2] = { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 1, 3 }, { 2, 3 } };
    int32_t const boardCount = m_cardCount - 4;
    bool kept = false;
    int32_t keptCategory = 0;
    int32_t keptMain = 0;
    int32_t keptKicker = 0;
    int32_t keptCount = 0;
    cardarray* keptSorted[kMaxCards] {};
    cardarray keptHoles[2] {};
    for (auto const& pair : kPairs) {
        m_sorted[0] = &m_cards[pair[0]];
        m_sorted[1] = &m_cards[pair[1]];
        for (int32_t i = 0; i < boardCount; ++i)
            m_sorted[2 + i] = &m_cards[4 + i];
        m_sortedCount = boardCount + 2;
        m_firstHole = m_cards[pair[0]];
        m_secondHole = m_cards[pair[1]];
        m_twoOfFour = 1;
        int32_t const result = HandCompare(aceLow);
        bool const better = !kept || m_mainValue > keptMain || (m_mainValue == keptMain && m_kickerValue > keptKicker);
        if (better) {
            kept = true;
            keptCategory = result;
            keptMain = m_mainValue;
            keptKicker = m_kickerValue;
            keptCount = m_sortedCount;
            std::copy(m_sorted, m_sorted + kMaxCards, keptSorted);
            keptHoles[0] = m_firstHole;
            keptHoles[1] = m_secondHole;
        }
    }
    std::copy(keptSorted, keptSorted + kMaxCards, m_sorted);
    m_sortedCount = keptCount;
    m_mainValue = keptMain;
    m_kickerValue = keptKicker;
    m_firstHole = keptHoles[0];
    m_secondHole = keptHoles[1];
    m_twoOfFour = 0;
    for (int32_t i = 0; i < m_cardCount; ++i)
        if (m_cards[i].value == kAceHigh)
            m_cards[i].value = 0;
    for (cardarray* hole : { &m_firstHole, &m_secondHole })
        if (hole->value == kAceHigh)
            hole->value = 0;
    category = keptCategory;
    return m_mainValue;
}

int32_t CPokerCalc::HandCompare(int32_t aceLow)
{
    m_mainValue = m_kickerValue = 0;
    if (aceLow < 0 || aceLow > kAceHigh)
        return log.Error("CPokerCalc::HandCompare: Ace-low value %d out of range", aceLow);
    if (m_sortedCount < 0 || m_sortedCount > kMaxHighCards)
        return log.Error("CPokerCalc::HandCompare: %d cards, at most %d make a hand", m_sortedCount, kMaxHighCards);
    for (int32_t i = 0; i < m_sortedCount; ++i)
        if (!m_sorted[i] || !ValidCard(*m_sorted[i], kAceHigh))
            return log.Error("CPokerCalc::HandCompare: Sorted place %d holds no card", i);
    if (m_twoOfFour && m_sortedCount > 5)
        return HoleHandCompare(aceLow);
    cardarray* order[kMaxHighCards];
    Evaluation const result = Evaluate(m_sorted, m_sortedCount, aceLow, order);
    std::copy(order, order + m_sortedCount, m_sorted);
    m_mainValue = static_cast<int32_t>(result.main);
    m_kickerValue = static_cast<int32_t>(result.kicker);
    return result.category;
}

// The two hole cards in the first places and three of the board cards: the
// best of every choice of three. With five cards or fewer every card is used
// anyway.
int32_t CPokerCalc::HoleHandCompare(int32_t aceLow)
{
    cardarray* const* board = m_sorted + 2;
    int32_t const boardCount = m_sortedCount - 2;
    Evaluation best;
    bool found = false;
    cardarray* bestOrder[5] {};
    int32_t bestChoice[3] {};
    for (int32_t a = 0; a < boardCount; ++a) {
        for (int32_t b = a + 1; b < boardCount; ++b) {
            for (int32_t c = b + 1; c < boardCount; ++c) {
                cardarray* five[5] = { m_sorted[0], m_sorted[1], board[a], board[b], board[c] };
                cardarray* order[5];
                Evaluation const result = Evaluate(five, 5, aceLow, order);
                if (!found || result.main > best.main || (result.main == best.main && result.kicker > best.kicker)) {
                    found = true;
                    best = result;
                    std::copy(order, order + 5, bestOrder);
                    bestChoice[0] = a;
                    bestChoice[1] = b;
                    bestChoice[2] = c;
                }
            }
        }
    }
    cardarray* rest[kMaxHighCards];
    int32_t restCount = 0;
    for (int32_t i = 0; i < boardCount; ++i)
        if (i != bestChoice[0] && i != bestChoice[1] && i != bestChoice[2])
            rest[restCount++] = board[i];
    SortDescending(rest, restCount, ByValue);
    std::copy(bestOrder, bestOrder + 5, m_sorted);
    std::copy(rest, rest + restCount, m_sorted + 5);
    m_mainValue = static_cast<int32_t>(best.main);
    m_kickerValue = static_cast<int32_t>(best.kicker);
    return best.category;
}

int32_t CPokerCalc::LowHand(cardarray const* cards, int32_t count)
{
    std::fill(std::begin(m_lowValues), std::end(m_lowValues), 0);
    if (!cards || count < 7)
        return 0;
    if (count > kMaxCards)
        return log.Error("CPokerCalc::LowHand: %d cards, at most %d can be loaded", count, kMaxCards);
    for (int32_t i = 0; i < count; ++i)
        if (!ValidCard(cards[i], kAceHigh - 1))
            return log.Error(
                "CPokerCalc::LowHand: Card %d is no card: Type:%d Value:%d", i, cards[i].type, cards[i].value);
    int32_t const boardCount = count - 4;
    int32_t best = 0;
    for (int32_t h1 = 0; h1 < 4; ++h1) {
        for (int32_t h2 = h1 + 1; h2 < 4; ++h2) {
            for (int32_t a = 0; a < boardCount; ++a) {
                for (int32_t b = a + 1; b < boardCount; ++b) {
                    for (int32_t c = b + 1; c < boardCount; ++c) {
                        int32_t ranks[5] = { cards[h1].value + 1, cards[h2].value + 1, cards[4 + a].value + 1,
                            cards[4 + b].value + 1, cards[4 + c].value + 1 };
                        std::sort(ranks, ranks + 5, std::greater<>());
                        if (ranks[0] > 8 || std::adjacent_find(ranks, ranks + 5) != ranks + 5)
                            continue;
                        int32_t low = 0;
                        for (int32_t rank : ranks)
                            low += 1 << rank;
                        if (best == 0 || low < best) {
                            best = low;
                            std::copy(ranks, ranks + 5, m_lowValues);
                        }
                    }
                }
            }
        }
    }
    return best;
}

int32_t CPokerCalc::GetSortedCards(cardarray* out) const
{
    if (!out)
        return 0;
    for (int32_t i = 0; i < m_sortedCount; ++i)
        out[i] = *m_sorted[i];
    return m_sortedCount;
}

void CPokerCalc::PrintSorted() const
{
    log.Debug("-----> Final Hand <-----\n");
    for (int32_t i = 0; i < m_sortedCount; ++i)
        if (m_sorted[i])
            log.Debug("Card %d: Type:%d Value:%d\n", i, m_sorted[i]->type, m_sorted[i]->value);
    log.Debug("---------------------------\n");
}

void CPokerCalc::PrintSortedLow() const
{
    log.Debug("-----> Final Low Hand <-----\n");
    for (int32_t i = 0; i < 5; ++i)
        log.Debug("Card %d: Value:%d\n", i, m_lowValues[i]);
    log.Debug("---------------------------\n");
}
