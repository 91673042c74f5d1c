#pragma once

#include <string>

// The published Base64 encoding with the standard alphabet and '=' padding.
namespace Base64 {

enum B64_RETCODE {
    B64_OK = 0,
    B64_INVALID_INPUT = 1,
    B64_BUFFER_TOO_SMALL = 2,
};

// Replaces `out` with the encoding of `length` bytes; a line feed follows
// every 76 characters, also at the end. Always B64_OK.
B64_RETCODE Encode(unsigned char const* data, unsigned int length, std::string& out);
// Decodes up to the first '=' or the end, skipping white space. On entry
// `length` is the capacity of `out`; on return the bytes written (0 on any
// failure). A character outside the alphabet is B64_INVALID_INPUT; more
// bytes than the capacity is B64_BUFFER_TOO_SMALL.
B64_RETCODE Decode(std::string const& text, unsigned char* out, unsigned int& length);

} // namespace Base64
