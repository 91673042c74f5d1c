#pragma once

#include "groundwork/money/xmoney.h"
#include "groundwork/value/gamelink.h"

#include <cstddef>
#include <cstdint>

// A practice table: one record of "c2table.db", and the first base of the
// game library's table class. Fields marked "unused" are only cleared or
// copied by the system; game modules may use them and the database keeps
// them unchanged. The layout equals the stored one, but files are always
// read and written field by field (record/tablerecord.h).
struct c2dbTable {
    c2dbTable() = default;

    static constexpr uint32_t kErasedId = 0xFFFFFFFFu; // a deleted table keeps its place

    [[nodiscard]] uint32_t TableId() const { return static_cast<uint32_t>(m_gameLink.tableId()); }

    CGameLink m_gameLink; // table id, game id, table type, offset
    uint32_t m_owner { 0 }; // user id of the owning player
    uint32_t m_unused1 { 0 };
    int32_t m_tableMode { 7 }; // a GameMode value
    uint32_t m_unused2 { 0 };
    uint32_t m_parameters[7] {};
    uint8_t m_unused3[40] {};
    xmoney m_unused4;
    xmoney m_unused5;
    uint32_t m_unused6[3] {};
    int32_t m_tournamentId { 0 };
    char m_text[31] {};
    uint8_t m_padding { 0 };
    uint32_t m_unused7 { 0 };
};

static_assert(sizeof(c2dbTable) == 196);
static_assert(offsetof(c2dbTable, m_owner) == 16 && offsetof(c2dbTable, m_parameters) == 32);
static_assert(offsetof(c2dbTable, m_unused4) == 100 && offsetof(c2dbTable, m_unused6) == 144);
static_assert(offsetof(c2dbTable, m_tournamentId) == 156 && offsetof(c2dbTable, m_unused7) == 192);
