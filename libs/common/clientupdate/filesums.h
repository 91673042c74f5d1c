#pragma once

#include <array>
#include <cstdint>

// Size, CRC-32 and SHA-256 of a file, taken from one read of its bytes: a
// file checked against the list is read once, not once per sum.
struct FileSums {
    uint32_t size { 0 };
    uint32_t crc { 0 };
    std::array<uint8_t, 32> sha256 {};
};

// Reads the file at `path` (found like every CFile path). The CRC is the one
// xCalcFileCrc gives. False, logged to "clientupdate.filesums", when the
// file cannot be opened or read.
bool ReadFileSums(char const* path, FileSums& sums);
