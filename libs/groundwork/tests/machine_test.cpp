/*
 * Checks processor feature flags, the fast memory copy and the device id against facts that hold
 * on whatever machine runs the tests. The copy is compared with a standard one, both by direct
 * call and through the CFastMem::memcpy pointer. The device id is checked for repeatability and
 * rebuilt from the texts the object exposes, since its actual value differs between machines.
 */
#include "groundwork/checksum/crc32.h"
#include "groundwork/machine/cpuinfo.h"
#include "groundwork/machine/deviceid.h"
#include "groundwork/machine/fastmem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
        // Three spare bytes stay 0xEE around the copy, one before and two after, so comparing
        // whole buffers also catches writes outside the range.
        std::vector<unsigned char> viaSse(count + 3, 0xEE);
        std::vector<unsigned char> viaPointer(count + 3, 0xEE);
        EXPECT_EQ(CFastMem::memcpySSE(viaSse.data() + 1, source.data() + 2, count), viaSse.data() + 1);
        CFastMem::memcpy(viaPointer.data() + 1, source.data() + 2, count);
        std::vector<unsigned char> expected(count + 3, 0xEE);
        std::copy_n(source.begin() + 2, count, expected.begin() + 1);
        EXPECT_EQ(viaSse, expected) << count;
        EXPECT_EQ(viaPointer, expected) << count;
        // Prefetching leaves no result to compare, so these calls only have to return for each
        // size.
        CFastMem::Precache(source.data(), static_cast<uint32_t>(source.size()));
        CFastMem::PrecacheMMX(source.data(), static_cast<uint32_t>(source.size()));
    }
}

} // namespace

namespace {

TEST(DeviceId, StableAndBuiltFromItsTexts)
{
    DeviceId first;
    DeviceId second;
    uint32_t const id = first.GetDeviceId();
    EXPECT_EQ(second.GetDeviceId(), id);
    // Asking the same object again starts from scratch.
    EXPECT_EQ(first.GetDeviceId(), id);
    EXPECT_EQ(first.GetDiskSerial(), second.GetDiskSerial());

    // The volume serial is only asked for when the disk reports none.
    EXPECT_TRUE(first.GetDiskSerial().empty() || first.GetVolumeSerial().empty());
    if (!first.GetVolumeSerial().empty()) {
        EXPECT_EQ(first.GetVolumeSerial().size(), 9u);
        EXPECT_EQ(first.GetVolumeSerial()[4], '-');
    }
    if (!first.GetAdapterAddress().empty()) {
        // Eight hex pairs and seven dashes make 23 characters; the first six pairs fill 17 of
        // them.
        EXPECT_EQ(first.GetAdapterAddress().size(), 23u);
        EXPECT_EQ(first.GetAdapterAddress().substr(17), "-00-00") << "six-byte address ends in two zero bytes";
    }
    // The order of the three texts matters, because the id is the CRC of their concatenation. With
    // no text at all the id is 0.
    std::string const text = first.GetDiskSerial() + first.GetVolumeSerial() + first.GetAdapterAddress();
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(text.data()), static_cast<uint32_t>(text.size()), crc, 1);
    EXPECT_EQ(id, text.empty() ? 0u : crc);
}

void ComputeAgainIn(uint32_t expected)
{
    DeviceId device;
    // The exit status carries the verdict to the parent process, and _Exit skips the exit handlers
    // and static destructors.
    std::_Exit(device.GetDeviceId() == expected ? 0 : 1);
}

TEST(DeviceId, SameInAnotherProcess)
{
    DeviceId device;
    EXPECT_EXIT(ComputeAgainIn(device.GetDeviceId()), ::testing::ExitedWithCode(0), "");
}

TEST(DeviceId, DecodesSwappedHexSerials)
{
    struct Case {
        char const* text;
        char const* serial;
    };
    // In "2020574457" the word 5744 becomes "DW" and the odd byte 57 stays in place as "W". Zero
    // bytes and the non-hex pair add nothing, so "0000zz41" leaves "A".
    Case const cases[] = {
        { "", "" },
        // Each word's two bytes come swapped: "3153" is "S1".
        { "31533332", "S123" },
        { "20204457", "  WD" },
        { "2020574457", "  DWW" },
        { "0000zz41", "A" },
        { "6162", "ba" },
        { "61", "a" },
    };
    for (auto const& c : cases) {
        DeviceId device;
        device.DecodeHDNumber(c.text);
        EXPECT_EQ(device.GetDiskSerial(), c.serial) << c.text;
    }
}

} // namespace
