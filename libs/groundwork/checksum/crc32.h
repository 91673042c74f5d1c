#pragma once

#include <cstdint>

// CRC-32 as the system uses it (CRC-32/BZIP2 with 0x04C11DB7): most
// significant bit first, start 0xFFFFFFFF, final complement.
constexpr uint32_t XCRC32_POLYNOMIAL = 0x04C11DB7u;

// Feeds `length` bytes into `crc`. With initAndFinish nonzero the CRC starts
// at 0xFFFFFFFF and is complemented at the end; with 0 the call continues a
// running CRC, so a long input can be fed in pieces (start from 0xFFFFFFFF,
// complement after the last piece). A null `data` leaves `crc` unchanged.
// Always 1.
int xCalcCRC(unsigned char const* data, uint32_t length, uint32_t& crc, int initAndFinish,
    uint32_t polynomial = XCRC32_POLYNOMIAL);

// CRC-32 of a whole file (read through CFile); 1 on success. The polynomial is
// always 0x04C11DB7, whatever is passed. An empty file gives 0.
int xCalcFileCrc(char const* name, uint32_t& crc, uint32_t polynomial = XCRC32_POLYNOMIAL);
