#pragma once

#include <cstdint>

// Shared facts of the block compressor's format: limits, header layout, flag
// bits and the engine's error codes. Blocks travel in ".kpk" archives and
// packed module files, so every number here is fixed.
namespace zzip {

// Largest input one block holds.
constexpr uint32_t kMaxBlockSize = 0x1400000;
// Spare bytes a caller keeps behind the data; a block never outgrows them.
constexpr uint32_t kExtraBytes = 32;
// Filters may lengthen the data (text mapping doubles capitals, run coding
// adds a little), so the work size may exceed the block size; no block this
// format can describe needs more than this.
constexpr uint32_t kMaxWorkSize = 3 * kMaxBlockSize + kExtraBytes;
// Blocks of at most this many bytes are always stored.
constexpr uint32_t kStoreAlways = 64;
// Content analysis (text, x86 code, full alphabet) needs at least this much.
constexpr uint32_t kContentTestSize = 3072;

// Header: work size, checksum, flags; stored blocks then hold the size and
// the data, compressed ones the fields up to the two codes.
constexpr uint32_t kCommonHeader = 10;
constexpr uint32_t kStoredHeader = kCommonHeader + 4;
constexpr uint32_t kCompressedHeader = kCommonHeader + 4 + 4 + 4 + 1 + 4 + 4;

enum Flag : uint16_t {
    kFlagRuns = 0x0001,
    kFlagWords = 0x0080,
    kFlagLastByte = 0x0100,
    kFlagStored = 0x8000,
};
constexpr uint16_t TypeBits(uint32_t type) { return static_cast<uint16_t>((type & 7u) << 1); }
constexpr uint32_t TypeOf(uint16_t flags) { return (flags >> 1) & 7u; }
constexpr uint16_t ModeBits(uint32_t mode) { return static_cast<uint16_t>((mode & 7u) << 4); }
constexpr uint32_t ModeOf(uint16_t flags) { return (flags >> 4) & 7u; }

// Block types chosen by the analysis.
enum BlockType : uint32_t { kTypePlain = 0, kTypeText = 1, kTypeFullAlphabet = 3, kTypeX86 = 4 };
// Filter mode of the thirteen-channel filter; modes 1 to 5 are difference filters.
constexpr uint32_t kModeChannels = 6;

// Engine results; 0 after a successful call.
enum Error : int32_t {
    kOk = 0,
    kNoMemory = -1, // working memory could not be obtained
    kDamaged = -2, // checksum mismatch, or a block that contradicts itself
    kTooLarge = -4, // null buffer or a size above a limit
    kTooDeep = -5, // two suffixes share more than the sort's depth limit
};

// Header fields are little-endian whatever the host; assembling them byte by
// byte says so and still compiles to one load or store here.
inline uint32_t ReadLE32(uint8_t const* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16
        | static_cast<uint32_t>(at[3]) << 24;
}
inline void WriteLE32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}
inline uint16_t ReadLE16(uint8_t const* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
inline void WriteLE16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// The block checksum: a left-shifting CRC without final inversion.
uint32_t Checksum(uint8_t const* data, uint32_t length);

} // namespace zzip
