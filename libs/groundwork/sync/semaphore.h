#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

class CSemaphoreBase {
public:
    virtual ~CSemaphoreBase() = default;
    virtual int Create(uint32_t count) = 0;
    virtual int Destroy() = 0;
    virtual int Wait() = 0;
    virtual int Release() = 0;
};

// A counting semaphore of this process whose initial and maximum count are
// the count given to Create. Results are 1 for success and 0 for failure.
class CSemaphore : public CSemaphoreBase {
public:
    CSemaphore() = default;
    ~CSemaphore() override;
    CSemaphore(CSemaphore const&) = delete;
    CSemaphore& operator=(CSemaphore const&) = delete;

    int Create(uint32_t count) override;
    // 0 (silently) when there is nothing to destroy.
    int Destroy() override;
    // Waits without a time limit for a count.
    int Wait() override;
    // Returns one count; 0 when that would pass the maximum.
    int Release() override;

private:
    struct Counter {
        std::mutex lock;
        std::condition_variable available;
        uint32_t count { 0 };
        uint32_t maximum { 0 };
    };
    std::unique_ptr<Counter> m_handle;
};
