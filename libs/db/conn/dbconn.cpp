/*
 * Serves play for fun from local files: users with one cash balance each, tables and raw records,
 * plus a jackpot held in memory. An operation that touches a file takes it through db::Held,
 * searches it and saves any change before the hold ends, so a look-up and the write that rests on
 * it form one step. As a rule the return value tells whether the call could be carried out and
 * result tells what the answer was, so callers have to look at both. User and table calls that
 * open a file give 0 until Init has run. Every addition to or deduction from a balance, the
 * jackpot's included, goes through ChangeUserCash, while SetUserCash replaces the balance
 * outright.
 */
#include "db/conn/dbconn.h"

#include "db/file/practicefiles.h"
#include "db/file/rawfile.h"
#include "db/file/tablefile.h"
#include "db/file/userfile.h"
#include "db/record/tablerecord.h"
#include "groundwork/log/log.h"
#include "groundwork/random/random.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace {
ox::log::Log const log("db.dbconnfile");

// Logs why an operation was not carried out; its result, 0.
__attribute__((format(printf, 1, 2))) int32_t Refuse(char const* format, ...)
{
    // vsnprintf never writes past the buffer: a longer message is cut to 511 characters and still
    // ends in a null.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // The text is already formatted, so it goes through "%s"; passed as the format itself, a
    // percent sign in it would be read as a new conversion.
    log.Error("%s", text);
    return 0;
}

// Null texts are taken as empty ones.
char const* Text(char const* text) { return text ? text : ""; }

// The id the log lines print; ids are unsigned, the messages signed.
int Signed(uint32_t id) { return static_cast<int>(id); }
// A missing user is an answer (result 0), not a failure of the call.
int32_t FindUserId(db::UserFile& file, db::UserFile::Field field, char const* value, uint32_t& userId, int32_t& result)
{
    // The hold lasts until the function returns, so the index found below still fits the records
    // when the id is read through it.
    db::Held users(file);
    if (!users)
        return 0;
    // Find gives an index into the records. WalkEnd is one past the last record searched and
    // stands for no match, a convention the id look-ups share.
    size_t const at = users->Find(field, value);
    if (at < users->WalkEnd()) {
        userId = users->Id(at);
        result = 1;
        return 1;
    }
    // userId is left alone here, so a caller may use it only after seeing result 1.
    result = 0;
    log.Error("User not found");
    return 1;
}

} // namespace

// Both lists are static: every connection in the process shares them, and an error taken out
// through one object is gone for the others.
CLList CDBConn::lError;
CLList CDBConn::lErrorInt;

// --- Connection -------------------------------------------------------------

int32_t CDBConn::Init()
{
    // This is what IsDbStarted tests. No file is opened here; each operation asks for its own when
    // it runs.
    m_started = 1;
    return 1;
}

// Frees the errors still queued, then disconnects. The queue is shared, so this empties it for the
// other connections of the process too.
int32_t CDBConn::Exit()
{
    // The list holds plain pointers, so each error has to be deleted before its entry is removed;
    // removing the entry first would lose the only pointer to it.
    for (lError.First(); lError.Exists();) {
        delete static_cast<c2dbError*>(lError.Get());
        lError.Delete(1);
    }
    // Disconnect in this class gives 1, but it is virtual, and a derived connection may report a
    // failure here.
    if (!Disconnect())
        return Refuse("CDBConn::Exit: Disconnect failed.");
    return 1;
}

// There is no server to reach, so the connection arguments are ignored and these three calls just
// report success to code written for any kind of database.
int32_t CDBConn::Connect(char const*, char const*, char const*, char const*) { return 1; }
int32_t CDBConn::Use(char const*) { return 1; }
int32_t CDBConn::Disconnect() { return 1; }

// Takes the first error off the queue and passes its ownership to the caller, who must delete it,
// as JPIncrease and JPDecrease do. A null return means the queue is empty, which ends their loops.
c2dbError* CDBConn::GetLastDBError()
{
    if (!lError.First())
        return nullptr;
    auto* error = static_cast<c2dbError*>(lError.Get());
    lError.Delete(1);
    return error;
}

DBType CDBConn::GetDBType() const { return DBTYPE_FILE; }
char const* CDBConn::GetDBTypeString() { return "File"; }

// --- Users ------------------------------------------------------------------

int32_t CDBConn::UserLogin(char const* userName, char const* password, char const*, char const*, char const*,
    char const*, uint32_t, uint32_t& userId, uint32_t&, char const*, char const*, char const*, char const*, char const*,
    uint32_t, std::string&, int32_t& result, bool& flag, std::string& text, bool)
{
    // Both outputs are set before the first check, so they hold known values on every way out, the
    // failed ones included.
    flag = false;
    text.clear();
    if (!IsDbStarted())
        return 0;
    if (!userName || !password)
        return Refuse("UserLogin:username or password is invalid (NULL)");
    db::Held users(m_files.Users());
    if (!users)
        return 0;
    size_t const at = users->Find(db::UserFile::Field::UserName, userName);
    // An unknown name is an answered question: the call returns 1 and result 0 says no. A wrong
    // password gives the caller the same pair of values and differs only in the log.
    if (at == users->WalkEnd()) {
        result = 0;
        return 1;
    }
    // userId is written only when the password matches, so a refused login does not reveal which
    // id belongs to the name.
    if (users->FieldIs(at, db::UserFile::Field::Password, password)) {
        userId = users->Id(at);
        result = 1;
    } else {
        result = 0;
        log.Error("Incorrect password specified");
    }
    return 1;
}

