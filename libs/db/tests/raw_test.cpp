/*
 * Exercises the raw record store, where a payload is filed under a user, a type and a key, and
 * checks both what the calls return and the bytes left in c2dbraw.db. The tests go through Write
 * and Read, which reduce a call to a return code or a string, so expectations compare plain
 * values. Tests that need a damaged or hand-made file put one in place and let the same connection
 * walk it. Log lines tell one refusal from another, so the log is cleared where an earlier line
 * could satisfy a check.
 */
#include "practicedb.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

class Raw : public PracticeDb {
protected:
    // Gives back the return code alone, which is 0 when the identifier is taken; the separate
    // result value is dropped. The size is passed explicitly, so a payload may contain zero bytes.
    int32_t Write(uint32_t user, char const* type, uint32_t key, std::string const& payload)
    {
        int32_t result = 0;
        return m_db.WriteRaw(user, 0, type, key, payload.data(), static_cast<uint32_t>(payload.size()), result);
    }
    // The payload, or "<none>" when the read fails.
    std::string Read(uint32_t user, char const* type, uint32_t key)
    {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        int32_t result = 0;
        // A stored empty payload comes back as an empty string, so the marker keeps it apart from
        // a record that is not there.
        if (m_db.ReadRaw(user, type, key, data, size, result) != 1)
            return "<none>";
        // A successful read hands over an array that the caller must free with delete[]. It is
        // owned before the string is built, so it is freed even if that allocation throws.
        std::unique_ptr<uint8_t[]> owned(data);
        return std::string(reinterpret_cast<char*>(data), size);
    }
};

} // namespace

TEST_F(Raw, WriteReadDeleteRead)
{
    ASSERT_EQ(Write(7, "Store", 1, "hello"), 1);
    // A taken identifier refuses the write and keeps its first payload, so replacing a record
    // takes a delete followed by a write.
    EXPECT_EQ(Write(7, "Store", 1, "again"), 0);
    EXPECT_TRUE(m_log.Contains("WriteRaw: Identifier already exists"));
    EXPECT_EQ(Read(7, "Store", 1), "hello");
    EXPECT_EQ(Read(7, "Store", 2), "<none>");
    EXPECT_EQ(Read(8, "Store", 1), "<none>");

    int32_t result = 0;
    ASSERT_EQ(m_db.DeleteRaw(7, "Store", 1, result), 1);
    EXPECT_EQ(result, 1);
    // Without this, the next check could be met by the line that an earlier missed read had
    // logged.
    m_log.Clear();
    EXPECT_EQ(Read(7, "Store", 1), "<none>");
    EXPECT_TRUE(m_log.Contains("ReadRaw: Unable to find identifier"));
    // The record keeps its place and length, wholly zeroed but magic and length.
    std::string expected("RWDB", 4);
    // This is 45 bytes in all: 4 of magic, 8 zeros, the length 5 of "hello", 24 zeros for type and
    // key, and 5 for the payload. The explicit lengths are needed because the literals contain
    // zero bytes. It also shows that the refused write added no record.
    expected += std::string(8, '\0') + std::string("\x05\0\0\0", 4) + std::string(24 + 5, '\0');
    EXPECT_EQ(Get(File("c2dbraw.db")), expected);

    // A miss is reported through the out value while the call still returns 1, so callers must
    // look at both. A deleted identifier is free to be written again.
    int32_t exists = -1;
    ASSERT_EQ(m_db.CheckExistingRaw(7, "Store", 1, exists), 1);
    EXPECT_EQ(exists, 0);
    ASSERT_EQ(Write(7, "Store", 1, "back"), 1);
    ASSERT_EQ(m_db.CheckExistingRaw(7, "Store", 1, exists), 1);
    EXPECT_EQ(exists, 1);
    // Deleting what is not there is still carried out.
    EXPECT_EQ(m_db.DeleteRaw(9, "None", 1, result), 1);
}

