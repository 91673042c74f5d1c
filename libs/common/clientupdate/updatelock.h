#pragma once

#include "groundwork/sync/mutex.h"

#include <string>

// The installation's update lock: one update at a time per write root,
// across processes (a named mutex keyed by the root). Held from
// construction, when Held says so, until destruction; a holder that dies
// hands it on.
class CUpdateLock {
public:
    explicit CUpdateLock(std::string const& root);
    ~CUpdateLock();
    CUpdateLock(CUpdateLock const&) = delete;
    CUpdateLock& operator=(CUpdateLock const&) = delete;

    [[nodiscard]] bool Held() const { return m_held; }

private:
    CMutex m_mutex;
    bool m_held { false };
};
