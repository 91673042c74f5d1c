/*
 * Ranks poker hands held in one object: m_cards has the loaded cards, m_sorted the hand order as
 * pointers, and m_mainValue and m_kickerValue the strength. BestHand tries the look-up table, then
 * the fixed-count path, then the general load, and the last two rank through HandCompare. Aces
 * come in as value 0 and must stand at 13 before HandCompare runs. The two-of-four game repeats
 * HandCompare for each pair of hole cards and keeps the best. LowHand works straight from its
 * argument and touches only m_lowValues.
 */
#include "common/cards/pokercalc.h"

#include "common/cards/highhand.h"
#include "common/cards/rankpatterntable.h"

#include "groundwork/log/log.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static ox::log::Log const log("game.general.pokercalc");

namespace {

constexpr int32_t kRoyalFlush = 10;
constexpr int32_t kSuits = 5;

uint32_t Bit(int32_t value) { return 1u << value; }

// Without branches, so that checking every card of a hand costs no
// misprediction: the checks are the hot path of every evaluation.
bool ValidCard(cardarray const& card, int32_t maxValue)
{
    // The unsigned casts fold both bounds into one comparison: -1 turns into 4294967295 and fails
    // the upper limit. Cards from a caller are checked against 12, loaded ones against 13.
    return (static_cast<uint32_t>(card.type) < static_cast<uint32_t>(kSuits))
        & (static_cast<uint32_t>(card.value) <= static_cast<uint32_t>(maxValue));
}

int32_t FirstInvalid(cardarray const* cards, int32_t count, int32_t maxValue)
{
    bool valid = true;
    for (int32_t i = 0; i < count; ++i)
        valid &= ValidCard(cards[i], maxValue);
    if (valid)
        return -1;
    int32_t i = 0;
    // Needs no bound of its own: the pass above met a refused card, so the search stops before
    // count.
    while (ValidCard(cards[i], maxValue))
        ++i;
    return i;
}

// Checks and loads cards with the ace high; false, with nothing loaded, for
// anything LoadCards refuses. Inline here, where BestHand spends most of its
// time outside the evaluation.
bool LoadChecked(cardarray* into, cardarray const* cards, int32_t count)
{
    if (!cards || count < 0 || count > CPokerCalc::kMaxCards)
        return false;
    // All cards are checked before the first is written, so a bad last card cannot leave half a
    // hand in `into`.
    bool valid = true;
    for (int32_t i = 0; i < count; ++i)
        valid &= ValidCard(cards[i], CPokerCalc::kAceHigh - 1);
    if (!valid)
        return false;
    // An ace at 13 has the bit 0x2000, above the king's 0x1000; left at 0 it would rank below the
    // two.
    for (int32_t i = 0; i < count; ++i)
        into[i] = { cards[i].type, cards[i].value == 0 ? CPokerCalc::kAceHigh : cards[i].value };
    return true;
}

} // namespace

CPokerCalc::CPokerCalc() = default;

CPokerCalc::~CPokerCalc() = default;

CPokerCalc::CPokerCalc(CPokerCalc const& other) { CopyFrom(other); }