int32_t CDBConn::GetUserId(char const* userName, uint32_t& userId, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    // Here result is cleared as well as the call refused, whereas the database not being started
    // leaves result untouched.
    if (!userName) {
        result = 0;
        return Refuse("GetUserId: No user name specified");
    }
    return FindUserId(m_files.Users(), db::UserFile::Field::UserName, userName, userId, result);
}

// Works as GetUserId does but searches the nickname. CreateUser and UpdateUserInfo check only user
// names for duplicates, so where two users share a nickname, one id is still all that comes back.
int32_t CDBConn::GetUserIdNick(char const* nickName, uint32_t& userId, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    if (!nickName) {
        result = 0;
        return Refuse("GetUserIdNick: No user name specified");
    }
    return FindUserId(m_files.Users(), db::UserFile::Field::NickName, nickName, userId, result);
}

int32_t CDBConn::GetUserInfo(uint32_t userId, c2dbUser* user, int32_t& result, std::string*)
{
    if (!IsDbStarted())
        return 0;
    db::Held users(m_files.Users());
    if (!users)
        return 0;
    // Unlike in UserLogin, an unknown id is a failed call here: it returns 0, and result keeps the
    // value the caller gave it.
    size_t const at = users->FindId(userId);
    if (at == users->WalkEnd())
        return Refuse("GetUserInfo:Unable to find the user specified id=%d", Signed(userId));
    if (!user)
        return Refuse("GetUserInfo: NULL memory pointer passed to function");
    *user = users->Peek(at);
    result = 1;
    return 1;
}

// Replaces the whole stored record with the caller's. The checks run in a fixed order: matching
// id, free user name, existing user, unchanged cash. The first that fails decides the answer, so a
// name taken by someone else is reported even when userId itself does not exist.
int32_t CDBConn::UpdateUserInfo(
    uint32_t userId, c2dbUser* user, char const*, char const*, char const*, bool, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    if (!user || user->m_id != userId)
        return Refuse("UpdateUserInfo:The userid in the structure is not the same specified to the function");
    db::Held users(m_files.Users());
    if (!users)
        return 0;
    // The user's own record is left out of the comparison; otherwise saving a user without
    // changing the name would collide with itself.
    for (size_t i = 0; i < users->WalkEnd(); ++i) {
        if (users->Id(i) != userId && users->FieldIs(i, db::UserFile::Field::UserName, user->m_userName)) {
            result = 0;
            log.Error("Username is already used by another user");
            return 1;
        }
    }
    size_t const at = users->FindId(userId);
    if (at == users->WalkEnd()) {
        result = 0;
        return Refuse("UpdateUserInfo:Unable to find the user specified id=%d", Signed(userId));
    }
    // The caller's copy must carry the balance that is stored now. If it was read at 100 and a bet
    // has since brought the file to 90, writing the copy back would undo the bet, so the update is
    // refused. It follows that a balance cannot be changed through this call.
    if (users->Peek(at).m_cash != user->m_cash) {
        result = 0;
        return Refuse("UpdateUserInfo:Cash amount do not match existing database value, userid =%d", Signed(userId));
    }
    users->Record(at) = *user;
    // Save is tried only when the file holds whole records, since || stops at the first failure.
    if (!users->IsWhole() || !users->Save()) {
        result = 0;
        return Refuse("Update failed");
    }
    result = 1;
    return 1;
}

// Draws a random starting id and counts up to the first one no record has: with 41 drawn and 41
// and 42 taken, it gives 43. The counter is unsigned, so it wraps from 4294967295 to 0, which the
// test passes over. The caller must hold the file from here until the new user is saved, or
// another process could take the same id.
uint32_t CDBConn::NextUserId(db::UserFile& users)
{
    uint32_t id = xRand(65535) + 1;
    // Ids are never reused: step on past every id taken (and past 0).
    for (;;) {
        if (id != 0 && users.FindId(id) == users.WalkEnd())
            return id;
        ++id;
    }
}

int32_t CDBConn::CreateUser(c2dbUser* user, uint32_t&, char const*, char const*, char const*, char const*, char const*,
    char const*, char const*, int32_t& result)
{
    if (!IsDbStarted() || !user)
        return 0;
    db::Held users(m_files.Users());
    if (!users)
        return 0;
    // The name check and the later Add share one hold of the file, so two processes cannot both
    // create the same name.
    if (users->Find(db::UserFile::Field::UserName, user->m_userName) < users->WalkEnd()) {
        result = 0;
        log.Error("Username is already used by another user");
        return 1;
    }
    // The file must hold whole records before anything is added to it.
    if (!users->IsWhole()) {
        log.Error("UsrFileAddUserData: Corrupt file error");
        result = 0;
        return Refuse("Unable to create user");
    }
    // The work is done on a copy, and the caller's structure is overwritten only after a
    // successful save. That is also how the new id gets back to the caller, in m_id.
    c2dbUser added = *user;
    // A new user starts with no cash whatever the caller filled in; a starting balance has to be
    // set by a later cash call.
    added.m_cash = xmoney();
    added.m_id = NextUserId(*users);
    users->Add(added);
    if (!users->Save()) {
        log.Error("UsrFileAddUserData: Unable to write data");
        result = 0;
        return Refuse("Unable to create user");
    }
    *user = added;
    result = 1;
    return 1;
}

