/*
 * Moves bytes between two processes through two rings in one named mapping. Create or Open maps
 * both halves, attaches a named mutex to each and counts this side as a listener on the half it
 * writes. Write and Read then follow one pattern: take the half's mutex, copy the header out,
 * check it, move the bytes in one or two pieces, and store the header back before releasing. Close
 * undoes all of this and also serves as the cleanup of a failed Create or Open.
 */
#include "groundwork/ipc/sharedmemorystream.h"

#include "groundwork/log/log.h"
#include "platform/system/errortext.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>

static ox::log::Log const log("system.sharedmemorystream");

namespace {

char const kMapPrefix[] = "SMS_{3A7E262D-B83D-41a5-916D-E00317395BEA}";
constexpr uint32_t kMaxHalfSize = 1u << 30;

// Assembles the value byte by byte, so the result depends neither on the alignment of the address
// nor on the machine's byte order.
uint32_t LoadLe(char const* at)
{
    uint8_t bytes[4];
    std::memcpy(bytes, at, 4);
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void StoreLe(char* at, uint32_t value)
{
    uint8_t const bytes[4] = { static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24) };
    std::memcpy(at, bytes, 4);
}

std::atomic_ref<uint32_t> ListenerCount(char* half)
{
    // Views start on page boundaries, so the field is aligned. The count is
    // kept in the machine's order, which is little-endian on every target.
    static_assert(std::endian::native == std::endian::little);
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(half + 16));
}

} // namespace

SharedMemoryStream::~SharedMemoryStream() { Close(); }

// With a step of 65536, a size of 65537 gives 131072, while zero and negative sizes give one step.
// The sum is formed in 64 bits because a size near the top of int would overflow, and the cap
// keeps the result within int.
int SharedMemoryStream::GetCorrectedBufferSize(int size) const
{
    int64_t const step = platform::SharedMemory::AllocationGranularity();
    if (size < step)
        return static_cast<int>(step);
    int64_t const rounded = (static_cast<int64_t>(size) + step - 1) / step * step;
    return static_cast<int>(std::min<int64_t>(rounded, kMaxHalfSize));
}

void SharedMemoryStream::GetBufferInfo(char* half, BufferInfo& info) const
{
    info.used = LoadLe(half);
    info.halfSize = LoadLe(half + 4);
    info.readOffset = LoadLe(half + 8);
    info.writeOffset = LoadLe(half + 12);
    info.listeners = ListenerCount(half).load();
}

void SharedMemoryStream::SetBufferInfo(char* half, BufferInfo& info)
{
    StoreLe(half, info.used);
    StoreLe(half + 4, info.halfSize);
    StoreLe(half + 8, info.readOffset);
    StoreLe(half + 12, info.writeOffset);
}

void SharedMemoryStream::IncrementNumConnected(char* half) { ListenerCount(half).fetch_add(1); }

void SharedMemoryStream::DecrementNumConnected(char* half)
{
    // A peer that died without closing may have left the count low already.
    auto count = ListenerCount(half);
    uint32_t value = count.load();
    // A failed exchange reloads the value, so zero is tested again before each attempt and the
    // count cannot wrap below it.
    while (value > 0 && !count.compare_exchange_weak(value, value - 1)) { }
}

// Must pass before any header field is used: these bounds keep the subtractions in Write and Read
// from wrapping and their copies inside the half. An offset equal to the ring size is allowed,
// since a transfer that ends exactly at the end of the ring leaves it there.
bool SharedMemoryStream::Valid(BufferInfo const& info, char const* method) const
{
    uint32_t const ring = m_halfSize - kHeaderSize;
    if (info.halfSize == m_halfSize && info.used <= ring && info.readOffset <= ring && info.writeOffset <= ring)
        return true;
    return log.Error(
        "SharedMemoryStream::%s: Damaged header (half %u, used %u, read %u, write %u) for a half of %u bytes", method,
        info.halfSize, info.used, info.readOffset, info.writeOffset, m_halfSize);
}

