/*
 * Keeps a shoe as a linked list of heap-allocated cards, one node per value, beside a running
 * total of the copies left. Init sets the dimensions and Shuffle rebuilds the full list from them;
 * cards are then drawn at random, removed by value or put back. Each change to a card's count must
 * be matched in the total, because the random draw uses it as its range. Store and ReStore write
 * and read the same sequence of numbers, so they have to change together.
 */
#include "common/cards/deck.h"

#include "common/cards/card.h"
#include "common/servertable/servertablebase.h"
#include "groundwork/container/node.h"
#include "groundwork/log/log.h"
#include "groundwork/random/random.h"

#include <cinttypes>
#include <new>
#include <unordered_set>

static ox::log::Log const log("game.general.deck");

CDeck::~CDeck()
{
    if (!Exit())
        log.Error("CDeck::~CDeck: Exit call failed.");
}

CDeck::CDeck(CDeck const& other) { CopyFrom(other); }

CDeck& CDeck::operator=(CDeck const& other)
{
    // Without this test, a self-assignment would delete the cards before copying them.
    if (this != &other) {
        Exit();
        CopyFrom(other);
    }
    return *this;
}

// Appends to the list, so it must be empty on entry. The total is summed from the cards actually
// added and still fits the list if an allocation fails.
void CDeck::CopyFrom(CDeck const& other)
{
    m_decks = other.m_decks;
    m_values = other.m_values;
    m_cardsLeft = 0;
    for (CNode* node = other.m_cards.GetHeadNode(); node; node = node->next) {
        auto const* card = static_cast<CCard const*>(node->item);
        if (card && Append(card->GetValue(), card->GetCount()))
            m_cardsLeft += card->GetCount();
    }
}

int32_t CDeck::Init(uint32_t decks, uint32_t values)
{
    m_decks = decks;
    m_values = values;
    m_cardsLeft = 0;
    if (!Shuffle())
        return log.Error("CDeck::Init: Failed to shuffle deck.");
    return 1;
}

int32_t CDeck::Shuffle()
{
    if (!Exit())
        return log.Error("CDeck::Shuffle: Exit call failed.");
    m_cardsLeft = 0;
    // The count of cards left is 32 bits wide, as the saved table state has it.
    if (uint64_t(m_decks) * m_values > UINT32_MAX)
        return log.Error("CDeck::Shuffle: Too many cards (%u decks of %u values).", m_decks, m_values);
    // For 8 decks of 52 values this makes 52 cards, valued 0 to 51, with 8 copies each and 416
    // cards left.
    for (uint32_t value = 0; value < m_values; ++value) {
        if (!Append(value, m_decks))
            return log.Error("CDeck::Shuffle: Out of memory.");
        m_cardsLeft += m_decks;
    }
    return 1;
}

int32_t CDeck::Exit()
{
    bool clean = true;
    for (CNode* node = m_cards.GetHeadNode(); node; node = node->next) {
        // A null item is only noted here, so the remaining cards are still freed and the list is
        // emptied before the error is reported.
        if (!node->item)
            clean = false;
        delete static_cast<CCard*>(node->item);
        node->item = nullptr;
    }
    m_cards.KillAll();
    if (!clean)
        return log.Error("CDeck::Exit: Found a card pointer that is NULL.");
    return 1;
}

bool CDeck::Append(uint32_t value, uint32_t count)
{
    auto* card = new (std::nothrow) CCard(value, count);
    if (!card)
        return false;
    if (!m_cards.InsertLast(card)) {
        // The list did not take the card, so it is still owned here.
        delete card;
        return false;
    }
    return true;
}

CCard* CDeck::FindCard(uint32_t value) const
{
    for (CNode* node = m_cards.GetHeadNode(); node; node = node->next) {
        auto* card = static_cast<CCard*>(node->item);
        if (card && card->GetValue() == value)
            return card;
    }
    return nullptr;
}

int32_t CDeck::AddCard(uint32_t value)
{
    if (value >= m_values)
        return log.Error("CDeck::AddCard: Value %u out of range.", value);
    // A value whose last copy was taken has lost its node, so it comes back as a new card at the
    // end of the list.
    if (CCard* card = FindCard(value))
        card->IncCount();
    else if (!Append(value, 1))
        return log.Error("CDeck::AddCard: Out of memory.");
    ++m_cardsLeft;
    return 1;
}

int32_t CDeck::RemoveCard(uint32_t value)
{
    if (value >= m_values)
        return log.Error("CDeck::RemoveCard: Value %u out of range.", value);
    CCard* card = FindCard(value);
    // A value with no card left is an ordinary outcome and returns 0 without a log line.
    if (!card)
        return 0;
    if (!card->DecCount())
        return log.Error("CDeck::RemoveCard: Failed to decrease count of card of value %u.", value);
    // Delete takes no argument and works on the list's current position, as in GetCard, so the
    // lookup has to come directly before it.
    if (card->GetCount() == 0 && m_cards.IsItemInList(card)) {
        m_cards.Delete();
        delete card;
    }
    --m_cardsLeft;
    return 1;
}

