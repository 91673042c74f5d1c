/*
 * Checks a pool that keeps freed objects in a ring and hands them out again. Four callbacks make,
 * release, take and return objects, and shared counters record their calls, which SetUp clears
 * before each test. A pool with an idle time also joins a service list in the host globals, where
 * xHandlerObjPools refills it to its minimum and slowly removes the surplus. The timed test
 * advances a fake clock and updates the tick before it runs that service.
 */
#include "groundwork/container/llist.h"
#include "groundwork/container/objpool.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/hostglobals.h"

#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

// Objects are ints; the counters see every callback.
struct Counters {
    int made = 0;
    int released = 0;
    int taken = 0;
    int returned = 0;
};
Counters s_count;

void* Make()
{
    ++s_count.made;
    return new int(0);
}
void Release(void* object)
{
    ++s_count.released;
    delete static_cast<int*>(object);
}
void OnTake(void*) { ++s_count.taken; }
void OnReturn(void*) { ++s_count.returned; }

// The host globals are a member, so each test has its own block and service list.
class ObjPoolTest : public ::testing::Test {
protected:
    void SetUp() override { s_count = {}; }
    HostGlobals m_host;
};

} // namespace

TEST_F(ObjPoolTest, RingKeepsCapacityLessOneAndReleasesTheRest)
{
    {
        CObjPool pool;
        // No minimum and an idle time of -1: nothing is made in advance and the pool never
        // shrinks.
        ASSERT_EQ(pool.Init(0, -1, 256, Make, Release, OnTake, OnReturn), 1);
        std::vector<void*> objects;
        for (int i = 0; i < 256; ++i)
            objects.push_back(pool.Alloc());
        EXPECT_EQ(s_count.made, 256);
        EXPECT_EQ(s_count.taken, 256);
        for (void* object : objects)
            pool.Free(object);
        // One slot of the ring stays empty, so a capacity of 256 holds 255 objects.
        EXPECT_EQ(pool.GetHeldCount(), 255u);
        EXPECT_EQ(s_count.released, 1) << "the 256th Free in a row releases its object";

        // Reuse: the ring hands its objects out again before making new ones.
        void* again = pool.Alloc();
        EXPECT_EQ(again, objects[0]);
        EXPECT_EQ(s_count.made, 256);
        pool.Free(again);
        EXPECT_EQ(m_host.Block().objectPools, nullptr) << "a pool that never shrinks takes no service";
    }
    EXPECT_EQ(s_count.released, 256);
    // 256 frees and the one repeated free make 257; the other 255 come as the pool ends, one for
    // each object it still holds.
    EXPECT_EQ(s_count.returned, 256 + 1 + 255);
}

TEST_F(ObjPoolTest, InitRejectsWhatWouldBreakTheRing)
{
    ox::log::CaptureSink sink;
    struct Case {
        uint32_t minimum;
        uint32_t capacity;
        CObjPool::AllocateFunction allocate;
        CObjPool::ObjectFunction release;
    };
    // Capacity 0 or 1 leaves no room for an object, and a minimum of 4 cannot be met by a ring of
    // 4, which holds 3. Both the make and release functions are required.
    for (Case const& c : { Case { 0, 0, Make, Release }, Case { 0, 1, Make, Release }, Case { 4, 4, Make, Release },
             Case { 0, 8, nullptr, Release }, Case { 0, 8, Make, nullptr } }) {
        CObjPool pool;
        EXPECT_EQ(pool.Init(c.minimum, -1, c.capacity, c.allocate, c.release, nullptr, nullptr), 0)
            << "capacity " << c.capacity;
        // After a refused Init the pool stays usable in a harmless way: Alloc gives null and Free
        // accepts null.
        EXPECT_EQ(pool.Alloc(), nullptr);
        pool.Free(nullptr);
    }
    EXPECT_TRUE(sink.Contains("container.objpool: CObjPool::Init: "));
    CObjPool pool;
    ASSERT_EQ(pool.Init(0, -1, 4, Make, Release, nullptr, nullptr), 1);
    EXPECT_EQ(pool.Init(0, -1, 4, Make, Release, nullptr, nullptr), 0);
    EXPECT_EQ(s_count.made, 0);
}

TEST_F(ObjPoolTest, ServiceRefillsPerFrameAndShrinksPerIdlePeriod)
{
    FakeClock clock;
    Tick(true).Update();
    CObjPool pool;
    // Init fills the pool up to its minimum of 2 at once.
    ASSERT_EQ(pool.Init(2, 1000, 16, Make, Release, nullptr, nullptr), 1);
    EXPECT_EQ(pool.GetHeldCount(), 2u);
    ASSERT_NE(m_host.Block().objectPools, nullptr);

    // Taking the stock out: one new object per frame until the minimum is back.
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    xHandlerObjPools();
    EXPECT_EQ(pool.GetHeldCount(), 1u);
    xHandlerObjPools();
    EXPECT_EQ(pool.GetHeldCount(), 2u);
    xHandlerObjPools();
    EXPECT_EQ(pool.GetHeldCount(), 2u);

    // Three above the minimum: one goes a little after each idle second.
    pool.Free(a);
    pool.Free(b);
    // Alloc_FromSystem makes a new object even though the ring has stock, which brings the count
    // from 4 to 5.
    pool.Free(pool.Alloc_FromSystem());
    ASSERT_EQ(pool.GetHeldCount(), 5u);
    // Each removal starts the idle second again. 900 ms is too early and 1100 removes one; then
    // 500 is too early and 500 + 600 removes the next; then 900 and 1100 likewise. The last 5000
    // ms remove nothing, as the minimum of 2 is reached.
    uint32_t const expected[] = { 5, 4, 4, 3, 3, 2, 2 };
    uint32_t const advance[] = { 900, 200, 500, 600, 900, 200, 5000 };
    for (size_t i = 0; i < std::size(advance); ++i) {
        clock.Advance(advance[i]);
        Tick(true).Update();
        xHandlerObjPools();
        // A second call at the same time must not remove another object.
        xHandlerObjPools();
        EXPECT_EQ(pool.GetHeldCount(), expected[i]) << "step " << i;
    }

    SetUsingObjectPools(false);
    void* taken = pool.Alloc_FromPool();
    xHandlerObjPools();
    EXPECT_EQ(pool.GetHeldCount(), 1u) << "switched off, the service does nothing";
    SetUsingObjectPools(true);
    pool.Free(taken);
}

TEST_F(ObjPoolTest, DestroyedPoolLeavesTheServiceList)
{
    {
        CObjPool pool;
        ASSERT_EQ(pool.Init(1, 100, 8, Make, Release, nullptr, nullptr), 1);
        EXPECT_EQ(m_host.Block().objectPools->GetNumNodes(), 1);
    }
    // The list outlives the pool, so a destroyed pool left in it would be visited by the next
    // service call.
    EXPECT_EQ(m_host.Block().objectPools->GetNumNodes(), 0);
    xHandlerObjPools();
    EXPECT_EQ(s_count.made, s_count.released);
}
