#pragma once

#include <cstdint>

// The kind of database behind a connection; the practice database is File.
// The other kinds belong to back-office databases outside this system.
enum DBType : int32_t {
    DBTYPE_FILE = 4,
};

// Results of back-office databases: player history, tournament information
// and tournament player states appear in the connection's operations, but
// the practice database never fills or reads them.
struct c2dbPlayerHistorySession;
struct TPlayerHistoryEntry;
struct TournamentQT;
enum TournamentPlayerState : int32_t {
    TOURNAMENT_PLAYER_STATE_NONE = 0,
};
