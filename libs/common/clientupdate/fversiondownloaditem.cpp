/*
 * Derives a download's local names from the names it is given, a null one counting as empty, and
 * tells whether the item is complete.
 */
#include "common/clientupdate/fversiondownloaditem.h"

#include <algorithm>

namespace {

bool HasContent(std::string const& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c != ' '; });
}

} // namespace

SFVersionDownloadItem::operator int() const
{
    return HasContent(m_normalFileName) && HasContent(m_remotePackedFileName) ? 1 : 0;
}

void SFVersionDownloadItem::SetNormalFileName(char const* name)
{
    m_normalFileName = name ? name : "";
    // A different unpack name has to be set after this call, which overwrites it.
    m_unpackFileName = m_normalFileName;
}

void SFVersionDownloadItem::SetPackedFileName(char const* name)
{
    m_remotePackedFileName = name ? name : "";
    m_destinationPackedFileName = "download\\" + m_remotePackedFileName;
    std::replace(m_destinationPackedFileName.begin(), m_destinationPackedFileName.end(), '/', '\\');
}
