/*
 * Works the record files from several processes and connections at once and checks that no change
 * is lost and no record is left half written. Raw payloads carry a checksum, so damage shows
 * without knowing which version was written last, while user and table texts are filled with a
 * single letter for the same purpose. Children open their own connections and send a word to the
 * parent when they are ready. The parent waits for that word before it kills them or tests their
 * lock, so the timing does not depend on how fast a child starts.
 */
#include "practicedb.h"

#include "platform/file/nativefile.h"
#include "platform/tests/childprocess.h"

#include <chrono>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {

// Payloads carry their own checksum, so a read of a torn or mixed record shows.
std::string Payload(uint32_t seed, size_t size)
{
    // The size must be at least 4, as the sum is copied over the first 4 bytes. For seed 1000,
    // byte 4 is (31000 + 28) & 0xFF = 52 and each later byte is 7 more, modulo 256.
    std::string bytes(size, '\0');
    uint32_t sum = 0;
    for (size_t i = 4; i < size; ++i) {
        bytes[i] = static_cast<char>((seed * 31 + i * 7) & 0xFF);
        sum = sum * 131 + static_cast<uint8_t>(bytes[i]);
    }
    std::memcpy(bytes.data(), &sum, 4);
    return bytes;
}

// Repeats the sum of Payload over the bytes from 4 on, so the start and the factor 131 must stay
// the same in both. Data too short to hold a sum fails.
bool Sound(uint8_t const* data, uint32_t size)
{
    if (size < 4)
        return false;
    uint32_t sum = 0;
    for (uint32_t i = 4; i < size; ++i)
        sum = sum * 131 + data[i];
    uint32_t stored = 0;
    std::memcpy(&stored, data, 4);
    return stored == sum;
}

// Reads every key up to `keys` of one user and checks what it finds; false
// when a walk fails or a payload does not check out.
bool RawFileSound(CDBConn& db, uint32_t user, uint32_t keys)
{
    for (uint32_t key = 0; key < keys; ++key) {
        int32_t exists = 0;
        if (db.CheckExistingRaw(user, "Chk", key, exists) != 1)
            return false;
        // A missing key is no failure: the writers delete before they write, so one killed in
        // between leaves a gap.
        if (!exists)
            continue;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        int32_t result = 0;
        // Relies on nobody deleting this user's keys between the check and the read, which would
        // count as a failure. The callers keep to it by giving each running writer a user of its
        // own or by waiting for the writer to end.
        if (db.ReadRaw(user, "Chk", key, data, size, result) != 1)
            return false;
        bool const sound = Sound(data, size);
        delete[] data;
        if (!sound)
            return false;
    }
    return true;
}

// True when `text` is `length` times `letter`.
bool OneLetter(char const* text, size_t length, char letter)
{
    // The length is part of the check, so a text that was filled only in part fails as well.
    return std::strlen(text) == length && std::string(text) == std::string(length, letter);
}

} // namespace

using Reliability = PracticeDb;

TEST_F(Reliability, TwoProcessesLoseNoChange)
{
    uint32_t const id = Create("shared");
    ASSERT_NE(id, 0u);
    constexpr int kRounds = 500;
    // The outer function binds the user number for the raw records, and the inner one runs in the
    // child. Both children add to the same user's cash but write raw records under separate users,
    // in the same file.
    auto worker = [id](uint32_t me) {
        return [id, me](int) {
            CDBConn db;
            db.Init();
            int failures = 0;
            for (int i = 0; i < kRounds; ++i) {
                int32_t result = 0;
                if (db.IncUserCash(id, 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false) != 1)
                    ++failures;
                // Raw records change in every fifth round, so the keys are 0, 5 and so on up to
                // 35, each rewritten many times in the 500 rounds.
                if (i % 5 != 0)
                    continue;
                uint32_t const key = static_cast<uint32_t>(i % 40);
                std::string const payload = Payload(me * 1000 + static_cast<uint32_t>(i), 64 + (i % 300));
                // The delete comes first because a write to an existing key is refused. In the
                // first rounds there is nothing to delete, which is no error.
                db.DeleteRaw(me, "Chk", key, result);
                if (db.WriteRaw(me, 0, "Chk", key, payload.data(), static_cast<uint32_t>(payload.size()), result) != 1)
                    ++failures;
                if (!RawFileSound(db, me, 40))
                    ++failures;
            }
            return failures == 0 ? 0 : 1;
        };
    };
    testing_child::Child first(worker(1));
    testing_child::Child second(worker(2));
    ASSERT_TRUE(first.Started() && second.Started());
    int const firstStatus = first.Wait();
    int const secondStatus = second.Wait();
    // The exit code is 0 only if no step failed, and the first half of the check rules out a child
    // ended by a signal.
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
    EXPECT_TRUE(WIFEXITED(secondStatus) && WEXITSTATUS(secondStatus) == 0);
    // Each child added 1 in each of 500 rounds, so a total below 1000 means that one overwrote the
    // other's increase.
    EXPECT_EQ(Cash(id), xmoney(2 * kRounds));
    EXPECT_TRUE(RawFileSound(m_db, 1, 40));
    EXPECT_TRUE(RawFileSound(m_db, 2, 40));
}

