#include "groundwork/compress/zzipblocksort.h"

#include "platform/largeblock.h"

#include <divsufsort.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>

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
    if (TooDeep(data, length, order.get(), failed))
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
    template<typename Link, typename Walk>
    Error Restore(uint8_t const* in, uint32_t length, uint32_t primary, Walk walk)
    {
        platform::LargeBlock block(sizeof(Link) * length);
        auto* const links = static_cast<Link*>(block.Data());
        if (!links)
            return kNoMemory;
        std::array<uint32_t, 256> next {};
        for (uint32_t row = 0; row < length; ++row)
            ++next[in[row]];
        uint32_t below = 0;
        for (uint32_t& entry : next) {
            uint32_t const count = entry;
            entry = below;
            below += count;
        }
        uint32_t const primaryByte = in[primary];
        for (uint32_t row = 0; row < primary; ++row)
            links[row] = static_cast<Link>(next[in[row]]++);
        for (uint32_t row = primary + 1; row < length; ++row)
            links[row] = static_cast<Link>(next[in[row]]++);
        links[primary] = static_cast<Link>(next[primaryByte]);
        walk(links);
        return kOk;
    }

} // namespace

Error UndoBlockSort(uint8_t const* in, uint32_t length, uint32_t primary, uint8_t* out)
{
    if (length == 0)
        return kOk;
    // Below 2^24 rows the byte rides in the link's top bits, and the data is
    // restored from both ends at once: backwards along the links and forwards
    // along their inverse, two independent chains of memory accesses.
    if (length < (1u << 24)) {
        platform::LargeBlock block(sizeof(uint32_t) * length);
        auto* const forward = static_cast<uint32_t*>(block.Data());
        if (!forward)
            return kNoMemory;
        return Restore<uint32_t>(in, length, primary, [&](uint32_t* links) {
            for (uint32_t row = 0; row < length; ++row) {
                forward[links[row]] = row | static_cast<uint32_t>(in[row]) << 24;
                links[row] |= static_cast<uint32_t>(in[row]) << 24;
            }
            uint32_t const half = length / 2;
            uint32_t back = primary;
            uint32_t ahead = primary;
            uint32_t i = length;
            for (uint32_t j = 0; j < half; ++j) {
                uint32_t const link = links[back];
                uint32_t const next = forward[ahead];
                out[--i] = static_cast<uint8_t>(link >> 24);
                out[j] = static_cast<uint8_t>(next >> 24);
                back = link & 0xFFFFFFu;
                ahead = next & 0xFFFFFFu;
            }
            if (length & 1u)
                out[half] = static_cast<uint8_t>(links[back] >> 24);
        });
    }
    return Restore<uint32_t>(in, length, primary, [&](uint32_t* links) {
        uint32_t row = primary;
        for (uint32_t i = length; i-- > 0;) {
            out[i] = in[row];
            row = links[row];
        }
    });
}

} // namespace zzip
