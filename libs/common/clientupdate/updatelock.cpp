/*
 * Creates and waits for the root's named mutex, and releases it on destruction only when both
 * steps succeeded.
 */
#include "common/clientupdate/updatelock.h"

CUpdateLock::CUpdateLock(std::string const& root)
{
    uint32_t result = 0;
    std::string const name = "casino-update:" + root;
    m_held = m_mutex.Create(name.c_str(), result) && m_mutex.Wait();
}

CUpdateLock::~CUpdateLock()
{
    if (m_held)
        m_mutex.Release();
}