// Returns 0 for an unknown user and leaves amount and result as they were.
int32_t CDBConn::GetUserCash(uint32_t userId, xmoney& amount, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    db::Held users(m_files.Users());
    if (!users)
        return 0;
    size_t const at = users->FindId(userId);
    if (at == users->WalkEnd())
        return 0;
    amount = users->Peek(at).m_cash;
    result = 1;
    return 1;
}

// Sets the balance to the amount given, whatever it was before. Failures leave result untouched,
// so a caller that reads it has to clear it first, as PracticeSetUserCash does.
int32_t CDBConn::SetUserCash(uint32_t userId, xmoney const& amount, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    db::Held users(m_files.Users());
    if (!users)
        return 0;
    size_t const at = users->FindId(userId);
    if (at == users->WalkEnd() || !users->IsWhole())
        return 0;
    users->Record(at).m_cash = amount;
    if (!users->Save())
        return Refuse("UsrFileCurrUserWriteData:Unable to write to file (WriteFile failed)");
    result = 1;
    return 1;
}

// Applies a deduction and an addition as one net change and one write. Reading, checking and
// saving happen under a single hold, so two processes changing the same balance cannot overwrite
// each other's result.
int32_t CDBConn::ChangeUserCash(uint32_t userId, xmoney const& decrease, xmoney const& increase, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    db::Held users(m_files.Users());
    if (!users)
        return 0;
    size_t const at = users->FindId(userId);
    if (at == users->WalkEnd())
        return 0;
    // As the balance read of a separate GetUserCash would.
    result = 1;
    xmoney cash = users->Peek(at).m_cash;
    // Only the net outcome is checked: a balance of 30 with 50 off and 20 on comes to exactly 0
    // and is accepted, though 50 alone would have been refused.
    cash += increase - decrease;
    // On a refusal for lack of money result is already 1, so only the return value 0 tells the
    // caller that nothing was taken.
    if (cash < 0)
        return Refuse("DecUserCash:Not enough money to decrease cashamount");
    if (!users->IsWhole())
        return 0;
    users->Record(at).m_cash = cash;
    if (!users->Save())
        return Refuse("UsrFileCurrUserWriteData:Unable to write to file (WriteFile failed)");
    result = 1;
    return 1;
}

// Adds cash by passing a zero deduction. The game, the round and the three balance pointers are
// ignored, so callers must not expect new balances through them.
int32_t CDBConn::IncUserCash(uint32_t userId, int32_t, int32_t, xmoney const& amount, int32_t, int32_t& result, xmoney*,
    xmoney*, xmoney*, std::string const&, bool, bool)
{
    return ChangeUserCash(userId, xmoney(), amount, result);
}

// The mirror of IncUserCash, with a zero addition. A deduction larger than the balance is refused
// as a whole; no part of it is taken.
int32_t CDBConn::DecUserCash(uint32_t userId, int32_t, int32_t, xmoney const& amount, int32_t, int32_t& result, xmoney*,
    xmoney*, xmoney*, uint32_t, std::string const&, bool)
{
    return ChangeUserCash(userId, amount, xmoney(), result);
}

// Stake and win go in together, so there is no moment at which the file shows the one without the
// other.
int32_t CDBConn::DecIncUserCash(uint32_t userId, int32_t, int32_t, int32_t, xmoney const& decrease, int32_t,
    xmoney const& increase, int32_t, uint32_t, xmoney*, xmoney*, xmoney*, xmoney*, int32_t& result, std::string const&,
    bool)
{
    return ChangeUserCash(userId, decrease, increase, result);
}

// --- Jackpot ----------------------------------------------------------------

int32_t CDBConn::JPGetAmount(uint32_t, xmoney& amount)
{
    amount = m_jackpotAmount;
    return 1;
}

int32_t CDBConn::JPPracticeGetAmount(uint32_t, xmoney& amount, int32_t& result)
{
    result = 1;
    amount = m_jackpotAmount;
    return 1;
}

// Setting the minimum also restarts the jackpot at it, so whatever had built up until then is
// dropped.
void CDBConn::JPSetForFunMinAmount(xmoney const& amount)
{
    m_jackpotMinimum = amount;
    m_jackpotAmount = m_jackpotMinimum;
}

void CDBConn::JPSetForFunProfit(double factor) { m_profitFactor = factor; }

// Grows the jackpot by its share of a contribution and, when chargeFlag is not 0, takes the full
// contribution from the user's balance. With chargeFlag 0 no file is touched.
int32_t CDBConn::JPIncrease(uint32_t userId, int32_t gameId, int32_t roundId, uint32_t, uint32_t,
    xmoney const& contribution, xmoney* balance1, xmoney*, xmoney* balance3, int chargeFlag, xmoney*, bool, bool)
{
    // The profit factor is the part held back: at 0.9 a contribution of 100 adds 100 - 90 = 10 to
    // the jackpot.
    m_jackpotAmount += contribution - contribution * m_profitFactor;
    if (chargeFlag == 0)
        return 1;
    int32_t result = 0;
    // Both values are tested because ChangeUserCash can return 0 with result already at 1, for
    // instance when the balance is too low.
    if (!DecUserCash(userId, gameId, roundId, contribution, 1, result, balance1, balance1, balance3, 1, "", false)
        || !result) {
        // The queue is emptied into the log; each error taken from it belongs to this loop and has
        // to be deleted here.
        while (c2dbError* error = GetLastDBError()) {
            log.Error("CDBConn::JPIncrease: db call returned error: %s.", error->m_message);
            delete error;
        }
        return 0;
    }
    return 1;
}

