#pragma once

#include <atomic>
#include <cstdint>

// Busy-waiting scope lock over a 32-bit lock word (0 free, 1 taken) owned by
// its user; for very short sections only, and not recursive.
class FastLockScope {
public:
    explicit FastLockScope(std::atomic<int32_t>* lockWord);
    virtual ~FastLockScope();
    FastLockScope(FastLockScope const&) = delete;
    FastLockScope& operator=(FastLockScope const&) = delete;

private:
    std::atomic<int32_t>* m_lockWord;
};
