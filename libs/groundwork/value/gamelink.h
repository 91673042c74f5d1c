/*
 * Holds a small value that identifies a game table by four numbers and answers questions about it.
 * The fields are set by construction or assignment and there are no setters, so a link changes as
 * a whole. Tests and comparisons return int 1 or 0 rather than bool.
 */
#pragma once

#include <cstdint>

// Table types; only those named here are interpreted by CGameLink, the
// others belong to the libraries that define them.
enum ETableType : int32_t {
    TABLE_TYPE_NONE = 0,
    TABLE_TYPE_PLAYABLE_FIRST = 1,
    TABLE_TYPE_TOURNAMENT_A = 2,
    TABLE_TYPE_TOURNAMENT_B = 3,
    TABLE_TYPE_PLAYABLE_LAST = 5,
    TABLE_TYPE_TOURNAMENT_C = 11,
    TABLE_TYPE_TOURNAMENT_D = 12,
    TABLE_TYPE_INSTANT_GAME = 13,
};

// Names one game table: table, game, table type and an offset.
class CGameLink {
public:
    // A default link has type TABLE_TYPE_NONE, so it is neither tournament, instant game nor
    // playable.
    CGameLink() = default;
    CGameLink(int32_t tableId, int32_t gameId, ETableType tableType, int32_t offset)
        : m_tableId(tableId)
        , m_gameId(gameId)
        , m_tableType(tableType)
        , m_offset(offset)
    {
    }
    CGameLink(CGameLink const&) = default;
    CGameLink& operator=(CGameLink const&) = default;

    [[nodiscard]] int32_t tableId() const { return m_tableId; }
    [[nodiscard]] int32_t gameId() const { return m_gameId; }
    [[nodiscard]] ETableType tableType() const { return m_tableType; }
    [[nodiscard]] int32_t offset() const { return m_offset; }

    [[nodiscard]] int isTable(int32_t tableId) const { return m_tableId == tableId ? 1 : 0; }
    [[nodiscard]] int isGame(int32_t gameId) const { return m_gameId == gameId ? 1 : 0; }
    [[nodiscard]] int isType(ETableType tableType) const { return m_tableType == tableType ? 1 : 0; }
    [[nodiscard]] int isOffset(int32_t offset) const { return m_offset == offset ? 1 : 0; }
    // Types 2, 3, 11 and 12.
    [[nodiscard]] int isTournament() const
    {
        // The types form two separate pairs, so one range test would not do. 2 and 3 also count as
        // playable in isPlyable; 11 and 12 do not.
        return m_tableType == 2 || m_tableType == 3 || m_tableType == 11 || m_tableType == 12 ? 1 : 0;
    }
    [[nodiscard]] int isInstantGame() const { return m_tableType == TABLE_TYPE_INSTANT_GAME ? 1 : 0; }
    // Types 1 to 5.
    [[nodiscard]] int isPlyable() const
    {
        // A range test, so type 4, which has no enumerator above, counts as well.
        return m_tableType >= TABLE_TYPE_PLAYABLE_FIRST && m_tableType <= TABLE_TYPE_PLAYABLE_LAST ? 1 : 0;
    }

    int operator==(CGameLink const& other) const
    {
        // All four fields must match: links to the same table with different offsets are unequal.
        return m_tableId == other.m_tableId && m_gameId == other.m_gameId && m_tableType == other.m_tableType
                && m_offset == other.m_offset
            ? 1
            : 0;
    }
    int operator!=(CGameLink const& other) const { return *this == other ? 0 : 1; }

private:
    int32_t m_tableId { 0 };
    int32_t m_gameId { 0 };
    ETableType m_tableType { TABLE_TYPE_NONE };
    int32_t m_offset { 0 };
};
