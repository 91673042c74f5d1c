#pragma once

#include "db/conn/dbconnbase.h"
#include "db/file/practicefiles.h"
#include "groundwork/container/llist.h"
#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <string>

namespace db {
class UserFile;
}

// The practice database: users, tables and raw records in three files of
// the per-user data folder ("c2user.db", "c2table.db", "c2dbraw.db"), used
// for play for fun by the local user process and the practice game server.
//
// Every operation takes its file exclusively (waiting in 50 ms steps while
// another connection, of this or another process, holds it), works and lets
// go before it returns, so the practice processes take turns. The user and
// table files stay open between operations, unlocked, with what was read
// of them, which is read again only when another hand has changed the file.
// A change is on the disk when the operation returns, and a process killed
// at any moment leaves whole records: user and table records are written in
// place behind a journal in the lock file (db::Journal), the raw file is
// append-only. Operations a file database cannot serve give
// fixed answers. Messages go to the error level of "db.dbconnfile".
class CDBConn : public CDBConnBase {
public:
    CDBConn() = default;
    CDBConn(CDBConn const&) = default;
    CDBConn& operator=(CDBConn const&) = default;
    ~CDBConn() override = default;

    int32_t Init() override;
    int32_t Exit() override;
    int32_t Connect(char const* host, char const* user, char const* password, char const* database) override;
    int32_t Use(char const* database) override;
    int32_t Disconnect() override;
    c2dbError* GetLastDBError() override;
    int32_t UserLogin(char const* userName, char const* password, char const*, char const*, char const*, char const*,
        uint32_t, uint32_t& userId, uint32_t&, char const*, char const*, char const*, char const*, char const*,
        uint32_t, std::string&, int32_t& result, bool& flag, std::string& text, bool) override;
    int32_t GetUserId(char const* userName, uint32_t& userId, int32_t& result) override;
    int32_t GetUserIdNick(char const* nickName, uint32_t& userId, int32_t& result) override;
    int32_t CheckUserProperty(uint32_t userId, char const* property, int32_t& result) override;
    int32_t GetUserProductId(uint32_t userId, uint32_t& productId, int32_t& result) override;
    int32_t GetProductIdLanguage(uint32_t productId, char const*& language, int32_t& result) override;
    int32_t GetUserRegisterLanguage(uint32_t userId, char const*& language, int32_t& result) override;
    int32_t GetUserInfo(uint32_t userId, c2dbUser* user, int32_t& result, std::string*) override;
    int32_t GetUserBan(uint32_t userId, int32_t& ban, int32_t& result) override;
    int32_t UpdateUserInfo(
        uint32_t userId, c2dbUser* user, char const*, char const*, char const*, bool, int32_t& result) override;
    int32_t CreateUser(c2dbUser* user, uint32_t& newId, char const*, char const*, char const*, char const*, char const*,
        char const*, char const*, int32_t& result) override;
    int32_t GetUserTable(uint32_t userId, uint32_t& tableId, int32_t& result) override;
    int32_t SetUserTable(uint32_t userId, uint32_t tableId, int32_t& result) override;
    int32_t FindUserTable(uint32_t userId, uint32_t& tableId, int32_t& result) override;
    int32_t SetUserCash(uint32_t userId, xmoney const& amount, int32_t& result) override;
    int32_t IsGameEnabled(uint32_t userId, uint32_t gameId, bool& enabled) override;
    int32_t GetUserCash(uint32_t userId, xmoney& amount, int32_t& result) override;
    int32_t IncUserCash(uint32_t userId, int32_t gameId, int32_t roundId, xmoney const& amount, int32_t,
        int32_t& result, xmoney*, xmoney*, xmoney*, std::string const&, bool, bool) override;
    int32_t DecUserCash(uint32_t userId, int32_t gameId, int32_t roundId, xmoney const& amount, int32_t,
        int32_t& result, xmoney*, xmoney*, xmoney*, uint32_t, std::string const&, bool) override;
    int32_t DecIncUserCash(uint32_t userId, int32_t gameId, int32_t roundId, int32_t, xmoney const& decrease, int32_t,
        xmoney const& increase, int32_t, uint32_t, xmoney*, xmoney*, xmoney*, xmoney*, int32_t& result,
        std::string const&, bool) override;
    int32_t FreeGamesLogBet(
        uint32_t, uint32_t, uint32_t, int32_t, int32_t, xmoney const&, int32_t, int32_t, int32_t& result) override;
    int32_t FreeGamesIncPlayerCash(
        uint32_t, uint32_t, uint32_t, int32_t, int32_t, xmoney const&, int32_t, int32_t, int32_t& result) override;
    int32_t FreeGamesDecRounds(uint32_t, uint32_t, int32_t& result) override;
    int32_t JPGetAmount(uint32_t, xmoney& amount) override;
    int32_t JPInit(char const*) override;
    int32_t SetReservedTableId(uint32_t, uint32_t&, int32_t& result) override;
    int32_t CreateTable(c2dbTable* table, uint32_t owner, CGameLink& link, int32_t& result) override;
    int32_t DeleteTable(uint32_t tableId, int32_t& result) override;
    int32_t UpdateTableInfo(uint32_t tableId, c2dbTable const* table, int32_t& result) override;
    int32_t GetTableInfo(uint32_t tableId, c2dbTable* table, int32_t& result) override;
    int32_t SetTableOwner(uint32_t tableId, uint32_t owner, int32_t& result) override;
    int32_t SetTableUser(uint32_t, uint32_t, uint32_t) override;
    int32_t IsPlayerSeated(uint32_t, uint32_t, uint32_t&, int32_t& result) override;
    int32_t CheckExistingRaw(uint32_t userId, char const* type, uint32_t key, int32_t& exists) override;
    int32_t CountUserRaw(uint32_t userId, char const* type, uint32_t& count, int32_t& result) override;
    int32_t ReadRaw(
        uint32_t userId, char const* type, uint32_t key, uint8_t*& data, uint32_t& size, int32_t& result) override;
    int32_t WriteRaw(uint32_t userId, uint32_t, char const* type, uint32_t key, void const* data, uint32_t size,
        int32_t& result) override;
    int32_t DeleteRaw(uint32_t userId, char const* type, uint32_t key, int32_t& result) override;
    int32_t DeleteRaw(uint32_t userId, char const* type, int32_t& result) override;
    int32_t DeleteRaw(uint32_t userId, int32_t& result) override;
    int32_t PlayerHistoryInsert(
        int32_t, int32_t, int, int, char const*, char const*, char const*, char const*, int32_t& result) override;
    int32_t PlayerHistoryGetNewPlayerSession(int32_t, int32_t, int32_t&, int32_t& result) override;
    int32_t PlayerHistoryGetNewTableSession(int32_t, int32_t&, int32_t& result) override;
    int32_t PlayerHistoryGetPlayerSessions(
        int32_t, int32_t, int32_t, std::vector<c2dbPlayerHistorySession*>&, int32_t& result) override;
    int32_t PlayerHistoryGetPlayerSessionData(uint32_t, std::vector<TPlayerHistoryEntry*>&, int32_t& result) override;
    int32_t PlayerHistoryGetFlag(int32_t, uint32_t& flag, int32_t& result) override;
    int32_t PlayerHistoryEndTableSession(int32_t, int32_t& result) override;
    int32_t TournamentGetInfo(uint32_t, TournamentQT&) override;
    int32_t GetDatabaseTime(uint32_t&, int32_t& result) override;
    [[nodiscard]] DBType GetDBType() const override;
    char const* GetDBTypeString() override;
    int32_t LogTransactionInit(int32_t, xmoney const&, DBType, int32_t&, int32_t&) override;
    int32_t LogTransactionFinal(int32_t, int32_t, int32_t& result) override;
    int32_t PracticeSetUserCash(uint32_t userId, xmoney const& amount, int32_t& result) override;
    int32_t GetUserForPracticeCash(uint32_t userId, xmoney& amount, int32_t& result) override;
    int32_t JPPracticeGetAmount(uint32_t, xmoney& amount, int32_t& result) override;
    int32_t PPInitDailyResult(uint32_t userId) override;
    int32_t PPCheckUserLock(uint32_t userId, bool& locked, std::string&, std::string&, std::string&) override;
    int32_t PPCheckDailyResult(
        uint32_t userId, bool&, std::string&, std::string&, std::string&, xmoney&, xmoney&, bool) override;

