// Base64 texts come from servers; decoding must stay within the capacity
// given and agree with the encoder on what it wrote.
#include "groundwork/value/base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    unsigned int const capacity = size > 0 ? data[0] : 0;
    std::vector<unsigned char> out(capacity + 1, 0xAB);
    unsigned int length = capacity;
    Base64::Decode(text, out.data(), length);
    if (length > capacity || out[capacity] != 0xAB)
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
