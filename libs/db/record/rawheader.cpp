/*
 * Converts the 40-byte raw record header between bytes and struct at fixed offsets, and shortens
 * types to fit its type field. Decoding takes whatever it finds, so the caller has to ask HasMagic
 * afterwards; m_typePrefix is not stored and keeps the value it had.
 */
#include "db/record/rawheader.h"

#include "db/record/bytefield.h"

#include <cstring>

namespace db {

bool RawHeader::HasMagic() const { return std::memcmp(m_magic, "RWDB", 4) == 0; }

bool RawHeader::IsLongType(char const* type) { return std::strlen(type) >= kTypeWidth; }

void RawHeader::HeaderType(char const* type, char (&field)[kTypeWidth])
{
    std::memset(field, 0, kTypeWidth);
    if (!IsLongType(type)) {
        std::memcpy(field, type, std::strlen(type));
        return;
    }
    field[0] = kLongTypeMark;
    // The mark, 18 characters and the zero left by memset make up the 20 bytes. Long types that
    // share their first 18 characters therefore look alike in the header.
    std::memcpy(field + 1, type, kTypeWidth - 2);
}

void DecodeRawHeader(uint8_t const* bytes, RawHeader& header)
{
    std::memcpy(header.m_magic, bytes, 4);
    header.m_state = field::GetI32(bytes + 4);
    header.m_userId = field::GetU32(bytes + 8);
    header.m_length = field::GetU32(bytes + 12);
    field::GetText(bytes + 16, RawHeader::kTypeWidth, header.m_type, RawHeader::kTypeWidth);
    header.m_key = field::GetU32(bytes + 36);
}

void EncodeRawHeader(RawHeader const& header, uint8_t* bytes)
{
    std::memcpy(bytes, header.m_magic, 4);
    field::PutI32(bytes + 4, header.m_state);
    field::PutU32(bytes + 8, header.m_userId);
    field::PutU32(bytes + 12, header.m_length);
    field::PutText(bytes + 16, RawHeader::kTypeWidth, header.m_type, RawHeader::kTypeWidth);
    field::PutU32(bytes + 36, header.m_key);
}

} // namespace db