// Pays a win out of the jackpot into the user's balance and reports in paid what was really given,
// which can be less than requested.
int32_t CDBConn::JPDecrease(uint32_t userId, int32_t gameId, int32_t roundId, uint32_t, uint32_t,
    xmoney const& requested, xmoney& paid, xmoney* balance1, xmoney*, xmoney* balance3, std::string const&, bool, bool)
{
    // A request of 0 means the whole jackpot, and one above it is cut down to it: with 5000 in the
    // jackpot, both 0 and 7000 pay 5000, while 1200 pays 1200.
    xmoney payout = requested;
    if (payout == 0 || payout > m_jackpotAmount)
        payout = m_jackpotAmount;
    m_jackpotAmount -= payout;
    paid = payout;
    int32_t result = 0;
    if (!IncUserCash(userId, gameId, roundId, payout, 0, result, balance1, balance1, balance3, "", false, false)
        || !result) {
        while (c2dbError* error = GetLastDBError()) {
            log.Error("CDBConn::JPDecrease: db call returned error: %s.", error->m_message);
            delete error;
        }
        // The user received nothing, so paid goes back to zero and the payout returns to the
        // jackpot, which then stands where it was before the call.
        paid = xmoney();
        m_jackpotAmount += payout;
        return 0;
    }
    // After a payout the jackpot is filled up to its minimum: from 5000 with a minimum of 5000,
    // paying 1200 leaves 3800, which becomes 5000 again. This waits until the payment has worked,
    // so that a failed one can be undone exactly.
    if (m_jackpotAmount < m_jackpotMinimum)
        m_jackpotAmount = m_jackpotMinimum;
    return 1;
}

// --- Tables -----------------------------------------------------------------

int32_t CDBConn::CreateTable(c2dbTable* table, uint32_t owner, CGameLink& link, int32_t& result)
{
    if (!IsDbStarted() || !table)
        return 0;
    // The link is filled in before the remaining checks, so a call that fails later still hands
    // back the table's own link.
    link = table->m_gameLink;
    if (owner != table->m_owner) {
        log.Error("CreateTable:Owner in structure not the same specified to function");
        return 0;
    }
    uint32_t const tableId = table->TableId();
    // Zero is refused as a table id before the file is opened.
    if (tableId == 0) {
        log.Error("CreateTable:Tableid is set to zero");
        return 0;
    }
    db::Held tables(m_files.Tables());
    if (!tables)
        return 0;
    std::vector<c2dbTable> const& records = tables->Records();
    // A taken id is an answer, return 1 with result 0, while the other refusals in this method
    // return 0.
    if (tables->FindId(tableId) != tables->WalkEnd()) {
        result = 0;
        log.Error("Tableid already exists");
        return 1;
    }
    // The first erased record takes the new table; else the end of the
    // sequence, once the file is known to hold whole records.
    size_t at = 0;
    while (at < tables->WalkEnd() && records[at].TableId() != c2dbTable::kErasedId)
        ++at;
    // Whole records matter only when the new one goes at the end; an erased slot found within the
    // walk skips this check.
    if (at == tables->WalkEnd() && !tables->IsWhole()) {
        log.Error("TblFileAddTableData: Corrupt file error");
        result = 0;
        log.Error("Unable to create table");
        return 0;
    }
    // The walk may stop before the last record held in memory. With a WalkEnd of 3 and 5 records,
    // the table overwrites index 3, the first the walk does not reach; only when both ends
    // coincide is the list made longer.
    if (at < records.size())
        tables->EditRecords()[at] = *table;
    else
        tables->EditRecords().push_back(*table);
    if (!tables->Save()) {
        log.Error("TblFileAddTableData: Unable to write data");
        result = 0;
        log.Error("Unable to create table");
        return 0;
    }
    result = 1;
    CGameLink const& stored = table->m_gameLink;
    // The link handed back keeps the table's id, type and offset but gets a newly drawn second
    // value. It is drawn after the save, so the file does not hold it.
    link = CGameLink(stored.tableId(), static_cast<int32_t>(xRand(10000000)), stored.tableType(), stored.offset());
    return 1;
}

int32_t CDBConn::DeleteTable(uint32_t tableId, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    db::Held tables(m_files.Tables());
    if (!tables)
        return 0;
    size_t const at = tables->FindId(tableId);
    if (at == tables->WalkEnd()) {
        result = 0;
        log.Error("DeleteTable:Unable to find the table specified id=%d", Signed(tableId));
        return 0;
    }
    // The record is overwritten instead of removed, so the records behind it keep their places.
    // CreateTable looks for slots whose id is kErasedId and fills the first one.
    tables->EditRecords()[at] = db::ErasedTable();
    if (!tables->IsWhole() || !tables->Save())
        log.Error("TblFileCurrTableWriteData:Unable to write to file (WriteFile failed)");
    result = 1;
    return 1;
}