TEST_F(Reliability, KilledWritersLeaveWholeRecords)
{
    uint32_t const id = Create("victim");
    uint32_t const other = Create("bystander");
    ASSERT_NE(id, 0u);
    CGameLink link;
    int32_t result = 0;
    c2dbTable table = NewTable(1, id);
    ASSERT_EQ(m_db.CreateTable(&table, id, link, result), 1);
    // The fixed seed gives the same series of delays in each run, though where a kill lands still
    // varies.
    std::mt19937 random(12345);

    // The files are kept from round to round, so each writer starts from whatever the previous
    // kill left behind.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        testing_child::Child writer([id](int toParent) {
            CDBConn db;
            db.Init();
            // Sent after Init, so the delay before the kill is spent in the loop and not in
            // starting up.
            testing_child::Say(toParent, "running");
            for (uint32_t i = 0;; ++i) {
                int32_t r = 0;
                c2dbUser user;
                if (db.GetUserInfo(id, &user, r, nullptr) != 1)
                    return 1;
                // Every text of the record carries the same letter, so a
                // mix of two versions shows.
                char const letter = static_cast<char>('a' + i % 26);
                // The last byte is left alone as the terminator, which is why the checks below
                // expect exactly 80 and 250 letters.
                std::memset(user.m_nickName, letter, sizeof user.m_nickName - 1);
                std::memset(user.m_about, letter, sizeof user.m_about - 1);
                db.UpdateUserInfo(id, &user, "", "", "", false, r);
                db.IncUserCash(id, 0, 0, xmoney(1), 0, r, nullptr, nullptr, nullptr, "", false, false);
                c2dbTable stored;
                // The table is written back only after a successful read, so an unfilled structure
                // never reaches the file.
                if (db.GetTableInfo(1, &stored, r) == 1) {
                    std::memset(stored.m_text, letter, sizeof stored.m_text - 1);
                    db.UpdateTableInfo(1, &stored, r);
                }
                uint32_t const key = i % 16;
                std::string const payload = Payload(i, 200 + (i % 2000));
                db.DeleteRaw(id, "Chk", key, r);
                db.WriteRaw(id, 0, "Chk", key, payload.data(), static_cast<uint32_t>(payload.size()), r);
            }
        });
        ASSERT_TRUE(writer.Expect("running"));
        // Waits 0 to 39 milliseconds, so that kills are spread over different points of the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        writer.Kill();
        // The writer must be gone before the files are opened again, or the checks would run
        // beside it.
        writer.Wait();

        CDBConn fresh;
        fresh.Init();
        c2dbUser user;
        ASSERT_EQ(fresh.GetUserInfo(id, &user, result, nullptr), 1);
        char const letter = user.m_nickName[0];
        // A writer killed before its first update in the first round leaves both texts empty,
        // which is as whole as one letter throughout. Both must be empty together.
        bool const untouched = letter == 0 && user.m_about[0] == 0;
        EXPECT_TRUE(untouched || (OneLetter(user.m_nickName, 80, letter) && OneLetter(user.m_about, 250, letter)));
        xmoney cash;
        EXPECT_EQ(fresh.GetUserCash(other, cash, result), 1);
        c2dbTable read;
        ASSERT_EQ(fresh.GetTableInfo(1, &read, result), 1);
        // The text may also still be "kept", the one the table was created with.
        EXPECT_TRUE(
            read.m_text[0] == 0 || std::strcmp(read.m_text, "kept") == 0 || OneLetter(read.m_text, 30, read.m_text[0]));
        EXPECT_TRUE(RawFileSound(fresh, id, 16));
        int32_t exists = 0;
        EXPECT_EQ(fresh.CheckExistingRaw(999, "walk", 0, exists), 1); // walks to the end
        // Further rounds would build on files already found damaged and bury the first failure.
        if (HasFailure())
            break;
    }
}

