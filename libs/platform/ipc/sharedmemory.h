#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class LockFile;

// A view of shared memory; unmapped when the view goes.
class MappedView {
public:
    MappedView() = default;
    MappedView(void* data, uint64_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    ~MappedView() { Reset(); }
    MappedView(MappedView&& other) noexcept;
    MappedView& operator=(MappedView&& other) noexcept;
    MappedView(MappedView const&) = delete;
    MappedView& operator=(MappedView const&) = delete;

    void Reset();
    [[nodiscard]] uint8_t* Data() const { return static_cast<uint8_t*>(m_data); }
    [[nodiscard]] uint64_t Size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    void* m_data { nullptr };
    uint64_t m_size { 0 };
};

// Named shared memory for processes of one user. The creating object makes
// it (mode 0600) and removes the name when it closes, since the system would
// otherwise keep it after every user is gone; a name left by a creator that
// crashed is recognised as dead and made afresh. Sets errno on failure.
class SharedMemory {
public:
    SharedMemory();
    ~SharedMemory();
    SharedMemory(SharedMemory const&) = delete;
    SharedMemory& operator=(SharedMemory const&) = delete;

    // Makes `name` with `size` zeroed bytes, or joins the live one of that name
    // (`existed` true; its size is then the one it was made with).
    [[nodiscard]] bool Create(char const* name, uint64_t size, bool& existed);
    // Joins a live one; errno ENOENT when there is none.
    [[nodiscard]] bool Open(char const* name);
    void Close();

    [[nodiscard]] uint64_t Size() const { return m_size; }
    // Maps `size` bytes from `offset` (a multiple of AllocationGranularity)
    // for reading and writing; an empty view on failure or outside the object.
    [[nodiscard]] MappedView Map(uint64_t offset, uint64_t size) const;

    // The step at which views may start.
    [[nodiscard]] static uint32_t AllocationGranularity();

private:
    bool Attach();

    std::unique_ptr<LockFile> m_presence;
    int m_fd { -1 };
    uint64_t m_size { 0 };
    bool m_creator { false };
    char m_name[256] {};
};

} // namespace platform
