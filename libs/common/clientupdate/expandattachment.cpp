/*
 * Expands in two passes over the same data: the first has no output buffer and only yields the
 * size, which is checked before the second fills a buffer of that size.
 */
#include "common/clientupdate/expandattachment.h"

#include "groundwork/compress/lzss.h"

#include <memory>
#include <new>

ExpandResult ExpandAttachment(
    uint8_t const* data, uint32_t size, uint32_t limit, std::unique_ptr<uint8_t[]>& out, uint32_t& outSize)
{
    out.reset();
    outSize = 0;
    if (!data || size == 0)
        return ExpandResult::BadSize;
    // The expander holds a window of several kilobytes: keep it off the stack.
    std::unique_ptr<LZSS> lzss(new (std::nothrow) LZSS);
    if (!lzss)
        return ExpandResult::NoMemory;
    uint32_t expanded = 0;
    if (!lzss->ExpandBuffer(data, size, nullptr, expanded, true))
        return ExpandResult::BadData;
    // An attachment of 1000 bytes may expand to at most 8000. The product is taken in 64 bits
    // because it could overflow 32.
    uint64_t const ceiling = static_cast<uint64_t>(size) * 8;
    if (expanded == 0 || expanded > limit || expanded > ceiling)
        return ExpandResult::BadSize;
    out.reset(new (std::nothrow) uint8_t[expanded]);
    if (!out)
        return ExpandResult::NoMemory;
    uint32_t length = expanded;
    // A length that differs from the first pass counts as damage.
    if (!lzss->ExpandBuffer(data, size, out.get(), length, true) || length != expanded) {
        out.reset();
        return ExpandResult::BadData;
    }
    outSize = expanded;
    return ExpandResult::Ok;
}
