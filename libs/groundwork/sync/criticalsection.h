#pragma once

#include <mutex>

class CCriticalSectionBase {
public:
    virtual ~CCriticalSectionBase() = default;
    virtual bool Enter() = 0;
    virtual bool Leave() = 0;
};

// An in-process lock that the same thread may enter again; every Enter needs
// its Leave.
class CCriticalSection : public CCriticalSectionBase {
public:
    explicit CCriticalSection(char const* unused = nullptr);
    CCriticalSection(CCriticalSection const&) = delete;
    CCriticalSection& operator=(CCriticalSection const&) = delete;

    bool Enter() override;
    bool Leave() override;

private:
    std::recursive_mutex m_section;
};

// Holds a critical section for the lifetime of the scope.
class CSLock {
public:
    explicit CSLock(CCriticalSectionBase& section)
        : m_section(section)
    {
        m_section.Enter();
    }
    ~CSLock() { m_section.Leave(); }
    CSLock(CSLock const&) = delete;
    CSLock& operator=(CSLock const&) = delete;

private:
    CCriticalSectionBase& m_section;
};