    virtual int32_t JPIncrease(uint32_t userId, int32_t gameId, int32_t roundId, uint32_t, uint32_t,
        xmoney const& contribution, xmoney* balance1, xmoney* balance2, xmoney* balance3, int chargeFlag, xmoney*, bool,
        bool);
    virtual int32_t JPDecrease(uint32_t userId, int32_t gameId, int32_t roundId, uint32_t, uint32_t,
        xmoney const& requested, xmoney& paid, xmoney* balance1, xmoney* balance2, xmoney* balance3, std::string const&,
        bool, bool);
    virtual int32_t BuyOutToAccounts(uint32_t, uint32_t, uint32_t&, int32_t& result);
    virtual int32_t BuyInToAccountGame(
        uint32_t, uint32_t, xmoney const&, xmoney const&, int32_t, uint32_t&, int32_t& result);
    virtual int32_t GetTableExchangeRate(uint32_t, int32_t&, xmoney&, std::string&, std::string&, int32_t& result);
    virtual int32_t TournamentDecIncUserCash(
        uint32_t userId, int32_t, xmoney const&, int32_t, xmoney const&, int32_t, int32_t& result);
    virtual int32_t JPTournamentGetAmount(uint32_t, xmoney& amount);

    // The for-fun jackpot: minimum and amount start at 5000, the profit
    // factor (the part of each contribution that stays out of the jackpot)
    // at 0.9. They live in this object only.
    void JPSetForFunMinAmount(xmoney const& amount);
    void JPSetForFunProfit(double factor);

