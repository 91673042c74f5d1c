/*
 * Checks the card shoe CDeck: filling it, drawing it empty, adding and removing single values,
 * copying, saving to and loading from a table's var store, and the spread of first draws. The shoe
 * keeps one list node per distinct value with a count, so the tests flatten that list into value
 * and count pairs and compare them in list order. For loading, a test can plant its own bytes in
 * the store of a DeckTable, which ReStore then reads. Refusals that log are checked through the
 * lines a CaptureSink gathers while it is in scope.
 */
#include "common/cards/card.h"
#include "common/cards/deck.h"
#include "servertablefixture.h"

#include "groundwork/log/capturesink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace {

// A server table whose var store the test can fill with stored bytes.
class DeckTable : public TestServerGame {
public:
    using CServerTableBase::m_varStore;

    // Lays each number out as four bytes, lowest first, whatever the byte order of the host:
    // 0x01020304 becomes 04 03 02 01.
    void Adopt(std::vector<uint32_t> const& longs)
    {
        auto* data = new uint8_t[longs.size() * 4 + 1];
        for (size_t i = 0; i < longs.size(); ++i)
            for (int b = 0; b < 4; ++b)
                data[i * 4 + b] = static_cast<uint8_t>(longs[i] >> (8 * b));
        // The size handed over counts four bytes per number and leaves out the one extra byte
        // allocated.
        m_varStore.Adopt(data, static_cast<uint32_t>(longs.size() * 4));
    }
};

// Keeps the list order, so comparing two results checks where the nodes stand as well as their
// counts. An empty shoe gives an empty vector.
std::vector<std::pair<uint32_t, uint32_t>> Contents(CDeck const& deck)
{
    std::vector<std::pair<uint32_t, uint32_t>> cards;
    for (CNode* node = deck.Cards().GetHeadNode(); node; node = node->next) {
        auto const* card = static_cast<CCard const*>(node->item);
        cards.emplace_back(card->GetValue(), card->GetCount());
    }
    return cards;
}

class DeckTest : public ::testing::Test {
protected:
    // Built before the test body runs and destroyed after it, so it outlives the decks a test
    // declares locally.
    HostGlobals m_host;
};

TEST_F(DeckTest, SixDecksHoldEveryValueSixTimesAndDrawOutWhole)
{
    CDeck deck;
    ASSERT_EQ(deck.Init(6, 52), 1);
    EXPECT_EQ(deck.GetNumCardsLeft(), 312u);
    auto const cards = Contents(deck);
    ASSERT_EQ(cards.size(), 52u);
    // A fresh shoe lists its values in ascending order, which is why the index can serve as the
    // expected value.
    for (uint32_t value = 0; value < 52; ++value)
        EXPECT_EQ(cards[value], std::make_pair(value, 6u));

    std::vector<int> drawn(52);
    // The draw order is random, so only the tally per value is compared. The range check has to
    // come before the value is used as an index into `drawn`.
    for (int i = 0; i < 312; ++i) {
        int ok = 0;
        uint32_t const value = deck.GetCard(ok);
        ASSERT_EQ(ok, 1);
        ASSERT_LT(value, 52u);
        ++drawn[value];
    }
    EXPECT_EQ(drawn, std::vector<int>(52, 6));
    EXPECT_EQ(deck.GetNumCardsLeft(), 0u);
    // A value whose last card is drawn must leave the list; a node with a count of 0 would show up
    // here.
    EXPECT_EQ(deck.Cards().GetNumNodes(), 0);

    ox::log::CaptureSink sink;
    // Starts at 1 to prove that GetCard clears it. The returned 0 is also a valid card value, so
    // only `ok` tells an empty shoe from a drawn 0.
    int ok = 1;
    EXPECT_EQ(deck.GetCard(ok), 0u);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(sink.Lines(), std::vector<std::string> { "game.general.deck: CDeck::GetCard: No cards in list." });

    // Shuffle refills it.
    ASSERT_EQ(deck.Shuffle(), 1);
    EXPECT_EQ(deck.GetNumCardsLeft(), 312u);
}

