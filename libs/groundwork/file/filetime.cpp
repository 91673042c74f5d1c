/*
 * Remembers a file name together with the last-write time read for it, so that two snapshots can
 * be compared to notice a change. Init stores its own copy of the name and must succeed before
 * Update, which fills the two time halves through xFileGetLastWriteTime. Exit frees the name but
 * leaves the halves as they were.
 */
#include "groundwork/file/filetime.h"

#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"

#include <cstring>

namespace {

ox::log::Log const log("system.filetime");

bool HasContent(char const* name)
{
    if (!name)
        return false;
    for (; *name; ++name)
        if (*name != ' ' && *name != '\t')
            return true;
    return false;
}

} // namespace

CFileTime::~CFileTime() { Exit(); }

CFileTime::CFileTime(CFileTime const& other)
    : m_low(other.m_low)
    , m_high(other.m_high)
{
    if (other.m_name)
        Init(other.m_name.get());
}

CFileTime& CFileTime::operator=(CFileTime const& other)
{
    // Init releases the kept name before it copies the new one, so assigning an object to itself
    // would read freed memory without this check.
    if (this != &other) {
        if (other.m_name)
            Init(other.m_name.get());
        else
            Exit();
        m_low = other.m_low;
        m_high = other.m_high;
    }
    return *this;
}

int CFileTime::Init(char const* name)
{
    Exit();
    if (!HasContent(name))
        return log.Error("CFileTime::Init: No file name given: %s", name ? name : "(null)");
    size_t const length = std::strlen(name);
    m_name = std::make_unique<char[]>(length + 1);
    std::memcpy(m_name.get(), name, length + 1);
    return 1;
}

int CFileTime::Update()
{
    if (!m_name)
        return 0;
    if (!xFileGetLastWriteTime(m_name.get(), m_low, m_high))
        return log.Error("CFileTime::Update: Failed to get write time of '%s'.", m_name.get());
    return 1;
}

int CFileTime::Exit()
{
    m_name.reset();
    return 1;
}

// A watcher without a name equals nothing, not even itself, so operator!= gives 1 there.
int CFileTime::operator==(CFileTime const& other) const
{
    return m_name && other.m_name && std::strcmp(m_name.get(), other.m_name.get()) == 0 && m_low == other.m_low
            && m_high == other.m_high
        ? 1
        : 0;
}

int CFileTime::operator!=(CFileTime const& other) const { return operator==(other) ? 0 : 1; }
