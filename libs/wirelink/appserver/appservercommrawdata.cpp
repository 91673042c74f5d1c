/*
 * Set is the one place that frees a part's bytes; copying, moving and Free all end there, so each
 * owned block has a single owner.
 */
#include "wirelink/appserver/appservercommrawdata.h"

#include <cstring>

void CommDataPart::Set(char const* data, uint32_t size, bool owned)
{
    // Frees first, so `data` must not point into the block owned so far.
    if (m_owned)
        delete[] m_data;
    if (!data) {
        m_data = m_default;
        m_size = m_defaultSize;
        m_owned = false;
        return;
    }
    m_data = data;
    m_size = size;
    m_owned = owned;
}

void CommDataPart::CopyFrom(CommDataPart const& other, bool terminate)
{
    if (this == &other)
        return;
    if (!other.m_data || other.IsDefault()) {
        // Falls back to this part's own default, not the other's.
        Free();
        return;
    }
    // With `terminate`, "abc" takes 4 bytes but keeps size 3.
    char* copy = new char[size_t(other.m_size) + (terminate ? 1 : 0)];
    std::memcpy(copy, other.m_data, other.m_size);
    if (terminate)
        copy[other.m_size] = '\0';
    Set(copy, other.m_size, true);
}

void CommDataPart::MoveFrom(CommDataPart& other)
{
    if (this == &other || !other.m_owned)
        return;
    Set(other.m_data, other.m_size, true);
    // Must precede Free, which would otherwise delete the block this part now owns.
    other.m_owned = false;
    other.Free();
}

CAppServerCommRawData::CAppServerCommRawData(CAppServerCommRawData const& other)
{
    m_raw.CopyFrom(other.m_raw, false);
}

CAppServerCommRawData& CAppServerCommRawData::operator=(CAppServerCommRawData const& other)
{
    m_raw.CopyFrom(other.m_raw, false);
    return *this;
}

void CAppServerCommRawData::SetRaw(uint8_t const* data, uint32_t size, bool owned)
{
    m_raw.Set(reinterpret_cast<char const*>(data), size, owned);
}

void CAppServerCommRawData::GetRaw(uint8_t const*& data, uint32_t& size) const
{
    data = reinterpret_cast<uint8_t const*>(m_raw.Data());
    size = m_raw.Size();
}
