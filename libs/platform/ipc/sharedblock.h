#pragma once

#include "platform/ipc/refusedobject.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A named block of shared memory that a process outside our own code opens
// by the same name: "/casino-<uid>-<name>", mode 0600. Either side may make
// it; an object of that name owned by another user, or readable by others,
// is refused (see Refused). The name stays until Unlink, so a block can
// outlive a crash and hold stale content. Sets errno on failure.
//
// The block is read and written through its descriptor, never mapped: any
// process of the user may cut the object short at any moment, and a mapping
// would then end this process at its next access. A block cut short reads
// short; a write puts the bytes back wherever they belong, growing it again.
class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock() { Close(); }
    SharedBlock(SharedBlock const&) = delete;
    SharedBlock& operator=(SharedBlock const&) = delete;

    // Makes or joins `name`, of at least `size` bytes (growing it when it is
    // smaller). `created` tells whether this call made it.
    [[nodiscard]] bool Open(char const* name, size_t size, bool& created);
    void Close();
    [[nodiscard]] size_t Size() const { return m_size; }
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    // What the last Open found at the name when it refused it.
    [[nodiscard]] RefusedObject const& Refused() const { return m_refused; }

    // Copies up to `count` bytes from `offset` of the block (within Size)
    // into `data`; the number copied, fewer when the object is shorter.
    [[nodiscard]] size_t Read(size_t offset, void* data, size_t count) const;
    // Writes `count` bytes at `offset` (within Size). False with errno set.
    bool Write(size_t offset, void const* data, size_t count);
    // Gives a block that was found short its whole size again; the bytes
    // that come back read as zero.
    bool Restore();

    // The system's name of the block `name` for the calling user.
    [[nodiscard]] static std::string ObjectName(char const* name);
    static void Unlink(char const* name);

private:
    int m_fd { -1 };
    size_t m_size { 0 };
    RefusedObject m_refused;
};

} // namespace platform
