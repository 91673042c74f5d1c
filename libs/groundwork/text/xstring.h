#pragma once

// The foundation's functions for zero-terminated texts and memory blocks,
// called by the whole system in place of the standard library.

#include <cstdarg>
#include <cstdint>

void* xMemchr(void* block, int16_t c, uint32_t n);
void const* xMemchr(void const* block, int16_t c, uint32_t n);
int32_t xMemcmp(void const* a, void const* b, uint32_t n);
void xMemmove(void* dst, void const* src, uint32_t n);
void* xMemset(void* dst, int16_t c, uint32_t n);
void* xMemcpy(void* dst, void const* src, uint32_t n);
// Stores `count` 16-bit values.
void* xMemset16(void* dst, uint16_t value, uint32_t count);
// Stores `count` groups of the three bytes rgb >> 16, rgb >> 8, rgb.
void* xMemset24(void* dst, uint32_t rgb, uint32_t count);
void xMemZero(void* dst, uint32_t n);
// 1 when `c` occurs in [start, end) or in the `length` bytes at `block`.
int32_t xCheckForCharInBlock(char const* start, char const* end, char c);
int32_t xCheckForCharInBlock(char const* block, uint32_t length, char c);

int32_t xStrlen(char const* s);
void xStrcpy(char* dst, char const* src);
void xStrncpy(char* dst, char const* src, int32_t n);
void xStrcat(char* dst, char const* src);
void xStrncat(char* dst, char const* src, int32_t n);
char* xStrchr(char* s, signed char c);
char const* xStrchr(char const* s, signed char c);
char* xStrrchr(char* s, signed char c);
char const* xStrrchr(char const* s, signed char c);
char* xStrstr(char* s, char const* find);
char const* xStrstr(char const* s, char const* find);
char* xStrpbrk(char* s, char const* set);
char const* xStrpbrk(char const* s, char const* set);
int32_t xStrcmp(char const* a, char const* b);
int32_t xStricmp(char const* a, char const* b);
int32_t xStrncmp(char const* a, char const* b, int32_t n);
int32_t xStrnicmp(char const* a, char const* b, int32_t n);
char* xStrUpperCase(char* s);
char* xStrLowerCase(char* s);

// 1 when `s` is not null and not empty.
int xStrHasContent(char const* s);
// xStrHasContent, and `s` is not the hex MD5 digest of empty input.
int xStrHasContentMD5(char const* s);
// Appends name and "TRUE" (1), "FALSE" (0) or the value in decimal.
void xStrcatVariableTRUEFALSE(char* dst, char const* name, int32_t value);
void xStrcatVariableSTRING(char* dst, char const* name, char const* value);
// Number of characters of `s` that occur in `set`; 0 for a null argument.
uint32_t xStrCntSet(char const* s, char const* set);
// Removes every character of `set` from `s` in place and returns `s`.
char* xStrRemoveSet(char* s, char const* set);
// Writes `src` into `dst` with every character of `set` doubled and returns
// `dst`; returns `src` unchanged when it holds none of them or when the result
// would not fit `dstSize` bytes with its terminator.
char const* xStuffSet(char const* src, char* dst, uint32_t dstSize, char const* set);
// Heap copies released with delete[]; null for null.
char* xStrdup(char const* s);
char* xStrndup(char const* s, uint32_t n);

// Bounded formatting in the "C" locale. The buffer always ends with a NUL
// (size at least 1); the result is the length written, or -1 when the text
// was cut or the size is 0.
int32_t xSnprintf(char* buffer, uint32_t size, char const* format, ...) __attribute__((format(printf, 3, 4)));
int32_t xVsnprintf(char* buffer, uint32_t size, char const* format, va_list args) __attribute__((format(printf, 3, 0)));
