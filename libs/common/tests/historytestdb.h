/*
 * Answers the player history calls of CDBConn from public fields that a test fills in beforehand,
 * and records what the calls were given. The history calls fill their outputs first and take their
 * return value from Answer, so with fail set they return 0 although the outputs are written and
 * rows are still kept. Error texts are queued separately and handed out one by one through
 * GetLastDBError.
 */
#pragma once

#include "common/history/playerhistoryrecords.h"
#include "db/conn/dbconn.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

// A database with player history: history on, the rows it is given kept,
// and session lists and session data answered from a script.
class HistoryTestDb : public CDBConn {
public:
    // The order of the fields matters, as PlayerHistoryInsert fills a row by position.
    struct Row {
        int32_t playerSession;
        int32_t tableSession;
        int32_t round;
        int32_t type;
        std::array<std::string, 4> parts;
    };
    struct ScriptedEntry {
        std::string text;
        std::array<int32_t, 9> numbers;
        std::string header;
        std::string detail;
    };

    int32_t PlayerHistoryInsert(int32_t playerSession, int32_t tableSession, int round, int type, char const* part1,
        char const* part2, char const* part3, char const* part4, int32_t& result) override
    {
        // The parts become strings here, so none of the four may be null.
        rows.push_back({ playerSession, tableSession, round, type, { part1, part2, part3, part4 } });
        result = 1;
        return Answer();
    }
    int32_t PlayerHistoryGetNewPlayerSession(int32_t, int32_t, int32_t& playerSession, int32_t& result) override
    {
        // Counts up on every call, even a failing one: 100, then 101.
        playerSession = nextPlayerSession++;
        result = 1;
        return Answer();
    }
    int32_t PlayerHistoryGetNewTableSession(int32_t, int32_t& session, int32_t& result) override
    {
        session = tableSession;
        result = 1;
        return Answer();
    }
    int32_t PlayerHistoryGetPlayerSessions(int32_t customer, int32_t a, int32_t b,
        std::vector<c2dbPlayerHistorySession*>& records, int32_t& result) override
    {
        // Keeps only the latest request. The session data call overwrites it with its session
        // number and two zeros.
        asked = { customer, a, b };
        // The caller gets new objects of its own and has to free them; the scripted sessions stay
        // for the next call.
        for (c2dbPlayerHistorySession const& session : sessions)
            records.push_back(new c2dbPlayerHistorySession(session));
        result = sessionsResult;
        return Answer();
    }
    int32_t PlayerHistoryGetPlayerSessionData(
        uint32_t playerSession, std::vector<TPlayerHistoryEntry*>& records, int32_t& result) override
    {
        asked = { static_cast<int32_t>(playerSession), 0, 0 };
        for (ScriptedEntry const& scripted : entries) {
            auto* entry = new TPlayerHistoryEntry;
            // A longer text is cut to the size of m_text, and one that fills it gets no ending
            // zero.
            std::memcpy(entry->m_text, scripted.text.data(), std::min(scripted.text.size(), sizeof entry->m_text));
            // The size comes from the target, so m_numbers must not be larger than the nine
            // scripted numbers.
            std::memcpy(entry->m_numbers, scripted.numbers.data(), sizeof entry->m_numbers);
            std::memcpy(entry->m_headerText, scripted.header.data(),
                std::min(scripted.header.size(), sizeof entry->m_headerText));
            // The detail text is copied whole with its ending zero. It is allocated with new[], so
            // it has to be freed with delete[].
            entry->m_detailText = new char[scripted.detail.size() + 1];
            std::memcpy(entry->m_detailText, scripted.detail.c_str(), scripted.detail.size() + 1);
            records.push_back(entry);
        }
        result = 1;
        return Answer();
    }
    int32_t PlayerHistoryGetFlag(int32_t, uint32_t& value, int32_t& result) override
    {
        value = flag;
        result = 1;
        return Answer();
    }
    int32_t PlayerHistoryEndTableSession(int32_t, int32_t& result) override
    {
        ++endedTableSessions;
        result = 1;
        return Answer();
    }
    c2dbError* GetLastDBError() override
    {
        // Null means that no error is left. Otherwise the oldest text leaves the queue, so
        // repeated calls drain it, and the new object belongs to the caller.
        if (errors.empty())
            return nullptr;
        auto* error = new c2dbError;
        std::strncpy(error->m_message, errors.front().c_str(), sizeof error->m_message - 1);
        errors.erase(errors.begin());
        return error;
    }

    uint32_t flag { 1 };
    int32_t nextPlayerSession { 100 };
    int32_t tableSession { 55 };
    // Set apart from fail, so that a test can have the call succeed and still report another
    // result.
    int32_t sessionsResult { 1 };
    bool fail { false }; // every history call fails
    std::vector<std::string> errors; // queued, oldest first
    std::vector<Row> rows;
    std::vector<c2dbPlayerHistorySession> sessions;
    std::vector<ScriptedEntry> entries;
    std::array<int32_t, 3> asked {};
    int32_t endedTableSessions { 0 };

private:
    [[nodiscard]] int32_t Answer() const { return fail ? 0 : 1; }
};