uint32_t CDeck::GetCard(int& ok)
{
    // Since 0 is also a valid card value, callers must tell success by ok and not by the result.
    ok = 0;
    if (m_cards.GetNumNodes() == 0)
        return log.Error("CDeck::GetCard: No cards in list.");
    if (m_cardsLeft == 0)
        return log.Error("CDeck::GetCard: No cards left.");
    int randomOk = 0;
    // The draw is a position among all remaining copies, laid end to end in list order, which
    // weights each value by its count. With counts 3, 1 and 4, a draw of 3 passes the first card,
    // becomes 0 and picks the second.
    uint32_t left = xRand(m_cardsLeft, &randomOk);
    if (!randomOk)
        log.Error("CDeck::GetCard: Failed to get a random number lower than %u.", m_cardsLeft);
    for (m_cards.First(); m_cards.Exists(); m_cards.Next()) {
        auto* card = static_cast<CCard*>(m_cards.Get());
        if (!card || left >= card->GetCount()) {
            if (card)
                left -= card->GetCount();
            continue;
        }
        uint32_t const value = card->GetValue();
        card->DecCount();
        if (card->GetCount() == 0) {
            m_cards.Delete();
            delete card;
        }
        --m_cardsLeft;
        ok = randomOk;
        return value;
    }
    return log.Error("CDeck::GetCard: Not enough cards in the deck.");
}

int32_t CDeck::Store(CServerTableBase* table)
{
    if (!table)
        return log.Error("CDeck::Store: No table.");
    // Checking the whole list before the first write keeps a failure from leaving half a record in
    // the table.
    for (CNode* node = m_cards.GetHeadNode(); node; node = node->next)
        if (!node->item)
            return log.Error("CDeck::Store: Found a NULL card pointer.");
    // A fresh shoe of 2 decks and 3 values is stored as 2, 3, 6, 3, followed by the pairs 0 2, 1 2
    // and 2 2.
    table->SSAddLong(m_decks);
    table->SSAddLong(m_values);
    table->SSAddLong(m_cardsLeft);
    table->SSAddLong(static_cast<uint32_t>(m_cards.GetNumNodes()));
    for (CNode* node = m_cards.GetHeadNode(); node; node = node->next) {
        auto const* card = static_cast<CCard const*>(node->item);
        table->SSAddLong(card->GetValue());
        table->SSAddLong(card->GetCount());
    }
    return 1;
}

int32_t CDeck::ReStore(CServerTableBase* table)
{
    if (!Exit())
        return log.Error("CDeck::ReStore: Exit call failed.");
    m_cardsLeft = 0;
    if (!table)
        return log.Error("CDeck::ReStore: No table.");
    uint32_t const decks = table->SSGetLong();
    uint32_t const values = table->SSGetLong();
    uint32_t const cardsLeft = table->SSGetLong();
    uint32_t const count = table->SSGetLong();
    // Each card is a distinct value with at least one copy, so a count beyond
    // either is not a shoe. A count beyond the stored bytes ends at the first
    // pair read past them, which comes back with a count of 0.
    if (count > values || count > cardsLeft)
        return log.Error(
            "CDeck::ReStore: Stored deck is corrupt: %u cards of %u values and %u left.", count, values, cardsLeft);
    std::unordered_set<uint32_t> seen;
    // A 32-bit sum could wrap and match by accident: 4294967295 and 4 copies would add up to 3.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t const value = table->SSGetLong();
        uint32_t const copies = table->SSGetLong();
        // The insert reports false for a repeated value, which FindCard could never reach behind
        // the first card.
        if (value >= values || copies == 0 || !seen.insert(value).second) {
            Exit();
            return log.Error(
                "CDeck::ReStore: Stored deck is corrupt: card %u has value %u and count %u.", i, value, copies);
        }
        if (!Append(value, copies)) {
            Exit();
            return log.Error("CDeck::ReStore: Out of memory.");
        }
        total += copies;
    }
    if (total != cardsLeft) {
        Exit();
        return log.Error(
            "CDeck::ReStore: Stored deck is corrupt: the cards add up to %" PRIu64 ", not %u.", total, cardsLeft);
    }
    // Set only once every check has passed. A failed restore leaves an empty deck with its former
    // dimensions, from which Shuffle can still rebuild.
    m_decks = decks;
    m_values = values;
    m_cardsLeft = cardsLeft;
    return 1;
}