// Replaces a table's record but never its owner; SetTableOwner is the call for that. All checks
// come before the edit, so a refused update leaves the record as it was.
int32_t CDBConn::UpdateTableInfo(uint32_t tableId, c2dbTable const* table, int32_t& result)
{
    if (!IsDbStarted() || !table)
        return 0;
    if (table->TableId() != tableId) {
        log.Error("UpdateTableInfo:The tableid in the structure is not the same specified to the function");
        return 0;
    }
    db::Held tables(m_files.Tables());
    if (!tables)
        return 0;
    std::vector<c2dbTable> const& records = tables->Records();
    // The owner given must be the one already stored for this table. An unknown id passes this
    // loop untouched and is caught by the FindId below.
    for (size_t i = 0; i < tables->WalkEnd(); ++i) {
        if (records[i].TableId() == tableId && records[i].m_owner != table->m_owner) {
            result = 0;
            log.Error("The structures owner do not mach the existing owner");
            log.Error("UpdateTableInfo:The structures owner do not mach the existing owner");
            return 0;
        }
    }
    // No other table may have this owner: if tables 7 and 9 both belong to user 3, updating table
    // 7 is refused and table 9 is named in the log.
    for (size_t i = 0; i < tables->WalkEnd(); ++i) {
        if (records[i].TableId() != tableId && records[i].m_owner == table->m_owner) {
            result = 0;
            log.Error("UpdateTableInfo: Another table has the same owner as this one: updateTableId=%d "
                      "updateTableOwner=%d collisionTableId=%d collisionTableOwner=%d",
                Signed(tableId), Signed(table->m_owner), Signed(records[i].TableId()), Signed(records[i].m_owner));
            return 0;
        }
    }
    size_t const at = tables->FindId(tableId);
    if (at == tables->WalkEnd()) {
        result = 0;
        log.Error("UpdateTableInfo:Unable to find the table specified id=%d", Signed(tableId));
        return 0;
    }
    tables->EditRecords()[at] = *table;
    if (!tables->IsWhole() || !tables->Save()) {
        result = 0;
        log.Error("Update failed");
        return 0;
    }
    result = 1;
    return 1;
}

int32_t CDBConn::GetTableInfo(uint32_t tableId, c2dbTable* table, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    db::Held tables(m_files.Tables());
    if (!tables)
        return 0;
    // A missing table is a failed call here, return 0 with result 0, unlike the unknown name in
    // GetUserId, which returns 1.
    size_t const at = tables->FindId(tableId);
    if (at == tables->WalkEnd()) {
        result = 0;
        log.Error("GetTableInfo:Unable to find the table specified id=%d", Signed(tableId));
        return 0;
    }
    if (!table) {
        result = 0;
        log.Error("GetTableInfo() failed");
        return 0;
    }
    *table = tables->Records()[at];
    result = 1;
    return 1;
}

int32_t CDBConn::SetTableOwner(uint32_t tableId, uint32_t owner, int32_t& result)
{
    if (!IsDbStarted())
        return 0;
    db::Held tables(m_files.Tables());
    if (!tables)
        return 0;
    std::vector<c2dbTable> const& records = tables->Records();
    // The table itself is left out, so giving it the owner it already has is allowed. Neither this
    // refusal nor the later ones touch result; it is set only on success.
    for (size_t i = 0; i < tables->WalkEnd(); ++i) {
        if (records[i].TableId() != tableId && records[i].m_owner == owner) {
            log.Error("SetTableOwner: Another table has the same owner as this one: updateTableId=%d "
                      "updateTableOwner=%d collisionTableId=%d collisionTableOwner=%d",
                Signed(tableId), Signed(owner), Signed(records[i].TableId()), Signed(records[i].m_owner));
            return 0;
        }
    }
    size_t const at = tables->FindId(tableId);
    if (at == tables->WalkEnd()) {
        log.Error("SetTableOwner: Unable to find the table specified");
        return 0;
    }
    tables->EditRecords()[at].m_owner = owner;
    if (!tables->IsWhole() || !tables->Save())
        return 0;
    result = 1;
    return 1;
}

// --- Raw records ------------------------------------------------------------

namespace {

// The walk's failures, worded per operation ("ReadRaw", ...).
bool ReportWalk(db::RawFile::Step step, char const* operation)
{
    // Match and End are both normal ends of a search and give true; the caller tells them apart by
    // the step itself. A false result makes the callers give up at once.
    switch (step) {
    case db::RawFile::Step::ReadFailed:
        return log.Error("%s: Unable to read from file", operation);
    case db::RawFile::Step::ShortHeader:
        return log.Error("%s: Unable to read whole header", operation);
    case db::RawFile::Step::BadMagic:
        return log.Error("%s: Corrupt header", operation);
    case db::RawFile::Step::Match:
    case db::RawFile::Step::End:
        break;
    }
    return true;
}

} // namespace

int32_t CDBConn::CheckExistingRaw(uint32_t userId, char const* type, uint32_t key, int32_t& exists)
{
    type = Text(type);
    db::Held raw(m_files.Raw());
    if (!raw) {
        log.Error("CheckExistingRaw: Failed to open database file");
        return 0;
    }
    uint64_t at = 0;
    uint64_t next = 0;
    db::RawHeader header;
    // The true asks for the key to match as well, and the 0 starts the search at the beginning of
    // the file.
    db::RawFile::Step const step = raw->Find(userId, type, key, true, 0, at, next, header);
    if (!ReportWalk(step, "CheckExistingRaw"))
        return 0;
    // Only a completed walk gets this far, so 0 means the record is absent, not that the file
    // could not be read.
    exists = step == db::RawFile::Step::Match ? 1 : 0;
    return 1;
}