TEST_F(DeckTest, AShoeWhoseCountPassesThirtyTwoBitsIsRefused)
{
    ox::log::CaptureSink sink;
    CDeck deck;
    // 65536 * 65537 is 4295032832, above the 32-bit limit of 4294967295; cut to 32 bits it would
    // pass for a shoe of 65536 cards.
    EXPECT_EQ(deck.Init(0x10000, 0x10001), 0);
    EXPECT_EQ(deck.GetNumCardsLeft(), 0u);
    EXPECT_TRUE(sink.Contains("CDeck::Shuffle: Too many cards (65536 decks of 65537 values)."));
    // 65536 * 65535 is 4294901760, or 0xFFFF0000, and still fits. The same object is used again,
    // so a refused Init must not spoil the next one.
    EXPECT_EQ(deck.Init(0x10000, 0xFFFF), 1) << "just inside";
    EXPECT_EQ(deck.GetNumCardsLeft(), 0xFFFF0000u);
}

TEST_F(DeckTest, AddAndRemoveCards)
{
    CDeck deck;
    ASSERT_EQ(deck.Init(1, 4), 1);
    ASSERT_EQ(deck.RemoveCard(1), 1);
    EXPECT_EQ(deck.RemoveCard(1), 0); // in range but gone: no line
    EXPECT_EQ(deck.GetNumCardsLeft(), 3u);
    ASSERT_EQ(deck.AddCard(1), 1); // back at the end
    ASSERT_EQ(deck.AddCard(2), 1);
    using Cards = std::vector<std::pair<uint32_t, uint32_t>>;
    // Adding raises the count of a node that is still listed, so 2 stays in place with two cards.
    // The 1 had lost its node and returns behind 3.
    EXPECT_EQ(Contents(deck), (Cards { { 0, 1 }, { 2, 2 }, { 3, 1 }, { 1, 1 } }));
    EXPECT_EQ(deck.GetNumCardsLeft(), 5u);

    ox::log::CaptureSink sink;
    // With four values the range is 0 to 3, so 4 is the first value refused. Neither refusal may
    // change the count of 5.
    EXPECT_EQ(deck.AddCard(4), 0);
    EXPECT_EQ(deck.RemoveCard(7), 0);
    EXPECT_EQ(sink.Lines(),
        (std::vector<std::string> { "game.general.deck: CDeck::AddCard: Value 4 out of range.",
            "game.general.deck: CDeck::RemoveCard: Value 7 out of range." }));
    EXPECT_EQ(deck.GetNumCardsLeft(), 5u);
}

TEST_F(DeckTest, CopiesOwnTheirCards)
{
    CDeck deck;
    ASSERT_EQ(deck.Init(2, 3), 1);
    CDeck copy(deck);
    CDeck assigned;
    assigned = deck;
    int ok = 0;
    // Draws all 2 * 3 cards from the copy. If copies shared nodes with their source, the other two
    // decks would lose cards as well.
    for (int i = 0; i < 6; ++i)
        copy.GetCard(ok);
    EXPECT_EQ(copy.GetNumCardsLeft(), 0u);
    EXPECT_EQ(deck.GetNumCardsLeft(), 6u);
    EXPECT_EQ(Contents(deck), Contents(assigned));
    EXPECT_EQ(assigned.GetNumCardsLeft(), 6u);
}

TEST_F(DeckTest, StoreAndReStoreGiveTheSameShoe)
{
    DeckTable table;
    ASSERT_EQ(table.InitVarStore(), 1);
    CDeck deck;
    ASSERT_EQ(deck.Init(2, 10), 1);
    int ok = 0;
    // Leaves 20 - 7 + 1 = 14 cards in a shoe that is no longer fresh. If no 9 was drawn, it now
    // holds three of them from two decks, which ReStore has to accept too.
    for (int i = 0; i < 7; ++i)
        deck.GetCard(ok);
    deck.AddCard(9);
    ASSERT_EQ(deck.Store(&table), 1);

    // Feeds the written bytes back through Adopt, the way the corrupt cases get theirs. They are
    // copied out before the store is given its new content.
    auto* bytes = new uint8_t[table.m_varStore.Count()];
    std::memcpy(bytes, table.m_varStore.Data(), table.m_varStore.Count());
    table.m_varStore.Adopt(bytes, table.m_varStore.Count());
    CDeck restored;
    ASSERT_EQ(restored.ReStore(&table), 1);
    EXPECT_EQ(Contents(restored), Contents(deck));
    EXPECT_EQ(restored.GetNumCardsLeft(), deck.GetNumCardsLeft());
    EXPECT_EQ(restored.GetDecks(), 2u);
    EXPECT_EQ(restored.GetValues(), 10u);
    // Nothing left over means ReStore read exactly as much as Store wrote.
    EXPECT_EQ(table.m_varStore.Count(), 0u);

    ox::log::CaptureSink sink;
    EXPECT_EQ(deck.Store(nullptr), 0);
    EXPECT_EQ(deck.ReStore(nullptr), 0);
    EXPECT_EQ(sink.Lines().size(), 2u);
}

