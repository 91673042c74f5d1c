#include "db/file/userfile.h"

#include "groundwork/log/log.h"

namespace db {

namespace {
    ox::log::Log const log("db.dbconnfile");
}

bool UserFile::Open()
{
    if (!m_image.Open("c2user.db"))
        return false;
    std::vector<uint8_t> const& bytes = m_image.Bytes();
    m_layout = UserLayoutForSize(bytes.size());
    size_t const size = UserRecordSize(m_layout);
    size_t const count = bytes.size() / size;
    m_whole = bytes.size() % size == 0;
    m_records.assign(count, c2dbUser());
    for (size_t i = 0; i < count; ++i)
        DecodeUser(bytes.data() + i * size, m_layout, m_records[i]);
    m_walkEnd = 0;
    while (m_walkEnd < count && m_records[m_walkEnd].m_id != 0)
        ++m_walkEnd;
    if (m_walkEnd == count && !m_whole) {
        if (m_layout == UserLayout::Oldest)
            log.Error("UsrLoadUserInfo:Unable to read from file (whole post couldn't be read (version 26 expected))");
        else
            log.Error("UsrLoadUserInfo:Unable to read from file (whole post couldn't be read)");
    }
    return true;
}

size_t UserFile::FindId(uint32_t id) const
{
    for (size_t i = 0; i < m_walkEnd; ++i)
        if (m_records[i].m_id == id)
            return i;
    return m_walkEnd;
}

bool UserFile::Save()
{
    size_t const size = UserRecordSize(UserLayout::Current);
    std::vector<uint8_t> bytes(m_records.size() * size);
    for (size_t i = 0; i < m_records.size(); ++i)
        EncodeUser(m_records[i], bytes.data() + i * size);
    if (!m_image.Replace(bytes))
        return false;
    m_layout = UserLayout::Current;
    m_whole = true;
    return true;
}

} // namespace db
