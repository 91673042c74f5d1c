#include "db/file/practicefiles.h"

#include "db/file/rawfile.h"
#include "db/file/tablefile.h"
#include "db/file/userfile.h"

namespace db {

PracticeFiles::PracticeFiles() = default;
PracticeFiles::~PracticeFiles() = default;
PracticeFiles::PracticeFiles(PracticeFiles const&) { }
// Files held stay with their connection; a fresh hold is as good as any.
PracticeFiles& PracticeFiles::operator=(PracticeFiles const&) { return *this; }

UserFile& PracticeFiles::Users()
{
    if (!m_users)
        m_users = std::make_unique<UserFile>();
    return *m_users;
}

TableFile& PracticeFiles::Tables()
{
    if (!m_tables)
        m_tables = std::make_unique<TableFile>();
    return *m_tables;
}

} // namespace db

namespace db {

RawFile& PracticeFiles::Raw()
{
    if (!m_raw)
        m_raw = std::make_unique<RawFile>();
    return *m_raw;
}

} // namespace db
