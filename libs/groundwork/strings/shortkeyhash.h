#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace ResourceStrings {

// A hash for the short keys of the resource tables (define names, string
// keys of 10 to 40 bytes): eight bytes a step with one multiply, then a full
// mix, so that every byte reaches the low bits the tables index by. A
// fraction of the cost of std::hash on such keys, which the tables hash tens
// of thousands of per load.
inline uint32_t HashShortKey(std::string_view key)
{
    constexpr uint64_t kStep = 0x9E3779B97F4A7C15ull;
    auto const load64 = [](char const* at) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    auto const load32 = [](char const* at) {
        uint32_t word;
        std::memcpy(&word, at, sizeof word);
        return uint64_t { word };
    };
    char const* p = key.data();
    size_t const size = key.size();
    uint64_t hash = (size + 1) * kStep;
    if (size >= 8) {
        size_t left = size;
        for (; left > 8; left -= 8, p += 8)
            hash = (hash ^ load64(p)) * kStep;
        // The last eight bytes, overlapping the step before when the size is
        // not a multiple of eight.
        hash = (hash ^ load64(key.data() + size - 8)) * kStep;
    } else if (size >= 4) {
        hash = (hash ^ (load32(p) | load32(p + size - 4) << 32)) * kStep;
    } else if (size > 0) {
        uint64_t const bytes = uint64_t { static_cast<unsigned char>(p[0]) }
            | uint64_t { static_cast<unsigned char>(p[size / 2]) } << 8
            | uint64_t { static_cast<unsigned char>(p[size - 1]) } << 16;
        hash = (hash ^ bytes) * kStep;
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    hash *= 0xC4CEB9FE1A85EC53ull;
    hash ^= hash >> 33;
    return static_cast<uint32_t>(hash);
}

} // namespace ResourceStrings
