// The practice database beside SQLite doing the same reads and writes on the
// same data: users, tables and raw records in keyed tables, one transaction
// per operation. SQLite runs as a user would set it up for this: write-ahead
// log with synchronous=FULL, so that each write is on the disk when it
// returns, as ours is. Times are wall clock (UseRealTime): a write's cost is
// mostly its waits for the disk, which CPU time leaves out. Each side's
// read-backs are checked once before timing. Compare the items per second of
// each pair; one CPU (the bench has no threads of its own).
#include "db/conn/dbconn.h"
#include "db/record/tablerecord.h"
#include "db/record/userrecord.h"
#include "platform/relocation.h"

#include <benchmark/benchmark.h>
#include <cstdio>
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

    xmoney Cash()
    {
        xmoney cash;
        int32_t result = 0;
        if (!db.GetUserCash(ids[kUsers / 2], cash, result) || result != 1)
            return xmoney(-1);
        return cash;
    }

    // The read-backs every bench of ours relies on, once before timing.
    bool Check()
    {
        int32_t result = 0;
        xmoney const before = Cash();
        db.IncUserCash(ids[kUsers / 2], 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false);
        if (result != 1 || Cash() != before + 1)
            return false;
        uint32_t id = 0;
        uint32_t ignored = 0;
        bool flag = false;
        std::string a;
        std::string b;
        db.UserLogin(
            "user10", "password10", "", "", "", "", 0, id, ignored, "", "", "", "", "", 0, a, result, flag, b, false);
        if (id != ids[kUsers / 2])
            return false;
        c2dbTable table;
        if (!db.GetTableInfo(kTables / 2, &table, result) || result != 1 || table.m_owner != ids[kTables / 2 - 1])
            return false;
        db.WriteRaw(7, 0, "Check", 1, kPayload.data(), 1024, result);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        db.ReadRaw(7, "Check", 1, data, size, result);
        bool const same = data && size == 1024 && std::memcmp(data, kPayload.data(), 1024) == 0;
        delete[] data;
        db.DeleteRaw(7, "Check", 1, result);
        data = nullptr;
        db.ReadRaw(7, "Check", 1, data, size, result);
        bool const gone = data == nullptr;
        delete[] data;
        return same && gone;
    }
};

// A fresh database of ours whose read-backs hold, or an error on `state`.
bool Checked(Ours& ours, benchmark::State& state)
{
    if (ours.Check())
        return true;
    state.SkipWithError("the practice database read back something else");
    return false;
}

void OursGetUserCash(benchmark::State& state)
{
    Ours ours;
    if (!Checked(ours, state))
        return;
    xmoney cash;
    int32_t result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ours.db.GetUserCash(ours.ids[kUsers / 2], cash, result));
    state.SetItemsProcessed(state.iterations());
}

void OursIncUserCash(benchmark::State& state)
{
    Ours ours;
    if (!Checked(ours, state))
        return;
    int32_t result = 0;
    for (auto _ : state)
        ours.db.IncUserCash(
            ours.ids[kUsers / 2], 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false);
    state.SetItemsProcessed(state.iterations());
}

void OursUserLogin(benchmark::State& state)
{
    Ours ours;
    if (!Checked(ours, state))
        return;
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
    if (!Checked(ours, state))
        return;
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
    if (!Checked(ours, state))
        return;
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
    bool wal = false;

    Lite()
    {
        sqlite3_open("practice.sqlite", &db);
        wal = Text("PRAGMA journal_mode=WAL") == "wal";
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

    // The first column of the first row of `sql`.
    std::string Text(char const* sql)
    {
        sqlite3_stmt* statement = Prepare(sql);
        std::string text;
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            text = reinterpret_cast<char const*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return text;
    }

    xmoney Cash()
    {
        sqlite3_stmt* select = Prepare("SELECT cash FROM users WHERE id = ?");
        sqlite3_bind_int(select, 1, kUsers / 2);
        xmoney cash(-1);
        if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_bytes(select, 0) == 22)
            std::memcpy(static_cast<void*>(&cash), sqlite3_column_blob(select, 0), 22);
        sqlite3_finalize(select);
        return cash;
    }

    // The same read-backs as ours, once before timing, in the mode meant.
    bool Check()
    {
        if (!wal)
            return false;
        xmoney const before = Cash();
        xmoney cash = before + 1;
        sqlite3_stmt* update = Prepare("UPDATE users SET cash = ? WHERE id = ?");
        sqlite3_bind_blob(update, 1, &cash, 22, SQLITE_TRANSIENT);
        sqlite3_bind_int(update, 2, kUsers / 2);
        bool ok = sqlite3_step(update) == SQLITE_DONE;
        sqlite3_finalize(update);
        if (!ok || Cash() != before + 1 || Text("SELECT id FROM users WHERE name = 'user10'") != "11")
            return false;
        sqlite3_stmt* select = Prepare("SELECT record FROM tables WHERE id = ?");
        sqlite3_bind_int(select, 1, kTables / 2);
        c2dbTable table;
        if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_bytes(select, 0) == 196)
            db::DecodeTable(static_cast<uint8_t const*>(sqlite3_column_blob(select, 0)), table);
        sqlite3_finalize(select);
        if (table.m_owner != kTables / 2)
            return false;
        WriteRaw(7, "Check", 1);
        select = Prepare("SELECT data FROM raw WHERE user = 7 AND type = 'Check' AND key = 1");
        ok = sqlite3_step(select) == SQLITE_ROW && sqlite3_column_bytes(select, 0) == 1024
            && std::memcmp(sqlite3_column_blob(select, 0), kPayload.data(), 1024) == 0;
        sqlite3_finalize(select);
        Exec("DELETE FROM raw WHERE user = 7 AND type = 'Check' AND key = 1");
        return ok && Text("SELECT count(*) FROM raw WHERE user = 7").compare("0") == 0;
    }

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
    if (!lite.Check()) {
        state.SkipWithError("SQLite read back something else, or is not in WAL mode");
        return;
    }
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
    if (!lite.Check()) {
        state.SkipWithError("SQLite read back something else, or is not in WAL mode");
        return;
    }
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
    if (!lite.Check()) {
        state.SkipWithError("SQLite read back something else, or is not in WAL mode");
        return;
    }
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
    if (!lite.Check()) {
        state.SkipWithError("SQLite read back something else, or is not in WAL mode");
        return;
    }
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
    if (!lite.Check()) {
        state.SkipWithError("SQLite read back something else, or is not in WAL mode");
        return;
    }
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

BENCHMARK(OursGetUserCash)->UseRealTime();
BENCHMARK(SqliteGetUserCash)->UseRealTime();
BENCHMARK(OursIncUserCash)->Iterations(300)->UseRealTime();
BENCHMARK(SqliteIncUserCash)->Iterations(300)->UseRealTime();
BENCHMARK(OursUserLogin)->UseRealTime();
BENCHMARK(SqliteUserLogin)->UseRealTime();
BENCHMARK(OursRaw)->Iterations(200)->UseRealTime();
BENCHMARK(SqliteRaw)->Iterations(200)->UseRealTime();
BENCHMARK(OursGetTableInfo)->UseRealTime();
BENCHMARK(SqliteGetTableInfo)->UseRealTime();
