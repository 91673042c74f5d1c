// The practice database beside SQLite doing the same reads and writes on the
// same data: users, tables and raw records in keyed tables, one transaction
// per operation. SQLite runs as a user would set it up for this: write-ahead
// log with synchronous=FULL, so that each write is on the disk when it
// returns, as ours is. One CPU (the bench has no threads of its own).
//
// Both sides wait for the disk once per write (one fdatasync each), and what
// made runs differ was everything around those waits: each case made fresh
// files in a folder of its own and removed them at its end, so a case's
// syncs also carried the previous case's deletions (the disk is mounted with
// discard) and whatever it had left dirty in the page cache, in whatever
// order the cases ran; and SQLite's log, fresh, grew with every commit, so
// each of its syncs also committed a new file size, which a log in use never
// does once it has wrapped (ours is written at full size up front). So both
// databases now live in one folder for the whole run, each made once and
// taken through the same warm-up (enough increments to wrap SQLite's log
// once, and a few raw records), each case starts with the page cache
// flushed (outside the timing), and the write cases run in short
// repetitions that interleave with the other side's.
//
// Writes are timed by the wall clock (a write's cost is mostly its wait for
// the disk, which CPU time leaves out); reads report CPU time beside it, the
// steadier figure on a shared host. Each side's read-backs are checked once
// before timing. The ratios are times, ours over SQLite's: at most 1 is the
// goal.
#include "db/conn/dbconn.h"
#include "db/file/practicepath.h"
#include "db/record/tablerecord.h"
#include "db/record/userrecord.h"
#include "platform/file/relocation.h"
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kUsers = 20;
constexpr int kTables = 20;
constexpr int kOtherRaw = 100;

// Increments before timing: past SQLite's automatic checkpoint (1000 log
// pages, one page a commit here), so that its log has wrapped once.
constexpr int kWarmUpIncrements = 1100;
constexpr int kWarmUpRaw = 50;

// A fresh folder as the current one, relocation off, for the bench's life:
// both databases live in it.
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
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::current_path("/", ignored);
        std::filesystem::remove_all(path, ignored);
    }
    Folder(Folder const&) = delete;
    Folder& operator=(Folder const&) = delete;
    std::string path;
};

Folder const& Scratch()
{
    static Folder const folder;
    return folder;
}

