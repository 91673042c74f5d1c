#include "groundwork/machine/cpuinfo.h"
#include "groundwork/machine/fastmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(CpuInfo, FeaturesNeedCpuId)
{
    if (!CCPUInfo::HasCPUID()) {
        EXPECT_EQ(CCPUInfo::HasMMX(), 0);
        EXPECT_EQ(CCPUInfo::HasSSE(), 0);
        return;
    }
#if defined(__x86_64__)
    // Every x86-64 processor has both.
    EXPECT_EQ(CCPUInfo::HasMMX(), 1);
    EXPECT_EQ(CCPUInfo::HasSSE(), 1);
    EXPECT_EQ(CFastMem::memcpy, &CFastMem::memcpySSE);
#endif
}

TEST(FastMem, CopiesLikeAPlainCopy)
{
    for (size_t const count : { 0, 1, 63, 64, 65, 4096, 4097, 10000 }) {
        // Odd offsets keep the copy honest about unaligned ends.
        std::vector<unsigned char> source(count + 3);
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i * 31 + 7);
        std::vector<unsigned char> viaSse(count + 3, 0xEE);
        std::vector<unsigned char> viaPointer(count + 3, 0xEE);
        EXPECT_EQ(CFastMem::memcpySSE(viaSse.data() + 1, source.data() + 2, count), viaSse.data() + 1);
        CFastMem::memcpy(viaPointer.data() + 1, source.data() + 2, count);
        std::vector<unsigned char> expected(count + 3, 0xEE);
        std::memcpy(expected.data() + 1, source.data() + 2, count);
        EXPECT_EQ(viaSse, expected) << count;
        EXPECT_EQ(viaPointer, expected) << count;
        CFastMem::Precache(source.data(), static_cast<uint32_t>(source.size()));
        CFastMem::PrecacheMMX(source.data(), static_cast<uint32_t>(source.size()));
    }
}

} // namespace
