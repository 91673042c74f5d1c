/*
 * Compresses and expands whole buffers and files in memory on top of the zzip block engine. The
 * file forms read the source into one buffer, pass it through the matching buffer form and write
 * out the result. Compression works in place and may resize the block with xReallocMem, while
 * expansion moves the data to a fresh new[] block and frees the old one with delete[], so the
 * caller has to allocate to suit the direction. Each buffer call resets the thread's error code
 * and sets it on failure; failures to read or write a file leave it as it was.
 */
#include "groundwork/compress/zzip.h"

#include "groundwork/compress/zzipengine.h"
#include "groundwork/core/memory.h"
#include "groundwork/file/file.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

ox::log::Log const log("compress.zzip");

// Per thread, so that objects shared between threads do not race on it.
thread_local int32_t t_lastError = 0;

// Owns a buffer of either allocator, released the way it was obtained.
struct FreeMem {
    void operator()(uint8_t* block) const { xFreeMem(block); }
};
using MemBuffer = std::unique_ptr<uint8_t, FreeMem>;
using ArrayBuffer = std::unique_ptr<uint8_t[]>;

// Reads the whole of `name` into a buffer of its size plus `spare` bytes.
// `operation` names the caller in the log lines.
template<typename Buffer, typename Allocate>
bool ReadWhole(
    char const* operation, char const* name, uint32_t spare, Buffer& buffer, uint32_t& size, Allocate allocate)
{
    CFile file;
    if (!file.Open(name, XFILE_READ))
        return log.Error("CZZip::%s: Unable to open %s.", operation, name);
    // The second test keeps size + spare from wrapping round to a small allocation that the read
    // would overrun.
    if (!file.GetSize(&size) || size > UINT32_MAX - spare)
        return log.Error("CZZip::%s: Failed to get source size.", operation);
    buffer.reset(allocate(size + spare));
    if (!buffer)
        return log.Error("CZZip::%s: Out of memory.", operation);
    if (!file.Read(buffer.get(), size))
        return log.Error("CZZip::%s: Read failure.", operation);
    return true;
}

bool WriteWhole(char const* operation, char const* name, uint8_t const* data, uint32_t size)
{
    CFile file;
    if (!file.Open(name, XFILE_WRITE | XFILE_CREATEFOLDERS))
        return log.Error("CZZip::%s: Unable to open %s.", operation, name);
    if (!file.Write(data, size) || !file.Flush())
        return log.Error("CZZip::%s: Write failed.", operation);
    return true;
}

} // namespace

CZZip::CZZip() = default;

CZZip::~CZZip() = default;

// With keepBuffer set, CompressBuffer does not grow the block, so the caller must have allocated
// this much beyond the data.
uint32_t CZZip::ExtraBytesNeededForCompression() const { return zzip::kExtraBytes; }

// The code belongs to the calling thread, not to this object: it comes from the thread's latest
// buffer call on whichever CZZip.
int32_t CZZip::GetLastError() const { return t_lastError; }

// The block may move, so callers must go on with *buffer afterwards. Empty input succeeds with a
// length of 0; on failure length keeps its value.
int CZZip::CompressBuffer(uint8_t** buffer, uint32_t& length, int keepBuffer, int shrink)
{
    t_lastError = zzip::kOk;
    if (!buffer || !*buffer || length == 0) {
        length = 0;
        return 1;
    }
    if (length > zzip::kMaxBlockSize) {
        t_lastError = zzip::kTooLarge;
        return log.Error(
            "CZZip::CompressBuffer: Buffer above the block limit: %u bytes", static_cast<unsigned>(length));
    }
    if (!keepBuffer) {
        void* grown = xReallocMem(*buffer, length + zzip::kExtraBytes);
        if (!grown) {
            t_lastError = zzip::kNoMemory;
            return log.Error("CZZip::CompressBuffer: Out of memory: %u bytes", static_cast<unsigned>(length));
        }
        *buffer = static_cast<uint8_t*>(grown);
    }
    zzip::Error error = zzip::kOk;
    int32_t const packed = zzip::CompressBlock(*buffer, length, error);
    t_lastError = error;
    if (packed < 0)
        return log.Error(
            "CZZip::CompressBuffer: Engine error %d: %u bytes", static_cast<int>(error), static_cast<unsigned>(length));
    length = static_cast<uint32_t>(packed);
    if (shrink) {
        // A failed shrink leaves the larger block, which is as good.
        if (void* shrunk = xReallocMem(*buffer, length))
            *buffer = static_cast<uint8_t*>(shrunk);
    }
    return 1;
}

