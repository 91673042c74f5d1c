/*
 * Checks a buffer that keeps small contents inside itself and moves to the heap when a request
 * exceeds the inline size. The tests follow the contents through growth, a smaller request,
 * copying and assignment.
 */
#include "groundwork/container/smartbuffer.h"

#include <gtest/gtest.h>

TEST(SmartBuffer, MovesToTheHeapOnceAndNeverBack)
{
    SmartBuffer<int, 256> buffer;
    int* inlineStorage = buffer.Reserve(100);
    ASSERT_NE(inlineStorage, nullptr);
    EXPECT_TRUE(buffer.IsInline());
    EXPECT_EQ(buffer.GetCapacity(), 256);
    // All 256 elements may be written although 100 were requested, because the inline capacity is
    // usable in full.
    for (int i = 0; i < 256; ++i)
        inlineStorage[i] = i * 3;

    int* heap = buffer.Reserve(300);
    ASSERT_NE(heap, nullptr);
    EXPECT_NE(heap, inlineStorage);
    EXPECT_EQ(buffer.GetCapacity(), 300);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(heap[i], i * 3);
    // Marks the last element of the 300, to show that growing to 5000 copies the whole old
    // capacity.
    heap[299] = 7;

    EXPECT_EQ(buffer.Reserve(10), buffer.Data());
    EXPECT_FALSE(buffer.IsInline());
    EXPECT_EQ(buffer.GetCapacity(), 300);
    int* grown = buffer.Reserve(5000);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[299], 7);
}

TEST(SmartBuffer, CopiesHoldTheirOwnStorage)
{
    SmartBuffer<char, 8> small;
    small.Reserve(8)[7] = 'x';
    SmartBuffer<char, 8> smallCopy(small);
    EXPECT_TRUE(smallCopy.IsInline());
    EXPECT_EQ(smallCopy.Data()[7], 'x');

    SmartBuffer<char, 8> large;
    large.Reserve(20)[19] = 'y';
    SmartBuffer<char, 8> target;
    target.Reserve(40);
    target = large;
    // Assignment takes over the source's capacity, so the 40 reserved before shrinks to 20.
    EXPECT_EQ(target.GetCapacity(), 20);
    EXPECT_NE(target.Data(), large.Data());
    EXPECT_EQ(target.Data()[19], 'y');

    auto& alias = target;
    // Self-assignment must keep the contents; freeing the old storage before copying from it would
    // lose the 'y'.
    target = alias;
    EXPECT_EQ(target.Data()[19], 'y');
}