// Writes back whatever the page cache holds dirty for the folder's file
// system, so that no case's syncs carry what an earlier case left behind.
void Settle()
{
    int const fd = open(Scratch().path.c_str(), O_RDONLY | O_DIRECTORY);
    bench::Require(fd >= 0 && syncfs(fd) == 0, "cannot flush the folder's file system");
    close(fd);
}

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
    CDBConn db;
    std::vector<uint32_t> ids;
    uint32_t nextKey { 0 };

    Ours()
    {
        Scratch();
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

    // Out of line, as the reads below, so that an instruction count names it.
    [[gnu::noinline]] void Inc()
    {
        int32_t result = 0;
        db.IncUserCash(ids[kUsers / 2], 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false);
    }

    [[gnu::noinline]] void RawCycle()
    {
        int32_t result = 0;
        uint32_t const key = nextKey++;
        db.WriteRaw(7, 0, "Store", key, kPayload.data(), 1024, result);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        db.ReadRaw(7, "Store", key, data, size, result);
        benchmark::DoNotOptimize(data);
        delete[] data;
        db.DeleteRaw(7, "Store", key, result);
    }

    // The raw records as a fresh database has them: the "Other" ones alone.
    // Ours never reuses a deleted record's room, so the file is made anew.
    void ResetRaw()
    {
        std::filesystem::remove(db::PracticePath("c2dbraw.db"));
        int32_t result = 0;
        for (int i = 0; i < kOtherRaw; ++i)
            db.WriteRaw(9999, 0, "Other", static_cast<uint32_t>(i), kPayload.data(), 1024, result);
        nextKey = 0;
    }

    void WarmUp()
    {
        for (int i = 0; i < kWarmUpIncrements; ++i)
            Inc();
        for (int i = 0; i < kWarmUpRaw; ++i)
            RawCycle();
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

// Our database, made, checked and warmed up once; the page cache flushed
// before each case.
Ours& TheOurs()
{
    static Ours& ours = []() -> Ours& {
        static Ours made;
        bench::Require(made.Check(), "the practice database read back something else");
        made.WarmUp();
        bench::Require(made.Check(), "the practice database read back something else after the warm-up");
        return made;
    }();
    Settle();
    return ours;
}

void OursGetUserCash(benchmark::State& state)
{
    Ours& ours = TheOurs();
    xmoney cash;
    int32_t result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ours.db.GetUserCash(ours.ids[kUsers / 2], cash, result));
    state.SetItemsProcessed(state.iterations());
}

void OursUserLogin(benchmark::State& state)
{
    Ours& ours = TheOurs();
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

void OursGetTableInfo(benchmark::State& state)
{
    Ours& ours = TheOurs();
    c2dbTable table;
    int32_t result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ours.db.GetTableInfo(kTables / 2, &table, result));
    state.SetItemsProcessed(state.iterations());
}

// --- SQLite -------------------------------------------------------------------

struct Lite {
    sqlite3* db = nullptr;
    bool wal = false;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insertRaw = nullptr;
    sqlite3_stmt* selectRaw = nullptr;
    sqlite3_stmt* removeRaw = nullptr;
    int nextKey = 0;

    Lite()
    {
        Scratch();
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
        select = Prepare("SELECT cash FROM users WHERE id = ?");
        update = Prepare("UPDATE users SET cash = ? WHERE id = ?");
        insertRaw = Prepare("INSERT INTO raw VALUES(?, ?, ?, ?)");
        selectRaw = Prepare("SELECT data FROM raw WHERE user = ? AND type = ? AND key = ?");
        removeRaw = Prepare("DELETE FROM raw WHERE user = ? AND type = ? AND key = ?");
    }
    ~Lite()
    {
        for (sqlite3_stmt* statement : { select, update, insertRaw, selectRaw, removeRaw })
            sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    Lite(Lite const&) = delete;
    Lite& operator=(Lite const&) = delete;

    // Out of line, as the reads below, so that an instruction count names it.
    [[gnu::noinline]] void Inc()
    {
        Exec("BEGIN IMMEDIATE");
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
        Exec("COMMIT");
    }

    [[gnu::noinline]] void RawCycle()
    {
        int const key = nextKey++;
        sqlite3_bind_int(insertRaw, 1, 7);
        sqlite3_bind_text(insertRaw, 2, "Store", -1, SQLITE_STATIC);
        sqlite3_bind_int(insertRaw, 3, key);
        sqlite3_bind_blob(insertRaw, 4, kPayload.data(), 1024, SQLITE_STATIC);
        sqlite3_step(insertRaw);
        sqlite3_reset(insertRaw);
        for (sqlite3_stmt* statement : { selectRaw, removeRaw }) {
            sqlite3_bind_int(statement, 1, 7);
            sqlite3_bind_text(statement, 2, "Store", -1, SQLITE_STATIC);
            sqlite3_bind_int(statement, 3, key);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                auto const* bytes = static_cast<uint8_t const*>(sqlite3_column_blob(statement, 0));
                std::vector<uint8_t> copy(bytes, bytes + sqlite3_column_bytes(statement, 0));
                benchmark::DoNotOptimize(copy.data());
            }
            sqlite3_reset(statement);
        }
    }

    void ResetRaw()
    {
        Exec("DELETE FROM raw");
        for (int i = 0; i < kOtherRaw; ++i)
            WriteRaw(9999, "Other", i);
        nextKey = 0;
    }

    void WarmUp()
    {
        for (int i = 0; i < kWarmUpIncrements; ++i)
            Inc();
        for (int i = 0; i < kWarmUpRaw; ++i)
            RawCycle();
    }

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

// SQLite's database, made, checked and warmed up as ours; the page cache
// flushed before each case.
Lite& TheLite()
{
    static Lite& lite = []() -> Lite& {
        static Lite made;
        bench::Require(made.Check(), "SQLite read back something else, or is not in WAL mode");
        made.WarmUp();
        bench::Require(made.Check(), "SQLite read back something else after the warm-up");
        return made;
    }();
    Settle();
    return lite;
}

// SQLite's reads, one iteration each, out of line for instruction counts.
[[gnu::noinline]] void LiteGetUserCash(sqlite3_stmt* select)
{
    sqlite3_bind_int(select, 1, kUsers / 2);
    sqlite3_step(select);
    xmoney cash;
    std::memcpy(static_cast<void*>(&cash), sqlite3_column_blob(select, 0), 22);
    benchmark::DoNotOptimize(cash);
    sqlite3_reset(select);
}

[[gnu::noinline]] void LiteUserLogin(sqlite3_stmt* select)
{
    sqlite3_bind_text(select, 1, "user10", -1, SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW)
        benchmark::DoNotOptimize(
            std::strcmp(reinterpret_cast<char const*>(sqlite3_column_text(select, 1)), "password10"));
    sqlite3_reset(select);
}

[[gnu::noinline]] void LiteGetTableInfo(sqlite3_stmt* select)
{
    sqlite3_bind_int(select, 1, kTables / 2);
    sqlite3_step(select);
    c2dbTable table;
    db::DecodeTable(static_cast<uint8_t const*>(sqlite3_column_blob(select, 0)), table);
    benchmark::DoNotOptimize(table);
    sqlite3_reset(select);
}

void SqliteGetUserCash(benchmark::State& state)
{
    Lite& lite = TheLite();
    sqlite3_stmt* select = lite.Prepare("SELECT cash FROM users WHERE id = ?");
    for (auto _ : state)
        LiteGetUserCash(select);
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations());
}

void SqliteUserLogin(benchmark::State& state)
{
    Lite& lite = TheLite();
    sqlite3_stmt* select = lite.Prepare("SELECT id, password FROM users WHERE name = ?");
    for (auto _ : state)
        LiteUserLogin(select);
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations());
}

