/*
 * Checks how the practice database copes with user files in older layouts and with files whose
 * sequence of records is broken. Each test writes the file's bytes itself, works on it through the
 * connection or the fixture's helpers, and then looks at the answers, the file's size or its raw
 * bytes. Because the connection is already started, the tests also rely on it noticing that the
 * file was replaced.
 */
#include "practicedb.h"

#include "db/record/bytefield.h"
#include "db/record/userrecord.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// An older user record: id, cash as a double at 8, table id at 16, user name
// at 20, password at 101, nick name, about text and region where the layout
// keeps them, and sex, age and picture index.
std::string OldRecord(size_t size, uint32_t id, double cash, char const* name, char const* password)
{
    bool const v27 = size == 2088;
    std::string record(size, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(record.data());
    db::field::PutU32(bytes, id);
    std::memcpy(bytes + 8, &cash, 8);
    db::field::PutU32(bytes + 16, 42);
    std::memcpy(bytes + 20, name, std::strlen(name));
    std::memcpy(bytes + 101, password, std::strlen(password));
    std::memcpy(bytes + (v27 ? 1604 : 1496), "nick", 4);
    // 255 letters leave the last byte of the 256-byte field as its NUL.
    std::memset(bytes + (v27 ? 1708 : 1600), 'a', 255); // longer than today's about text
    // A 1856-byte record ends where the region would begin, so writing one would run past the
    // string.
    if (size != 1856)
        std::memcpy(bytes + (v27 ? 1964 : 1856), "Region", 6);
    // The age, four bytes after the sex at 1696 or 1588.
    db::field::PutU32(bytes + (v27 ? 1700 : 1592), 61);
    return record;
}

} // namespace

using Layouts = PracticeDb;

// Reading alone is checked first, then one change to one user, which has to convert the whole
// file.
TEST_F(Layouts, OlderUserFilesAreReadWholeAndWrittenBackCurrent)
{
    struct Case {
        char const* what;
        size_t size;
        int records;
        bool hasRegion;
    } const cases[] = {
        { "one 2088-byte record", 2088, 1, true },
        { "two 1984-byte records", 1984, 2, true },
        { "three 1856-byte records", 1856, 3, false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file;
        for (int i = 0; i < c.records; ++i)
            file += OldRecord(
                c.size, 100 + static_cast<uint32_t>(i), 12.25 + i, ("user" + std::to_string(i)).c_str(), "pw");
        Put(File("c2user.db"), file);

        for (int i = 0; i < c.records; ++i) {
            uint32_t const id = 100 + static_cast<uint32_t>(i);
            c2dbUser user;
            int32_t result = 0;
            ASSERT_EQ(m_db.GetUserInfo(id, &user, result, nullptr), 1);
            EXPECT_STREQ(user.m_userName, ("user" + std::to_string(i)).c_str());
            EXPECT_STREQ(user.m_password, "pw");
            EXPECT_STREQ(user.m_nickName, "nick");
            EXPECT_STREQ(user.m_region, c.hasRegion ? "Region" : "");
            // The stored 255 letters are cut to what the 251-byte member holds beside its NUL.
            EXPECT_EQ(std::strlen(user.m_about), 250u);
            EXPECT_EQ(user.m_tableId, 42u);
            EXPECT_EQ(user.m_age, 61);
            EXPECT_EQ(user.m_cash, xmoney(std::to_string(12.25 + i).c_str()));
        }
        int32_t result = 0;
        ASSERT_EQ(m_db.IncUserCash(100, 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false), 1);
        // The size shows that the untouched records were rewritten too: two of 1984 bytes grow
        // from 3968 to 4208.
        EXPECT_EQ(Get(File("c2user.db")).size(), 2104u * static_cast<size_t>(c.records));
        EXPECT_EQ(Cash(100), xmoney("13.25"));
        if (c.records > 1) {
            // User 101 started with 12.25 + 1 and was not changed; it matches user 100 only
            // because that one was just raised by 1.
            EXPECT_EQ(Cash(101), xmoney("13.25"));
        }
        // The converted file must still accept a new record.
        EXPECT_NE(Create("newcomer"), 0u);
    }
}

// 1234.5678 is cut to six digits, while 2500000 would print as "2.5e+06" and has to come through
// the fixed text.
TEST_F(Layouts, OldCashKeepsSixDigitsAndLargeAmounts)
{
    Put(File("c2user.db"), OldRecord(2088, 5, 1234.5678, "a", "b") + OldRecord(2088, 6, 2500000.0, "c", "d"));
    EXPECT_EQ(Cash(5), xmoney("1234.57"));
    EXPECT_EQ(Cash(6), xmoney(2500000));
}

TEST_F(Layouts, WalksEndAtAnEmptyIdAndNewUsersGoThere)
{
    c2dbUser first = NewUser("first");
    first.m_id = 1;
    c2dbUser hidden = NewUser("hidden");
    hidden.m_id = 3;
    // Three slots: user 1, an all-zero record whose id 0 ends the walk, and user 3 behind it.
    std::string file(3 * 2104, '\0');
    db::EncodeUser(first, reinterpret_cast<uint8_t*>(file.data()));
    db::EncodeUser(hidden, reinterpret_cast<uint8_t*>(file.data()) + 2 * 2104);
    Put(File("c2user.db"), file);

    uint32_t id = 0;
    int32_t result = 0;
    ASSERT_EQ(m_db.GetUserId("hidden", id, result), 1);
    // The call itself succeeds with 1; the 0 in `result` says that no such user was found.
    EXPECT_EQ(result, 0);
    uint32_t const added = Create("second");
    ASSERT_NE(added, 0u);
    std::string const after = Get(File("c2user.db"));
    // The new user took the empty slot at 2104, so the file did not grow.
    ASSERT_EQ(after.size(), 3u * 2104);
    EXPECT_EQ(db::field::GetU32(reinterpret_cast<uint8_t const*>(after.data()) + 2104), added);

    // A file cut inside a record is not added to.
    Put(File("c2user.db"), file.substr(0, 2104 + 100));
    // 2204 bytes is a multiple of no record size, so creation must fail and leave its message in
    // the log.
    EXPECT_EQ(Create("third"), 0u);
    EXPECT_TRUE(m_log.Contains("UsrFileAddUserData: Corrupt file error"));
}
