/*
 * Covers user accounts, their cash, the jackpot and the fixed answers of a connection, with
 * c2user.db holding 2104 bytes for each user. Most calls report twice: the return code says
 * whether the call was carried out, and the result value says whether it had the wanted effect.
 * Out values are therefore given marked starting values, to show whether a call wrote them.
 * Balances carry over from step to step within a test, so the order of the steps is part of the
 * expectations.
 */
#include "practicedb.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using Users = PracticeDb;

TEST_F(Users, CreatedInAnEmptyFileWithAFreshIdAndNoCash)
{
    uint32_t const id = Create("alice");
    ASSERT_GE(id, 1u);
    ASSERT_LE(id, 65535u);
    EXPECT_EQ(std::filesystem::file_size(File("c2user.db")), 2104u);
    EXPECT_EQ(Cash(id), xmoney(0));
    // Passwords are stored in plain text: the files are the owner's alone.
    struct stat info { };
    ASSERT_EQ(stat(File("c2user.db").c_str(), &info), 0);
    // Read and write for the owner, nothing for group and others; the mask drops the bits for the
    // file type.
    EXPECT_EQ(info.st_mode & 0777u, 0600u);

    c2dbUser duplicate = NewUser("alice");
    uint32_t untouched = 12345;
    int32_t result = -1;
    // A taken name is an answer and not an error: the call returns 1 with result 0, the id is not
    // written and the file does not grow.
    EXPECT_EQ(m_db.CreateUser(&duplicate, untouched, "", "", "", "", "", "", "", result), 1);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(untouched, 12345u);
    EXPECT_TRUE(m_log.Contains("Username is already used by another user"));
    EXPECT_EQ(std::filesystem::file_size(File("c2user.db")), 2104u);

    uint32_t const second = Create("bob");
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, id);
    EXPECT_EQ(std::filesystem::file_size(File("c2user.db")), 2 * 2104u);
}

TEST_F(Users, LogInAndLookUps)
{
    uint32_t const id = Create("alice", "pw");
    c2dbUser user;
    int32_t result = 0;
    // The record is read first and then changed, because an update is refused unless its cash
    // equals the stored amount.
    ASSERT_EQ(m_db.GetUserInfo(id, &user, result, nullptr), 1);
    std::strcpy(user.m_nickName, "Ally");
    ASSERT_EQ(m_db.UpdateUserInfo(id, &user, "", "", "", false, result), 1);

    // All four logins return 1, so only the result tells success from refusal. Names and passwords
    // are both compared with regard to case: "Alice" counts as an unknown name and not as a wrong
    // password.
    struct Case {
        char const* name;
        char const* password;
        int32_t returned;
        int32_t result;
        bool wrongPassword;
    } const cases[] = {
        { "alice", "pw", 1, 1, false },
        { "alice", "PW", 1, 0, true },
        { "Alice", "pw", 1, 0, false },
        { "nobody", "pw", 1, 0, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name + std::string("/") + c.password);
        // Cleared for each case, or the wrong password of the second would still be found in the
        // third and fourth.
        m_log.Clear();
        uint32_t userId = 0;
        uint32_t ignored = 0;
        int32_t got = -1;
        // The flag and the text start with values that the login must reset, whether it succeeds
        // or not.
        bool flag = true;
        std::string text = "old";
        std::string unused;
        EXPECT_EQ(m_db.UserLogin(c.name, c.password, "", "", "", "", 0, userId, ignored, "", "", "", "", "", 0, unused,
                      got, flag, text, false),
            c.returned);
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(userId, c.result ? id : 0u);
        EXPECT_FALSE(flag);
        EXPECT_TRUE(text.empty());
        EXPECT_EQ(m_log.Contains("Incorrect password specified"), c.wrongPassword);
    }

    uint32_t found = 0;
    EXPECT_EQ(m_db.GetUserIdNick("Ally", found, result), 1);
    EXPECT_EQ(found, id);
    EXPECT_EQ(m_db.GetUserId("ghost", found, result), 1); // a miss is still carried out
    EXPECT_EQ(result, 0);
    // A null name is an error and returns 0, while an unknown name returns 1 with result 0.
    EXPECT_EQ(m_db.GetUserId(nullptr, found, result), 0);
    // Reading a user by an unknown id fails outright, unlike the look-up by name above.
    EXPECT_EQ(m_db.GetUserInfo(id + 1, &user, result, nullptr), 0);
    EXPECT_EQ(m_db.GetUserInfo(id, nullptr, result, nullptr), 0);
}