void SqliteGetTableInfo(benchmark::State& state)
{
    Lite& lite = TheLite();
    sqlite3_stmt* select = lite.Prepare("SELECT record FROM tables WHERE id = ?");
    for (auto _ : state)
        LiteGetTableInfo(select);
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations());
}

// --- Writes, paired ---------------------------------------------------------

// Each iteration makes one write of each side, `mine` first, and times only
// `mine`: both sides' waits for the disk then meet the same moments of a
// shared disk, a few milliseconds apart, whichever case runs. The CPU time
// of `mine` alone goes into the counter "cpu_us" (per write).
template<typename Mine, typename Other> void Paired(benchmark::State& state, Mine mine, Other other, int items)
{
    auto cpu = [] {
        timespec now {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    double cpuSeconds = 0;
    for (auto _ : state) {
        double const cpuStart = cpu();
        auto const start = std::chrono::steady_clock::now();
        mine();
        auto const end = std::chrono::steady_clock::now();
        cpuSeconds += cpu() - cpuStart;
        other();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * items);
    state.counters["cpu_us"] = cpuSeconds * 1e6 / double(state.iterations());
}

void OursIncUserCash(benchmark::State& state)
{
    Ours& ours = TheOurs();
    Lite& lite = TheLite();
    Paired(
        state, [&ours] { ours.Inc(); }, [&lite] { lite.Inc(); }, 1);
}

void SqliteIncUserCash(benchmark::State& state)
{
    Ours& ours = TheOurs();
    Lite& lite = TheLite();
    Paired(
        state, [&lite] { lite.Inc(); }, [&ours] { ours.Inc(); }, 1);
}

// Both sides' raw records as fresh databases have them, written back.
void ResetRaw(Ours& ours, Lite& lite)
{
    ours.ResetRaw();
    lite.ResetRaw();
    Settle();
}

void OursRaw(benchmark::State& state)
{
    Ours& ours = TheOurs();
    Lite& lite = TheLite();
    ResetRaw(ours, lite);
    Paired(
        state, [&ours] { ours.RawCycle(); }, [&lite] { lite.RawCycle(); }, 3);
}

void SqliteRaw(benchmark::State& state)
{
    Ours& ours = TheOurs();
    Lite& lite = TheLite();
    ResetRaw(ours, lite);
    Paired(
        state, [&lite] { lite.RawCycle(); }, [&ours] { ours.RawCycle(); }, 3);
}

} // namespace

// Short repetitions of the writes, so that no one stretch of the disk's
// load decides a ratio; the ratio comes from all of them.
constexpr int kWriteRepetitions = 6;

BENCHMARK(OursGetUserCash)->UseRealTime();
BENCHMARK(SqliteGetUserCash)->UseRealTime();
BENCHMARK(OursIncUserCash)->Iterations(100)->Repetitions(kWriteRepetitions)->UseManualTime();
BENCHMARK(SqliteIncUserCash)->Iterations(100)->Repetitions(kWriteRepetitions)->UseManualTime();
BENCHMARK(OursUserLogin)->UseRealTime();
BENCHMARK(SqliteUserLogin)->UseRealTime();
BENCHMARK(OursRaw)->Iterations(50)->Repetitions(kWriteRepetitions)->UseManualTime();
BENCHMARK(SqliteRaw)->Iterations(50)->Repetitions(kWriteRepetitions)->UseManualTime();
BENCHMARK(OursGetTableInfo)->UseRealTime();
BENCHMARK(SqliteGetTableInfo)->UseRealTime();

BENCH_RATIO(OursGetUserCash, SqliteGetUserCash);
BENCH_RATIO(OursGetUserCash, SqliteGetUserCash, bench::Measure::CpuTime);
BENCH_RATIO(OursIncUserCash, SqliteIncUserCash);
BENCH_COUNTER_RATIO(OursIncUserCash, SqliteIncUserCash, "cpu_us");
BENCH_RATIO(OursUserLogin, SqliteUserLogin);
BENCH_RATIO(OursUserLogin, SqliteUserLogin, bench::Measure::CpuTime);
BENCH_RATIO(OursRaw, SqliteRaw);
BENCH_COUNTER_RATIO(OursRaw, SqliteRaw, "cpu_us");
BENCH_RATIO(OursGetTableInfo, SqliteGetTableInfo);
BENCH_RATIO(OursGetTableInfo, SqliteGetTableInfo, bench::Measure::CpuTime);
