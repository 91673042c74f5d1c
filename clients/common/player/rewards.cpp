/*
 * Turns a server answer into two lists of bonus records. ReadFromKcbl walks the packet twice, once
 * to count the items and once to read them; NumberAfter picks the slot from an item's name,
 * ReadBag or ReadPending fills a record from the current item, and Collect moves the filled slots
 * to the member lists in number order. The readers work on whichever item the packet stands on, so
 * they depend on the walk for their position. Reads append, so Clear has to come first when a new
 * answer is to replace the old one.
 */
#include "common/player/rewards.h"

#include "common/player/answerreading.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"

#include <optional>

static ox::log::Log const log("common.player");

namespace common {

namespace {

    char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

    // The number after `prefix` in `keyword` (compared ignoring case, as
    // KCBL names are), written as the reader would name it: digits without
    // a leading zero. 0 when the keyword is no such name or the number is
    // beyond `limit`.
    uint32_t NumberAfter(char const* keyword, char const* prefix, uint32_t limit)
    {
        // A keyword shorter than the prefix stops here too, as its closing zero differs from the
        // prefix letter.
        for (; *prefix; ++prefix, ++keyword)
            if (Lower(*keyword) != Lower(*prefix))
                return 0;
        if (*keyword < '1' || *keyword > '9')
            return 0;
        uint64_t number = 0;
        for (; *keyword; ++keyword) {
            if (*keyword < '0' || *keyword > '9')
                return 0;
            // The limit is checked after each digit, so the number never exceeds a 32-bit limit
            // before the next multiplication and 64 bits cannot overflow: with limit 12,
            // "BonusBag123" goes 1, 12, 123 and gives 0.
            number = number * 10 + static_cast<uint64_t>(*keyword - '0');
            if (number > limit)
                return 0;
        }
        return static_cast<uint32_t>(number);
    }

    // Readers of the current item's value n; false when it is absent or
    // does not convert.
    bool Long(CKCBL const& item, int32_t n, int32_t& out) { return item.GetLong(n, &out) != 0; }

    using answer::Text;

    // An amount written as text: a text that is no amount counts as 0.
    bool AmountText(CKCBL const& item, int32_t n, xmoney& out)
    {
        char const* value = item.GetString(n);
        if (!value)
            return false;
        xmoney const parsed(value);
        out = parsed.IsValid() ? parsed : xmoney();
        return true;
    }

    bool Money(CKCBL const& item, int32_t n, xmoney& out) { return item.GetMoney(n, &out) != 0; }

    bool List(CKCBL const& item, int32_t n, std::vector<std::string>& out)
    {
        char const* value = item.GetString(n);
        if (!value)
            return false;
        out = Rewards::SplitList(value);
        return true;
    }

    bool Kind(CKCBL const& item, int32_t n, int32_t& out)
    {
        if (!Long(item, n, out))
            return false;
        // Negative codes and codes above 5 fold into one value: 5 stays 5, while -1 and 9 both
        // become 6.
        if (out < 0 || out > 5)
            out = Rewards::kOtherKind;
        return true;
    }

    bool ReadBag(CKCBL const& item, Rewards::BonusBag& bag)
    {
        int32_t flag = 0;
        // After the first value that cannot be read, ok stays false and the later reads are
        // skipped; the caller then drops the half-filled bag.
        bool ok = Long(item, 0, bag.value0) && Long(item, 1, bag.value1);
        for (int32_t i = 0; ok && i < 6; ++i)
            ok = Text(item, 2 + i, bag.texts[i]);
        ok = ok && Long(item, 8, flag) && Text(item, 9, bag.shortText);
        for (int32_t i = 0; ok && i < 3; ++i)
            ok = AmountText(item, 10 + i, bag.amounts[i]);
        ok = ok && List(item, 13, bag.list1) && Kind(item, 14, bag.kind) && AmountText(item, 15, bag.amounts2[0])
            && AmountText(item, 16, bag.amounts2[1]) && List(item, 17, bag.list2);
        bag.flag = flag == 1;
        if (bag.shortText.size() > 5)
            bag.shortText.resize(5);
        return ok;
    }

