/*
 * Fetches the table's record from the database and runs the registered callbacks over it. The
 * callbacks have to be registered before Handler runs, and the record they get lives only for that
 * call, so they must copy what they want to keep.
 */
#include "common/servertable/servercreatetable.h"

#include "common/servertable/servertablebase.h"
#include "db/conn/dbconn.h"
#include "db/record/c2dbtable.h"
#include "groundwork/log/log.h"

namespace {
ox::log::Log const log("game.general.servercreatetable");
} // namespace

CServerCreateTable::CServerCreateTable(CServerTableBase* table)
    : m_table(table)
{
}

CServerCreateTable::~CServerCreateTable() { Exit(); }

int32_t CServerCreateTable::Init(CCommNode* node)
{
    m_node = node;
    return 1;
}

int32_t CServerCreateTable::SetParseFunction(void* context, ParseFunction function)
{
    m_parseFunctions.emplace_back(context, function);
    return 1;
}

int32_t CServerCreateTable::Handler(int32_t& finished)
{
    finished = 1;
    CDBConn* db = m_table ? m_table->GetDatabase() : nullptr;
    if (!db)
        return log.Error("CServerCreateTable::Handler db call failed, returned error:%s", "no database");
    uint32_t const tableId = static_cast<uint32_t>(m_table->GetTable().tableId());
    auto record = std::make_unique<c2dbTable>();
    int32_t status = 0;
    // A call that succeeds but leaves the status at 0 is a failure too.
    if (!db->GetTableInfo(tableId, record.get(), status) || status == 0) {
        CServerTableBase::DrainDbErrors(*db, "CServerCreateTable::Handler db call failed, returned error:", log);
        return 0;
    }
    // The record is already in memory, so the parse functions can still use it after the delete.
    // If one of them fails, the database row is gone all the same.
    if (m_table->GetMode() == 0) {
        status = 0;
        if (!db->DeleteTable(tableId, status) || status == 0) {
            CServerTableBase::DrainDbErrors(*db, "CServerCreateTable::Handler db call returned error:", log);
            return 0;
        }
    }
    for (auto const& [context, function] : m_parseFunctions) {
        // A null function counts as a failed one.
        if (!function || !function(context, record.get()))
            return log.Error("CServerCreateTable::Handler: Error parsing options");
    }
    return 1;
}

int32_t CServerCreateTable::Exit()
{
    m_buffer.reset();
    return 1;
}
