/*
 * Fills a palette's entry list from a grey ramp or a DIB's colour table; each successful build
 * first drops the previous entries through Exit.
 */
#include "groundwork/render/dibpal.h"

#include "groundwork/render/dib.h"

int CDIBPal::Create()
{
    Exit();
    m_entries.resize(256);
    for (int i = 0; i < 256; ++i)
        m_entries[size_t(i)] = { uint8_t(i), uint8_t(i), uint8_t(i), 0 };
    m_created = true;
    return 1;
}

int CDIBPal::Create(CDib* dib)
{
    if (!dib)
        return 0;
    int const count = dib->GetNumColorEntries();
    RGBQUAD const* table = dib->GetColTabAddress();
    if (count < 1 || !table)
        return 0;
    // Exit comes only after the checks, so a DIB without a table leaves the existing palette as it
    // was.
    Exit();
    m_entries.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        m_entries[size_t(i)] = { table[i].red, table[i].green, table[i].blue, 0 };
    m_created = true;
    return 1;
}

int CDIBPal::SetSysPalColors(void*)
{
    return 0;
}

void CDIBPal::Exit()
{
    m_entries.clear();
    m_created = false;
}
