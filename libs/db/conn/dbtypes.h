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

// The tournament record of a back-office database, as far as a game server
// reads it: the state (2 running, 4 cancelled) and the start and end times,
// seconds since 1970.
struct TournamentQT {
    int32_t m_state { 0 };
    int32_t m_startTime { 0 };
    int32_t m_endTime { 0 };
};

enum TournamentPlayerState : int32_t {
    TOURNAMENT_PLAYER_STATE_NONE = 0,
    TOURNAMENT_PLAYER_STATE_OUT = 4, // no rounds or money left, or the tournament is over
};
