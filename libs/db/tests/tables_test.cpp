/*
 * Checks how table records are created, read, updated and deleted in c2table.db, in which each
 * takes 196 bytes. The return code and the result value are checked separately, because a refusal
 * may still count as a call carried out, and the result is often set to -1 beforehand to show
 * whether a call wrote it. File sizes and raw bytes prove where a record went, and log lines prove
 * which check refused a call.
 */
#include "practicedb.h"

#include <filesystem>
#include <gtest/gtest.h>

using Tables = PracticeDb;

TEST_F(Tables, CreateReadAndRefusals)
{
    c2dbTable table = NewTable(10, 500);
    CGameLink link;
    int32_t result = -1;
    ASSERT_EQ(m_db.CreateTable(&table, 500, link, result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(link.tableId(), 10);
    // The cast turns a negative id into a huge number, so this one comparison checks both ends of
    // the range.
    EXPECT_LT(static_cast<uint32_t>(link.gameId()), 10000000u);
    EXPECT_EQ(link.offset(), 3);
    EXPECT_EQ(std::filesystem::file_size(File("c2table.db")), 196u);

    c2dbTable read;
    ASSERT_EQ(m_db.GetTableInfo(10, &read, result), 1);
    EXPECT_EQ(read.m_gameLink.gameId(), 77); // the stored record keeps its own game id
    EXPECT_EQ(read.m_parameters[6], 0xA5A5A5A5u);
    EXPECT_STREQ(read.m_text, "kept");
    EXPECT_EQ(read.m_tableMode, 7);

    // A taken table id is an answer: the call returns 1 with result 0. The two contradictory
    // requests return 0 and leave the result at -1. The first case uses a new owner, so the id is
    // the only clash.
    struct Case {
        char const* what;
        c2dbTable table;
        uint32_t owner;
        int32_t returned;
        int32_t result;
        char const* message;
    } const cases[] = {
        { "same table id", NewTable(10, 600), 600, 1, 0, "Tableid already exists" },
        { "owner argument differs", NewTable(11, 600), 601, 0, -1,
            "CreateTable:Owner in structure not the same specified to function" },
        { "table id 0", NewTable(0, 600), 600, 0, -1, "CreateTable:Tableid is set to zero" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // CreateTable takes a pointer it could write through, so it gets a copy and the case stays
        // as listed.
        c2dbTable copy = c.table;
        result = -1;
        EXPECT_EQ(m_db.CreateTable(&copy, c.owner, link, result), c.returned);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(m_log.Contains(c.message));
        // Still one record of 196 bytes, so no refusal has appended anything.
        EXPECT_EQ(std::filesystem::file_size(File("c2table.db")), 196u);
    }
    EXPECT_EQ(m_db.GetTableInfo(99, &read, result), 0);
    EXPECT_TRUE(m_log.Contains("GetTableInfo:Unable to find the table specified id=99"));
}

TEST_F(Tables, DeletedSlotIsReusedAndKeepsLaterTablesReachable)
{
    CGameLink link;
    int32_t result = 0;
    for (int32_t id : { 1, 2, 3 }) {
        c2dbTable table = NewTable(id, 100 + static_cast<uint32_t>(id));
        ASSERT_EQ(m_db.CreateTable(&table, table.m_owner, link, result), 1);
    }
    ASSERT_EQ(m_db.DeleteTable(2, result), 1);
    EXPECT_EQ(result, 1);
    // A second delete finds nothing and fails with result 0, unlike deleting a raw record that is
    // not there.
    EXPECT_EQ(m_db.DeleteTable(2, result), 0);
    EXPECT_EQ(result, 0);
    c2dbTable read;
    EXPECT_EQ(m_db.GetTableInfo(3, &read, result), 1); // the erased record does not end the walk

    // The erased record is all zero but its table id.
    std::string const bytes = Get(File("c2table.db"));
    ASSERT_EQ(bytes.size(), 3 * 196u);
    // The second record starts at byte 196. Its first 4 bytes, the table id, become all ones,
    // which is -1, and the remaining 192 up to byte 392 are zero.
    EXPECT_EQ(bytes.substr(196, 4), std::string(4, '\xFF'));
    EXPECT_EQ(bytes.substr(200, 192), std::string(192, '\0'));

    c2dbTable fresh = NewTable(4, 104);
    ASSERT_EQ(m_db.CreateTable(&fresh, 104, link, result), 1);
    // The size is unchanged, so the new table took the erased slot; byte 196 is the low byte of
    // its id 4.
    EXPECT_EQ(Get(File("c2table.db")).size(), 3 * 196u);
    EXPECT_EQ(Get(File("c2table.db"))[196], '\x04');
}

TEST_F(Tables, OwnersStayUnique)
{
    CGameLink link;
    int32_t result = 0;
    // Creating does not check for a shared owner: tables 1 and 3 both get owner 100, which sets up
    // the collisions below.
    for (auto [id, owner] : { std::pair { 1, 100u }, { 2, 200u }, { 3, 100u } }) {
        c2dbTable table = NewTable(id, owner);
        ASSERT_EQ(m_db.CreateTable(&table, owner, link, result), 1);
    }

    // The stored owner differs: that check comes before the collision.
    c2dbTable takeOver = NewTable(2, 100);
    result = -1;
    EXPECT_EQ(m_db.UpdateTableInfo(2, &takeOver, result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(m_log.Contains("UpdateTableInfo:The structures owner do not mach the existing owner"));
    // Holds only while no collision has been logged yet, so it must stay ahead of the next update.
    EXPECT_FALSE(m_log.Contains("Another table has the same owner"));

    // The owner matches the stored one this time, so the update gets as far as the collision with
    // table 1. Table 3 cannot be updated while they share an owner.
    c2dbTable same = NewTable(3, 100);
    EXPECT_EQ(m_db.UpdateTableInfo(3, &same, result), 0);
    EXPECT_TRUE(m_log.Contains("UpdateTableInfo: Another table has the same owner as this one: updateTableId=3 "
                               "updateTableOwner=100 collisionTableId=1 collisionTableOwner=100"));

    result = -1;
    EXPECT_EQ(m_db.SetTableOwner(2, 100, result), 0);
    // On a collision this call leaves the result untouched, where UpdateTableInfo sets it to 0.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(m_log.Contains("SetTableOwner: Another table has the same owner as this one: updateTableId=2 "
                               "updateTableOwner=100 collisionTableId=1 collisionTableOwner=100"));
    EXPECT_EQ(m_db.SetTableOwner(2, 300, result), 1);
    EXPECT_EQ(result, 1);
    c2dbTable read;
    ASSERT_EQ(m_db.GetTableInfo(2, &read, result), 1);
    EXPECT_EQ(read.m_owner, 300u);
    EXPECT_EQ(m_db.SetTableOwner(9, 900, result), 0);

    // The structure says table 5, and neither 6 nor 5 exists, so both updates fail.
    c2dbTable missing = NewTable(5, 1);
    EXPECT_EQ(m_db.UpdateTableInfo(6, &missing, result), 0);
    EXPECT_EQ(m_db.UpdateTableInfo(5, &missing, result), 0);
    EXPECT_TRUE(m_log.Contains("UpdateTableInfo:Unable to find the table specified id=5"));
}
