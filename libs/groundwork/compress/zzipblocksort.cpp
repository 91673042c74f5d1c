#include "groundwork/compress/zzipblocksort.h"

#include "platform/system/largeblock.h"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace zzip {
namespace {

    // Whether some two suffixes share kSortDepthLimit leading bytes; adjacent
    // rows of the sorted order hold the longest common prefixes, computed in text
    // order so that each step reuses all but one byte of the previous match.
    bool TooDeep(uint8_t const* data, uint32_t length, saidx_t const* order, bool& failed)
    {
        if (length <= kSortDepthLimit)
            return false;
        std::unique_ptr<saidx_t[]> previous(new (std::nothrow) saidx_t[length]);
        if (!previous) {
            failed = true;
            return false;
        }
        previous[static_cast<uint32_t>(order[0])] = -1;
        for (uint32_t row = 1; row < length; ++row)
            previous[static_cast<uint32_t>(order[row])] = order[row - 1];
        uint32_t common = 0;
        for (uint32_t i = 0; i < length; ++i) {
            if (previous[i] < 0) {
                common = 0;
                continue;
            }
            uint32_t const j = static_cast<uint32_t>(previous[i]);
            uint32_t const reach = length - std::max(i, j);
            while (common < reach && data[i + common] == data[j + common])
                ++common;
            if (common >= kSortDepthLimit)
                return true;
            if (common > 0)
                --common;
        }
        return false;
    }

    // A cheap test that passes whenever TooDeep would find a shared prefix:
    // two suffixes sharing the limit's length of bytes take in at least one
    // whole aligned stretch of half that length (a "probe") in the earlier
    // one, so that probe's suffix shares half the limit with some other
    // suffix, and the most with a neighbouring row of the sorted order. Only
    // a few probes exist, and a neighbour that differs early ends a compare.
    bool MayBeTooDeep(uint8_t const* data, uint32_t length, saidx_t const* order)
    {
        constexpr uint32_t kProbe = kSortDepthLimit / 2;
        static_assert(2 * kProbe - 1 <= kSortDepthLimit, "every stretch of the limit holds a whole probe");
        if (length <= kSortDepthLimit)
            return false;
        auto const shared = [&](uint32_t start, uint32_t row) {
            uint32_t const other = static_cast<uint32_t>(order[row]);
            return length - other >= kProbe && std::memcmp(data + start, data + other, kProbe) == 0;
        };
        for (uint32_t row = 0; row < length; ++row) {
            uint32_t const start = static_cast<uint32_t>(order[row]);
            if (start % kProbe != 0 || length - start < kProbe)
                continue;
            if ((row > 0 && shared(start, row - 1)) || (row + 1 < length && shared(start, row + 1)))
                return true;
        }
        return false;
    }

} // namespace

Error BlockSort(uint8_t const* data, uint32_t length, uint8_t* out, uint32_t& primary)
{
    primary = 0;
    if (length == 0)
        return kOk;
    // The library sorts a shorter suffix before a longer one it starts; on
    // the complemented bytes and read backwards that order turns into ours.
    std::unique_ptr<uint8_t[]> complement(new (std::nothrow) uint8_t[length]);
    std::unique_ptr<saidx_t[]> order(new (std::nothrow) saidx_t[length]);
    if (!complement || !order)
        return kNoMemory;
    for (uint32_t i = 0; i < length; ++i)
        complement[i] = static_cast<uint8_t>(~data[i]);
    if (divsufsort(complement.get(), order.get(), static_cast<saidx_t>(length)) != 0)
        return kNoMemory;
    complement.reset();
    std::reverse(order.get(), order.get() + length);
    bool failed = false;
    if (MayBeTooDeep(data, length, order.get()) && TooDeep(data, length, order.get(), failed))
        return kTooDeep;
    if (failed)
        return kNoMemory;
    for (uint32_t row = 0; row < length; ++row) {
        uint32_t const start = static_cast<uint32_t>(order[row]);
        if (start == 0) {
            primary = row;
            out[row] = data[length - 1];
        } else {
            out[row] = data[start - 1];
        }
    }
    return kOk;
}

namespace {

    // Links every row to the row of the suffix one byte earlier; the primary row
    // stands for the end of the data, after every other row of its byte.
    // `tag(byte)` is added to each link (the byte in its top bits, or nothing).
    template<typename Link, typename Tag, typename Walk>
    Error Restore(uint8_t const* in, uint32_t length, uint32_t primary, Tag tag, Walk walk)
    {
        platform::LargeBlock block(sizeof(Link) * length);
        auto* const links = static_cast<Link*>(block.Data());
        if (!links)
            return kNoMemory;
        // Four tallies, so that runs of one byte do not wait on one counter.
        std::array<std::array<uint32_t, 256>, 4> tallies {};
        uint32_t row = 0;
        for (; row + 4 <= length; row += 4) {
            ++tallies[0][in[row]];
            ++tallies[1][in[row + 1]];
            ++tallies[2][in[row + 2]];
            ++tallies[3][in[row + 3]];
        }
        for (; row < length; ++row)
            ++tallies[0][in[row]];
        std::array<uint32_t, 256> next {};
        uint32_t below = 0;
        for (uint32_t byte = 0; byte < 256; ++byte) {
            next[byte] = below;
            below += tallies[0][byte] + tallies[1][byte] + tallies[2][byte] + tallies[3][byte];
        }
        uint32_t const primaryByte = in[primary];
        for (row = 0; row < primary; ++row)
            links[row] = static_cast<Link>(next[in[row]]++ + tag(in[row]));
        for (row = primary + 1; row < length; ++row)
            links[row] = static_cast<Link>(next[in[row]]++ + tag(in[row]));
        links[primary] = static_cast<Link>(next[primaryByte] + tag(primaryByte));
        walk(links);
        return kOk;
    }

} // namespace

