// The practice database beside SQLite doing the same reads and writes on the
// same data: users, tables and raw records in keyed tables, one transaction
// per operation, synchronous=FULL so that each write is on the disk when it
// returns, as ours is. Compare the items per second of each pair.
#include "db/conn/dbconn.h"
#include "db/record/tablerecord.h"
#include "db/record/userrecord.h"
#include "platform/relocation.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

constexpr int kUsers = 20;
constexpr int kTables = 20;
constexpr int kOtherRaw = 100;

// A fresh folder as the current one, relocation off, for the bench's life.
struct Folder {
    Folder()
    {
        char pattern[] = "/var/tmp/bench-db-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        path = pattern;
        std::filesystem::current_path(path);
        platform::SetRelocationEnabledForTesting(false);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string path;
};

c2dbUser User(int i)
{
    c2dbUser user;
    std::snprintf(user.m_userName, sizeof user.m_userName, "user%d", i);
    std::snprintf(user.m_password, sizeof user.m_password, "password%d", i);
    std::snprintf(user.m_nickName, sizeof user.m_nickName, "nick%d", i);
    return user;
}

c2dbTable Table(int i, uint32_t owner)
{
    c2dbTable table;
    table.m_gameLink = CGameLink(i, 1, TABLE_TYPE_PLAYABLE_FIRST, 0);
    table.m_owner = owner;
    return table;
}

std::string const kPayload(1024, 'p');

// --- Ours ---------------------------------------------------------------------

struct Ours {
    Folder folder;
    CDBConn db;
    std::vector<uint32_t> ids;

    Ours()
    {
        db.Init();
        int32_t result = 0;
        uint32_t unused = 0;
        for (int i = 0; i < kUsers; ++i) {
            c2dbUser user = User(i);
            db.CreateUser(&user, unused, "", "", "", "", "", "", "", result);
            ids.push_back(user.m_id);
        }
        CGameLink link;
        for (int i = 1; i <= kTables; ++i) {
            c2dbTable table = Table(i, ids[static_cast<size_t>(i - 1)]);
            db.CreateTable(&table, table.m_owner, link, result);
        }
        for (int i = 0; i < kOtherRaw; ++i)
            db.WriteRaw(9999, 0, "Other", static_cast<uint32_t>(i), kPayload.data(), 1024, result);
    }
};

void OursGetUserCash(benchmark::State& state)
{
    Ours ours;
    xmoney cash;
    int32_t result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ours.db.GetUserCash(ours.ids[kUsers / 2], cash, result));
    state.SetItemsProcessed(state.iterations());
}

void OursIncUserCash(benchmark::State& state)
{
    Ours ours;
    int32_t result = 0;
    for (auto _ : state)
        ours.db.IncUserCash(
            ours.ids[kUsers / 2], 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false);
    state.SetItemsProcessed(state.iterations());
}

void OursUserLogin(benchmark::State& state)
{
    Ours ours;
    uint32_t id = 0;
    uint32_t ignored = 0;
    int32_t result = 0;
    bool flag = false;
    std::string a;
    std::string b;
    for (auto _ : state)
        ours.db.UserLogin(
            "user10", "password10", "", "", "", "", 0, id, ignored, "", "", "", "", "", 0, a, result, flag, b, false);
    state.SetItemsProcessed(state.iterations());
}

void OursRaw(benchmark::State& state)
{
    Ours ours;
    int32_t result = 0;
    uint32_t key = 0;
    for (auto _ : state) {
        ours.db.WriteRaw(7, 0, "Store", key, kPayload.data(), 1024, result);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        ours.db.ReadRaw(7, "Store", key, data, size, result);
        delete[] data;
        ours.db.DeleteRaw(7, "Store", key, result);
        ++key;
    }
    state.SetItemsProcessed(state.iterations() * 3);
}

void OursGetTableInfo(benchmark::State& state)
{
    Ours ours;
    c2dbTable table;
    int32_t result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ours.db.GetTableInfo(kTables / 2, &table, result));
    state.SetItemsProcessed(state.iterations());
}

// --- SQLite -------------------------------------------------------------------

struct Lite {
    Folder folder;
    sqlite3* db = nullptr;

