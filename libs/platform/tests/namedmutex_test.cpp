/*
 * Exercises named mutexes across objects, threads and processes, together with the lock files that
 * back them. Creating a mutex reports whether the name was already in use, waiting gives ownership
 * to one thread of one object, and closing the last user removes the file. Child processes report
 * over a pipe once they reach a known state, so the parent acts only after that. Names are made
 * unique for each test, so that leftovers or parallel runs do not collide.
 */
#include "platform/ipc/namedmutex.h"

#include "childprocess.h"
#include "platform/ipc/lockfile.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

using platform::NamedMutex;
using testing_child::Child;
using testing_child::Say;
using testing_child::UniqueName;

namespace {

// Builds the path with the same folder and escaping functions the library offers, so it follows
// the environment in force at the time of the call.
bool LockFileExists(std::string const& name)
{
    struct stat info { };
    return ::stat((platform::LockFile::Folder() + "/" + platform::LockFile::EscapeName("mutex:" + name)).c_str(), &info)
        == 0;
}

} // namespace

TEST(NamedMutex, LocksLiveInTheUsersOwnDataFolderWithOrWithoutARuntimeFolder)
{
    // The environment is put back whatever happens.
    struct Saved {
        char const* name;
        std::optional<std::string> value;
    } saved[] = { { "XDG_RUNTIME_DIR", {} }, { "XDG_DATA_HOME", {} }, { "HOME", {} } };
    for (auto& entry : saved)
        if (char const* value = std::getenv(entry.name))
            entry.value = value;
    // A destructor does the restoring because a failed ASSERT returns from the test early. It is
    // declared after the saved array, so it runs while those values still exist.
    struct Restore {
        Saved* begin;
        Saved* end;
        ~Restore()
        {
            for (Saved* entry = begin; entry != end; ++entry) {
                if (entry->value)
                    ::setenv(entry->name, entry->value->c_str(), 1);
                else
                    ::unsetenv(entry->name);
            }
        }
    } const restore { std::begin(saved), std::end(saved) };

    // Must be a writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/namedmutex-home-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string const home = pattern;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(platform::LockFile::Folder(), home + "/.local/share/Didiru/casino-sync");
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    std::string const folder = platform::LockFile::Folder();
    EXPECT_EQ(folder, home + "/data/Didiru/casino-sync");
    struct stat info { };
    // The home folder is brand new, so this folder can exist only because Folder() created it.
    // lstat would show a link as a link instead of following it.
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A program started with a runtime folder and one started without are
    // one program to the single-instance check.
    NamedMutex mutex;
    // Starts at the opposite of the expected result, so a Create that never wrote it would be
    // noticed.
    bool existed = true;
    std::string const name = UniqueName("private-folder");
    ASSERT_TRUE(mutex.Create(name.c_str(), existed));
    EXPECT_FALSE(existed);
    EXPECT_TRUE(LockFileExists(name));
    std::filesystem::create_directory(home + "/runtime");
    ::chmod((home + "/runtime").c_str(), 0700);
    // The parent keeps its mutex open while the child creates the same name with a runtime folder
    // set. "existed" therefore proves that both reached the same lock; "new" would mean two
    // separate ones.
    Child withRuntime([&](int toParent) {
        ::setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
        NamedMutex second;
        bool secondExisted = false;
        if (!second.Create(name.c_str(), secondExisted))
            return 1;
        Say(toParent, secondExisted ? "existed" : "new");
        return 0;
    });
    ASSERT_TRUE(withRuntime.Started());
    EXPECT_TRUE(withRuntime.Expect("existed")) << withRuntime.ReadAll();
    mutex.Close();
    std::filesystem::remove_all(home);
}

TEST(NamedMutex, ExistsWhileHeldAndLeavesNothingBehind)
{
    std::string const name = UniqueName("nm-exists");
    bool existed = true;
    {
        NamedMutex first;
        NamedMutex second;
        ASSERT_TRUE(first.Create(name.c_str(), existed));
        EXPECT_FALSE(existed);
        ASSERT_TRUE(second.Create(name.c_str(), existed));
        EXPECT_TRUE(existed);
        EXPECT_TRUE(LockFileExists(name));
    }
    // Both objects are gone at the closing brace, and the file goes with the last of them.
    EXPECT_FALSE(LockFileExists(name));
    NamedMutex opener;
    // Cleared first, so that ENOENT can only come from the Open below.
    errno = 0;
    EXPECT_FALSE(opener.Open(name.c_str()));
    EXPECT_EQ(errno, ENOENT);
}

