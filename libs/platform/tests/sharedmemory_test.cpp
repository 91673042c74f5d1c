/*
 * Shares memory between real processes and checks who sees what, and what is left behind. The
 * parent creates an object under a unique name, a child opens it by that name, and each reads what
 * the other wrote; Say and Expect keep the two in step. The name must be gone after the creator
 * closes, and a creator that dies without closing must not pass its bytes on to the next one.
 */
#include "platform/ipc/sharedmemory.h"

#include "childprocess.h"

#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::MappedView;
using platform::SharedMemory;
using testing_child::Child;
using testing_child::Say;
using testing_child::UniqueName;

namespace {

// Mode bits of the one object in /dev/shm whose name contains `fragment`; -1 when none.
int ObjectMode(std::string const& fragment)
{
    int mode = -1;
    if (DIR* dir = ::opendir("/dev/shm")) {
        while (dirent* entry = ::readdir(dir)) {
            if (std::strstr(entry->d_name, fragment.c_str())) {
                struct stat info { };
                if (::stat((std::string("/dev/shm/") + entry->d_name).c_str(), &info) == 0)
                    mode = static_cast<int>(info.st_mode & 0777);
            }
        }
        ::closedir(dir);
    }
    return mode;
}

} // namespace

TEST(SharedMemory, TwoProcessesSeeTheSameBytes)
{
    std::string const name = UniqueName("shm-share");
    uint64_t const size = 2 * SharedMemory::AllocationGranularity();
    SharedMemory memory;
    // Starts as true, so that the false below must come from Create.
    bool existed = true;
    ASSERT_TRUE(memory.Create(name.c_str(), size, existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(memory.Size(), size);
    EXPECT_EQ(ObjectMode(name), 0600);
    MappedView view = memory.Map(0, size);
    ASSERT_TRUE(view);
    EXPECT_EQ(view.Data()[size - 1], 0);
    std::strcpy(reinterpret_cast<char*>(view.Data()), "from parent");

    Child child([&](int toParent) {
        SharedMemory joined;
        if (!joined.Open(name.c_str()) || joined.Size() != size)
            return 1;
        // Each half is mapped by itself: the child reads the parent's text in the first and writes
        // its own into the second, which the parent finds one granularity into its view.
        MappedView second = joined.Map(SharedMemory::AllocationGranularity(), SharedMemory::AllocationGranularity());
        MappedView first = joined.Map(0, SharedMemory::AllocationGranularity());
        if (!first || !second || std::strcmp(reinterpret_cast<char*>(first.Data()), "from parent") != 0)
            return 2;
        std::strcpy(reinterpret_cast<char*>(second.Data()), "from child");
        Say(toParent, "done");
        return 0;
    });
    ASSERT_TRUE(child.Expect("done"));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(view.Data()) + SharedMemory::AllocationGranularity(), "from child");

    // Refused are a start at the very end, an offset that is no multiple of the granularity, and a
    // length one byte too long.
    EXPECT_FALSE(memory.Map(size, 1));
    EXPECT_FALSE(memory.Map(1, 1));
    EXPECT_FALSE(memory.Map(0, size + 1));

    view.Reset();
    memory.Close();
    EXPECT_EQ(ObjectMode(name), -1); // the creator removes the name
    SharedMemory late;
    errno = 0;
    EXPECT_FALSE(late.Open(name.c_str()));
    EXPECT_EQ(errno, ENOENT);
}

TEST(SharedMemory, CreatorThatCrashedLeavesNothingUsable)
{
    std::string const name = UniqueName("shm-crash");
    Child creator([&](int toParent) {
        SharedMemory memory;
        bool existed = false;
        if (!memory.Create(name.c_str(), 65536, existed))
            return 1;
        MappedView view = memory.Map(0, 65536);
        view.Data()[0] = 42;
        Say(toParent, "made");
        ::pause();
        return 0;
    });
    ASSERT_TRUE(creator.Expect("made"));
    // Killed while it waits in pause(), the creator runs no destructor, so nothing of its own
    // removes the name.
    creator.Kill();
    creator.Wait();

    SharedMemory memory;
    EXPECT_FALSE(memory.Open(name.c_str()));
    bool existed = true;
    // The new size is twice the dead creator's 65536, and existed must be false: the leftover is
    // neither joined nor reused.
    ASSERT_TRUE(memory.Create(name.c_str(), 131072, existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(memory.Size(), 131072u);
    MappedView view = memory.Map(0, 65536);
    ASSERT_TRUE(view);
    // The dead creator wrote 42 here.
    EXPECT_EQ(view.Data()[0], 0);
}