    Lite()
    {
        sqlite3_open("practice.sqlite", &db);
        Exec("PRAGMA synchronous=FULL");
        Exec("CREATE TABLE users(id INTEGER PRIMARY KEY, name TEXT UNIQUE, password TEXT, cash BLOB, record BLOB)");
        Exec("CREATE TABLE tables(id INTEGER PRIMARY KEY, record BLOB)");
        Exec("CREATE TABLE raw(user INTEGER, type TEXT, key INTEGER, data BLOB, PRIMARY KEY(user, type, key))");
        for (int i = 0; i < kUsers; ++i) {
            c2dbUser const user = User(i);
            uint8_t record[2104];
            db::EncodeUser(user, record);
            sqlite3_stmt* insert = Prepare("INSERT INTO users VALUES(?, ?, ?, ?, ?)");
            sqlite3_bind_int(insert, 1, i + 1);
            sqlite3_bind_text(insert, 2, user.m_userName, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, user.m_password, -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 4, record + 4, 22, SQLITE_TRANSIENT);
            sqlite3_bind_blob(insert, 5, record, sizeof record, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_finalize(insert);
        }
        for (int i = 1; i <= kTables; ++i) {
            uint8_t record[196];
            db::EncodeTable(Table(i, static_cast<uint32_t>(i)), record);
            sqlite3_stmt* insert = Prepare("INSERT INTO tables VALUES(?, ?)");
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_blob(insert, 2, record, sizeof record, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_finalize(insert);
        }
        for (int i = 0; i < kOtherRaw; ++i)
            WriteRaw(9999, "Other", i);
    }
    ~Lite() { sqlite3_close(db); }

    void Exec(char const* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* Prepare(char const* sql)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    }
    void WriteRaw(int user, char const* type, int key)
    {
        sqlite3_stmt* insert = Prepare("INSERT INTO raw VALUES(?, ?, ?, ?)");
        sqlite3_bind_int(insert, 1, user);
        sqlite3_bind_text(insert, 2, type, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, key);
        sqlite3_bind_blob(insert, 4, kPayload.data(), 1024, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_finalize(insert);
    }
};

void SqliteGetUserCash(benchmark::State& state)
{
    Lite lite;
    sqlite3_stmt* select = lite.Prepare("SELECT cash FROM users WHERE id = ?");
    for (auto _ : state) {
        sqlite3_bind_int(select, 1, kUsers / 2);
        sqlite3_step(select);
        xmoney cash;
        std::memcpy(static_cast<void*>(&cash), sqlite3_column_blob(select, 0), 22);
        benchmark::DoNotOptimize(cash);
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations());
}

void SqliteIncUserCash(benchmark::State& state)
{
    Lite lite;
    sqlite3_stmt* select = lite.Prepare("SELECT cash FROM users WHERE id = ?");
    sqlite3_stmt* update = lite.Prepare("UPDATE users SET cash = ? WHERE id = ?");
    for (auto _ : state) {
        lite.Exec("BEGIN IMMEDIATE");
        sqlite3_bind_int(select, 1, kUsers / 2);
        sqlite3_step(select);
        xmoney cash;
        std::memcpy(static_cast<void*>(&cash), sqlite3_column_blob(select, 0), 22);
        sqlite3_reset(select);
        cash += 1;
        sqlite3_bind_blob(update, 1, &cash, 22, SQLITE_TRANSIENT);
        sqlite3_bind_int(update, 2, kUsers / 2);
        sqlite3_step(update);
        sqlite3_reset(update);
        lite.Exec("COMMIT");
    }
    sqlite3_finalize(select);
    sqlite3_finalize(update);
    state.SetItemsProcessed(state.iterations());
}

void SqliteUserLogin(benchmark::State& state)
{
    Lite lite;
    sqlite3_stmt* select = lite.Prepare("SELECT id, password FROM users WHERE name = ?");
    for (auto _ : state) {
        sqlite3_bind_text(select, 1, "user10", -1, SQLITE_STATIC);
        if (sqlite3_step(select) == SQLITE_ROW)
            benchmark::DoNotOptimize(
                std::strcmp(reinterpret_cast<char const*>(sqlite3_column_text(select, 1)), "password10"));
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations());
}

void SqliteRaw(benchmark::State& state)
{
    Lite lite;
    sqlite3_stmt* insert = lite.Prepare("INSERT INTO raw VALUES(?, ?, ?, ?)");
    sqlite3_stmt* select = lite.Prepare("SELECT data FROM raw WHERE user = ? AND type = ? AND key = ?");
    sqlite3_stmt* remove = lite.Prepare("DELETE FROM raw WHERE user = ? AND type = ? AND key = ?");
    int key = 0;
    for (auto _ : state) {
        sqlite3_bind_int(insert, 1, 7);
        sqlite3_bind_text(insert, 2, "Store", -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, key);
        sqlite3_bind_blob(insert, 4, kPayload.data(), 1024, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        for (sqlite3_stmt* statement : { select, remove }) {
            sqlite3_bind_int(statement, 1, 7);
            sqlite3_bind_text(statement, 2, "Store", -1, SQLITE_STATIC);
            sqlite3_bind_int(statement, 3, key);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                std::vector<uint8_t> copy(static_cast<uint8_t const*>(sqlite3_column_blob(statement, 0)),
                    static_cast<uint8_t const*>(sqlite3_column_blob(statement, 0))
                        + sqlite3_column_bytes(statement, 0));
                benchmark::DoNotOptimize(copy.data());
            }
            sqlite3_reset(statement);
        }
        ++key;
    }
    sqlite3_finalize(insert);
    sqlite3_finalize(select);
    sqlite3_finalize(remove);
    state.SetItemsProcessed(state.iterations() * 3);
}

void SqliteGetTableInfo(benchmark::State& state)
{
    Lite lite;
    sqlite3_stmt* select = lite.Prepare("SELECT record FROM tables WHERE id = ?");
    for (auto _ : state) {
        sqlite3_bind_int(select, 1, kTables / 2);
        sqlite3_step(select);
        c2dbTable table;
        db::DecodeTable(static_cast<uint8_t const*>(sqlite3_column_blob(select, 0)), table);
        benchmark::DoNotOptimize(table);
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(OursGetUserCash);
BENCHMARK(SqliteGetUserCash);
BENCHMARK(OursIncUserCash)->Iterations(300);
BENCHMARK(SqliteIncUserCash)->Iterations(300);
BENCHMARK(OursUserLogin);
BENCHMARK(SqliteUserLogin);
BENCHMARK(OursRaw)->Iterations(200);
BENCHMARK(SqliteRaw)->Iterations(200);
BENCHMARK(OursGetTableInfo);
BENCHMARK(SqliteGetTableInfo);
