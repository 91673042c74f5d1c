/*
 * Checks a named mutex shared between objects and between processes. Create or Open attaches an
 * object to a name, Wait takes ownership and Release gives it up; most failures return 0 and leave
 * a line in the log, which a sink captures. The cases with two processes let a child report its
 * progress through Say, and the parent holds back on Expect until that point is reached. Names
 * come from UniqueName, so that cases do not meet on the same mutex.
 */
#include "groundwork/sync/mutex.h"

#include "groundwork/log/capturesink.h"
#include "platform/tests/childprocess.h"

#include <gtest/gtest.h>

using testing_child::Child;
using testing_child::Say;
using testing_child::UniqueName;

TEST(CMutex, CreateTellsWhetherTheNameExisted)
{
    std::string const name = UniqueName("cmutex-create");
    CMutex first;
    CMutex second;
    uint32_t result = 0;
    ASSERT_EQ(first.Create(name.c_str(), result), 1);
    EXPECT_EQ(result, 1u);
    EXPECT_STREQ(first.GetName(), name.c_str());
    ASSERT_EQ(second.Create(name.c_str(), result), 1);
    // A result of 1 means the name was new and 2 that it already existed; both count as success.
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(first.Exists(name.c_str()), 1);

    std::string const nobody = UniqueName("cmutex-nobody");
    EXPECT_EQ(first.Exists(nobody.c_str()), 0);
    EXPECT_EQ(first.Exists(nobody.c_str()), 0); // the probe did not leave it behind

    ASSERT_EQ(first.Create(nullptr, result), 1); // unnamed: private, never "existed"
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(first.GetName(), nullptr);
}

TEST(CMutex, FailuresAreLoggedAndReported)
{
    ox::log::CaptureSink sink;
    CMutex mutex;
    // Destroying an object that has no mutex succeeds, unlike Wait and Release on it.
    EXPECT_EQ(mutex.Destroy(), 1);
    EXPECT_EQ(mutex.Wait(), 0);
    EXPECT_TRUE(sink.Contains("syncronization.mutex: CMutex::Wait(): No mutex."));
    EXPECT_EQ(mutex.Release(), 0);
    EXPECT_TRUE(sink.Contains("CMutex::Release(): No mutex."));
    EXPECT_EQ(mutex.Open(""), 0);
    EXPECT_TRUE(sink.Contains("CMutex::Open: Missing argument."));
    std::string const name = UniqueName("cmutex-missing");
    EXPECT_EQ(mutex.Open(name.c_str()), 0);
    EXPECT_TRUE(sink.Contains("CMutex::Open(" + name + "): Failure opening mutex. OpenMutex failed: "));
    // The failed Open must not leave its name in the object.
    EXPECT_EQ(mutex.GetName(), nullptr);
    EXPECT_EQ(mutex.Exists(""), 0);
    EXPECT_TRUE(sink.Contains("CMutex::Exists: No name."));

    uint32_t result = 0;
    ASSERT_EQ(mutex.Create(name.c_str(), result), 1);
    EXPECT_EQ(mutex.Release(), 0); // not owned
    EXPECT_TRUE(sink.Contains("CMutex::Release(" + name + "): ReleaseMutex failed: "));
}

TEST(CMutex, WaitHonoursItsTimeOut)
{
    std::string const name = UniqueName("cmutex-timeout");
    CMutex owner;
    CMutex other;
    uint32_t result = 0;
    ASSERT_EQ(owner.Create(name.c_str(), result), 1);
    ASSERT_EQ(other.Open(name.c_str()), 1);
    // Both objects are used by the same thread, yet the second cannot take what the first holds:
    // ownership belongs to the object here, not to the thread.
    ASSERT_EQ(owner.Wait(), 1);
    ox::log::CaptureSink sink;
    // The second argument decides whether a time-out is logged; the return value is 0 either way.
    EXPECT_EQ(other.Wait(10, false), 0);
    EXPECT_TRUE(sink.Lines().empty());
    EXPECT_EQ(other.Wait(10, true), 0);
    EXPECT_TRUE(sink.Contains("CMutex::Wait(" + name + "): WaitForSingleObject timed out"));
    EXPECT_EQ(owner.Release(), 1);
    EXPECT_EQ(other.Wait(10), 1);
    EXPECT_EQ(other.Release(), 1);
}

// Two processes: the other one holds the mutex, then dies of SIGKILL.
TEST(CMutex, AcrossProcessesAndAfterTheHolderIsKilled)
{
    std::string const name = UniqueName("cmutex-procs");
    Child holder([&](int toParent) {
        CMutex mutex;
        uint32_t result = 0;
        // A result other than 1 would mean that somebody else already had the name.
        if (!mutex.Create(name.c_str(), result) || result != 1 || !mutex.Wait())
            return 1;
        Say(toParent, "owned");
        ::pause();
        return 0;
    });
    // Once this word arrives the child surely owns the mutex, and it then sleeps until it is
    // killed.
    ASSERT_TRUE(holder.Expect("owned"));

    CMutex probe;
    EXPECT_EQ(probe.Exists(name.c_str()), 1);

    // A second process waits for the mutex without a time limit.
    Child waiter([&](int toParent) {
        CMutex mutex;
        if (!mutex.Open(name.c_str()))
            return 1;
        Say(toParent, "waiting");
        if (!mutex.Wait())
            return 2;
        Say(toParent, "got it");
        return mutex.Release() ? 0 : 3;
    });
    // The word is sent just before Wait, so the kill may come before or during the waiting; both
    // must end with the waiter as owner.
    ASSERT_TRUE(waiter.Expect("waiting"));

    ox::log::CaptureSink sink;
    CMutex same;
    uint32_t result = 0;
    ASSERT_EQ(same.Create(name.c_str(), result), 1);
    EXPECT_EQ(result, 2u);
    EXPECT_EQ(same.Wait(20, false), 0);
    // Lets go of the name, since an object still attached would make the last Exists find it.
    same.Destroy();

    holder.Kill();
    holder.Wait();
    ASSERT_TRUE(waiter.Expect("got it"));
    int const status = waiter.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // With both children ended and no object attached, the name is gone, even though its creator
    // was killed.
    EXPECT_EQ(probe.Exists(name.c_str()), 0);
}

TEST(CMutex, WaiterInThisProcessTakesOverAnAbandonedMutex)
{
    std::string const name = UniqueName("cmutex-abandoned");
    Child holder([&](int toParent) {
        CMutex mutex;
        uint32_t result = 0;
        if (!mutex.Create(name.c_str(), result) || !mutex.Wait())
            return 1;
        Say(toParent, "owned");
        ::pause();
        return 0;
    });
    ASSERT_TRUE(holder.Expect("owned"));
    CMutex mutex;
    // Opened while the holder still lives, so that the name outlasts it.
    ASSERT_EQ(mutex.Open(name.c_str()), 1);
    holder.Kill();
    holder.Wait();
    ox::log::CaptureSink sink;
    // Taking over an abandoned mutex counts as success, with a log line to tell that the guarded
    // data may be half changed.
    EXPECT_EQ(mutex.Wait(), 1);
    EXPECT_TRUE(sink.Contains("CMutex::Wait(" + name + "): Previous owner ended without releasing"));
    EXPECT_EQ(mutex.Release(), 1);
}
