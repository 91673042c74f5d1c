// Fuzz inputs that carry several packets, each running to the next zero byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace fuzzsupport {

// Hands `each` every packet of the input in order. With `waits`, the byte
// after each zero belongs to no packet: it is handed beside the packet before
// it (0 where the input ends first), for targets that wait between packets.
template<typename Each> void ForEachPacket(uint8_t const* data, size_t size, bool waits, Each&& each)
{
    size_t start = 0;
    while (start < size) {
        void const* zero = std::memchr(data + start, 0, size - start);
        size_t const end = zero ? static_cast<size_t>(static_cast<uint8_t const*>(zero) - data) : size;
        uint8_t const wait = waits && end + 1 < size ? data[end + 1] : 0;
        each(std::string_view(reinterpret_cast<char const*>(data + start), end - start), wait);
        start = end + (waits ? 2 : 1);
    }
}

} // namespace fuzzsupport
