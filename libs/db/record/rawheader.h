#pragma once

#include <cstddef>
#include <cstdint>

namespace db {

// The 40-byte header before each payload of "c2dbraw.db".
//
// A type of 20 characters or more does not fit the header: its record
// carries kLongTypeMark and the type's first characters in the header, and
// the whole type with its zero byte at the start of the payload (counted in
// the length). Records of shorter types are as they always were.
struct RawHeader {
    static constexpr size_t kSize = 40;
    static constexpr size_t kTypeWidth = 20; // at most 19 characters in the header
    static constexpr char kLongTypeMark = '\x01';

    char m_magic[4] { 'R', 'W', 'D', 'B' };
    int32_t m_state { 1 }; // 1 live, 0 deleted
    uint32_t m_userId { 0 };
    uint32_t m_length { 0 }; // payload bytes, kept when deleted
    char m_type[kTypeWidth] {};
    uint32_t m_key { 0 };

    // Not stored: the payload bytes the whole type takes (0 for a short type).
    uint32_t m_typePrefix { 0 };

    [[nodiscard]] bool HasMagic() const;
    // The type as the header field holds it: the type itself when it fits,
    // else the mark and its first characters.
    static void HeaderType(char const* type, char (&field)[kTypeWidth]);
    [[nodiscard]] static bool IsLongType(char const* type);
};

void DecodeRawHeader(uint8_t const* bytes, RawHeader& header);
void EncodeRawHeader(RawHeader const& header, uint8_t* bytes);

} // namespace db
