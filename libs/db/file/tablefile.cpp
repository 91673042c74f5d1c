/*
 * Decodes every table record from a locked image and encodes them all back on Save. Open decodes
 * again only when the image's generation differs from m_seen. Close voids m_seen once records were
 * given out for editing or saved, so edits left unsaved vanish with the next Open.
 */
#include "db/file/tablefile.h"

#include "db/record/tablerecord.h"
#include "groundwork/log/log.h"

namespace db {

namespace {
    ox::log::Log const log("db.dbconnfile");
}

bool TableFile::Open()
{
    if (!m_image.Lock("c2table.db")) {
        m_seen = ~uint64_t { 0 };
        return false;
    }
    if (m_seen != m_image.Generation())
        Rebuild();
    if (m_walkEnd == m_records.size() && !m_whole)
        log.Error("TblLoadTable:Unable to read from file (whole post couldn't be read)");
    return true;
}

void TableFile::Close()
{
    if (m_changed) {
        m_seen = ~uint64_t { 0 };
        m_changed = false;
    }
    m_image.Unlock();
}

void TableFile::Rebuild()
{
    m_seen = m_image.Generation();
    m_changed = false;
    std::vector<uint8_t> const& bytes = m_image.Bytes();
    size_t const count = bytes.size() / kTableRecordSize;
    // Two and a half records give a count of 2 and m_whole false; Save then writes just the two.
    m_whole = bytes.size() % kTableRecordSize == 0;
    m_records.assign(count, c2dbTable());
    for (size_t i = 0; i < count; ++i)
        DecodeTable(bytes.data() + i * kTableRecordSize, m_records[i]);
    // Ids 5, 9, 0, 7 give a walk end of 2, so FindId does not reach 7 and returns 2 for it, as for
    // a missing id.
    m_walkEnd = 0;
    while (m_walkEnd < count && m_records[m_walkEnd].TableId() != 0)
        ++m_walkEnd;
}

size_t TableFile::FindId(uint32_t tableId) const
{
    for (size_t i = 0; i < m_walkEnd; ++i)
        if (m_records[i].TableId() == tableId)
            return i;
    return m_walkEnd;
}

bool TableFile::Save()
{
    std::vector<uint8_t> bytes(m_records.size() * kTableRecordSize);
    for (size_t i = 0; i < m_records.size(); ++i)
        EncodeTable(m_records[i], bytes.data() + i * kTableRecordSize);
    if (!m_image.Replace(bytes, kTableRecordSize))
        return false;
    // The next operation reads the records anew from what was written.
    m_changed = true;
    return true;
}

} // namespace db
