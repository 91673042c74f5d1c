/*
 * Checks the byte buffer that carries a server table's values. Values are appended as raw bytes,
 * and a second store that adopts a copy hands them back from the front, so reads must follow the
 * order of the writes. The other tests cover growth, a store without a buffer, and reads that find
 * too little data.
 */
#include "common/servertable/varstore.h"

#include "groundwork/log/capturesink.h"
#include "groundwork/money/xmoney.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(VarStore, ValuesKeepTheirWireFormAndReadBackInOrder)
{
    VarStore store;
    ASSERT_TRUE(store.Init());
    EXPECT_EQ(store.Capacity(), 20000u);
    store.AddLong(7);
    store.AddString("ab");
    store.AddDouble(1.5);
    ASSERT_EQ(store.Count(), 15u);
    // Four bytes of 7 with the low byte first, "ab" with its zero byte, then the eight bytes of
    // 1.5: 4 + 3 + 8 = 15.
    uint8_t const expected[15] = { 7, 0, 0, 0, 'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F };
    EXPECT_EQ(std::memcmp(store.Data(), expected, sizeof expected), 0);
    store.AddMoney(xmoney("12.5"));

    // Copied after AddMoney, so the money travels too. Adopt gets the array itself, and the test
    // doesn't delete it.
    auto* copy = new uint8_t[store.Count()];
    std::memcpy(copy, store.Data(), store.Count());
    uint32_t const size = store.Count();
    VarStore restored;
    restored.Adopt(copy, size);
    EXPECT_EQ(restored.GetLong(), 7u);
    EXPECT_STREQ(restored.GetString(), "ab");
    EXPECT_EQ(restored.GetDouble(), 1.5);
    EXPECT_EQ(restored.GetMoney(), xmoney("12.5"));
    // Each read takes its bytes off the count, which ends at 0.
    EXPECT_EQ(restored.Count(), 0u);
}

TEST(VarStore, GrowsInWholeBlocksOnceTheBytesReachTheCapacity)
{
    VarStore store;
    ASSERT_TRUE(store.Init());
    std::vector<char> text(19995, 'x');
    text.push_back('\0');
    store.AddString(text.data());
    ASSERT_EQ(store.Count(), 19996u);
    EXPECT_EQ(store.Capacity(), 20000u);
    // 19996 + 4 is exactly 20000: reaching the capacity is enough to add a block of 20000.
    store.AddLong(0xA1B2C3D4u);
    EXPECT_EQ(store.Capacity(), 40000u);
    EXPECT_EQ(store.Count(), 20000u);
    EXPECT_EQ(store.Data()[19996], 0xD4);

    VarStore empty;
    EXPECT_FALSE(empty.Reallocate(4)) << "no buffer, nothing to grow";
    empty.AddLong(1);
    EXPECT_EQ(empty.Count(), 0u);
}

TEST(VarStore, ReadsPastTheEndLeaveTheCursor)
{
    ox::log::CaptureSink log;
    VarStore store;
    // Three bytes are too few for a long or a double, and the failed reads leave the count at 3.
    store.Adopt(new uint8_t[3] { 'a', 'b', 'c' }, 3);
    EXPECT_EQ(store.GetString(), nullptr) << "no zero byte ends the text";
    EXPECT_TRUE(log.Contains("CServerTableBase::SSGetString: No string."));
    EXPECT_EQ(store.GetLong(), 0u);
    EXPECT_TRUE(log.Contains("CServerTableBase::SSGetLong() varStoreSize to small return 0"));
    EXPECT_EQ(store.GetDouble(), 0.0);
    EXPECT_EQ(store.Count(), 3u);

    VarStore nothing;
    EXPECT_EQ(nothing.GetString(), nullptr);
    EXPECT_EQ(nothing.GetMoney(), xmoney(0));
}