namespace {

    constexpr uint32_t kRowMask = 0xFFFFFFu;
    // Marks a chain's start row in the link array; no row reaches 2^24 - 1.
    constexpr uint32_t kStartMark = 0xFFFFFFFFu;
    constexpr uint32_t kChains = 16;

    // The plain walk backwards from the primary row, the byte in the link's top bits.
    void WalkBack(uint32_t const* links, uint32_t length, uint32_t primary, uint8_t* out)
    {
        uint32_t row = primary;
        for (uint32_t i = length; i-- > 0;) {
            uint32_t const link = links[row];
            out[i] = static_cast<uint8_t>(link >> 24);
            row = link & kRowMask;
        }
    }

    // Walking the links is one long chain of dependent cache misses. Chains
    // started at a few more rows run side by side, each until it meets the
    // start of another; then the pieces are put in order, which is the order
    // the walk from the primary row would have met them (round again where a
    // damaged block's links close a shorter cycle). The links always form a
    // permutation, so every chain meets a start within the length; should one
    // not, the plain walk does the work (false).
    bool WalkChains(uint32_t* links, uint32_t length, uint32_t primary, uint8_t* out)
    {
        struct Chain {
            uint32_t start;
            uint32_t first; // the start row's own link
            uint32_t link;
            uint32_t end;
            std::vector<uint8_t> bytes;
        };
        std::vector<Chain> chains;
        chains.reserve(kChains);
        chains.push_back({ primary, links[primary], links[primary], 0, {} });
        links[primary] = kStartMark;
        for (uint32_t c = 1; c < kChains; ++c) {
            uint32_t const row = static_cast<uint32_t>(uint64_t { length } * c / kChains);
            if (links[row] == kStartMark)
                continue;
            chains.push_back({ row, links[row], links[row], 0, {} });
            links[row] = kStartMark;
        }
        for (Chain& chain : chains)
            chain.bytes.reserve(length / static_cast<uint32_t>(chains.size()) * 2 + 64);

        uint64_t budget = length;
        bool complete = true;
        size_t active = chains.size();
        std::vector<Chain*> running;
        for (Chain& chain : chains)
            running.push_back(&chain);
        while (active > 0) {
            if (budget < active) {
                complete = false;
                break;
            }
            budget -= active;
            for (size_t c = 0; c < active;) {
                Chain& chain = *running[c];
                uint32_t const link = chain.link;
                chain.bytes.push_back(static_cast<uint8_t>(link >> 24));
                uint32_t const row = link & kRowMask;
                uint32_t const next = links[row];
                if (next == kStartMark) {
                    chain.end = row;
                    running[c] = running[--active];
                    continue;
                }
                chain.link = next;
                ++c;
            }
        }
        if (!complete) {
            for (Chain const& chain : chains)
                links[chain.start] = chain.first;
            return false;
        }

        uint32_t at = length;
        Chain const* chain = &chains[0];
        while (at > 0) {
            uint32_t const take = std::min<uint32_t>(at, static_cast<uint32_t>(chain->bytes.size()));
            for (uint32_t j = 0; j < take; ++j)
                out[at - 1 - j] = chain->bytes[j];
            at -= take;
            chain = &*std::find_if(chains.begin(), chains.end(), [&](Chain const& c) { return c.start == chain->end; });
        }
        return true;
    }

} // namespace

Error UndoBlockSort(uint8_t const* in, uint32_t length, uint32_t primary, uint8_t* out)
{
    if (length == 0)
        return kOk;
    // Below 2^24 rows the byte rides in the link's top bits.
    if (length < (1u << 24)) {
        auto const tag = [](uint32_t byte) { return byte << 24; };
        return Restore<uint32_t>(in, length, primary, tag, [&](uint32_t* links) {
            if (length < kChains * 256 || !WalkChains(links, length, primary, out))
                WalkBack(links, length, primary, out);
        });
    }
    return Restore<uint32_t>(in, length, primary, [](uint32_t) { return 0u; }, [&](uint32_t* links) {
        uint32_t row = primary;
        for (uint32_t i = length; i-- > 0;) {
            out[i] = in[row];
            row = links[row];
        }
    });
}

} // namespace zzip