bool SharedMemoryStream::Create(char const* name, int size)
{
    Close();
    if (!name)
        return log.Error("SharedMemoryStream::Create: Missing name.");
    std::string const mapName = std::string(kMapPrefix) + name;
    m_halfSize = static_cast<uint32_t>(GetCorrectedBufferSize(size));
    bool existed = false;
    if (!m_mapping.Create(mapName.c_str(), 2ull * m_halfSize, existed)) {
        // The error number is read before anything else can replace it.
        std::string const reason = platform::ErrorDescription(platform::LastErrorNumber());
        return log.Error("SharedMemoryStream::Create(%s): Unable to create the mapping: %s", name, reason.c_str());
    }
    // A mapping that already exists under this name keeps its own size, so both halves may not fit
    // into it.
    if (m_mapping.Size() < 2ull * m_halfSize) {
        log.Error("SharedMemoryStream::Create(%s): A live mapping of that name is smaller (%llu bytes)", name,
            static_cast<unsigned long long>(m_mapping.Size()));
        Close();
        return false;
    }
    uint32_t result = 0;
    m_readView = m_mapping.Map(0, m_halfSize);
    if (!m_readView || !m_topMutex.Create((mapName + "_TOP_MUTEX").c_str(), result)) {
        Close();
        return false;
    }
    // The mutex pointer is set only once its view and mutex both exist; Read and IsDataAvailable
    // refuse to work while it is null.
    m_readMutex = &m_topMutex;
    m_writeView = m_mapping.Map(m_halfSize, m_halfSize);
    if (!m_writeView || !m_bottomMutex.Create((mapName + "_BOTTOM_MUTEX").c_str(), result)) {
        Close();
        return false;
    }
    m_writeMutex = &m_bottomMutex;
    // Both rings start empty, whatever an existing mapping held. The listener count needs its own
    // store because SetBufferInfo leaves it alone, and it must be zeroed before this side counts
    // itself below.
    for (char* half : { ReadHalf(), WriteHalf() }) {
        BufferInfo info;
        info.halfSize = m_halfSize;
        SetBufferInfo(half, info);
        ListenerCount(half).store(0);
    }
    IncrementNumConnected(WriteHalf());
    return true;
}

bool SharedMemoryStream::Open(char const* name)
{
    Close();
    if (!name)
        return log.Error("SharedMemoryStream::Open: Missing name.");
    std::string const mapName = std::string(kMapPrefix) + name;
    if (!m_mapping.Open(mapName.c_str()))
        return false;
    uint64_t const mappingSize = m_mapping.Size();
    uint32_t const step = platform::SharedMemory::AllocationGranularity();
    {
        // The offset of the bottom half depends on the half size, so the header alone is mapped
        // first to learn it. The block ends this view before the halves are mapped.
        platform::MappedView first = m_mapping.Map(0, kHeaderSize);
        if (!first) {
            Close();
            return false;
        }
        m_halfSize = LoadLe(reinterpret_cast<char const*>(first.Data()) + 4);
    }
    // The half size comes from the other process: it must describe this mapping.
    if (m_halfSize < step || m_halfSize % step != 0 || m_halfSize > kMaxHalfSize || 2ull * m_halfSize > mappingSize) {
        // The message comes before Close, which resets m_halfSize to 0.
        log.Error("SharedMemoryStream::Open(%s): Half size %u does not fit a mapping of %llu bytes", name, m_halfSize,
            static_cast<unsigned long long>(mappingSize));
        Close();
        return false;
    }
    m_readView = m_mapping.Map(m_halfSize, m_halfSize);
    if (!m_readView || !m_bottomMutex.Open((mapName + "_BOTTOM_MUTEX").c_str())) {
        Close();
        return false;
    }
    m_readMutex = &m_bottomMutex;
    m_writeView = m_mapping.Map(0, m_halfSize);
    if (!m_writeView || !m_topMutex.Open((mapName + "_TOP_MUTEX").c_str())) {
        Close();
        return false;
    }
    m_writeMutex = &m_topMutex;
    IncrementNumConnected(WriteHalf());
    return true;
}

