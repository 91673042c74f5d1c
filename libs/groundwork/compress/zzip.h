#pragma once

#include <cstdint>

// The strong compressor of ".kpk" archive entries, packed module files and
// the installer's buffers: content filters, a block-sorting transform and
// arithmetic coding over one whole buffer. A compressed buffer ("block")
// describes itself and carries a checksum of its contents.
//
// Each call keeps its own working state, so objects may be used from several
// threads at once. The last engine error is kept per thread, as errno is: it
// is the code of the calling thread's last buffer call.
class CZZip {
public:
    CZZip();
    virtual ~CZZip();

    // Spare bytes a caller keeps behind the data of CompressBuffer.
    [[nodiscard]] uint32_t ExtraBytesNeededForCompression() const;

    // Compresses `length` bytes of *buffer (an xAllocMem block) in place into
    // one block. Unless `keepBuffer` is set the buffer is first grown with
    // xReallocMem to length + 32 bytes (*buffer then holds the new pointer);
    // with it set the caller guarantees those spare bytes. With `shrink` set
    // the buffer is reallocated to the block's length afterwards. A null or
    // empty input sets length to 0 and succeeds. 1 on success (length holds
    // the block's length), 0 on failure (length unchanged).
    int CompressBuffer(uint8_t** buffer, uint32_t& length, int keepBuffer, int shrink);

    // Expands the block of `length` bytes in *buffer, which must come from
    // new[]: a buffer of max(length, expectedSize, or the block's work size
    // when expectedSize is 0) + 32 bytes replaces it (the old one is released
    // with delete[]). 1 on success with length holding the expanded size; 0
    // on failure (*buffer may then hold the new buffer). An expectedSize
    // smaller than the data fails rather than overrun the buffer.
    int ExpandBuffer(uint8_t** buffer, uint32_t& length, uint32_t expectedSize);

    // Whole files through CFile; the target is written with folders created.
    // A file too repetitive for the sort (GetLastError's -5) is packed as a
    // stored block rather than not at all.
    int CompressFile(char const* source, char const* target);
    int ExpandFile(char const* source, char const* target);

    // The engine's code of this thread's last buffer call: 0 after success,
    // -1 no memory, -2 damaged block (checksum), -4 null buffer or a size
    // above a limit, -5 data too repetitive for the sort's depth limit.
    [[nodiscard]] int32_t GetLastError() const;
};
