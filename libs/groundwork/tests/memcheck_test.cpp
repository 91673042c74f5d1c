/*
 * Tests the checking allocator, its new-handler calls, its exit report and the hash map in the
 * same library. DebugOutput captures what the checker prints, so a test can damage a block, free
 * it and read the resulting warning. The counters are shared by the whole process, so tests
 * compare them with values taken at their start. The leak report appears only when a process ends,
 * so that test runs in a child and reads the text back.
 */
#include "groundwork/memcheck/hashmap.h"
#include "groundwork/memcheck/memcheck.h"

#include "groundwork/log/capturesink.h"
#include "platform/system/debugoutput.h"
#include "platform/tests/childprocess.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <new>

using testing_child::Child;

namespace {

// Collects the debug output while it lives.
class DebugOutput {
public:
    DebugOutput()
    {
        // The handler keeps this object's address, which is why the class cannot be copied and the
        // destructor must clear the handler.
        platform::SetDebugOutputHandlerForTesting(
            [](char const* text, void* self) { static_cast<DebugOutput*>(self)->m_text += text; }, this);
    }
    ~DebugOutput() { platform::SetDebugOutputHandlerForTesting(nullptr, nullptr); }
    DebugOutput(DebugOutput const&) = delete;
    DebugOutput& operator=(DebugOutput const&) = delete;

    std::string const& Text() const { return m_text; }

private:
    std::string m_text;
};

} // namespace

TEST(Memcheck, OverwrittenWallsAreReportedWithTheAllocatingSite)
{
    DebugOutput output;
    auto* back = static_cast<char*>(CheckedMalloc(10, "table.cpp", 41));
    ASSERT_NE(back, nullptr);
    // Valid indexes are 0 to 9, so 10 is the first byte of the back wall. The damage is reported
    // when the block is freed.
    back[10] = 'X';
    CheckedFree(back);
    EXPECT_NE(output.Text().find(
                  "\nWarning memory overwriting (back wall). Allocated at:\ntable.cpp(41)\noverwritten wall is: X"),
        std::string::npos)
        << output.Text();
    EXPECT_EQ(output.Text().find("front wall"), std::string::npos);

    auto* front = static_cast<char*>(CheckedMalloc(10, "seat.cpp", 7));
    ASSERT_NE(front, nullptr);
    // The byte just before the block is the last one of the front wall.
    front[-1] = 'Y';
    CheckedFree(front);
    EXPECT_NE(output.Text().find("(front wall). Allocated at:\nseat.cpp(7)\n"), std::string::npos);
    // The spelling has to match the printed text letter for letter.
    EXPECT_NE(output.Text().find("orginal     wall is: "), std::string::npos);

    size_t const before = output.Text().size();
    auto* clean = static_cast<char*>(CheckedMalloc(16, "ok.cpp", 1));
    std::memset(clean, 0, 16);
    CheckedFree(clean);
    CheckedFree(std::malloc(8)); // not the checker's: released quietly
    CheckedFree(nullptr);
    EXPECT_EQ(output.Text().size(), before);
}

TEST(Memcheck, CountsAndTheOverflowingSize)
{
    // Blocks allocated earlier in the process may still be counted, so only differences from these
    // values are checked.
    uint32_t const blocks = GetNumAllocCurrent();
    uint32_t const bytes = GetNumAllocBytesCurrent();
    void* a = CheckedMalloc(100, "a.cpp", 1);
    void* b = CheckedMalloc(200, "a.cpp", 2);
    void* c = CheckedMalloc(300, "a.cpp", 3);
    CheckedFree(b);
    EXPECT_EQ(GetNumAllocCurrent(), blocks + 2);
    EXPECT_GE(GetNumAllocPeak(), blocks + 3);
    // 100 + 300 bytes remain after b is freed; the guard walls are not counted. The peaks are
    // tested with at least, since earlier tests may have pushed them higher.
    EXPECT_EQ(GetNumAllocBytesCurrent(), bytes + 400);
    EXPECT_GE(GetNumAllocBytesPeak(), bytes + 600);
    CheckedFree(a);
    CheckedFree(c);

    ox::log::CaptureSink sink;
    // 0xFFFFFFF0 is only 16 below 2^32, so adding the walls would wrap to a small size. The
    // request is refused with null and a log line, and the counts stay unchanged.
    EXPECT_EQ(CheckedMalloc(0xFFFFFFF0u, "huge.cpp", 9), nullptr);
    EXPECT_TRUE(sink.Contains("CheckedMalloc: Size 4294967280 with its guard walls does not fit 32 bits: huge.cpp(9)"));
    EXPECT_EQ(GetNumAllocCurrent(), blocks);
}

