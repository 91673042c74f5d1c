#pragma once

#include "groundwork/container/llist.h"

#include <cstdint>
#include <memory>
#include <string>

class CDBConnBase;

// Counts events by number. The owner declares each event with MapError,
// then reports occurrences (Statistics) and errors with a text (Error).
// Each error is appended at once, with a local time stamp, to the error file;
// destruction appends a summary of every counter to the statistics file. An
// error database can be attached; it is opened and closed and nothing is
// written to it.
//
// Lines go to "game.general.statistics". Not locked: one thread uses the
// object. Copies would share the counters and the database: not offered.
class CStatistics {
public:
    // One declared event.
    class CMap {
    public:
        static constexpr size_t kLastErrorLength = 20;

        CMap(int32_t id, char const* name);
        virtual ~CMap() = default;
        CMap(CMap const&) = delete;
        CMap& operator=(CMap const&) = delete;

        int32_t m_id;
        std::string m_name;
        int32_t m_count { 0 }; // occurrences and errors together
        int32_t m_errorCount { 0 };
        char m_lastError[kLastErrorLength + 1] {}; // the last error's text, cut to 20 characters
        char m_lastErrorTime[128] {}; // "%H:%M:%S", local
    };

    CStatistics();
    virtual ~CStatistics();
    CStatistics(CStatistics const&) = delete;
    CStatistics& operator=(CStatistics const&) = delete;

    // False when the id is declared already (the first name stays).
    bool MapError(int id, char const* name);
    // One occurrence; false and a line for an id never declared.
    bool Statistics(int id);
    // One error: counts it, keeps its text and time, and appends a line to
    // the error file when one is set. False for an unknown id, or when the
    // file could not be opened or written (the counters move all the same).
    bool Error(int id, char const* text);
    // A null name clears the setting and answers false.
    bool SetErrorFile(char const* name);
    bool SetStatisticsFile(char const* name);
    // Host, database, user and password of the error database. False when
    // a text is missing, or the database refuses the connection or the
    // database name; true without a database when it cannot be started.
    bool SetErrorDB(char const* host, char const* database, char const* user, char const* password);

    // The counters in declaration order; the two share the list's cursor.
    CMap* GetFirstMap();
    CMap* GetNextMap();

private:
    CMap* Find(int id) const;
    void DumpStatistics() const;

    CLList m_counters; // owned CMap*
    std::unique_ptr<std::string> m_errorFile;
    std::unique_ptr<std::string> m_statisticsFile;
    std::unique_ptr<std::string> m_dbTexts[4];
    std::unique_ptr<CDBConnBase> m_errorDB;
};
