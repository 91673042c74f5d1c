#pragma once

#include <cstddef>
#include <cstdint>

// Block compression of the compressed sockets, in the stream format of QuickLZ
// 1.4.0 at level 2 with a 100,000-byte streaming buffer, so that either end may
// run the other implementation.
//
// Each direction of a stream keeps a scratch area of `quicklz::kScratchSize`
// bytes, zero-filled before the first block and handed to every call of that
// direction: blocks must be expanded exactly once each, in the order they were
// made. The compressing and the expanding side each keep their own area.

// Compresses `size` bytes into one block and returns the block's size. The
// destination needs room for size + 400 bytes. A size of 0, or of 4,294,966,896
// or more, gives 0 and writes nothing.
unsigned int qlz_compress(void const* source, char* destination, unsigned int size, char* scratch);

// Expands one block and returns its expanded size; the destination needs room
// for `qlz_size_decompressed(source)` bytes. A malformed block gives 0: the
// stream is then out of step with its peer and must be dropped.
unsigned int qlz_decompress(char const* source, void* destination, char* scratch);

// The total block size (header included) and the expanded size from a block
// header; both read at most the first 9 bytes.
unsigned int qlz_size_compressed(char const* source);
unsigned int qlz_size_decompressed(char const* source);

// 0 level (2), 1 and 2 scratch sizes, 3 streaming buffer, 6 whether expansion
// checks its input (1 here), 7/8/9 version 1.4.0; anything else -1.
int qlz_get_setting(int setting);

namespace quicklz {

inline constexpr uint32_t kScratchSize = 134832;
inline constexpr uint32_t kStreamingBuffer = 100000;
inline constexpr uint32_t kCompressionReserve = 400;
inline constexpr uint32_t kShortHeaderSize = 3;
inline constexpr uint32_t kLongHeaderSize = 9;

// Expands one block of exactly `blockSize` bytes (its framed length) into at
// most `capacity` bytes. Returns the expanded size, or 0 when the block is
// malformed, does not match its framing, or does not fit the destination;
// nothing past `capacity` is ever written.
uint32_t Decompress(uint8_t const* block, size_t blockSize, uint8_t* destination, size_t capacity, char* scratch);

} // namespace quicklz