int SharedMemoryStream::Write(char* data, int size)
{
    if (!m_writeMutex || !m_writeView || !data || size <= 0)
        return 0;
    if (!m_writeMutex->Wait())
        return 0;
    char* half = WriteHalf();
    BufferInfo info;
    GetBufferInfo(half, info);
    int written = 0;
    if (Valid(info, "Write")) {
        uint32_t const ring = m_halfSize - kHeaderSize;
        // Free room is the ring size less the used bytes, so a full ring gives a count of 0 and
        // the offsets alone need not tell full from empty.
        uint32_t const count = std::min<uint32_t>(static_cast<uint32_t>(size), ring - info.used);
        uint32_t const toEnd = ring - info.writeOffset;
        char* const start = half + kHeaderSize;
        // In a ring of 65516 bytes with the write offset at 65500, 100 bytes split into 16 at the
        // end and 84 at the start, and the new offset is 84. With the offset already at 65516 the
        // first piece is empty and everything goes to the start.
        if (count > toEnd) {
            std::memcpy(start + info.writeOffset, data, toEnd);
            std::memcpy(start, data + toEnd, count - toEnd);
            info.writeOffset = count - toEnd;
        } else {
            std::memcpy(start + info.writeOffset, data, count);
            info.writeOffset += count;
        }
        info.used += count;
        SetBufferInfo(half, info);
        written = static_cast<int>(count);
    }
    m_writeMutex->Release();
    return written;
}

int SharedMemoryStream::Read(char* buffer, int size)
{
    if (!m_readMutex || !m_readView || !buffer || size <= 0)
        return 0;
    if (!m_readMutex->Wait())
        return 0;
    char* half = ReadHalf();
    BufferInfo info;
    GetBufferInfo(half, info);
    int read = 0;
    if (Valid(info, "Read")) {
        uint32_t const ring = m_halfSize - kHeaderSize;
        uint32_t const count = std::min<uint32_t>(static_cast<uint32_t>(size), info.used);
        uint32_t const toEnd = ring - info.readOffset;
        char const* const start = half + kHeaderSize;
        // Mirrors the split in Write: the piece up to the end of the ring comes first, then the
        // rest from its start, so the bytes keep their order.
        if (count > toEnd) {
            std::memcpy(buffer, start + info.readOffset, toEnd);
            std::memcpy(buffer + toEnd, start, count - toEnd);
            info.readOffset = count - toEnd;
        } else {
            std::memcpy(buffer, start + info.readOffset, count);
            info.readOffset += count;
        }
        // The bytes were copied out before this frees their room; the writer can reuse it only
        // after the mutex is released.
        info.used -= count;
        SetBufferInfo(half, info);
        read = static_cast<int>(count);
    }
    m_readMutex->Release();
    return read;
}

bool SharedMemoryStream::IsDataAvailable() const
{
    if (!m_readMutex || !m_readView || !m_readMutex->Wait())
        return false;
    BufferInfo info;
    GetBufferInfo(ReadHalf(), info);
    // An empty half answers false before the header check, so only a header that claims data can
    // be reported as damaged.
    bool const available = info.used > 0 && Valid(info, "IsDataAvailable");
    m_readMutex->Release();
    return available;
}

int SharedMemoryStream::NumListeners() const
{
    if (!m_readView)
        return 0;
    // Reads the count atomically without the mutex, since the peer changes it without the mutex as
    // well.
    return static_cast<int>(ListenerCount(ReadHalf()).load());
}

void SharedMemoryStream::Close()
{
    // The count lies in the mapped half, so it must be lowered before the view is reset. The view
    // also tells whether there is anything to undo, which lets Close run on a stream that was
    // never opened or is already closed.
    if (m_writeView)
        DecrementNumConnected(WriteHalf());
    m_topMutex.Destroy();
    m_bottomMutex.Destroy();
    m_readMutex = nullptr;
    m_writeMutex = nullptr;
    m_readView.Reset();
    m_writeView.Reset();
    m_mapping.Close();
    m_halfSize = 0;
}