TEST(Memcheck, NewHandler)
{
    EXPECT_FALSE(CallNewHandlerNoThrow(8));
    EXPECT_THROW(CallNewHandlerThrow(8), std::bad_alloc);
    // A nonzero return means the handler could help: 8 is under 100 and succeeds, while 500 gets 0
    // and makes the throwing form throw.
    NewHandler const previous = SetNewHandler([](uint32_t size) { return size < 100 ? 1 : 0; });
    EXPECT_EQ(previous, nullptr);
    EXPECT_TRUE(CallNewHandlerNoThrow(8));
    EXPECT_NO_THROW(CallNewHandlerThrow(8));
    EXPECT_THROW(CallNewHandlerThrow(500), std::bad_alloc);
    // The handler is global, so it is put back for the tests that follow.
    SetNewHandler(previous);
}

// A process that ends with blocks still allocated reports them at exit, and
// only the sites above 1 MiB under the statistics.
TEST(Memcheck, LeaksAreReportedAtExit)
{
    Child child([](int toParent) -> int {
        platform::SetDebugOutputHandlerForTesting(
            [](char const* text, void* fd) {
                // The context pointer carries the descriptor itself, so it is converted back to an
                // integer, not followed.
                [[maybe_unused]] ssize_t const written
                    = ::write(static_cast<int>(reinterpret_cast<intptr_t>(fd)), text, std::strlen(text));
            },
            reinterpret_cast<void*>(static_cast<intptr_t>(toParent)));
        void* kept[3] = { CheckedMalloc(10, "lobby.cpp", 10), CheckedMalloc(20, "lobby.cpp", 20),
            CheckedMalloc(30, "lobby.cpp", 30) };
        CheckedFree(kept[1]);
        // A null file name is reported as an unknown location. Six bytes hold "chips" with its
        // terminator, so the dump shows the whole word.
        auto* unknown = static_cast<char*>(CheckedMalloc(6, nullptr, -1));
        std::memcpy(unknown, "chips", 6);
        CheckedFree(CheckedMalloc(3 << 20, "big.cpp", 5)); // peaks at 3 MiB
        CheckedFree(CheckedMalloc(1 << 20, "small.cpp", 6)); // exactly 1 MiB: not listed
        // A normal exit is needed here, because the report is produced by code that runs at exit.
        std::exit(0);
    });
    // Reading comes before waiting, since a child blocked on a full pipe could not exit.
    std::string const report = child.ReadAll();
    child.Wait();
    auto const at = [&](char const* text) { return report.find(text); };
    ASSERT_NE(at(" ----------- MemCheck Start -------------\n"), std::string::npos) << report;
    // The peak counts include whatever this test binary allocated before the fork.
    EXPECT_NE(at("Total number of allocations      : "), std::string::npos) << report;
    EXPECT_NE(at("!!! Warning! Memory is still allocated:\n"), std::string::npos);
    EXPECT_NE(at("\nlobby.cpp(10) : size(10)"), std::string::npos);
    EXPECT_NE(at("\nlobby.cpp(30) : size(30)"), std::string::npos);
    EXPECT_EQ(at("lobby.cpp(20)"), std::string::npos);
    EXPECT_NE(at("\nUnknown location : size(6) dump: 'chips'"), std::string::npos);
    EXPECT_NE(at("Allocation Statistics:\n\nbig.cpp(5) : alloc peak 3145728 (3072 Kb)"), std::string::npos) << report;
    EXPECT_EQ(at("small.cpp"), std::string::npos);
    EXPECT_NE(at(" ----------- MemCheck End   -------------\n"), std::string::npos);
}

TEST(Memcheck, HashMapGrowsThroughItsSizes)
{
    struct Hash {
        size_t operator()(int key) const { return static_cast<size_t>(key); }
    };
    struct Equal {
        bool operator()(int a, int b) const { return a == b; }
    };
    memcheck::HashMap<int, int, Hash, Equal> map;
    EXPECT_EQ(map.BucketCount(), 37u);
    // The map may hold as many entries as buckets: 37 fit, and the next insert grows it to 79. The
    // lookups afterwards show that the older entries survived the move.
    for (int i = 0; i < 37; ++i)
        ASSERT_NE(map.Insert(i, i * 2), nullptr);
    EXPECT_EQ(map.BucketCount(), 37u);
    map.Insert(37, 74); // the 38th entry would exceed 37 buckets
    EXPECT_EQ(map.BucketCount(), 79u);
    for (int i = 0; i < 38; ++i)
        ASSERT_NE(map.Find(i), nullptr);
    EXPECT_EQ(*map.Find(20), 40);
    EXPECT_TRUE(map.Remove(20));
    EXPECT_FALSE(map.Remove(20));
    EXPECT_EQ(map.Find(20), nullptr);
    EXPECT_EQ(map.Count(), 37u);
}
