/*
 * Assembles a patch in memory: the magic, three 8-byte numbers, then the control, diff and extra
 * blocks, each compressed on its own. The sizes and triples are not checked against the blocks, so
 * a test can also build a patch that contradicts itself.
 */
#pragma once

// Builds BSDIFF40 patches by hand, for tests that need exact control over
// the three blocks.

#include <bzlib.h>
#include <cstdint>
#include <string>
#include <vector>

struct PatchTriple {
    int64_t add;
    int64_t copy;
    int64_t seek;
};

inline std::string BzipCompress(std::string const& bytes)
{
    // bzip2 asks for the input size plus 1 percent plus 600 bytes; the extra 100 cover the
    // rounding down of the division.
    std::string out(bytes.size() + bytes.size() / 100 + 700, '\0');
    unsigned int length = static_cast<unsigned int>(out.size());
    if (BZ2_bzBuffToBuffCompress(
            out.data(), &length, const_cast<char*>(bytes.data()), static_cast<unsigned int>(bytes.size()), 9, 0, 0)
        != BZ_OK)
        return {};
    out.resize(length);
    return out;
}

// Sign and magnitude, little-endian, as the format writes numbers.
inline std::string PatchNumber(int64_t value)
{
    uint64_t magnitude = static_cast<uint64_t>(value < 0 ? -value : value);
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<char>(magnitude >> (8 * i));
    // The sign is the top bit of the last byte: -2 becomes 02 00 00 00 00 00 00 80.
    if (value < 0)
        bytes[7] = static_cast<char>(bytes[7] | 0x80);
    return bytes;
}

inline std::string MakePatch(int64_t newSize, std::vector<PatchTriple> const& triples, std::string const& diff,
    std::string const& extra, char const* magic = "BSDIFF40")
{
    std::string control;
    for (auto const& triple : triples)
        control += PatchNumber(triple.add) + PatchNumber(triple.copy) + PatchNumber(triple.seek);
    std::string const packedControl = BzipCompress(control);
    std::string const packedDiff = BzipCompress(diff);
    // Exactly eight characters of magic are read, so it must not be shorter. The length of the
    // extra block is not stored.
    return std::string(magic, 8) + PatchNumber(static_cast<int64_t>(packedControl.size()))
        + PatchNumber(static_cast<int64_t>(packedDiff.size())) + PatchNumber(newSize) + packedControl + packedDiff
        + BzipCompress(extra);
}