TEST_F(Reliability, AWaiterGetsTheLockOnceItsHolderDies)
{
    uint32_t const id = Create("waiting");
    // Opened below as an existing file, so a user has to be created first.
    std::string const lockFile = File("c2user.db.lock");
    testing_child::Child holder([&lockFile](int toParent) {
        platform::NativeFile file;
        bool held = false;
        // The child takes the lock on the whole range by itself, without a connection, and says so
        // only once the call has succeeded.
        if (!file.Open(lockFile, true, true, platform::NativeFile::Disposition::OpenExisting, false)
            || !file.Lock(0, ~uint64_t { 0 }, true, false, held))
            return 1;
        testing_child::Say(toParent, "holding");
        // The loop is needed because pause returns after a handled signal; only the kill ends the
        // child and lets the system release its lock.
        for (;;)
            pause();
    });
    ASSERT_TRUE(holder.Expect("holding"));
    // The launch policy matters: a deferred task would not start by itself, and the wait below
    // would report that instead of a timeout.
    auto waiter = std::async(std::launch::async, [id] {
        CDBConn db;
        db.Init();
        xmoney cash;
        int32_t result = 0;
        return db.GetUserCash(id, cash, result);
    });
    // Still waiting after 300 milliseconds shows that the read is blocked by the lock and does not
    // fail at once.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    holder.Kill();
    holder.Wait();
    // The generous limit is only a guard against hanging; the read is then expected to succeed as
    // if nothing had happened.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(waiter.get(), 1);
}

TEST_F(Reliability, AConnectionSeesWhatOthersChangedBetweenItsOperations)
{
    uint32_t const id = Create("seen");
    ASSERT_NE(id, 0u);
    CGameLink link;
    int32_t result = 0;
    c2dbTable table = NewTable(1, id);
    ASSERT_EQ(m_db.CreateTable(&table, id, link, result), 1);
    // The cash and the table are read here so that anything the connection remembers from them
    // would be out of date after the changes below.
    ASSERT_EQ(Cash(id), xmoney(0));
    c2dbTable read;
    ASSERT_EQ(m_db.GetTableInfo(1, &read, result), 1);

    // Another connection's changes.
    CDBConn other;
    other.Init();
    ASSERT_EQ(other.IncUserCash(id, 0, 0, xmoney(5), 0, result, nullptr, nullptr, nullptr, "", false, false), 1);
    EXPECT_EQ(Cash(id), xmoney(5));
    ASSERT_EQ(other.DeleteTable(1, result), 1);
    EXPECT_EQ(m_db.GetTableInfo(1, &read, result), 0);

    // A file rewritten in place by another program, of the same size.
    std::string bytes = Get(File("c2user.db"));
    ASSERT_EQ(bytes.size(), 2104u);
    // The byte takes the number 7, not the character, and turns the stored 5 into 7. As the size
    // stays at 2104, it gives no hint of the change.
    bytes[4 + 9] = 7; // the cash's units digit
    Put(File("c2user.db"), bytes);
    EXPECT_EQ(Cash(id), xmoney(7));

    // A file deleted: the next operation starts an empty one.
    std::filesystem::remove(File("c2user.db"));
    xmoney cash;
    EXPECT_EQ(m_db.GetUserCash(id, cash, result), 0);
    EXPECT_TRUE(std::filesystem::exists(File("c2user.db")));
    EXPECT_NE(Create("again"), 0u);
}
