#pragma once

#include "groundwork/container/llist.h"

#include <cstdint>

class CCard;
class CServerTableBase;

// The card shoe of a server-side card game: card values 0 to values - 1 (their
// meaning is the game's), drawn at random without replacement, refilled by
// Shuffle, and kept in the table's var store across a crash restore.
//
// Results are 1 for success and 0 for failure after one line on
// "game.general.deck". Belongs to its table's thread; nothing is locked.
// Copies own their own cards.
class CDeck {
public:
    CDeck() = default;
    // Exit; a failure is only logged.
    virtual ~CDeck();
    CDeck(CDeck const& other);
    CDeck& operator=(CDeck const& other);

    // `decks` copies of every value from 0 to values - 1.
    int32_t Init(uint32_t decks, uint32_t values);
    // Refills the shoe with decks copies of every value, in ascending order.
    int32_t Shuffle();
    // Deletes every card; the count of cards left stays as it is.
    int32_t Exit();
    // One more copy of `value`; a value that ran out comes back at the end.
    int32_t AddCard(uint32_t value);
    // One copy less; 0 without a line when the value is in range but no
    // longer in the shoe.
    int32_t RemoveCard(uint32_t value);
    // Draws one card, each copy equally likely. `ok` is 1 when the random
    // source succeeded and a card was drawn; the result is 0 on failure.
    uint32_t GetCard(int& ok);
    [[nodiscard]] uint32_t GetNumCardsLeft() const { return m_cardsLeft; }

    // Appends decks, values, cards left, the number of cards and each card's
    // value and count to the table's var store.
    int32_t Store(CServerTableBase* table);
    // Reads back what Store wrote. A stored shoe that cannot be one (a value
    // not below values, a count of 0, a value twice, more cards than values or
    // a total other than cards left) leaves the deck empty with result 0.
    int32_t ReStore(CServerTableBase* table);

    // The cards still in the shoe, in the order they were added; for walks
    // that must not change the deck.
    [[nodiscard]] CLList const& Cards() const { return m_cards; }
    [[nodiscard]] uint32_t GetDecks() const { return m_decks; }
    [[nodiscard]] uint32_t GetValues() const { return m_values; }

private:
    CCard* FindCard(uint32_t value) const;
    // Appends a card; false when it cannot be had.
    bool Append(uint32_t value, uint32_t count);
    void CopyFrom(CDeck const& other);

    uint32_t m_decks { 0 };
    uint32_t m_values { 0 };
    uint32_t m_cardsLeft { 0 };
    CLList m_cards; // owned CCard*
};
