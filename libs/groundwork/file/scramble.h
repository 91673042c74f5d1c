#pragma once

// Scrambled data files: every byte combined with one fixed byte by exclusive
// or, followed by the 13-character marker "XICRYPTEDFILE" scrambled the same
// way. Loaders read the whole file, test it with xIsCrypt (or the open file
// with xIsFileCrypt), and when it is marked unscramble it with xDecrypt and
// drop the last 13 bytes.

#include <cstdint>

class CFile;

constexpr unsigned char XCRYPT_SCRAMBLE_BYTE = 0xA5;
constexpr uint32_t XCRYPT_MARKER_LENGTH = 13;

// 1 when the buffer ends with the scrambled marker; the buffer is not changed.
int32_t xIsCrypt(void const* buffer, uint32_t length);
// 1 when the open file (inside its bounds) ends with the scrambled marker.
// The file is left positioned at its start.
int32_t xIsFileCrypt(CFile const* file);
// Unscrambles (and so also scrambles) `length` bytes in place.
void xDecrypt(void* buffer, uint32_t length);
void xEncrypt(void* buffer, uint32_t length);
// Rewrites the named file in scrambled form (also when it already is); 1 on
// success.
int32_t xCryptFile(char const* name);