CPokerCalc& CPokerCalc::operator=(CPokerCalc const& other)
{
    // Copying onto itself would hand memcpy overlapping ranges, which it does not allow.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Both copy operations come through here, so a new member has to be added to this list or copies
// will miss it.
void CPokerCalc::CopyFrom(CPokerCalc const& other)
{
    m_mainValue = other.m_mainValue;
    m_kickerValue = other.m_kickerValue;
    std::memcpy(m_cards, other.m_cards, sizeof m_cards);
    // Places that point into the source's cards point into ours; anything a
    // derived game put there itself stays as it is.
    for (int32_t i = 0; i < kMaxCards; ++i) {
        // A place at other.m_cards + 3 becomes m_cards + 3. Copied as it is, it would still read
        // the source's cards, even after the source is gone.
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

// One bit for each value, so a sum over different values is decided by the highest card first: a
// king, 4096, outweighs queen, jack and ten together, 3584. The suit plays no part.
int32_t CPokerCalc::GetCardValue(int32_t value, int32_t /*type*/)
{
    if (value < 0 || value > kAceHigh)
        return 0;
    return static_cast<int32_t>(Bit(value));
}

int32_t CPokerCalc::GetHandValue(int32_t category)
{
    // The table has entries for categories 0 to 10 only.
    if (category < 0 || category > kRoyalFlush)
        return 0;
    return highhand::kCategoryBits[category];
}

char const* CPokerCalc::HandName(int32_t /*category*/) const { return nullptr; }

// The reason for a refusal is worked out only after the quick load has failed, so good cards never
// pay for it. m_cardCount changes only on success; `method` names the caller in the log line.
bool CPokerCalc::LoadCards(cardarray const* cards, int32_t count, char const* method)
{
    if (LoadChecked(m_cards, cards, count)) {
        m_cardCount = count;
        return true;
    }
    // Has to come before FirstInvalid, which reads through `cards` up to `count`.
    if (!cards || count < 0 || count > kMaxCards)
        return log.Error("CPokerCalc::%s: %d cards, at most %d can be loaded", method, count, kMaxCards);
    int32_t const i = FirstInvalid(cards, count, kAceHigh - 1);
    return log.Error(
        "CPokerCalc::%s: Card %d is no card: Type:%d Value:%d", method, i, cards[i].type, cards[i].value);
}

// The usual hand of the usual call, from the tables: false, with nothing
// loaded, for everything else. A game that overrides HandCompare sees every
// evaluation. Inline in BestHand: most of its cost would otherwise be the
// call.
template<int32_t N>
[[gnu::always_inline]] inline bool CPokerCalc::TableHand(cardarray const* cards, int32_t& category, int32_t aceLow)
{
    // typeid compares the exact class, so any derived class goes the longer way, with or without
    // an override. So do ace-low values 1 to 12.
    if ((aceLow != 0 && aceLow != kAceHigh) || typeid(*this) != typeid(CPokerCalc))
        return false;
    highhand::Result result;
    if (!highhand::RankPatternTable::For<N>().template Evaluate<N>(cards, aceLow, m_cards, m_sorted, result))
        return false;
    // The category first: written through a reference, it could be any of
    // the members, and the caller would read the main value back.
    category = result.category;
    // BestHand returns right after this, ahead of its own resets, so the counts, the flag and both
    // values must be set here or they would keep the previous hand's.
    m_cardCount = N;
    m_sortedCount = N;
    m_twoOfFour = 0;
    m_mainValue = static_cast<int32_t>(result.main);
    m_kickerValue = static_cast<int32_t>(result.kicker);
    return true;
}

// Returns the main value, or 0 on failure. Two hands with the same main value are told apart by
// m_kickerValue, so a caller that ranks players needs both.
int32_t CPokerCalc::BestHand(
    cardarray const* cards, int32_t count, int32_t& category, int32_t boardOnly, int32_t aceLow, int32_t twoOfFour)
{
    // The usual call first, before anything is reset: the look-up sets all
    // it leaves behind.
    bool const usual = cards && !(boardOnly | twoOfFour);
    if (usual) {
        switch (count) {
        case 5:
            if (TableHand<5>(cards, category, aceLow))
                return m_mainValue;
            break;
        case 6:
            if (TableHand<6>(cards, category, aceLow))
                return m_mainValue;
            break;
        case 7:
            if (TableHand<7>(cards, category, aceLow))
                return m_mainValue;
            break;
        default:
            break;
        }
    }
    // Cleared before the checks below, so an error return does not leave the strength of an
    // earlier hand behind.
    category = 0;
    m_twoOfFour = 0;
    m_mainValue = m_kickerValue = 0;
    // This is the value an ace may take at the bottom of a straight: 0 allows A-2-3-4-5, 4 allows
    // A-6-7-8-9, where the six has value 5, and 13 allows neither.
    if (aceLow < 0 || aceLow > kAceHigh)
        return log.Error("CPokerCalc::BestHand: Ace-low value %d out of range", aceLow);
    // What the table declined, such as a derived game's cards or an ace-low value of 4, still gets
    // the fixed count. A refused card falls through to the general load, which logs it.
    if (usual) {
        switch (count) {
        case 5:
            if (BestHighHand<5>(cards, category, aceLow))
                return m_mainValue;
            break;
        case 6:
            if (BestHighHand<6>(cards, category, aceLow))
                return m_mainValue;
            break;
        case 7:
            if (BestHighHand<7>(cards, category, aceLow))
                return m_mainValue;
            break;
        default:
            break;
        }
    }
    // LoadCards makes the same checks again, so it is reached only with cards that fail them and
    // serves to log why.
    if (LoadChecked(m_cards, cards, count))
        m_cardCount = count;
    else if (!LoadCards(cards, count, "BestHand"))
        return 0;
    // Wins over boardOnly when both are set. The first four cards are taken as the hole cards, the
    // others as the board.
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
    // Every loaded card is given back its ace as 0, ranked or not; m_sorted points at the same
    // cards and so shows the change too.
    for (int32_t i = 0; i < count; ++i)
        if (m_cards[i].value == kAceHigh)
            m_cards[i].value = 0;
    return m_mainValue;
}

// The usual call, a high hand of five to seven cards, with a fixed count:
// false, with nothing loaded, when a card is refused (the caller says why).
template<int32_t N> bool CPokerCalc::BestHighHand(cardarray const* cards, int32_t& category, int32_t aceLow)
{
#if defined(__SSE2__)
    // Two cards a register, suit and value lanes side by side: checking,
    // loading and giving the aces back cost a few steps for all the cards.
    constexpr int32_t kPairs = (N + 1) / 2;
    // An odd N leaves the last card alone in its register. With N = 7 there are four steps, and
    // the one at k = 3 loads eight bytes, since sixteen would run past cards[6]. The empty half is
    // zero and passes the checks.
    auto const load = [](cardarray const* from, int32_t k) {
        auto const* at = reinterpret_cast<__m128i const*>(from + 2 * k);
        return 2 * k + 1 < N ? _mm_loadu_si128(at) : _mm_loadl_epi64(at);
    };
    auto const store = [](cardarray* to, int32_t k, __m128i pair) {
        auto* at = reinterpret_cast<__m128i*>(to + 2 * k);
        if (2 * k + 1 < N)
            _mm_storeu_si128(at, pair);
        else
            _mm_storel_epi64(at, pair);
    };
    __m128i const zero = _mm_setzero_si128();
    // _mm_setr_epi32 lists the lanes in memory order, so the limits line up with each card's suit
    // and then its value.
    __m128i const limits = _mm_setr_epi32(kSuits - 1, kAceHigh - 1, kSuits - 1, kAceHigh - 1);
    // The suit lanes hold 0, so the same mask steps can run over whole registers, on loading and
    // on giving back, without changing a suit.
    __m128i const aces = _mm_setr_epi32(0, kAceHigh, 0, kAceHigh);
    __m128i pairs[kPairs];
    // A lane above its limit or below zero becomes all ones and stays set through the or, so one
    // test after the loop covers the whole hand before m_cards is written.
    __m128i refused = zero;
    for (int32_t k = 0; k < kPairs; ++k) {
        pairs[k] = load(cards, k);
        refused
            = _mm_or_si128(refused, _mm_or_si128(_mm_cmpgt_epi32(pairs[k], limits), _mm_cmplt_epi32(pairs[k], zero)));
    }
    if (_mm_movemask_epi8(refused) != 0)
        return false;
#else
    bool valid = true;
    for (int32_t i = 0; i < N; ++i)
        valid &= ValidCard(cards[i], kAceHigh - 1);
    if (!valid)
        return false;
#endif
    m_cardCount = N;
    m_sortedCount = N;
#if defined(__SSE2__)
    // Only a value lane of 0 picks up the 13; a suit of 0 matches as well but is or-ed with 0.
    for (int32_t k = 0; k < kPairs; ++k)
        store(m_cards, k, _mm_or_si128(pairs[k], _mm_and_si128(_mm_cmpeq_epi32(pairs[k], zero), aces)));
#else
    for (int32_t i = 0; i < N; ++i)
        m_cards[i] = { cards[i].type, cards[i].value == 0 ? kAceHigh : cards[i].value };
#endif
    // The places start in the order dealt. HandCompare rearranges these pointers, while the cards
    // in m_cards stay where they are.
    for (int32_t i = 0; i < N; ++i)
        m_sorted[i] = &m_cards[i];
    category = HandCompare(aceLow);
#if defined(__SSE2__)
    // The reverse step: value lanes equal to 13 are cleared to 0. A suit of 0 also matches its
    // lane of `aces`, and clearing it changes nothing.
    for (int32_t k = 0; k < kPairs; ++k) {
        __m128i const pair = load(m_cards, k);
        store(m_cards, k, _mm_andnot_si128(_mm_cmpeq_epi32(pair, aces), pair));
    }
#else
    for (int32_t i = 0; i < N; ++i)
        m_cards[i].value = m_cards[i].value == kAceHigh ? 0 : m_cards[i].value;
#endif
    return true;
}

// Each of the six pairs is ranked with the whole board, and the best attempt's state is set aside,
// because every HandCompare overwrites the members. Needs at least four loaded cards with aces at
// 13.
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
        // The pair must stand in places 0 and 1, where HoleHandCompare looks for the hole cards;
        // the board follows from place 2.
        m_sorted[0] = &m_cards[pair[0]];
        m_sorted[1] = &m_cards[pair[1]];
        for (int32_t i = 0; i < boardCount; ++i)
            m_sorted[2 + i] = &m_cards[4 + i];
        m_sortedCount = boardCount + 2;
        m_firstHole = m_cards[pair[0]];
        m_secondHole = m_cards[pair[1]];
        m_twoOfFour = 1;
        int32_t const result = HandCompare(aceLow);
        // `kept` lets the first pair in whatever its value. After that only a strictly better hand
        // replaces it, so on a tie the earlier pair stays.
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
    // The members now hold the last pair's attempt, so the best one is put back as a whole: order,
    // count, values and hole cards.
    std::copy(keptSorted, keptSorted + kMaxCards, m_sorted);
    m_sortedCount = keptCount;
    m_mainValue = keptMain;
    m_kickerValue = keptKicker;
    m_firstHole = keptHoles[0];
    m_secondHole = keptHoles[1];
    // Cleared so that a later HandCompare is not held to the two-hole-card rule.
    m_twoOfFour = 0;
    for (int32_t i = 0; i < m_cardCount; ++i)
        if (m_cards[i].value == kAceHigh)
            m_cards[i].value = 0;
    // The hole cards are copies, not pointers into m_cards, so the loop above did not reach their
    // aces.
    for (cardarray* hole : { &m_firstHole, &m_secondHole })
        if (hole->value == kAceHigh)
            hole->value = 0;
    category = keptCategory;
    return m_mainValue;
}

// Ranks the cards at m_sorted and reorders the places to match. The category is the result, the
// strength goes to the members, and all three are 0 on failure.
int32_t CPokerCalc::HandCompare(int32_t aceLow)
{
    m_mainValue = m_kickerValue = 0;
    if (aceLow < 0 || aceLow > kAceHigh)
        return log.Error("CPokerCalc::HandCompare: Ace-low value %d out of range", aceLow);
    if (m_sortedCount < 0 || m_sortedCount > kMaxHighCards)
        return log.Error("CPokerCalc::HandCompare: %d cards, at most %d make a hand", m_sortedCount, kMaxHighCards);
    // EvaluateQuick takes no null pointers but checks suits and values itself, so this is all that
    // has to be known before it.
    bool placed = true;
    for (int32_t i = 0; i < m_sortedCount; ++i)
        placed &= m_sorted[i] != nullptr;
    highhand::Result quick;
    // With two hole cards and four or five on the board, the best five of all might use one hole
    // card or none, so such hands must not be ranked freely.
    if (placed && (!m_twoOfFour || m_sortedCount <= 5)
        && highhand::EvaluateQuick(m_sorted, m_sortedCount, aceLow, m_sorted, quick)) {
        m_mainValue = static_cast<int32_t>(quick.main);
        m_kickerValue = static_cast<int32_t>(quick.kicker);
        return quick.category;
    }
    // Reached when the quick way declined. Evaluate indexes arrays by suit and shifts by value, so
    // both must be in range first; 13 is allowed, as aces are high by now.
    for (int32_t i = 0; i < m_sortedCount; ++i)
        if (!m_sorted[i] || !ValidCard(*m_sorted[i], kAceHigh))
            return log.Error("CPokerCalc::HandCompare: Sorted place %d holds no card", i);
    if (m_twoOfFour && m_sortedCount > 5)
        return HoleHandCompare(aceLow);
    highhand::Result const result = highhand::Evaluate(m_sorted, m_sortedCount, aceLow, m_sorted);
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
    // HandCompare sends six or seven cards here, so the board has four or five and the loops try 4
    // or 10 choices of three.
    int32_t const boardCount = m_sortedCount - 2;
    highhand::Result best;
    bool found = false;
    cardarray* bestOrder[5] {};
    int32_t bestChoice[3] {};
    for (int32_t a = 0; a < boardCount; ++a) {
        for (int32_t b = a + 1; b < boardCount; ++b) {
            for (int32_t c = b + 1; c < boardCount; ++c) {
                cardarray* five[5] = { m_sorted[0], m_sorted[1], board[a], board[b], board[c] };
                // A separate array, because m_sorted is still the source of the choices to come.
                cardarray* order[5];
                highhand::Result const result = highhand::Evaluate(five, 5, aceLow, order);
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
    // `board` points into m_sorted, so the one or two unused cards must be collected before the
    // best five are written over it.
    cardarray* rest[kMaxHighCards];
    int32_t restCount = 0;
    for (int32_t i = 0; i < boardCount; ++i)
        if (i != bestChoice[0] && i != bestChoice[1] && i != bestChoice[2])
            rest[restCount++] = board[i];
    highhand::SortByValue(rest, restCount);
    std::copy(bestOrder, bestOrder + 5, m_sorted);
    std::copy(rest, rest + restCount, m_sorted + 5);
    m_mainValue = static_cast<int32_t>(best.main);
    m_kickerValue = static_cast<int32_t>(best.kicker);
    return best.category;
}

// Finds the best low hand of five different ranks, none above eight, from two of the first four
// cards and three of the others. Suits are not compared, so straights and flushes do not count
// against it. A smaller result is better; 0 means there is none.
int32_t CPokerCalc::LowHand(cardarray const* cards, int32_t count)
{
    std::fill(std::begin(m_lowValues), std::end(m_lowValues), 0);
    // Four hole cards and three on the board are the least that can make a low, so fewer is an
    // ordinary 0 without a log line.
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
                        // Adding 1 makes the ace 1 and the eight 8, so ranks read as printed on
                        // the cards.
                        int32_t ranks[5] = { cards[h1].value + 1, cards[h2].value + 1, cards[4 + a].value + 1,
                            cards[4 + b].value + 1, cards[4 + c].value + 1 };
                        // Descending order puts the highest rank first for the limit of eight and
                        // brings equal ranks together, which adjacent_find depends on.
                        std::sort(ranks, ranks + 5, std::greater<>());
                        if (ranks[0] > 8 || std::adjacent_find(ranks, ranks + 5) != ranks + 5)
                            continue;
                        // With one bit for each rank, the highest card decides first: 7-6-5-4-3
                        // gives 248 and beats 8-4-3-2-1 with 286. The lowest possible sum is 62,
                        // so 0 is free to mean none found.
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

// `out` needs room for m_sortedCount cards. They are copies and stay as they are when the next
// hand is loaded.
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

// These are ranks, one above the card values used elsewhere; five zeros are what LowHand leaves
// when no hand qualifies.
void CPokerCalc::PrintSortedLow() const
{
    log.Debug("-----> Final Low Hand <-----\n");
    for (int32_t i = 0; i < 5; ++i)
        log.Debug("Card %d: Value:%d\n", i, m_lowValues[i]);
    log.Debug("---------------------------\n");
}
