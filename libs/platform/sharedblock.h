#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A named block of shared memory that a process outside our own code opens
// by the same name: "/casino-<uid>-<name>", mode 0600. Either side may make
// it; an object of that name owned by another user, or readable by others,
// is refused. The name stays until Unlink, so a block can outlive a crash
// and hold stale content. Sets errno on failure.
class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock() { Close(); }
    SharedBlock(SharedBlock const&) = delete;
    SharedBlock& operator=(SharedBlock const&) = delete;

    // Makes or joins `name` and maps `size` bytes of it (growing it when it
    // is smaller). `created` tells whether this call made it.
    [[nodiscard]] bool Open(char const* name, size_t size, bool& created);
    void Close();
    [[nodiscard]] uint8_t* Data() const { return m_data; }
    [[nodiscard]] size_t Size() const { return m_size; }
    [[nodiscard]] bool IsOpen() const { return m_data != nullptr; }

    // The system's name of the block `name` for the calling user.
    [[nodiscard]] static std::string ObjectName(char const* name);
    static void Unlink(char const* name);

private:
    uint8_t* m_data { nullptr };
    size_t m_size { 0 };
};

} // namespace platform
