/*
 * Translates a practice table between its 196 stored bytes and c2dbTable, and builds the record
 * that stands for a deleted one. Decoding and encoding use the same fixed offsets, so a change to
 * one needs its match in the other. Neither checks a length: the caller supplies kTableRecordSize
 * bytes.
 */
#include "db/record/tablerecord.h"

#include "db/record/bytefield.h"

#include <algorithm>
#include <cstring>

namespace db {

using field::GetI32;
using field::GetU32;
using field::PutI32;
using field::PutU32;

void DecodeTable(uint8_t const* bytes, c2dbTable& table)
{
    // Drops what the caller's object held before, the padding byte included, which is not read
    // from the file.
    table = c2dbTable();
    table.m_gameLink
        = CGameLink(GetI32(bytes), GetI32(bytes + 4), static_cast<ETableType>(GetI32(bytes + 8)), GetI32(bytes + 12));
    table.m_owner = GetU32(bytes + 16);
    table.m_unused1 = GetU32(bytes + 20);
    table.m_tableMode = GetI32(bytes + 24);
    table.m_unused2 = GetU32(bytes + 28);
    for (size_t i = 0; i < 7; ++i)
        table.m_parameters[i] = GetU32(bytes + 32 + 4 * i);
    std::memcpy(table.m_unused3, bytes + 60, sizeof table.m_unused3);
    table.m_unused4 = field::GetMoney(bytes + 100);
    // The first amount takes 22 bytes, so this one starts at 122 and ends at 144, where the
    // numbers resume.
    table.m_unused5 = field::GetMoney(bytes + 122);
    for (size_t i = 0; i < 3; ++i)
        table.m_unused6[i] = GetU32(bytes + 144 + 4 * i);
    table.m_tournamentId = GetI32(bytes + 156);
    field::GetText(bytes + 160, sizeof table.m_text, table.m_text, sizeof table.m_text);
    table.m_unused7 = GetU32(bytes + 192);
}

void EncodeTable(c2dbTable const& table, uint8_t* bytes)
{
    // Byte 191, between the 31-byte text at 160 and the number at 192, is set by no line below and
    // gets its zero here.
    std::fill(bytes, bytes + kTableRecordSize, uint8_t { 0 });
    CGameLink const& link = table.m_gameLink;
    PutI32(bytes, link.tableId());
    PutI32(bytes + 4, link.gameId());
    PutI32(bytes + 8, link.tableType());
    PutI32(bytes + 12, link.offset());
    PutU32(bytes + 16, table.m_owner);
    PutU32(bytes + 20, table.m_unused1);
    PutI32(bytes + 24, table.m_tableMode);
    PutU32(bytes + 28, table.m_unused2);
    for (size_t i = 0; i < 7; ++i)
        PutU32(bytes + 32 + 4 * i, table.m_parameters[i]);
    std::memcpy(bytes + 60, table.m_unused3, sizeof table.m_unused3);
    field::PutMoney(bytes + 100, table.m_unused4);
    field::PutMoney(bytes + 122, table.m_unused5);
    for (size_t i = 0; i < 3; ++i)
        PutU32(bytes + 144 + 4 * i, table.m_unused6[i]);
    PutI32(bytes + 156, table.m_tournamentId);
    field::PutText(bytes + 160, sizeof table.m_text, table.m_text, sizeof table.m_text);
    PutU32(bytes + 192, table.m_unused7);
}

c2dbTable ErasedTable()
{
    c2dbTable erased;
    // A fresh c2dbTable starts with mode 7.
    erased.m_tableMode = 0;
    // Read as unsigned, -1 is 0xFFFFFFFF, the kErasedId that TableId() then returns.
    erased.m_gameLink = CGameLink(-1, 0, TABLE_TYPE_NONE, 0);
    return erased;
}

} // namespace db
