/*
 * Holds a private copy of a bitmap's header and colour table next to a pointer to its pixels.
 * Create fills both, the getters read the copied header and return 0 or null while there is none,
 * and Exit drops everything. m_ownsBits decides whether the pixels are freed along with the
 * object's other data.
 */
#include "groundwork/render/dib.h"

#include "groundwork/log/log.h"

#include <cstring>
#include <new>

static ox::log::Log const log("render.dib");

namespace {

// Depths of 1, 4 and 8 bits index a table of 2 to that power entries; other depths count as having
// no table.
uint32_t EntriesOfBitCount(uint16_t bitCount)
{
    switch (bitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    default:
        return 0;
    }
}

} // namespace

uint32_t CDib::NumColorEntries(BITMAPINFO const* info)
{
    if (!info)
        return 0;
    if (info->header.size == sizeof(BITMAPCOREHEADER))
        return EntriesOfBitCount(reinterpret_cast<BITMAPCOREHEADER const*>(info)->bitCount);
    uint32_t const entries = EntriesOfBitCount(info->header.bitCount);
    // A count stated in the header wins over the depth: 8 bits with colorsUsed 16 gives 16
    // entries, with 0 it gives 256.
    return info->header.colorsUsed != 0 ? info->header.colorsUsed : entries;
}

int CDib::Create(BITMAPINFO const* info, unsigned char* bits)
{
    if (!info) {
        log.Error("CDib::Create: No header");
        return 0;
    }
    uint32_t const entries = NumColorEntries(info);
    // Checked before anything is changed, so a refused header leaves the earlier image in place.
    // It also limits the table copied below to 4 * 256 = 1024 bytes.
    if (entries > 256) {
        log.Error("CDib::Create: Too many colour entries: %u", entries);
        return 0;
    }
    m_info.reset();
    // The new block is zero-filled, so entries beyond the copied table read as zero. If the
    // allocation fails, the old header is already gone but the old pixels are kept.
    m_info.reset(new (std::nothrow) uint8_t[kInfoSize]());
    if (!m_info) {
        m_lastError = "Out of memory";
        return 0;
    }
    std::memcpy(m_info.get(), info, sizeof(BITMAPINFOHEADER) + 4 * size_t(entries));
    if (m_ownsBits)
        delete[] m_bits;
    // The new pixels are borrowed: the caller must keep them alive while this object uses them,
    // and free them.
    m_ownsBits = false;
    m_bits = bits;
    return 1;
}

int CDib::Create(int, int, int)
{
    return 1;
}

int32_t CDib::GetWidth() const
{
    if (!m_info)
        return 0;
    auto const* header = reinterpret_cast<BITMAPINFOHEADER const*>(m_info.get());
    if (header->size == sizeof(BITMAPCOREHEADER))
        return reinterpret_cast<BITMAPCOREHEADER const*>(header)->width;
    return header->width;
}

int32_t CDib::GetHeight() const
{
    if (!m_info)
        return 0;
    auto const* header = reinterpret_cast<BITMAPINFOHEADER const*>(m_info.get());
    if (header->size == sizeof(BITMAPCOREHEADER))
        return reinterpret_cast<BITMAPCOREHEADER const*>(header)->height;
    // The sign is passed on as stored; in this format a negative height marks rows running from
    // top to bottom.
    return header->height;
}

RGBQUAD const* CDib::GetColTabAddress() const
{
    return m_info ? reinterpret_cast<RGBQUAD const*>(m_info.get() + sizeof(BITMAPINFOHEADER)) : nullptr;
}

int CDib::GetNumColorEntries() const
{
    return m_info ? int(NumColorEntries(reinterpret_cast<BITMAPINFO const*>(m_info.get()))) : 0;
}

void CDib::Exit()
{
    m_info.reset();
    if (m_ownsBits)
        delete[] m_bits;
    // Resetting the pointer and the flag makes a second call harmless.
    m_bits = nullptr;
    m_ownsBits = false;
}