TEST(NamedMutex, OwnershipIsRecursivePerThreadAndExclusiveBetweenObjects)
{
    std::string const name = UniqueName("nm-recursive");
    bool existed = false;
    NamedMutex a;
    NamedMutex b;
    ASSERT_TRUE(a.Create(name.c_str(), existed));
    ASSERT_TRUE(b.Open(name.c_str()));

    // Two waits by the same thread raise the hold count to 2. The first Release leaves 1, so b
    // still times out; the second leaves 0, and a third fails with EPERM.
    EXPECT_EQ(a.Wait(NamedMutex::kInfinite), NamedMutex::WaitResult::Owned);
    EXPECT_EQ(a.Wait(0), NamedMutex::WaitResult::Owned);
    EXPECT_EQ(b.Wait(20), NamedMutex::WaitResult::TimedOut); // another object contends like another process

    NamedMutex::WaitResult other = NamedMutex::WaitResult::Failed;
    // The join comes before the check, so the write to the captured result is finished when it is
    // read.
    std::thread([&] { other = a.Wait(20); }).join();
    EXPECT_EQ(other, NamedMutex::WaitResult::TimedOut); // another thread of the same object

    EXPECT_TRUE(a.Release());
    EXPECT_EQ(b.Wait(0), NamedMutex::WaitResult::TimedOut); // still held once
    EXPECT_TRUE(a.Release());
    errno = 0;
    EXPECT_FALSE(a.Release());
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(b.Wait(NamedMutex::kInfinite), NamedMutex::WaitResult::Owned);
    EXPECT_TRUE(b.Release());
}

TEST(NamedMutex, UnnamedMutexIsPrivate)
{
    bool existed = true;
    NamedMutex mutex;
    // A null name makes a mutex that never reports a previous one, but threads sharing the object
    // still exclude each other.
    ASSERT_TRUE(mutex.Create(nullptr, existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(mutex.Wait(NamedMutex::kInfinite), NamedMutex::WaitResult::Owned);
    NamedMutex::WaitResult other = NamedMutex::WaitResult::Failed;
    std::thread([&] { other = mutex.Wait(10); }).join();
    EXPECT_EQ(other, NamedMutex::WaitResult::TimedOut);
    EXPECT_TRUE(mutex.Release());
}

TEST(NamedMutex, OddNamesStaySeparate)
{
    std::string const longA = std::string(300, 'x') + "a";
    // Both names are 301 characters long and differ only in the last, so merely cutting them to
    // the 200 allowed would make them equal.
    std::string const longB = std::string(300, 'x') + "b";
    for (std::string const& stem :
        { std::string("../up/and/away"), std::string("Global\\Name"), std::string("."), longA }) {
        std::string const name = stem + UniqueName("");
        bool existed = true;
        NamedMutex mutex;
        ASSERT_TRUE(mutex.Create(name.c_str(), existed)) << name;
        EXPECT_FALSE(existed) << name;
    }
    std::string const escapedA = platform::LockFile::EscapeName(longA);
    EXPECT_LE(escapedA.size(), 200u);
    EXPECT_NE(escapedA, platform::LockFile::EscapeName(longB));
    EXPECT_EQ(platform::LockFile::EscapeName("a/b").find('/'), std::string::npos);
}

TEST(NamedMutex, HolderThatDiesHandsOverAndLeavesNoStaleState)
{
    std::string const name = UniqueName("nm-dies");
    // The child takes the mutex and then sleeps without releasing it, so only its death can free
    // the lock.
    Child holder([&](int toParent) {
        bool existed = false;
        NamedMutex mutex;
        if (!mutex.Create(name.c_str(), existed) || mutex.Wait(NamedMutex::kInfinite) != NamedMutex::WaitResult::Owned)
            return 1;
        Say(toParent, "owned");
        ::pause();
        return 0;
    });
    // Without this wait the parent could create the mutex first and find no previous one.
    ASSERT_TRUE(holder.Expect("owned"));

    bool existed = false;
    NamedMutex mutex;
    ASSERT_TRUE(mutex.Create(name.c_str(), existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(mutex.Wait(30), NamedMutex::WaitResult::TimedOut);

    // Killing from a second thread after 50 ms lets the main thread block in Wait first, so the
    // handover to a waiter is tested.
    std::thread killer([&] {
        ::usleep(50 * 1000);
        holder.Kill();
    });
    // Abandoned still means owned, as the successful Release below shows; it is reported once, and
    // the next Wait gives plain Owned.
    EXPECT_EQ(mutex.Wait(NamedMutex::kInfinite), NamedMutex::WaitResult::Abandoned);
    killer.join();
    EXPECT_TRUE(mutex.Release());
    EXPECT_EQ(mutex.Wait(0), NamedMutex::WaitResult::Owned); // released properly this time
    EXPECT_TRUE(mutex.Release());
    mutex.Close();

    // The dead holder's file is no mutex any more.
    NamedMutex fresh;
    EXPECT_FALSE(fresh.Open(name.c_str()));
    ASSERT_TRUE(fresh.Create(name.c_str(), existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(fresh.Wait(0), NamedMutex::WaitResult::Owned);
    EXPECT_TRUE(fresh.Release());
}
