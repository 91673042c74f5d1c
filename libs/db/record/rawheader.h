#pragma once

#include <cstddef>
#include <cstdint>

namespace db {

// The 40-byte header before each payload of "c2dbraw.db".
struct RawHeader {
    static constexpr size_t kSize = 40;
    static constexpr size_t kTypeWidth = 20; // at most 19 characters

    char m_magic[4] { 'R', 'W', 'D', 'B' };
    int32_t m_state { 1 }; // 1 live, 0 deleted
    uint32_t m_userId { 0 };
    uint32_t m_length { 0 }; // payload bytes, kept when deleted
    char m_type[kTypeWidth] {};
    uint32_t m_key { 0 };

    [[nodiscard]] bool HasMagic() const;
};

void DecodeRawHeader(uint8_t const* bytes, RawHeader& header);
void EncodeRawHeader(RawHeader const& header, uint8_t* bytes);

} // namespace db
