/*
 * Tallies numbered events in a linked list of counters and writes errors and totals to text files.
 * MapError has to come first for each number, since Statistics and Error look the counter up and
 * refuse an unknown one. File names can be set or cleared at any point, because each write opens
 * its file anew for appending. The destructor writes the totals while the counters still exist,
 * and only then frees them and disconnects the database.
 */
#include "common/stats/statistics.h"

#include "db/conn/dbconn.h"
#include "groundwork/container/node.h"
#include "groundwork/file/file.h"
#include "groundwork/log/log.h"
#include "platform/system/calendar.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

static ox::log::Log const log("game.general.statistics");

namespace {

// "%Y%m%d %H:%M:%S" of now, local.
std::string Stamp()
{
    platform::CalendarTime const now = platform::LocalCalendar(platform::CurrentSeconds());
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour, now.minute,
        now.second);
    return text;
}

// Formats without a fixed limit, so that a long name or text cannot cut the
// line's end off.
std::string Format(char const* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(char const* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // The measuring pass uses up its argument list, so the writing pass needs a copy of its own.
    va_list again;
    va_copy(again, arguments);
    // With no buffer, vsnprintf only returns the length needed; an error gives a negative number,
    // and the result is then an empty string.
    int const length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length));
        // The extra byte is for the terminator, which lands on the string's own: 5 characters are
        // written with a limit of 6.
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    return text;
}

bool Append(std::string const& name, std::string const& text)
{
    CFile file;
    if (!file.Open(name.c_str(), XFILE_APPEND))
        return false;
    // Success needs the flush as well as the write. The file is closed in either case.
    bool const written = file.Write(text.data(), static_cast<uint32_t>(text.size())) && file.Flush();
    file.Close();
    return written;
}

} // namespace

CStatistics::CMap::CMap(int32_t id, char const* name)
    : m_id(id)
    , m_name(name ? name : "")
{
}

CStatistics::CStatistics() = default;

CStatistics::~CStatistics()
{
    // Must run before the loop below, as it reads the counters that the loop deletes.
    DumpStatistics();
    for (CNode* node = m_counters.GetHeadNode(); node; node = node->next) {
        delete static_cast<CMap*>(node->item);
        // Cleared so that the list holds no pointer to a deleted counter when KillAll runs.
        node->item = nullptr;
    }
    m_counters.KillAll();
    if (m_errorDB)
        m_errorDB->Disconnect();
}

void CStatistics::DumpStatistics() const
{
    if (!m_statisticsFile)
        return;
    // The whole summary is built in memory and goes out in a single append.
    std::string text = Format("Stopped at: %s\r\nCount   Error\r\n", Stamp().c_str());
    for (CNode* node = m_counters.GetHeadNode(); node; node = node->next) {
        auto const* map = static_cast<CMap const*>(node->item);
        text += Format("%8d %s\r\n", map->m_count, map->m_name.c_str());
    }
    Append(*m_statisticsFile, text);
}

CStatistics::CMap* CStatistics::Find(int id) const
{
    // Walks the nodes with a local pointer and leaves the list's cursor alone, so counting an
    // event does not disturb a GetFirstMap and GetNextMap walk.
    for (CNode* node = m_counters.GetHeadNode(); node; node = node->next) {
        auto* map = static_cast<CMap*>(node->item);
        if (map->m_id == id)
            return map;
    }
    return nullptr;
}

bool CStatistics::MapError(int id, char const* name)
{
    if (Find(id))
        return false;
    auto* map = new (std::nothrow) CMap(id, name);
    if (!map)
        return false;
    if (!m_counters.InsertLast(map)) {
        // The list did not take the counter, so it is still owned here.
        delete map;
        return false;
    }
    return true;
}

bool CStatistics::Statistics(int id)
{
    CMap* map = Find(id);
    if (!map)
        return log.Error("CStatistics: Unknown ERROR: %d", id);
    // Only the common count moves. After three calls here and two to Error, the count is 5 and the
    // error count 2.
    ++map->m_count;
    return true;
}

bool CStatistics::Error(int id, char const* text)
{
    CMap* map = Find(id);
    if (!map)
        return log.Error("CStatistics: Unknown ERROR: %d", id);
    ++map->m_count;
    ++map->m_errorCount;
    // The buffer holds 20 characters and a terminator; snprintf cuts a longer text and still
    // terminates it. A null text is kept as an empty one.
    std::snprintf(map->m_lastError, sizeof map->m_lastError, "%s", text ? text : "");
    platform::CalendarTime const now = platform::LocalCalendar(platform::CurrentSeconds());
    std::snprintf(
        map->m_lastErrorTime, sizeof map->m_lastErrorTime, "%02d:%02d:%02d", now.hour, now.minute, now.second);

    // With no error file set there is nothing that can fail, so the answer stays true.
    bool written = true;
    if (m_errorFile) {
        // The line carries the full text, not the shortened copy, and a count that already
        // includes this error.
        std::string const line = Format("%s (%4d) %s (count: %d, bot: %s)\r\n", Stamp().c_str(), id,
            map->m_name.c_str(), map->m_count, text ? text : "");
        written = Append(*m_errorFile, line);
    }
    return written;
}

bool CStatistics::SetErrorFile(char const* name)
{
    // The name is copied, so the caller's string need not outlive the call.
    m_errorFile.reset(name ? new std::string(name) : nullptr);
    return name != nullptr;
}

bool CStatistics::SetStatisticsFile(char const* name)
{
    m_statisticsFile.reset(name ? new std::string(name) : nullptr);
    return name != nullptr;
}

bool CStatistics::SetErrorDB(char const* host, char const* database, char const* user, char const* password)
{
    char const* const texts[4] = { host, database, user, password };
    for (int i = 0; i < 4; ++i)
        m_dbTexts[i].reset(texts[i] ? new std::string(texts[i]) : nullptr);
    // One missing text discards all four, so no partial set of settings remains.
    if (!host || !database || !user || !password) {
        for (auto& text : m_dbTexts)
            text.reset();
        return false;
    }
    // The connection stays local until Connect and Use have both succeeded. On each failure from
    // Init onwards the member is reset, so a connection attached earlier does not survive the
    // attempt.
    auto connection = std::make_unique<CDBConn>();
    if (!connection->Init()) {
        m_errorDB.reset();
        return true;
    }
    if (!connection->Connect(host, user, password, "ChatServer")) {
        // From here on Init has succeeded, so a failure has to call Exit before the connection is
        // dropped.
        connection->Exit();
        m_errorDB.reset();
        return log.Error("CStatistics::SetErrorDB: Unable to connect to database.");
    }
    if (!connection->Use(database)) {
        connection->Exit();
        m_errorDB.reset();
        return log.Error("CStatistics::SetErrorDB: Unable to run USE command in database.");
    }
    m_errorDB = std::move(connection);
    return true;
}

CStatistics::CMap* CStatistics::GetFirstMap()
{
    if (!m_counters.First())
        return nullptr;
    return static_cast<CMap*>(m_counters.Get());
}

CStatistics::CMap* CStatistics::GetNextMap()
{
    // Without a current item the walk is over or was never started, and the answer is null without
    // moving the cursor.
    if (!m_counters.Exists() || !m_counters.Next())
        return nullptr;
    return static_cast<CMap*>(m_counters.Get());
}