TEST_F(DeckTest, ReStoreRefusesWhatIsNoShoe)
{
    struct Case {
        char const* what;
        std::vector<uint32_t> stored; // decks, values, left, n, then value and count pairs
        char const* line;
    };
    // Cards are numbered from 0 in the messages. In the first row the header 1, 4, 2, 2 is
    // followed by the pairs (0, 1) and (4, 1); 4 is not below the 4 values, so card 1 is refused.
    // In the last row only one pair is stored, and the next one reads as 0 and 0, which ends the
    // huge loop at card 1.
    Case const cases[] = {
        { "value not below values", { 1, 4, 2, 2, 0, 1, 4, 1 }, "card 1 has value 4 and count 1" },
        { "count of 0", { 1, 4, 2, 2, 0, 2, 1, 0 }, "card 1 has value 1 and count 0" },
        { "same value twice", { 1, 4, 2, 2, 3, 1, 3, 1 }, "card 1 has value 3 and count 1" },
        { "total other than left", { 1, 4, 5, 2, 0, 1, 1, 1 }, "the cards add up to 2, not 5" },
        { "more cards than values", { 1, 2, 9, 3, 0, 3, 1, 3, 2, 3 }, "3 cards of 2 values and 9 left" },
        { "pairs beyond the stored bytes", { 1, 4000000000u, 4000000000u, 4000000000u, 0, 1 },
            "card 1 has value 0 and count 0" },
    };
    for (auto const& c : cases) {
        DeckTable table;
        table.Adopt(c.stored);
        CDeck deck;
        // Gives the deck three cards first, so the zeros below show that a refused ReStore empties
        // the shoe instead of keeping the old cards.
        ASSERT_EQ(deck.Init(1, 3), 1);
        ox::log::CaptureSink sink;
        EXPECT_EQ(deck.ReStore(&table), 0) << c.what;
        EXPECT_EQ(deck.GetNumCardsLeft(), 0u) << c.what;
        EXPECT_EQ(deck.Cards().GetNumNodes(), 0) << c.what;
        EXPECT_TRUE(sink.Contains(std::string("CDeck::ReStore: Stored deck is corrupt: ") + c.line)) << c.what;
        int ok = 1;
        EXPECT_EQ(deck.GetCard(ok), 0u);
        EXPECT_EQ(ok, 0);
    }
    // An empty shoe is a shoe.
    DeckTable table;
    // One deck of four values with nothing left and no pairs: the sum of 0 agrees with the stored
    // 0.
    table.Adopt({ 1, 4, 0, 0 });
    CDeck deck;
    EXPECT_EQ(deck.ReStore(&table), 1);
}

TEST_F(DeckTest, FirstDrawsFromFreshDecksAreUniform)
{
    // 52 values, 200 expected hits each; chi-square with 51 degrees of
    // freedom stays below 87.97 with probability 0.999.
    constexpr int kValues = 52;
    constexpr int kDraws = kValues * 200;
    std::vector<int> hits(kValues);
    for (int i = 0; i < kDraws; ++i) {
        // A new deck for each draw keeps the draws independent; later draws from one deck would
        // depend on the cards already gone.
        CDeck deck;
        ASSERT_EQ(deck.Init(1, kValues), 1);
        int ok = 0;
        uint32_t const value = deck.GetCard(ok);
        ASSERT_EQ(ok, 1);
        ++hits[value];
    }
    // Each value adds its squared distance from 200 divided by 200, so a value drawn 220 times
    // adds 400 / 200 = 2.
    double chiSquare = 0;
    for (int count : hits)
        chiSquare += (count - 200.0) * (count - 200.0) / 200.0;
    EXPECT_LT(chiSquare, 87.97);
}

} // namespace
