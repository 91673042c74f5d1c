#pragma once

#include "groundwork/sync/mutex.h"
#include "platform/ipc/sharedmemory.h"

#include <cstdint>

// A duplex byte pipe between two processes of one user: the creating side
// reads the top half of a named shared mapping and writes the bottom half, the
// opening side the other way round. Each half is a ring with a 20-byte header
// (used, half size, read offset, write offset, listener count; unsigned 32-bit
// little-endian) guarded by its own named mutex. Reads and writes never wait
// for data or room: they move what fits and return the count. The other side
// is not trusted: a header that does not fit the mapping moves nothing.
// One object belongs to one thread.
class SharedMemoryStream {
public:
    struct BufferInfo {
        uint32_t used { 0 };
        uint32_t halfSize { 0 };
        uint32_t readOffset { 0 };
        uint32_t writeOffset { 0 };
        uint32_t listeners { 0 };
    };
    static constexpr uint32_t kHeaderSize = 20;

    SharedMemoryStream() = default;
    ~SharedMemoryStream();
    SharedMemoryStream(SharedMemoryStream const&) = delete;
    SharedMemoryStream& operator=(SharedMemoryStream const&) = delete;

    // The creating side; each half is `size` rounded up to the allocation
    // granularity (at least one step, at most 1 GiB).
    [[nodiscard]] bool Create(char const* name, int size);
    // The opening side; false when no side has created `name` or its header
    // does not fit the mapping.
    [[nodiscard]] bool Open(char const* name);
    // Bytes written, limited to the free room; 0 when the lock cannot be had.
    int Write(char* data, int size);
    // Bytes read, limited to what is there; 0 when nothing is there.
    int Read(char* buffer, int size);
    [[nodiscard]] bool IsDataAvailable() const;
    // How many sides write into the half this side reads.
    [[nodiscard]] int NumListeners() const;
    void Close();

    [[nodiscard]] int GetCorrectedBufferSize(int size) const;
    void GetBufferInfo(char* half, BufferInfo& info) const;
    // Writes used, half size and the offsets; the listener count is changed
    // only through the atomic operations below, so a side copying its header
    // back cannot undo the peer's connect or disconnect.
    void SetBufferInfo(char* half, BufferInfo& info);
    void IncrementNumConnected(char* half);
    void DecrementNumConnected(char* half);

private:
    [[nodiscard]] bool Valid(BufferInfo const& info, char const* method) const;
    [[nodiscard]] char* ReadHalf() const { return reinterpret_cast<char*>(m_readView.Data()); }
    [[nodiscard]] char* WriteHalf() const { return reinterpret_cast<char*>(m_writeView.Data()); }

    platform::SharedMemory m_mapping;
    CMutex m_topMutex;
    CMutex m_bottomMutex;
    CMutex* m_readMutex { nullptr }; // one of the two above
    CMutex* m_writeMutex { nullptr }; // one of the two above
    platform::MappedView m_readView;
    platform::MappedView m_writeView;
    uint32_t m_halfSize { 0 };
};
