// Base64 texts come from servers; decoding must stay within the capacity
// given, agree with the encoder on what it wrote, and agree with a plain
// character-at-a-time reading on every text (result, length and every byte
// put in the buffer, also on failure), whatever shortcuts the decoder takes.
#include "groundwork/value/base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks Base64::Decode in two ways. The input is first decoded as text, with its first byte as
// the capacity, by both the library and Reference, a plain model built on Value; result code,
// length and whole buffers must match. Then the raw input is encoded and decoded back. Value
// returns 0 to 63 for a digit, -1 for white space to skip and -2 for a character that makes the
// text invalid.
int Value(unsigned char c)
{
    char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // strchr also finds the terminating zero, so without this test a zero byte would count as
    // digit 64.
    if (c == 0)
        return -2;
    if (char const* at = std::strchr(alphabet, c))
        return static_cast<int>(at - alphabet);
    return std::strchr(" \t\n\r\v\f", c) ? -1 : -2;
}

Base64::B64_RETCODE Reference(std::string const& text, unsigned char* out, unsigned int& length)
{
    unsigned int const capacity = length;
    length = 0;
    unsigned int written = 0;
    std::vector<int> group;
    // Places missing from a short group count as zero bits. For "QQ" both digits are 16, the block
    // is 0x410000 and the one byte written is 0x41.
    auto flush = [&](size_t bytes) {
        uint32_t block = 0;
        for (size_t i = 0; i < 4; ++i)
            block = (block << 6) | static_cast<uint32_t>(i < group.size() ? group[i] : 0);
        for (size_t i = 0; i < bytes; ++i) {
            // Bytes already stored stay in the buffer and length stays 0, and the caller compares
            // both.
            if (written == capacity)
                return false;
            out[written++] = static_cast<unsigned char>(block >> (16 - 8 * i));
        }
        group.clear();
        return true;
    };
    for (char c : text) {
        if (c == '=')
            break;
        int const value = Value(static_cast<unsigned char>(c));
        if (value == -2)
            return Base64::B64_INVALID_INPUT;
        if (value >= 0)
            group.push_back(value);
        if (group.size() == 4 && !flush(3))
            return Base64::B64_BUFFER_TOO_SMALL;
    }
    // Two digits left over give one byte and three give two; a single one is dropped without an
    // error.
    if (group.size() >= 2 && !flush(group.size() - 1))
        return Base64::B64_BUFFER_TOO_SMALL;
    length = written;
    return Base64::B64_OK;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    unsigned int const capacity = size > 0 ? data[0] : 0;
    // The extra byte is a guard: it must still hold 0xAB after decoding.
    std::vector<unsigned char> out(capacity + 1, 0xAB);
    unsigned int length = capacity;
    Base64::B64_RETCODE const result = Base64::Decode(text, out.data(), length);
    if (length > capacity || out[capacity] != 0xAB)
        std::abort();
    std::vector<unsigned char> expected(capacity + 1, 0xAB);
    unsigned int expectedLength = capacity;
    if (Reference(text, expected.data(), expectedLength) != result || expectedLength != length || expected != out)
        std::abort();

    std::string encoded;
    Base64::Encode(data, static_cast<unsigned int>(size), encoded);
    std::vector<unsigned char> back(size + 1);
    unsigned int backLength = static_cast<unsigned int>(size);
    if (Base64::Decode(encoded, back.data(), backLength) != Base64::B64_OK || backLength != size
        || (size > 0 && std::memcmp(back.data(), data, size) != 0))
        std::abort();
    return 0;
}