TEST_F(Raw, DeleteByTypeTakesEveryKey)
{
    for (uint32_t key : { 1u, 2u, 3u }) {
        std::string value("k");
        value += std::to_string(key);
        ASSERT_EQ(Write(7, "Seat", key, value), 1);
    }
    ASSERT_EQ(Write(7, "Other", 1, "stays"), 1);
    ASSERT_EQ(Write(8, "Seat", 1, "stays too"), 1);
    int32_t result = 0;
    // Without a key the call deletes by user and type together. The two neighbours each differ
    // from the deleted records in just one of these, so a match on the other alone would take them
    // too.
    ASSERT_EQ(m_db.DeleteRaw(7, "Seat", result), 1);
    for (uint32_t key : { 1u, 2u, 3u })
        EXPECT_EQ(Read(7, "Seat", key), "<none>");
    EXPECT_EQ(Read(7, "Other", 1), "stays");
    EXPECT_EQ(Read(8, "Seat", 1), "stays too");
}

TEST_F(Raw, TypesAndPayloadSizes)
{
    // Nineteen characters and a terminator fill the 20 bytes that the record header has for the
    // type.
    std::string const nineteen(19, 't');
    EXPECT_EQ(Write(1, nineteen.c_str(), 1, "x"), 1);
    EXPECT_EQ(Read(1, nineteen.c_str(), 1), "x");

    uint64_t const before = std::filesystem::file_size(File("c2dbraw.db"));
    int32_t result = 0;
    ASSERT_EQ(m_db.WriteRaw(1, 0, nullptr, 2, nullptr, 0, result), 1); // a null type is the empty one
    // An empty payload adds the header alone: 4 bytes of magic, three 4-byte words, 20 for the
    // type and 4 for the key make 40.
    EXPECT_EQ(std::filesystem::file_size(File("c2dbraw.db")), before + 40);
    uint8_t* data = nullptr;
    // Starts away from 0, so the check proves that the read stored the size of the empty payload.
    uint32_t size = 99;
    ASSERT_EQ(m_db.ReadRaw(1, "", 2, data, size, result), 1);
    EXPECT_EQ(size, 0u);
    delete[] data;

    // As 7 and 256 share no factor, the pattern runs through all 256 byte values, zero included,
    // before it repeats. A payload handled as text would come back short.
    std::string big(100000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    ASSERT_EQ(Write(1, "big", 1, big), 1);
    EXPECT_EQ(Read(1, "big", 1), big);
    ASSERT_EQ(m_db.DeleteRaw(1, "big", 1, result), 1);
    EXPECT_EQ(Read(1, "big", 1), "<none>");
}

TEST_F(Raw, DamagedFiles)
{
    ASSERT_EQ(Write(1, "a", 1, "first"), 1);
    std::string const sound = Get(File("c2dbraw.db"));
    // Each tail follows one whole record. The first has 8 bytes where a header takes 40; the
    // second has a full header that promises 255 bytes of payload but is followed by 2; the third
    // has the size of a header but the wrong magic.
    struct Case {
        char const* what;
        std::string tail; // appended to one sound record
        bool cut; // a torn tail: cut off, the file works on
        char const* message;
    } const cases[] = {
        { "short header", std::string("RWDB\1\0\0\0", 8), true, nullptr },
        { "payload past the end", std::string("RWDB\1\0\0\0\2\0\0\0\xff\0\0\0", 16) + std::string(24, '\0') + "ab",
            true, nullptr },
        { "bad magic", std::string("JUNK") + std::string(36, '\0'), false, "ReadRaw: Corrupt header" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        Put(File("c2dbraw.db"), sound + c.tail);
        m_log.Clear();
        // The whole record lies before the damage and can still be read. Looking for "b", which is
        // not stored, takes the walk on into the tail.
        EXPECT_EQ(Read(1, "a", 1), "first");
        EXPECT_EQ(Read(1, "b", 1), "<none>");
        if (c.cut) {
            // The reads alone have already cut the torn tail off, so the following write starts
            // right behind the whole record.
            EXPECT_EQ(Get(File("c2dbraw.db")), sound);
            EXPECT_EQ(Write(1, "b", 1, "second"), 1);
            EXPECT_EQ(Read(1, "b", 1), "second");
        } else {
            EXPECT_TRUE(m_log.Contains(c.message));
            // With a bad magic nothing is cut or appended: the write is refused and the file stays
            // as it was, byte for byte.
            EXPECT_EQ(Write(1, "b", 1, "second"), 0);
            EXPECT_EQ(Get(File("c2dbraw.db")), sound + c.tail);
        }
    }
}

TEST_F(Raw, LongTypesAreKeptWhole)
{
    // Types that share their first 18 characters stay apart; a short record
    // written by earlier versions reads as before, beside them.
    std::string const nineteen(19, 't');
    // Twenty characters leave no room for a terminator in the 20-byte field, and the second type
    // is the first plus one letter, so a cut or prefix comparison would mix them up.
    std::string const twenty(20, 't');
    std::string const longer = twenty + "u";
    // A record built by hand for user 7: magic, the word 1, the user, payload length 2, the type
    // with its terminator, key 3, then the payload.
    Put(File("c2dbraw.db"),
        std::string("RWDB\1\0\0\0\7\0\0\0\2\0\0\0", 16) + nineteen + std::string(1, '\0') + std::string("\3\0\0\0", 4)
            + "ab");
    EXPECT_EQ(Read(7, nineteen.c_str(), 3), "ab");
    ASSERT_EQ(Write(7, "cashBalanceAtReconnect", 100000, "1000.00"), 1);
    ASSERT_EQ(Write(7, twenty.c_str(), 1, "twenty"), 1);
    ASSERT_EQ(Write(7, longer.c_str(), 1, "longer"), 1);
    EXPECT_EQ(Write(7, twenty.c_str(), 1, "again"), 0);
    EXPECT_EQ(Read(7, "cashBalanceAtReconnect", 100000), "1000.00");
    EXPECT_EQ(Read(7, twenty.c_str(), 1), "twenty");
    EXPECT_EQ(Read(7, longer.c_str(), 1), "longer");
    EXPECT_EQ(Read(7, nineteen.c_str(), 3), "ab");
    // The type has 22 characters and differs only in the last, beyond what the header field could
    // hold, so the whole name must be compared, with regard to case.
    EXPECT_EQ(Read(7, "cashBalanceAtReconnecT", 100000), "<none>");

    int32_t exists = 0;
    ASSERT_EQ(m_db.CheckExistingRaw(7, longer.c_str(), 1, exists), 1);
    EXPECT_EQ(exists, 1);
    int32_t result = 0;
    // Deleting the shorter type must not take the longer one that begins with it.
    ASSERT_EQ(m_db.DeleteRaw(7, twenty.c_str(), 1, result), 1);
    EXPECT_EQ(Read(7, twenty.c_str(), 1), "<none>");
    EXPECT_EQ(Read(7, longer.c_str(), 1), "longer");
}

TEST_F(Raw, CountUserRawCountsTheLiveRecordsOfAUserAndType)
{
    for (uint32_t key : { 6u, 7u, 8u }) {
        std::string value = "p";
        value += std::to_string(key);
        ASSERT_EQ(Write(5, "reconnectLog", key, value), 1);
    }
    ASSERT_EQ(Write(5, "varStore", 0, "v"), 1);
    ASSERT_EQ(Write(9, "reconnectLog", 6, "other"), 1);
    ASSERT_EQ(Write(5, "cashBalanceAtReconnect", 100000, "1"), 1);
    int32_t result = 0;
    // Of keys 6, 7 and 8 this leaves two, so the count of 2 below shows that deleted records are
    // left out.
    ASSERT_EQ(m_db.DeleteRaw(5, "reconnectLog", 7, result), 1);

    struct Case {
        uint32_t user;
        char const* type;
        uint32_t count;
    } const cases[] = { { 5, "reconnectLog", 2 }, { 9, "reconnectLog", 1 }, { 5, "varStore", 1 },
        { 5, "cashBalanceAtReconnect", 1 }, { 5, "pendingCash", 0 }, { 6, "reconnectLog", 0 } };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.type);
        // Starts at 99 so that an expected 0 has to be written by the call. Finding no records is
        // a success, with result 1.
        uint32_t count = 99;
        result = 0;
        ASSERT_EQ(m_db.CountUserRaw(c.user, c.type, count, result), 1);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(count, c.count);
    }

    // A damaged header stops the count with the walk's line.
    Put(File("c2dbraw.db"), Get(File("c2dbraw.db")) + "JUNK" + std::string(36, '\0'));
    // No record has this type, yet the count must still reach the appended 40 bytes, since it can
    // be known only at the end of the file.
    uint32_t count = 0;
    EXPECT_EQ(m_db.CountUserRaw(5, "zzz", count, result), 0);
    EXPECT_TRUE(m_log.Contains("CountUserRaw: Corrupt header"));
}
