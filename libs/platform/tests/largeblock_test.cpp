/*
 * Requests blocks of several sizes, fills each one completely and reads back the last byte; zero
 * bytes must still give a non-null pointer.
 */
#include "platform/system/largeblock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(LargeBlock, SmallAndLargeBlocksHoldTheirBytes)
{
    // The 3 bytes past 5 MiB make the last size no multiple of the 2 MiB alignment.
    for (size_t bytes : { size_t { 0 }, size_t { 1000 }, size_t { 2 } << 20, (size_t { 5 } << 20) + 3 }) {
        platform::LargeBlock block(bytes);
        ASSERT_NE(block.Data(), nullptr) << bytes;
        auto* data = static_cast<uint8_t*>(block.Data());
        std::memset(data, 0xA5, bytes);
        if (bytes > 0) {
            EXPECT_EQ(data[bytes - 1], 0xA5) << bytes;
        }
        // Large ones start on a large page, so that the advice covers them.
        if (bytes >= (size_t { 2 } << 20)) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % (size_t { 2 } << 20), 0u) << bytes;
        }
    }
}
