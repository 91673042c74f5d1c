// Named semaphores live in a namespace every local user shares: what stands
// at the name is checked through the descriptor that is then used.
#include "platform/ipc/namedsemaphore.h"

#include "childprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using platform::NamedSemaphore;
using testing_child::UniqueName;

namespace {

// On Linux, glibc keeps the semaphore "/x" in the file /dev/shm/sem.x, so the leading slash of the
// object name is dropped.
std::string FileOf(std::string const& name) { return "/dev/shm/sem." + NamedSemaphore::ObjectName(name.c_str()).substr(1); }

// A plain file at the semaphore's name.
void Plant(std::string const& path, off_t size, mode_t mode)
{
    // O_EXCL makes this fail if something already stands at the name, so the planted file is
    // certain to be the test's own.
    int const fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, size), 0);
    // Set explicitly because the umask trims the mode given to open: with umask 022, 0666 would
    // become 0644.
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

} // namespace

TEST(NamedSemaphore, SignalsCrossObjectsAndCollapseIntoOneTake)
{
    std::string const name = UniqueName("sem-signal");
    NamedSemaphore a;
    NamedSemaphore b;
    ASSERT_TRUE(a.Open(name.c_str()));
    ASSERT_TRUE(b.Open(name.c_str()));
    struct stat info { };
    ASSERT_EQ(::stat(FileOf(name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(b.TryTake());
    // Two signals before a take count as one: the first TryTake succeeds and the second finds
    // nothing.
    a.Signal();
    a.Signal();
    EXPECT_TRUE(b.TryTake());
    EXPECT_FALSE(b.TryTake());
    a.Signal();
    EXPECT_TRUE(b.Take(1000));
    NamedSemaphore::Unlink(name.c_str());
}

TEST(NamedSemaphore, WhatIsNotAWholePrivateSemaphoreOfOursIsRefused)
{
    std::string const good = UniqueName("sem-good");
    NamedSemaphore keeper;
    // Stays open as the target of the link case. Since the target itself is acceptable, the link
    // alone must cause that refusal.
    ASSERT_TRUE(keeper.Open(good.c_str()));
    struct Case {
        char const* what;
        std::function<void(std::string const& path)> plant;
        char const* refusal; // what Refused describes; nullptr: nothing refused by owner
    };
    Case const cases[] = {
        // Cut short by another process of the user: touching it once ended
        // the process with SIGBUS.
        { "cut short", [](std::string const& path) { Plant(path, 0, 0600); }, nullptr },
        { "open to others", [](std::string const& path) { Plant(path, 32, 0644); }, " is open to other users (mode 0644)" },
        { "a link to a good one",
            [&good](std::string const& path) { ASSERT_EQ(::symlink(FileOf(good).c_str(), path.c_str()), 0); },
            " is a link" },
        { "another user's", [](std::string const& path) {
             // Only root may give a file away. As root the file is both foreign and open to
             // others, and the owner is what must be reported; otherwise the mode 0666 is the
             // reason.
             Plant(path, 32, 0666);
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
             }
         },
            ::geteuid() == 0 ? " belongs to user nobody (uid 65534)" : " is open to other users (mode 0666)" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case keeps one planted file from affecting the next.
        std::string const name = UniqueName("sem-planted");
        std::string const path = FileOf(name);
        c.plant(path);
        NamedSemaphore semaphore;
        EXPECT_FALSE(semaphore.Open(name.c_str()));
        EXPECT_FALSE(semaphore.IsOpen());
        if (c.refusal) {
            EXPECT_EQ(platform::DescribeRefusal(semaphore.Refused()), path + c.refusal);
        } else {
            EXPECT_TRUE(semaphore.Refused().path.empty());
        }
        ::unlink(path.c_str());
    }
    // A named semaphore outlives the objects that opened it until it is unlinked, so the test
    // removes it itself.
    NamedSemaphore::Unlink(good.c_str());
}
