/*
 * Enter blocks without a time limit on a recursive mutex; both calls return true.
 */
#include "groundwork/sync/criticalsection.h"

CCriticalSection::CCriticalSection(char const*) { }

bool CCriticalSection::Enter()
{
    m_section.lock();
    return true;
}

bool CCriticalSection::Leave()
{
    m_section.unlock();
    return true;
}
