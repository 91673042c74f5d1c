#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCommNode;
class CDBConn;
class CKCBL;
struct TPlayerHistoryEntry;

// Answers the players' history requests that arrive on a table's player
// history request node: an item "PlayerHistory" whose first value is the
// command (compared without regard to case). Each answer is one packet on
// the same node, a private chunk "PlayerHistory" for the customer holding
// "PhSessionList", "PhGamesList" or "PhSessionData". Results are 1 for
// success and 0 for failure after one line on "game.general.playerhistory".
class CPlayerHistoryServer {
public:
    CPlayerHistoryServer() = default;
    virtual ~CPlayerHistoryServer() = default;
    // Nothing copies a server; a copy would answer on the same node.
    CPlayerHistoryServer(CPlayerHistoryServer const&) = delete;
    CPlayerHistoryServer& operator=(CPlayerHistoryServer const&) = delete;

    // Both stay the caller's and must outlive the server's use.
    int32_t Init(CDBConn* database, CCommNode* node);
    // Answers the "PlayerHistory" item of `received`. With customer -1 the
    // customer id is read from the request. An unknown command is accepted
    // (1) without an answer.
    int32_t HandleCmd(CKCBL& received, int32_t customer);

    // The session buffer of an answer before it is packed: the header text
    // of the last entry, then per entry numbers 1-7, 9 and 8 (32-bit little
    // endian), its text and its detail text, each text NUL-terminated.
    static std::vector<uint8_t> BuildSessionBuffer(std::vector<TPlayerHistoryEntry*> const& entries);
    // The buffer compressed (LZSS) and UU-encoded; false when that fails.
    static bool PackSessionBuffer(std::vector<uint8_t> const& buffer, std::string& text);

private:
    int32_t FetchSendSessions(int32_t customer, int32_t a, int32_t b);
    int32_t FetchSendGames(int32_t customer);
    int32_t FetchSendSessionData(int32_t customer, uint32_t playerSession);
    // Logs the database's next error (or `noError`); 0 for the caller to return.
    int32_t DatabaseFailure(char const* withError, char const* noError) const;

    CDBConn* m_database { nullptr }; // not owned
    CCommNode* m_node { nullptr }; // not owned
};