TEST_F(Users, UpdatesKeepTheCashAndTheNamesUnique)
{
    uint32_t const alice = Create("alice");
    Create("bob");
    int32_t result = 0;
    ASSERT_EQ(Inc(alice, 50, result), 1);
    c2dbUser user;
    ASSERT_EQ(m_db.GetUserInfo(alice, &user, result, nullptr), 1);

    // The stored cash is 50, so a structure that says 1000 is refused with return code 0. Cash can
    // be changed only through the cash calls, and an update based on an old balance fails too.
    c2dbUser richer = user;
    richer.m_cash = xmoney(1000);
    EXPECT_EQ(m_db.UpdateUserInfo(alice, &richer, "", "", "", false, result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(m_log.Contains("UpdateUserInfo:Cash amount do not match existing database value"));

    // Taking another user's name is refused in the other way, with return code 1 and result 0.
    // Callers that test only the return code would miss it.
    c2dbUser renamed = user;
    std::strcpy(renamed.m_userName, "bob");
    EXPECT_EQ(m_db.UpdateUserInfo(alice, &renamed, "", "", "", false, result), 1);
    EXPECT_EQ(result, 0);

    EXPECT_EQ(m_db.UpdateUserInfo(alice + 1, &user, "", "", "", false, result), 0);

    // The structure still has the original name and the cash of 50, as the refused attempts worked
    // on copies, so this update passes both checks.
    std::strcpy(user.m_nickName, "New Nick");
    std::strcpy(user.m_region, "North");
    user.m_age = 33;
    ASSERT_EQ(m_db.UpdateUserInfo(alice, &user, "", "", "", false, result), 1);
    EXPECT_EQ(result, 1);
    c2dbUser stored;
    ASSERT_EQ(m_db.GetUserInfo(alice, &stored, result, nullptr), 1);
    EXPECT_STREQ(stored.m_nickName, "New Nick");
    EXPECT_STREQ(stored.m_region, "North");
    EXPECT_EQ(stored.m_age, 33);
    // Shows that the update changed the texts and the age and left the balance alone.
    EXPECT_EQ(stored.m_cash, xmoney(50));
}

TEST_F(Users, CashChanges)
{
    uint32_t const id = Create("alice");
    int32_t result = 0;
    // Each step starts from the balance the previous one left, and its cash column is the balance
    // afterwards. The functions capture nothing, so they convert to plain pointers, and they get
    // the fixture as an argument instead.
    struct Step {
        char const* what;
        int32_t (*apply)(Users&, uint32_t, int32_t&);
        int32_t returned;
        char const* cash;
    } const steps[] = {
        { "increase", [](Users& t, uint32_t i, int32_t& r) { return t.Inc(i, xmoney("12.5"), r); }, 1, "12.5" },
        { "set", [](Users& t, uint32_t i, int32_t& r) { return t.m_db.SetUserCash(i, xmoney(30), r); }, 1, "30" },
        { "decrease to exactly 0", [](Users& t, uint32_t i, int32_t& r) { return t.Dec(i, 30, r); }, 1, "0" },
        { "decrease below 0", [](Users& t, uint32_t i, int32_t& r) { return t.Dec(i, xmoney("0.01"), r); }, 0, "0" },
        { "dec-inc",
            [](Users& t, uint32_t i, int32_t& r) {
                return t.m_db.DecIncUserCash(
                    i, 0, 0, 0, xmoney(5), 0, xmoney(8), 0, 0, nullptr, nullptr, nullptr, nullptr, r, "", false);
            },
            1, "3" },
        { "dec-inc below 0",
            [](Users& t, uint32_t i, int32_t& r) {
                return t.m_db.DecIncUserCash(
                    i, 0, 0, 0, xmoney(9), 0, xmoney(5), 0, 0, nullptr, nullptr, nullptr, nullptr, r, "", false);
            },
            0, "3" },
        { "unknown user", [](Users& t, uint32_t i, int32_t& r) { return t.Inc(i + 1, 1, r); }, 0, "3" },
    };
    // The steps run 0, 12.5, 30, 0, and the attempt to take 0.01 more is refused. Taking 5 and
    // adding 8 at balance 0 is allowed and gives 3, so the net effect counts and not the decrease
    // alone. Taking 9 and adding 5 would give -1, so it is refused and 3 stays.
    for (Step const& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.apply(*this, id, result), step.returned);
        EXPECT_EQ(Cash(id), xmoney(step.cash));
    }
    // Comes from the attempt to take 0.01 from an empty balance.
    EXPECT_TRUE(m_log.Contains("DecUserCash:Not enough money to decrease cashamount"));
}

TEST_F(Users, PracticeCashIsTheUsersCash)
{
    uint32_t const id = Create("alice");
    int32_t result = 0;
    ASSERT_EQ(Inc(id, 1000, result), 1);
    // The practice calls are made through the base class, so the test covers them as code that
    // knows only that interface would use them.
    CDBConnBase& base = m_db;

    // Starts at -1, so the read must have stored the 1000 itself.
    xmoney cash(-1);
    result = -1;
    EXPECT_EQ(base.GetUserForPracticeCash(id, cash, result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(cash, xmoney(1000));

    result = -1;
    EXPECT_EQ(base.PracticeSetUserCash(id, xmoney(250), result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Cash(id), xmoney(250));
    // The other cash calls see the same balance.
    ASSERT_EQ(Dec(id, 50, result), 1);
    ASSERT_EQ(base.GetUserForPracticeCash(id, cash, result), 1);
    EXPECT_EQ(cash, xmoney(200));

    // An unknown user is found by neither call, and nothing is written for him.
    uint32_t const unknown = id + 1;
    // The 7 must survive the failed read: the result becomes 0 but the cash argument is not
    // written.
    cash = xmoney(7);
    result = -1;
    EXPECT_EQ(base.GetUserForPracticeCash(unknown, cash, result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(cash, xmoney(7));
    result = -1;
    EXPECT_EQ(base.PracticeSetUserCash(unknown, xmoney(500), result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Cash(id), xmoney(200));
    // One record of 2104 bytes, so setting cash for an unknown id did not create a user.
    EXPECT_EQ(std::filesystem::file_size(File("c2user.db")), 2104u);
    EXPECT_FALSE(m_log.Contains("This should not happend."));
}

TEST_F(Users, JackpotContributionsAndWins)
{
    uint32_t const id = Create("alice");
    int32_t result = 0;
    ASSERT_EQ(Inc(id, 1000, result), 1);
    xmoney amount;
    // A jackpot that nobody has paid into yet stands at 5000.
    m_db.JPGetAmount(0, amount);
    EXPECT_EQ(amount, xmoney(5000));

    // The player pays 100 and the jackpot receives a tenth of it: 5000 becomes 5010 and the cash
    // falls from 1000 to 900. The 1 after the three null arguments is what turns the charge on.
    EXPECT_EQ(m_db.JPIncrease(id, 0, 0, 0, 0, xmoney(100), nullptr, nullptr, nullptr, 1, nullptr, false, false), 1);
    m_db.JPGetAmount(0, amount);
    EXPECT_EQ(amount, xmoney(5010));
    EXPECT_EQ(Cash(id), xmoney(900));
    // Without charging, only the jackpot grows; a charge the player cannot pay fails.
    EXPECT_EQ(m_db.JPIncrease(id, 0, 0, 0, 0, xmoney(100), nullptr, nullptr, nullptr, 0, nullptr, false, false), 1);
    EXPECT_EQ(m_db.JPIncrease(id, 0, 0, 0, 0, xmoney(5000), nullptr, nullptr, nullptr, 1, nullptr, false, false), 0);
    EXPECT_EQ(Cash(id), xmoney(900));

    xmoney paid;
    // An amount of 0 pays out the whole jackpot. The 5520 is 5000 plus a tenth of each bet, 10, 10
    // and 500, so the bet whose charge failed has counted as well. The cash becomes 900 + 5520 =
    // 6420.
    EXPECT_EQ(m_db.JPDecrease(id, 0, 0, 0, 0, xmoney(0), paid, nullptr, nullptr, nullptr, "", false, false), 1);
    EXPECT_EQ(paid, xmoney(5520));
    EXPECT_EQ(Cash(id), xmoney(6420));
    EXPECT_EQ(m_db.JPPracticeGetAmount(0, amount, result), 1);
    // After the payout the jackpot is back at its starting amount and not at 0.
    EXPECT_EQ(amount, xmoney(5000));

    // A failed payout goes back into the jackpot.
    m_db.JPSetForFunMinAmount(xmoney(100));
    // Asks for 40 on behalf of an unknown user. Nothing is paid, and the jackpot then stands at
    // 100 and not at 60.
    EXPECT_EQ(m_db.JPDecrease(id + 1, 0, 0, 0, 0, xmoney(40), paid, nullptr, nullptr, nullptr, "", false, false), 0);
    EXPECT_EQ(paid, xmoney(0));
    m_db.JPGetAmount(0, amount);
    EXPECT_EQ(amount, xmoney(100));
}

TEST_F(Users, NothingBeforeInitAndFixedAnswers)
{
    // Init is never called on this connection, so its look-ups must return 0 without creating the
    // user file.
    CDBConn idle;
    int32_t result = 7;
    xmoney cash;
    uint32_t id = 0;
    EXPECT_EQ(idle.GetUserCash(1, cash, result), 0);
    EXPECT_EQ(idle.GetUserId("alice", id, result), 0);
    EXPECT_FALSE(std::filesystem::exists(File("c2user.db")));
    EXPECT_EQ(idle.GetLastDBError(), nullptr);
    // Exit succeeds even without a preceding Init.
    EXPECT_EQ(idle.Exit(), 1);
    EXPECT_EQ(idle.GetDBType(), 4);
    EXPECT_STREQ(idle.GetDBTypeString(), "File");

    CDBConnBase& base = m_db;
    uint32_t u = 9;
    int32_t i = 9;
    bool flag = false;
    std::string s;
    CGameLink link;
    struct Case {
        char const* name;
        int32_t returned;
        int32_t expected;
        // The value -1 can mean untouched because run puts it there before each call; a call that
        // stored -1 itself would look the same.
        int32_t resultAfter; // -1: untouched
        int32_t resultSeen;
    };
    // Makes the call at once and copies the result right after it, because all cases share that
    // one variable. The call is passed as a function, as the signatures differ, and its other out
    // values go to shared variables that are not compared.
    auto run = [&](char const* name, auto call, int32_t expected, int32_t resultAfter) {
        result = -1;
        int32_t const returned = call();
        return Case { name, returned, expected, resultAfter, result };
    };
    // All calls are made while this array is built, in the order listed, before the loop checks
    // any of them. IsGameEnabled folds its return code and its flag into one number, so both must
    // be set to give 1.
    Case const cases[] = {
        run(
            "CheckUserProperty", [&] { return base.CheckUserProperty(1, "x", result); }, 1, 0),
        run(
            "GetUserBan", [&] { return base.GetUserBan(1, i, result); }, 1, 1),
        run(
            "GetUserTable", [&] { return base.GetUserTable(1, u, result); }, 0, -1),
        run(
            "IsGameEnabled", [&] { return base.IsGameEnabled(1, 2, flag) == 1 && flag ? 1 : 0; }, 1, -1),
        run(
            "FreeGamesDecRounds", [&] { return base.FreeGamesDecRounds(1, 2, result); }, 1, 1),
        run(
            "SetReservedTableId", [&] { return base.SetReservedTableId(1, u, result); }, 0, -1),
        run(
            "SetTableUser", [&] { return base.SetTableUser(1, 2, 3); }, 1, -1),
        run(
            "CountUserRaw", [&] { return base.CountUserRaw(1, "t", u, result); }, 1, 1),
        run(
            "DeleteRaw(user)", [&] { return base.DeleteRaw(1, result); }, 0, -1),
        run(
            "PlayerHistoryGetFlag", [&] { return base.PlayerHistoryGetFlag(1, u, result); }, 1, 1),
        run(
            "GetDatabaseTime", [&] { return base.GetDatabaseTime(u, result); }, 0, -1),
        run(
            "GetGameLinkInfo", [&] { return base.GetGameLinkInfo(1, link); }, 0, -1),
        run(
            "ReceiveSendXML", [&] { return base.ReceiveSendXML("<a/>", s); }, 1, -1),
        run(
            "PPCheckUserLock", [&] { return base.PPCheckUserLock(1, flag, s, s, s); }, 0, -1),
        run(
            "TournamentDecIncUserCash", [&] { return m_db.TournamentDecIncUserCash(1, 0, cash, 0, cash, 0, result); },
            0, 0),
        run(
            "BuyOutToAccounts", [&] { return m_db.BuyOutToAccounts(1, 2, u, result); }, 1, 1),
        run(
            "GetGameInfo", [&] { return m_db.GetGameInfo(1, s, u, i); }, 1, -1),
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The return code and the result are independent here: some calls return 1 and leave the
        // result alone, while TournamentDecIncUserCash returns 0 and also sets it to 0.
        EXPECT_EQ(c.returned, c.expected);
        EXPECT_EQ(c.resultSeen, c.resultAfter);
    }
    // Of the fixed answers, this is the one whose log line is checked too.
    EXPECT_TRUE(m_log.Contains("CBDConn::TournamentDecIncUserCash(): This should not happened."));
}
