#pragma once

#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <string>
#include <vector>

class CKCBL;

namespace common {

// The bonus rewards of the PLX back office: the player's bonus bags and the
// bags still pending, each list in the order of the numbered items of the
// answer ("BonusBag1", "BonusBag2", ...). What the values mean is the
// business of the screens that show them; only their types are fixed here.
class Rewards {
public:
    struct BonusBag {
        int32_t value0 { 0 };
        int32_t value1 { 0 };
        std::string texts[6]; // values 2 to 7
        bool flag { false }; // value 8 equals 1
        std::string shortText; // value 9, at most 5 characters
        xmoney amounts[3]; // values 10 to 12
        std::vector<std::string> list1; // value 13
        int32_t kind { 0 }; // value 14, 0 to 6
        xmoney amounts2[2]; // values 15 and 16
        std::vector<std::string> list2; // value 17
    };
    struct PendingBonusBag {
        int32_t values[3] { 0, 0, 0 }; // values 0 to 2
        std::string texts[6]; // values 3 to 8
        int32_t kind { 0 }; // value 9, 0 to 6
        int32_t state { 0 }; // value 10, 0 to 2
        std::string text11;
        xmoney amount12;
        std::vector<std::string> list13;
        xmoney amounts14[2]; // values 14 and 15
        std::vector<std::string> list16;
        std::string text17;
        xmoney amounts18[2]; // values 18 and 19
        std::vector<std::string> list20;
    };

    // Kind codes 0 to 5 stand for themselves; anything else is "other".
    static constexpr int32_t kOtherKind = 6;

    void Clear();
    [[nodiscard]] std::vector<BonusBag> const& GetBonusBags() const { return m_bags; }
    [[nodiscard]] std::vector<PendingBonusBag> const& GetPendingBonusBags() const { return m_pending; }

    // Reads "BonusBag" 1 to `bags` and "PendingBonusBag" 1 to `pending` from
    // the main chunk of the answer and appends them. The counts come from
    // the server: counts that the packet cannot hold fail at once, and the
    // items are found in one forward walk over the packet, however they are
    // ordered, so a read costs no more than the packet's items. A missing or
    // unreadable item is logged, left out and fails the answer; the lists
    // keep only whole records.
    bool ReadFromKcbl(CKCBL& answer, uint32_t bags, uint32_t pending);

    // Splits at every comma: "" gives no piece, "a," gives "a" and "".
    static std::vector<std::string> SplitList(char const* text);

private:
    std::vector<BonusBag> m_bags;
    std::vector<PendingBonusBag> m_pending;
};

} // namespace common