// Finds the record and copies its payload into a new array. On success the caller owns data and
// must free it with delete[]; on failure size and result are not written.
int32_t CDBConn::ReadRaw(
    uint32_t userId, char const* type, uint32_t key, uint8_t*& data, uint32_t& size, int32_t& result)
{
    type = Text(type);
    db::Held raw(m_files.Raw());
    if (!raw) {
        log.Error("ReadRaw: Failed to open database file");
        return 0;
    }
    uint64_t at = 0;
    uint64_t next = 0;
    db::RawHeader header;
    db::RawFile::Step const step = raw->Find(userId, type, key, true, 0, at, next, header);
    if (!ReportWalk(step, "ReadRaw"))
        return 0;
    if (step == db::RawFile::Step::End) {
        log.Error("ReadRaw: Unable to find identifier");
        return 0;
    }
    // The walk has checked that the payload lies within the file, so the
    // length is bounded before anything is allocated.
    uint32_t const length = header.m_length - header.m_typePrefix;
    // An empty payload still gets one byte, so data is not null after success and size alone tells
    // that there is nothing in it.
    data = new (std::nothrow) uint8_t[length > 0 ? length : 1];
    if (!data) {
        log.Error("ReadRaw: Unable to allocate memory");
        return 0;
    }
    uint32_t done = 0;
    bool const read = raw->ReadPayload(at, header.m_typePrefix, data, length, done);
    // Reading less than the full length counts as a failure too. The array is freed and data set
    // to null, so the caller is not left with a pointer to freed memory.
    if (!read || done != length) {
        delete[] data;
        data = nullptr;
        log.Error(read ? "ReadRaw: Unable to read all data required" : "ReadRaw: Unable to read from file");
        return 0;
    }
    size = length;
    result = 1;
    return 1;
}

int32_t CDBConn::WriteRaw(
    uint32_t userId, uint32_t, char const* type, uint32_t key, void const* data, uint32_t size, int32_t& result)
{
    type = Text(type);
    // Null data is accepted with size 0, which stores a record with an empty payload.
    if (size > 0 && !data)
        return 0;
    db::Held raw(m_files.Raw());
    if (!raw) {
        log.Error("WriteRaw: Failed to open database file");
        return 0;
    }
    // The check for an existing identity and the append happen under one
    // hold of the file, so two writers cannot both add the same identity.
    uint64_t end = 0;
    uint64_t next = 0;
    db::RawHeader header;
    // Without a match, the walk leaves in end the place where the new record is to be appended. If
    // the walk itself fails, the log names CheckExistingRaw, not WriteRaw.
    db::RawFile::Step const step = raw->Find(userId, type, key, true, 0, end, next, header);
    if (!ReportWalk(step, "CheckExistingRaw"))
        return 0;
    if (step == db::RawFile::Step::Match) {
        log.Error("WriteRaw: Identifier already exists");
        return 0;
    }
    // A type too long for the header goes whole before the payload.
    uint32_t const prefix = db::RawHeader::IsLongType(type) ? static_cast<uint32_t>(std::strlen(type) + 1) : 0;
    // Header, prefix and payload together must fit in 32 bits. Subtracting from the maximum keeps
    // the test from wrapping, as adding the three up first could.
    if (size > UINT32_MAX - db::RawHeader::kSize - prefix) {
        log.Error("WriteRaw: Unable to write to file");
        return 0;
    }
    db::RawHeader added;
    added.m_userId = userId;
    // The stored length counts the type prefix too: a long type of 20 characters takes 21 bytes
    // with its null, so 100 bytes of data give a length of 121. ReadRaw subtracts the prefix
    // again.
    added.m_length = size + prefix;
    db::RawHeader::HeaderType(type, added.m_type);
    added.m_key = key;
    if (!raw->Append(end, added, type, prefix, data, size)) {
        log.Error("WriteRaw: Unable to write to file");
        return 0;
    }
    result = 1;
    return 1;
}

int32_t CDBConn::DeleteRawInternal(uint32_t userId, char const* type, uint32_t key, bool matchKey)
{
    type = Text(type);
    db::Held raw(m_files.Raw());
    if (!raw) {
        log.Error("DeleteRawInternal: Failed to open database file");
        return 0;
    }
    // Every match is cleared in one change, so a crash leaves all of them
    // live or all deleted.
    uint64_t from = 0;
    for (;;) {
        uint64_t at = 0;
        uint64_t next = 0;
        db::RawHeader header;
        // Each round starts behind the last match, so the walk passes over every record once and
        // ends at End.
        db::RawFile::Step const step = raw->Find(userId, type, key, matchKey, from, at, next, header);
        if (!ReportWalk(step, "DeleteRawInternal"))
            return 0;
        if (step == db::RawFile::Step::End)
            break;
        // This only notes the place; the file is changed by DeleteNoted after the walk. If the
        // walk fails halfway, the method returns before that and no match is cleared.
        raw->NoteDeleted(at, header.m_length);
        from = next;
    }
    if (!raw->DeleteNoted()) {
        log.Error("DeleteRawInternal: Unable to write write to file");
        return 0;
    }
    return 1;
}

int32_t CDBConn::DeleteRaw(uint32_t userId, char const* type, uint32_t key, int32_t& result)
{
    // Passing true limits the deletion to this key. Finding no such record still counts as done,
    // so result 1 does not prove that one existed.
    int32_t const done = DeleteRawInternal(userId, type, key, true);
    if (done == 1)
        result = 1;
    return done;
}

int32_t CDBConn::DeleteRaw(uint32_t userId, char const* type, int32_t& result)
{
    // With matchKey false the key is not compared, so the 0 is a mere filler and records of this
    // type go whatever their key.
    int32_t const done = DeleteRawInternal(userId, type, 0, false);
    if (done == 1)
        result = 1;
    return done;
}

// Deleting a user's records of every type at once is not served: the call fails and leaves result
// alone.
int32_t CDBConn::DeleteRaw(uint32_t, int32_t&) { return 0; }

