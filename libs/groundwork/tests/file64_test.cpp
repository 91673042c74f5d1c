/*
 * Exercises File64, a file handle with 64-bit positions, region locks and locked appends, and
 * CFileTime, which remembers a file's write time. Several tests open one file through two objects,
 * because locks and positions have to be separate for each handle even inside a single process.
 * Failures are checked by return value and, where it matters, by the captured log line.
 */
#include "groundwork/file/file64.h"
#include "groundwork/file/filetime.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/tempfolder.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using File64Test = TempFolder;

TEST_F(File64Test, OpenCreateReadWriteSeek)
{
    File64 file(At("Data.bin"));
    ox::log::CaptureSink sink;
    EXPECT_FALSE(file.Open(0));
    EXPECT_TRUE(sink.Contains("File64::Open: File: " + At("Data.bin") + " Unable to open file. CreateFile failed: "));
    ASSERT_TRUE(file.Create(0));
    EXPECT_FALSE(File64(At("Data.bin")).Create(0)); // exists already
    ASSERT_TRUE(file.WriteBuffer("0123456789", 10));
    uint64_t position = 0;
    // A backward step is passed as a wrapped unsigned value: -4 from the end of the ten bytes
    // written gives position 6.
    ASSERT_TRUE(file.SetFilePosition(uint64_t(-4), position, XFILESEEK_CURRENT));
    EXPECT_EQ(position, 6u);
    char buffer[8];
    bool atEnd = true;
    ASSERT_TRUE(file.ReadBuffer(buffer, 4, atEnd));
    EXPECT_FALSE(atEnd);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    // The previous read took the last four bytes without reporting the end. This one starts at
    // position 10, finds nothing and fails with atEnd set, which tells the end of the file from an
    // error.
    EXPECT_FALSE(file.ReadBuffer(buffer, 4, atEnd));
    EXPECT_TRUE(atEnd);
    uint64_t size = 0;
    ASSERT_TRUE(file.GetSize(size));
    EXPECT_EQ(size, 10u);
    EXPECT_FALSE(file.SetFilePosition(0, position, static_cast<SEEKMODE>(7)));
    ASSERT_TRUE(file.Close());
    EXPECT_FALSE(file.GetFilePosition(position));
    EXPECT_TRUE(sink.Contains("File64::GetFilePosition File: " + At("Data.bin") + ", no open handle. "));

    // The name differs in case from the file on disk and must still find it.
    File64 mixed(At("data.BIN"));
    ASSERT_TRUE(mixed.Open(XFILE64_READ));
    ASSERT_TRUE(mixed.GetSize(size));
    EXPECT_EQ(size, 10u);
    // Called while the object is still open; the new flags take effect and the ten bytes are gone.
    ASSERT_TRUE(mixed.CreateOrOpen(XFILE64_READWRITE | XFILE64_TRUNCATE));
    ASSERT_TRUE(mixed.GetSize(size));
    EXPECT_EQ(size, 0u);
}

TEST_F(File64Test, TwoHandlesInOneProcessSeeWouldBlock)
{
    // Classic POSIX record locks belong to the process and would not conflict here, so this test
    // holds only if locks belong to the open handle.
    File64 first(At("shared.bin"));
    File64 second(At("shared.bin"));
    ASSERT_TRUE(first.CreateOrOpen(0));
    ASSERT_TRUE(second.Open(0));
    bool wouldBlock = false;
    // The file is still empty: a region may lie beyond its end. The lock starts at 100, so 150 to
    // 159 collides while 0 to 99 stops just short of it.
    ASSERT_TRUE(first.LockRegionNonBlockingExclusive_ToEndOfFile(100, wouldBlock));
    ox::log::CaptureSink sink;
    EXPECT_FALSE(second.LockRegionNonBlockingShared(150, 10, wouldBlock));
    EXPECT_TRUE(wouldBlock);
    EXPECT_TRUE(sink.Lines().empty()); // a lock held elsewhere is no error
    EXPECT_TRUE(second.LockRegionNonBlockingExclusive(0, 100, wouldBlock));
    EXPECT_FALSE(wouldBlock);
    EXPECT_TRUE(second.UnlockRegion(0, 100));

    // A blocking lock waits until the other handle lets go.
    std::atomic<bool> locked { false };
    std::thread waiter([&] { locked = second.LockRegionBlockingExclusive(120, 1); });
    // Holds whether or not the thread has started yet, since the first handle still covers byte
    // 120.
    EXPECT_FALSE(locked.load());
    // Has to come before the join, or the waiter would never finish.
    ASSERT_TRUE(first.UnlockRegion_ToEndOfFile(100));
    waiter.join();
    EXPECT_TRUE(locked.load());
}

TEST_F(File64Test, ExclusiveAppendWritesAtTheEndEachTime)
{
    File64 first(At("log.bin"));
    File64 second(At("log.bin"));
    ASSERT_TRUE(first.CreateOrOpen(0));
    ASSERT_TRUE(second.Open(0));
    // The second handle has not moved from position 0 when the first has written two bytes, so its
    // append must seek to the end itself. The three calls give "aabbbc".
    ASSERT_TRUE(first.ExclusiveAppend("aa", 2));
    ASSERT_TRUE(second.ExclusiveAppend("bbb", 3));
    ASSERT_TRUE(first.ExclusiveAppend("c", 1));
    uint64_t position = 0;
    ASSERT_TRUE(second.SetFilePosition(1, position, XFILESEEK_START));
    // Unlike the append, this writes at the handle's current position, so byte 1 is replaced and
    // the length stays at six.
    ASSERT_TRUE(second.ExclusiveWriteBuffer("X", 1));
    EXPECT_EQ(Get(At("log.bin")), "aXbbbc");
}

TEST_F(File64Test, FileTimeWatchesWrites)
{
    Put(At("watched.cfg"), "1");
    CFileTime watcher;
    ox::log::CaptureSink sink;
    // A name of blanks is refused, and without a name there is nothing to update.
    EXPECT_EQ(watcher.Init("   "), 0);
    EXPECT_EQ(watcher.Update(), 0);
    ASSERT_EQ(watcher.Init(At("watched.cfg").c_str()), 1);
    ASSERT_EQ(watcher.Update(), 1);
    CFileTime copy = watcher;
    EXPECT_EQ(copy == watcher, 1);
    EXPECT_NE(copy.GetFileName(), watcher.GetFileName()); // a copy of its own

    // Sets the write time outright, so the test need not wait for the clock to move on; UTIME_OMIT
    // leaves the access time alone. The copy keeps the old time and so becomes unequal.
    struct timespec const later[2] = { { 0, UTIME_OMIT }, { 2000000000, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, At("watched.cfg").c_str(), later, 0), 0);
    ASSERT_EQ(watcher.Update(), 1);
    EXPECT_EQ(copy != watcher, 1);

    CFileTime nameless;
    CFileTime alsoNameless;
    EXPECT_EQ(nameless == alsoNameless, 0); // equal times, but no names
    // Init accepts a name whose file does not exist; only Update notices.
    ASSERT_EQ(watcher.Init(At("gone").c_str()), 1);
    EXPECT_EQ(watcher.Update(), 0);
    EXPECT_TRUE(sink.Contains("CFileTime::Update: Failed to get write time of '" + At("gone") + "'."));
    EXPECT_EQ(watcher.Exit(), 1);
    EXPECT_EQ(watcher.GetFileName(), nullptr);
}