int CZZip::ExpandBuffer(uint8_t** buffer, uint32_t& length, uint32_t expectedSize)
{
    t_lastError = zzip::kOk;
    if (!buffer || !*buffer)
        return 1;
    // An empty entry has no block at all.
    if (length == 0)
        return 1;
    if (length < 4) {
        t_lastError = zzip::kDamaged;
        return log.Error("CZZip::ExpandBuffer: Block too short: %u bytes", static_cast<unsigned>(length));
    }
    uint32_t const workSize = zzip::ReadLE32(*buffer);
    if (expectedSize == 0 && workSize == 0) {
        length = 0;
        return 1;
    }
    // The packed block is first copied into the new buffer, so that must hold the larger of the
    // two sizes: a 120-byte block that expands to 40 bytes still needs 120, plus the extra bytes.
    uint32_t const wanted = std::max(length, expectedSize != 0 ? expectedSize : workSize);
    if (wanted > zzip::kMaxWorkSize) {
        t_lastError = zzip::kTooLarge;
        return log.Error("CZZip::ExpandBuffer: Size above the limit: %u bytes", static_cast<unsigned>(wanted));
    }
    uint32_t const capacity = wanted + zzip::kExtraBytes;
    // Up to here a failure leaves the caller's block in place. Once the copy is made the old block
    // is gone, and an engine error leaves *buffer at the new one, which the caller still has to
    // free with delete[].
    uint8_t* expanded = new (std::nothrow) uint8_t[capacity];
    if (!expanded) {
        t_lastError = zzip::kNoMemory;
        return log.Error("CZZip::ExpandBuffer: Out of memory: %u bytes", static_cast<unsigned>(capacity));
    }
    std::memcpy(expanded, *buffer, length);
    delete[] * buffer;
    *buffer = expanded;
    zzip::Error error = zzip::kOk;
    int32_t const size = zzip::ExpandBlock(expanded, length, capacity, error);
    t_lastError = error;
    if (size < 0)
        return log.Error(
            "CZZip::ExpandBuffer: Engine error %d: %u bytes", static_cast<int>(error), static_cast<unsigned>(length));
    length = static_cast<uint32_t>(size);
    return 1;
}

int CZZip::CompressFile(char const* source, char const* target)
{
    if (!source || !target)
        return log.Error("CZZip::CompressFile: Missing file name(s).");
    MemBuffer buffer;
    uint32_t size = 0;
    auto allocate = [](uint32_t bytes) { return static_cast<uint8_t*>(xAllocMem(bytes)); };
    if (!ReadWhole("CompressFile", source, zzip::kExtraBytes, buffer, size, allocate))
        return 0;
    uint8_t* data = buffer.get();
    // Keeping the buffer and not shrinking it means data is never reallocated, so it stays the
    // pointer that buffer owns and frees.
    if (!CompressBuffer(&data, size, 1, 0)) {
        // Two long stretches alike (say two versions of one header) are beyond
        // the sort, not beyond the format: a stored block still packs the file.
        if (t_lastError != zzip::kTooDeep)
            return log.Error("CZZip::CompressFile: CompressBuffer failed.");
        log.Warning("CZZip::CompressFile: Too repetitive to sort, stored as it is: %s", source);
        // The failed call left size at the source length. Storing also counts on the engine having
        // left the bytes themselves unchanged when it gave up with kTooDeep.
        size = static_cast<uint32_t>(zzip::StoreBlock(data, size));
    }
    return WriteWhole("CompressFile", target, data, size);
}

int CZZip::ExpandFile(char const* source, char const* target)
{
    if (!source || !target)
        return log.Error("CZZip::ExpandFile: Missing file name(s).");
    ArrayBuffer buffer;
    uint32_t size = 0;
    // Must be new[], since ExpandBuffer frees this block with delete[]. No spare room is needed,
    // as it allocates its own.
    auto allocate = [](uint32_t bytes) { return new (std::nothrow) uint8_t[bytes]; };
    if (!ReadWhole("ExpandFile", source, 0, buffer, size, allocate))
        return 0;
    // Ownership is given up for the call because ExpandBuffer may free this block and put another
    // in its place; whichever pointer comes back is taken over again before the result is tested,
    // so a failure does not leak it.
    uint8_t* data = buffer.release();
    int const expanded = ExpandBuffer(&data, size, 0);
    buffer.reset(data);
    if (!expanded)
        return log.Error("CZZip::ExpandFile: CompressBuffer failed.");
    return WriteWhole("ExpandFile", target, data, size);
}