// Counts the user's records of one type under any key by walking from match to match.
int32_t CDBConn::CountUserRaw(uint32_t userId, char const* type, uint32_t& count, int32_t& result)
{
    type = Text(type);
    db::Held raw(m_files.Raw());
    if (!raw) {
        log.Error("CountUserRaw: Failed to open database file");
        return 0;
    }
    uint32_t found = 0;
    uint64_t from = 0;
    for (;;) {
        uint64_t at = 0;
        uint64_t next = 0;
        db::RawHeader header;
        db::RawFile::Step const step = raw->Find(userId, type, 0, false, from, at, next, header);
        if (!ReportWalk(step, "CountUserRaw"))
            return 0;
        if (step == db::RawFile::Step::End)
            break;
        ++found;
        from = next;
    }
    // The count is handed over only after a complete walk, so a failure part of the way gives no
    // partial number.
    count = found;
    result = 1;
    return 1;
}

// --- Operations only a back-office database serves --------------------------

int32_t CDBConn::CheckUserProperty(uint32_t, char const*, int32_t& result)
{
    // The call succeeds with the answer no. The three methods after this one do the same and leave
    // their output unwritten, so callers must read it only when result is 1.
    result = 0;
    return 1;
}

int32_t CDBConn::GetUserProductId(uint32_t, uint32_t&, int32_t& result)
{
    result = 0;
    return 1;
}

int32_t CDBConn::GetProductIdLanguage(uint32_t, char const*&, int32_t& result)
{
    result = 0;
    return 1;
}

int32_t CDBConn::GetUserRegisterLanguage(uint32_t, char const*&, int32_t& result)
{
    result = 0;
    return 1;
}

int32_t CDBConn::GetUserBan(uint32_t, int32_t& ban, int32_t& result)
{
    // No bans are kept here, so each user is reported as not banned, with result 1 because this is
    // a full answer.
    ban = 0;
    result = 1;
    return 1;
}

// These three fail outright instead of answering no, and write neither the table id nor result.
int32_t CDBConn::GetUserTable(uint32_t, uint32_t&, int32_t&) { return 0; }
int32_t CDBConn::SetUserTable(uint32_t, uint32_t, int32_t&) { return 0; }
int32_t CDBConn::FindUserTable(uint32_t, uint32_t&, int32_t&) { return 0; }

int32_t CDBConn::IsGameEnabled(uint32_t, uint32_t, bool& enabled)
{
    // There is no list of games to consult: each game is open to each user.
    enabled = true;
    return 1;
}

int32_t CDBConn::FreeGamesLogBet(
    uint32_t, uint32_t, uint32_t, int32_t, int32_t, xmoney const&, int32_t, int32_t, int32_t& result)
{
    // Reports success without storing the bet, so a game that logs free rounds can go on; the two
    // calls after it do likewise.
    result = 1;
    return 1;
}

int32_t CDBConn::FreeGamesIncPlayerCash(
    uint32_t, uint32_t, uint32_t, int32_t, int32_t, xmoney const&, int32_t, int32_t, int32_t& result)
{
    // The player's balance is not changed here, although result is 1.
    result = 1;
    return 1;
}

int32_t CDBConn::FreeGamesDecRounds(uint32_t, uint32_t, int32_t& result)
{
    result = 1;
    return 1;
}

// The jackpot needs no preparation, since its starting values are set when the object is built.
int32_t CDBConn::JPInit(char const*) { return 1; }
int32_t CDBConn::SetReservedTableId(uint32_t, uint32_t&, int32_t&) { return 0; }
int32_t CDBConn::SetTableUser(uint32_t, uint32_t, uint32_t) { return 1; }
int32_t CDBConn::IsPlayerSeated(uint32_t, uint32_t, uint32_t&, int32_t&) { return 1; }

// No history is stored. Inserts are accepted and dropped, so game code runs the same way with or
// without a history.
int32_t CDBConn::PlayerHistoryInsert(
    int32_t, int32_t, int, int, char const*, char const*, char const*, char const*, int32_t& result)
{
    result = 1;
    return 1;
}

int32_t CDBConn::PlayerHistoryGetNewPlayerSession(int32_t, int32_t, int32_t&, int32_t& result)
{
    result = 1;
    return 1;
}

int32_t CDBConn::PlayerHistoryGetNewTableSession(int32_t, int32_t&, int32_t& result)
{
    result = 1;
    return 1;
}

int32_t CDBConn::PlayerHistoryGetPlayerSessions(
    int32_t, int32_t, int32_t, std::vector<c2dbPlayerHistorySession*>&, int32_t& result)
{
    // The list is left as it was passed, so one that came in empty shows no sessions.
    // PlayerHistoryGetPlayerSessionData treats its list in the same way.
    result = 1;
    return 1;
}

int32_t CDBConn::PlayerHistoryGetPlayerSessionData(uint32_t, std::vector<TPlayerHistoryEntry*>&, int32_t& result)
{
    result = 1;
    return 1;
}

int32_t CDBConn::PlayerHistoryGetFlag(int32_t, uint32_t& flag, int32_t& result)
{
    flag = 0;
    result = 1;
    return 1;
}

int32_t CDBConn::PlayerHistoryEndTableSession(int32_t, int32_t& result)
{
    result = 1;
    return 1;
}

int32_t CDBConn::TournamentGetInfo(uint32_t, TournamentQT&)
{
    // Tournaments do not exist in this database, so reaching this call is logged as an error; the
    // other tournament calls do the same.
    log.Error("CBDConn::GetTournamentInfo(): This should not happened.");
    return 0;
}

