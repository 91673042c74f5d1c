/*
 * Declares the abstract interface through which callers reach a game database without knowing
 * which kind stands behind it. A derived connection has to implement the pure operations before it
 * can be created, and may leave three operations to the defaults in dbconnbase.cpp. Answers come
 * back through reference or pointer arguments that the caller supplies, so a caller looks at the
 * status first and uses the data after that. The class has no data members: whatever links one
 * call to the next lives in the derived class.
 */
#pragma once

#include "db/conn/dbtypes.h"
#include "db/record/c2dberror.h"
#include "db/record/c2dbtable.h"
#include "db/record/c2dbuser.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/value/gamelink.h"

#include <cstdint>
#include <string>
#include <vector>

// The connection to a game database as the server halves of game tables and
// the user process see it. The virtual operations keep this order: libraries
// that create a connection carry their own copy of the table.
//
// Operations return 1 when carried out and 0 when they could not be (not
// started, a file failed, an argument was refused, or not served). Most also
// report through `result` how a carried-out operation went: 1 done or found,
// 0 refused or not found. Callers check both. Parameters without a name mean
// nothing to the practice database.
class CDBConnBase {
public:
    CDBConnBase() = default;
    CDBConnBase(CDBConnBase const&) = default;
    CDBConnBase& operator=(CDBConnBase const&) = default;
    // Virtual so that deleting a connection through a base pointer runs the derived destructor. It
    // takes up room in the table ahead of Init, so it has to stay here too.
    virtual ~CDBConnBase() = default;