    int32_t GetGameInfo(uint32_t gameId, std::string& name, uint32_t& value1, int& value2);
    // The tournament calls fail here; a back-office connection (or a test's
    // stand-in) derives from this class and answers them.
    virtual int32_t TournamentGetUserCash(uint32_t userId, xmoney& amount, int32_t& result, int32_t);
    // Rounds left and played of (tournament, user); with the flag set the two
    // amounts are the round's result to store first.
    virtual int32_t TournamentGetPlayerRoundsLeftCount(int32_t, int32_t, int32_t&, int32_t&, bool, xmoney&, xmoney&);
    virtual int32_t TournamentSetPlayerState(int32_t, int32_t, TournamentPlayerState);
    virtual int32_t TournamentHandleTransaction(
        uint32_t const&, uint32_t const&, xmoney const&, std::string const&, int const&, uint32_t const&);
    virtual int32_t TournamentDeleteGameResults();
    int32_t PlayerHistoryGetPlayerGames(int32_t, int32_t, std::vector<uint32_t>&, int32_t& result);
    int EndGameTransactionWriting(uint32_t, uint32_t);
    int32_t CheckBuyin(uint32_t, uint32_t, int32_t&);
    int32_t SetBuyin(uint32_t, uint32_t, xmoney const&);
    int32_t CheckLogin(uint32_t, int32_t&);
    int32_t CheckAllin(uint32_t, uint32_t, int32_t&);
    int32_t SetAllin(uint32_t, uint32_t, int32_t);
    int32_t ResetBuyin(uint32_t, uint32_t);
    int32_t GetNumPlayersOnline(uint32_t&);

    // Marks every live raw record of the user and type (of `key` only when
    // `matchKey`) deleted and zeroes its payload; 1 also when none matched.
    int32_t DeleteRawInternal(uint32_t userId, char const* type, uint32_t key, bool matchKey);

    // Queued database errors; the practice database never adds any.
    static CLList lError;
    static CLList lErrorInt;

private:
    [[nodiscard]] bool IsDbStarted() const { return m_started > 0; }
    // The cash change of IncUserCash, DecUserCash and DecIncUserCash, read
    // and written under one hold of the file so that no change is lost.
    int32_t ChangeUserCash(uint32_t userId, xmoney const& decrease, xmoney const& increase, int32_t& result);
    static uint32_t NextUserId(db::UserFile& users);

    int32_t m_started { 0 };
    xmoney m_jackpotMinimum { 5000 };
    xmoney m_jackpotAmount { 5000 };
    double m_profitFactor { 0.9 };
    db::PracticeFiles m_files;
};