int32_t CDBConn::GetDatabaseTime(uint32_t&, int32_t&) { return 0; }
int32_t CDBConn::LogTransactionInit(int32_t, xmoney const&, DBType, int32_t&, int32_t&) { return 0; }
int32_t CDBConn::LogTransactionFinal(int32_t, int32_t, int32_t&) { return 0; }

// Play for fun keeps one balance per user: the practice calls read and set the
// user's own cash, under the same file lock as every other cash call.
int32_t CDBConn::PracticeSetUserCash(uint32_t userId, xmoney const& amount, int32_t& result)
{
    // SetUserCash leaves result alone on several failures; clearing it first means result 1 can
    // only come from a completed write.
    result = 0;
    return SetUserCash(userId, amount, result);
}

int32_t CDBConn::GetUserForPracticeCash(uint32_t userId, xmoney& amount, int32_t& result)
{
    // Cleared for the same reason as in PracticeSetUserCash: GetUserCash does not write result for
    // an unknown user.
    result = 0;
    return GetUserCash(userId, amount, result);
}

int32_t CDBConn::PPInitDailyResult(uint32_t) { return 0; }

int32_t CDBConn::PPCheckUserLock(uint32_t, bool& locked, std::string&, std::string&, std::string&)
{
    // The output gets a definite value although the call returns 0, so code that looks only at
    // locked sees an unlocked user.
    locked = false;
    return 0;
}

int32_t CDBConn::PPCheckDailyResult(
    uint32_t, bool& flag, std::string&, std::string&, std::string&, xmoney&, xmoney&, bool)
{
    flag = false;
    return 0;
}

int32_t CDBConn::BuyOutToAccounts(uint32_t, uint32_t, uint32_t&, int32_t& result)
{
    // Accounts are not kept apart from the user's one balance, so nothing is moved and the call
    // only confirms. BuyInToAccountGame does the same.
    result = 1;
    return 1;
}

int32_t CDBConn::BuyInToAccountGame(
    uint32_t, uint32_t, xmoney const&, xmoney const&, int32_t, uint32_t&, int32_t& result)
{
    result = 1;
    return 1;
}

int32_t CDBConn::GetTableExchangeRate(uint32_t, int32_t&, xmoney&, std::string&, std::string&, int32_t& result)
{
    result = 1;
    return 1;
}

int32_t CDBConn::TournamentDecIncUserCash(
    uint32_t, int32_t, xmoney const&, int32_t, xmoney const&, int32_t, int32_t& result)
{
    // Result is cleared along with the failing return, so a caller that checks only one of the two
    // still sees that no cash was moved.
    result = 0;
    log.Error("CBDConn::TournamentDecIncUserCash(): This should not happened.");
    return 0;
}

int32_t CDBConn::JPTournamentGetAmount(uint32_t, xmoney&)
{
    log.Error("CBDConn::JPTournamentGetAmount(): This should not happened.");
    return 0;
}

int32_t CDBConn::GetGameInfo(uint32_t, std::string&, uint32_t& value1, int& value2)
{
    // Both numbers are zeroed, but the name string is not touched and keeps what the caller had in
    // it.
    value1 = 0;
    value2 = 0;
    return 1;
}

int32_t CDBConn::TournamentGetUserCash(uint32_t, xmoney&, int32_t& result, int32_t)
{
    result = 0;
    log.Error("CBDConn::GetUserTournamentCash(): This should not happened.");
    return 0;
}

int32_t CDBConn::TournamentGetPlayerRoundsLeftCount(int32_t, int32_t, int32_t&, int32_t&, bool, xmoney&, xmoney&)
{
    log.Error("CBDConn::GetTournamentPlayerRoundsLeftCount(): This should not happened.");
    return 0;
}

int32_t CDBConn::TournamentSetPlayerState(int32_t, int32_t, TournamentPlayerState)
{
    log.Error("CBDConn::TournamentSetPlayerState(): This should not happened.");
    return 0;
}

int32_t CDBConn::TournamentHandleTransaction(
    uint32_t const&, uint32_t const&, xmoney const&, std::string const&, int const&, uint32_t const&)
{
    log.Error("CBDConn::TournamentHandleTransaction(): This should not happened.");
    return 0;
}

int32_t CDBConn::TournamentDeleteGameResults()
{
    log.Error("CBDConn::TournamentDeleteGameResults(): This should not happened.");
    return 0;
}

int32_t CDBConn::PlayerHistoryGetPlayerGames(int32_t, int32_t, std::vector<uint32_t>&, int32_t& result)
{
    // As with the other history lists, success comes with the list unchanged.
    result = 1;
    return 1;
}

// There is no open transaction to finish, because each cash call has already saved its own change
// when it returns.
int CDBConn::EndGameTransactionWriting(uint32_t, uint32_t) { return 1; }
// From here to the end the calls are not served: each returns 0 and writes none of its outputs, so
// callers must not read them.
int32_t CDBConn::CheckBuyin(uint32_t, uint32_t, int32_t&) { return 0; }
int32_t CDBConn::SetBuyin(uint32_t, uint32_t, xmoney const&) { return 0; }
int32_t CDBConn::CheckLogin(uint32_t, int32_t&) { return 0; }
int32_t CDBConn::CheckAllin(uint32_t, uint32_t, int32_t&) { return 0; }
int32_t CDBConn::SetAllin(uint32_t, uint32_t, int32_t) { return 0; }
int32_t CDBConn::ResetBuyin(uint32_t, uint32_t) { return 0; }
int32_t CDBConn::GetNumPlayersOnline(uint32_t&) { return 0; }