    bool ReadPending(CKCBL const& item, Rewards::PendingBonusBag& bag)
    {
        bool ok = true;
        for (int32_t i = 0; ok && i < 3; ++i)
            ok = Long(item, i, bag.values[i]);
        for (int32_t i = 0; ok && i < 6; ++i)
            ok = Text(item, 3 + i, bag.texts[i]);
        ok = ok && Kind(item, 9, bag.kind) && Long(item, 10, bag.state) && Text(item, 11, bag.text11)
            && AmountText(item, 12, bag.amount12) && List(item, 13, bag.list13) && Money(item, 14, bag.amounts14[0])
            && Money(item, 15, bag.amounts14[1]) && List(item, 16, bag.list16) && Text(item, 17, bag.text17)
            && Money(item, 18, bag.amounts18[0]) && Money(item, 19, bag.amounts18[1]) && List(item, 20, bag.list20);
        // Any state other than 0 and 1 becomes 2, so an unfamiliar code from the server does not
        // fail the record.
        if (bag.state != 0 && bag.state != 1)
            bag.state = 2;
        return ok;
    }

    // Slots 1 to n of numbered records, filled by the first item of each number.
    template<typename Record> struct Numbered {
        explicit Numbered(uint32_t count)
            : records(count)
            , seen(count, false)
        {
        }
        std::vector<std::optional<Record>> records;
        std::vector<bool> seen;
    };

    template<typename Record> bool Collect(Numbered<Record>& numbered, char const* prefix, std::vector<Record>& out)
    {
        bool ok = true;
        out.reserve(out.size() + numbered.records.size());
        for (size_t i = 0; i < numbered.records.size(); ++i) {
            // An empty slot means its item was missing or unreadable; the slots after it are still
            // moved, so the list can be shorter than the count and a bag's position need not be
            // its number minus 1.
            if (numbered.records[i]) {
                out.push_back(std::move(*numbered.records[i]));
                continue;
            }
            log.Error("Failed to read Item %s%u", prefix, static_cast<unsigned>(i + 1));
            ok = false;
        }
        return ok;
    }

} // namespace

void Rewards::Clear()
{
    m_bags.clear();
    m_pending.clear();
}

std::vector<std::string> Rewards::SplitList(char const* text)
{
    std::vector<std::string> pieces;
    if (!text || !*text)
        return pieces;
    std::string piece;
    for (; *text; ++text) {
        if (*text == ',') {
            pieces.push_back(std::move(piece));
            piece.clear();
        } else
            piece.push_back(*text);
    }
    pieces.push_back(std::move(piece));
    return pieces;
}

bool Rewards::ReadFromKcbl(CKCBL& answer, uint32_t bags, uint32_t pending)
{
    answer.MainChunk();
    uint64_t items = 0;
    for (int32_t more = answer.FirstItem(); more && answer.ItemExists(); more = answer.NextItem(0))
        ++items;
    // Added in 64 bits, since two large 32-bit counts could wrap to a small sum and pass. The
    // check comes before the slots are allocated, so their number is bounded by the items really
    // present.
    if (static_cast<uint64_t>(bags) + pending > items)
        return log.Error("Rewards::ReadFromKcbl: The answer counts %u bonus bags and %u pending bonus bags but holds "
                         "%u items",
            static_cast<unsigned>(bags), static_cast<unsigned>(pending), static_cast<unsigned>(items));

    Numbered<BonusBag> bagSlots(bags);
    Numbered<PendingBonusBag> pendingSlots(pending);
    answer.MainChunk();
    for (int32_t more = answer.FirstItem(); more && answer.ItemExists(); more = answer.NextItem(0)) {
        char const* keyword = answer.GetKeyword();
        if (!keyword)
            continue;
        if (uint32_t const n = NumberAfter(keyword, "BonusBag", bags); n && !bagSlots.seen[n - 1]) {
            // Marked before the read, so a second item with the same number is ignored even if
            // this one turns out unreadable.
            bagSlots.seen[n - 1] = true;
            BonusBag bag;
            if (ReadBag(answer, bag))
                bagSlots.records[n - 1] = std::move(bag);
        } else if (uint32_t const p = NumberAfter(keyword, "PendingBonusBag", pending);
                   p && !pendingSlots.seen[p - 1]) {
            pendingSlots.seen[p - 1] = true;
            PendingBonusBag bag;
            if (ReadPending(answer, bag))
                pendingSlots.records[p - 1] = std::move(bag);
        }
    }
    // Both lists are collected before the results are joined; a single && expression would skip
    // the pending bags once a bonus bag failed.
    bool const bagsRead = Collect(bagSlots, "BonusBag", m_bags);
    bool const pendingRead = Collect(pendingSlots, "PendingBonusBag", m_pending);
    return bagsRead && pendingRead;
}

} // namespace common
