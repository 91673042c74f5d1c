#pragma once

#include <cstdint>

// UU encoding: lines of at most 45 bytes, each a length character (n + 32),
// four characters (6-bit value + 32) per group of three bytes, the last group
// completed with zero bytes, and a line feed. Returns the characters written;
// no terminator is written.
uint32_t UUEncode(char const* source, char* target, uint32_t count);

// Decodes up to `count` characters of such text and returns the bytes written.
// A line ends at CR, LF, NUL or after 79 characters (that one ending character
// is skipped); a line of length 0 ends the text. `target` needs room for 63
// bytes per line of `source`, since a line may claim that many.
uint32_t UUDecode(char const* source, char* target, uint32_t count);