    virtual int32_t Init() = 0;
    virtual int32_t Exit() = 0;
    virtual int32_t Connect(char const* host, char const* user, char const* password, char const* database) = 0;
    virtual int32_t Use(char const* database) = 0;
    virtual int32_t Disconnect() = 0;
    // The oldest queued error, for the caller to delete; null when none.
    virtual c2dbError* GetLastDBError() = 0;
    // The unnamed references still need real variables from the caller, even where nothing is
    // written to them. Many neighbours share a type, so swapped arguments compile without
    // complaint.
    virtual int32_t UserLogin(char const* userName, char const* password, char const*, char const*, char const*,
        char const*, uint32_t, uint32_t& userId, uint32_t&, char const*, char const*, char const*, char const*,
        char const*, uint32_t, std::string&, int32_t& result, bool& flag, std::string& text, bool)
        = 0;
    // Not pure: a connection without its own version returns 0, not served, and `link` keeps what
    // the caller had in it.
    virtual int GetGameLinkInfo(int32_t tableId, CGameLink& link);
    virtual int32_t GetUserId(char const* userName, uint32_t& userId, int32_t& result) = 0;
    virtual int32_t GetUserIdNick(char const* nickName, uint32_t& userId, int32_t& result) = 0;
    virtual int32_t CheckUserProperty(uint32_t userId, char const* property, int32_t& result) = 0;
    virtual int32_t GetUserProductId(uint32_t userId, uint32_t& productId, int32_t& result) = 0;
    virtual int32_t GetProductIdLanguage(uint32_t productId, char const*& language, int32_t& result) = 0;
    virtual int32_t GetUserRegisterLanguage(uint32_t userId, char const*& language, int32_t& result) = 0;
    virtual int32_t GetUserInfo(uint32_t userId, c2dbUser* user, int32_t& result, std::string*) = 0;
    virtual int32_t GetUserBan(uint32_t userId, int32_t& ban, int32_t& result) = 0;
    // `user` is not const here, unlike the record UpdateTableInfo takes, so a caller cannot rely
    // on its record staying unchanged.
    virtual int32_t UpdateUserInfo(
        uint32_t userId, c2dbUser* user, char const*, char const*, char const*, bool, int32_t& result)
        = 0;
    // The new id is in the record; `newId` is not written.
    virtual int32_t CreateUser(c2dbUser* user, uint32_t& newId, char const*, char const*, char const*, char const*,
        char const*, char const*, char const*, int32_t& result)
        = 0;
    // This and FindUserTable have the same parameter types. Exchanging the two declarations would
    // still compile, yet a library built with the earlier order would then run the other
    // operation.
    virtual int32_t GetUserTable(uint32_t userId, uint32_t& tableId, int32_t& result) = 0;
    virtual int32_t SetUserTable(uint32_t userId, uint32_t tableId, int32_t& result) = 0;
    virtual int32_t FindUserTable(uint32_t userId, uint32_t& tableId, int32_t& result) = 0;
    virtual int32_t SetUserCash(uint32_t userId, xmoney const& amount, int32_t& result) = 0;
    // There is no `result`: `enabled` means something only after a return of 1.
    virtual int32_t IsGameEnabled(uint32_t userId, uint32_t gameId, bool& enabled) = 0;
    virtual int32_t GetUserCash(uint32_t userId, xmoney& amount, int32_t& result) = 0;
    virtual int32_t IncUserCash(uint32_t userId, int32_t gameId, int32_t roundId, xmoney const& amount, int32_t,
        int32_t& result, xmoney*, xmoney*, xmoney*, std::string const&, bool, bool)
        = 0;
    virtual int32_t DecUserCash(uint32_t userId, int32_t gameId, int32_t roundId, xmoney const& amount, int32_t,
        int32_t& result, xmoney*, xmoney*, xmoney*, uint32_t, std::string const&, bool)
        = 0;
    // One `result` covers both amounts, so a 0 does not tell the caller which of the two was
    // refused.
    virtual int32_t DecIncUserCash(uint32_t userId, int32_t gameId, int32_t roundId, int32_t, xmoney const& decrease,
        int32_t, xmoney const& increase, int32_t, uint32_t, xmoney*, xmoney*, xmoney*, xmoney*, int32_t& result,
        std::string const&, bool)
        = 0;
    virtual int32_t FreeGamesLogBet(
        uint32_t, uint32_t, uint32_t, int32_t, int32_t, xmoney const&, int32_t, int32_t, int32_t& result)
        = 0;
    virtual int32_t FreeGamesIncPlayerCash(
        uint32_t, uint32_t, uint32_t, int32_t, int32_t, xmoney const&, int32_t, int32_t, int32_t& result)
        = 0;
    virtual int32_t FreeGamesDecRounds(uint32_t, uint32_t, int32_t& result) = 0;
    virtual int32_t JPGetAmount(uint32_t, xmoney& amount) = 0;
    virtual int32_t JPInit(char const*) = 0;
    virtual int32_t SetReservedTableId(uint32_t, uint32_t&, int32_t& result) = 0;
    virtual int32_t CreateTable(c2dbTable* table, uint32_t owner, CGameLink& link, int32_t& result) = 0;
    virtual int32_t DeleteTable(uint32_t tableId, int32_t& result) = 0;
    virtual int32_t UpdateTableInfo(uint32_t tableId, c2dbTable const* table, int32_t& result) = 0;
    virtual int32_t GetTableInfo(uint32_t tableId, c2dbTable* table, int32_t& result) = 0;
    virtual int32_t SetTableOwner(uint32_t tableId, uint32_t owner, int32_t& result) = 0;
    virtual int32_t SetTableUser(uint32_t, uint32_t, uint32_t) = 0;
    virtual int32_t IsPlayerSeated(uint32_t, uint32_t, uint32_t&, int32_t& result) = 0;
    // The answer is in `exists`. A return of 0 means the question could not be answered, not that
    // the entry is absent.
    virtual int32_t CheckExistingRaw(uint32_t userId, char const* type, uint32_t key, int32_t& exists) = 0;
    virtual int32_t CountUserRaw(uint32_t userId, char const* type, uint32_t& count, int32_t& result) = 0;
    // `data` is allocated with new[]; the caller deletes it with delete[].
    virtual int32_t ReadRaw(
        uint32_t userId, char const* type, uint32_t key, uint8_t*& data, uint32_t& size, int32_t& result)
        = 0;
    // An unnamed number stands between `userId` and `type`, which ReadRaw does not have. Arguments
    // 7, "x", 3 for ReadRaw become 7, a filler, "x", 3 here.
    virtual int32_t WriteRaw(
        uint32_t userId, uint32_t, char const* type, uint32_t key, void const* data, uint32_t size, int32_t& result)
        = 0;
    // Each of the three overloads names less than the one before: a key, a type, then just the
    // user. A derived class that declares only one of them hides the others from calls made
    // through the derived type.
    virtual int32_t DeleteRaw(uint32_t userId, char const* type, uint32_t key, int32_t& result) = 0;
    virtual int32_t DeleteRaw(uint32_t userId, char const* type, int32_t& result) = 0;
    virtual int32_t DeleteRaw(uint32_t userId, int32_t& result) = 0;
    virtual int32_t PlayerHistoryInsert(
        int32_t, int32_t, int, int, char const*, char const*, char const*, char const*, int32_t& result)
        = 0;
    virtual int32_t PlayerHistoryGetNewPlayerSession(int32_t, int32_t, int32_t&, int32_t& result) = 0;
    virtual int32_t PlayerHistoryGetNewTableSession(int32_t, int32_t&, int32_t& result) = 0;
    // The element type is only declared in dbtypes.h. Code that sees no more than that can pass
    // the pointers on, but must not read or delete what they point to.
    virtual int32_t PlayerHistoryGetPlayerSessions(
        int32_t, int32_t, int32_t, std::vector<c2dbPlayerHistorySession*>&, int32_t& result)
        = 0;
    virtual int32_t PlayerHistoryGetPlayerSessionData(uint32_t, std::vector<TPlayerHistoryEntry*>&, int32_t& result)
        = 0;
    virtual int32_t PlayerHistoryGetFlag(int32_t, uint32_t& flag, int32_t& result) = 0;
    virtual int32_t PlayerHistoryEndTableSession(int32_t, int32_t& result) = 0;
    // A fresh TournamentQT holds zeros, so a record left unfilled shows state 0, neither running
    // (2) nor cancelled (4). Check the return value before reading it.
    virtual int32_t TournamentGetInfo(uint32_t, TournamentQT&) = 0;
    virtual int32_t GetDatabaseTime(uint32_t&, int32_t& result) = 0;
    [[nodiscard]] virtual DBType GetDBType() const = 0;
    // Not const, unlike GetDBType, so it cannot be called through a const connection.
    virtual char const* GetDBTypeString() = 0;
    // The default returns 1 and leaves `answer` alone: a caller that passed an empty string sees
    // success with an empty answer.
    virtual int32_t ReceiveSendXML(std::string const& request, std::string& answer);
    virtual int32_t LogTransactionInit(int32_t, xmoney const&, DBType, int32_t&, int32_t&) = 0;
    virtual int32_t LogTransactionFinal(int32_t, int32_t, int32_t& result) = 0;
    // Does nothing unless overridden, and returns nothing, so a caller cannot tell whether it took
    // effect.
    virtual void SetTransactionLogging();
    virtual int32_t PracticeSetUserCash(uint32_t userId, xmoney const& amount, int32_t& result) = 0;
    virtual int32_t GetUserForPracticeCash(uint32_t userId, xmoney& amount, int32_t& result) = 0;
    // Unlike JPGetAmount, this has a `result`, so a carried-out call can still report that nothing
    // was found.
    virtual int32_t JPPracticeGetAmount(uint32_t, xmoney& amount, int32_t& result) = 0;
    virtual int32_t PPInitDailyResult(uint32_t userId) = 0;
    virtual int32_t PPCheckUserLock(uint32_t userId, bool& locked, std::string&, std::string&, std::string&) = 0;
    virtual int32_t PPCheckDailyResult(
        uint32_t userId, bool&, std::string&, std::string&, std::string&, xmoney&, xmoney&, bool)
        = 0;
};
