// Var-store blobs as the database hands them back after a crash, read into a
// deck; a restored shoe must hold what it says.
#include "common/cards/card.h"
#include "common/cards/deck.h"
#include "common/testing/quietservergame.h"
#include "groundwork/container/node.h"
#include "groundwork/testing/hostglobals.h"

#include <cstdint>
#include <cstring>

namespace {

// A table whose var store hands back the fuzzed blob.
class Table : public QuietServerGame<> {
public:
    Table()
        : QuietServerGame(false)
    {
    }
    char const* GetTableName() override { return "Fuzz"; }

    void Adopt(uint8_t const* data, size_t size)
    {
        auto* blob = new uint8_t[size + 1];
        if (size)
            std::memcpy(blob, data, size);
        m_varStore.Adopt(blob, static_cast<uint32_t>(size));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static HostGlobals host;
    if (size > (1u << 16))
        return 0;
    Table table;
    table.Adopt(data, size);
    CDeck deck;
    if (!deck.ReStore(&table)) {
        if (deck.GetNumCardsLeft() != 0 || deck.Cards().GetNumNodes() != 0)
            __builtin_trap();
        return 0;
    }
    uint64_t total = 0;
    for (CNode* node = deck.Cards().GetHeadNode(); node; node = node->next) {
        auto const* card = static_cast<CCard const*>(node->item);
        if (card->GetValue() >= deck.GetValues() || card->GetCount() == 0)
            __builtin_trap();
        total += card->GetCount();
    }
    if (total != deck.GetNumCardsLeft())
        __builtin_trap();
    // Draw a few to walk the restored list.
    int ok = 0;
    for (int i = 0; i < 8 && deck.GetNumCardsLeft() > 0; ++i)
        deck.GetCard(ok);
    return 0;
}
