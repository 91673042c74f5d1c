/*
 * Tests a two-way byte stream over shared memory, between two processes and within one. The
 * creator makes a named mapping of two halves, one ring per direction, and an opener joins it by
 * name. Read and Write move what they can and return the count at once, so callers loop, as
 * Exchange does. The last test writes broken headers into the mapping and expects both reading and
 * joining to refuse them.
 */
#include "groundwork/ipc/sharedmemorystream.h"

#include "groundwork/log/capturesink.h"
#include "platform/tests/childprocess.h"

#include <gtest/gtest.h>
#include <vector>

using testing_child::Child;
using testing_child::UniqueName;

namespace {

// A half of 65536 bytes, less 20 for its header, leaves 65516 bytes for data.
constexpr int kRing = 65536 - 20;

// Bytes that differ from position to position and between the two directions.
std::vector<char> Pattern(size_t size, uint32_t seed)
{
    std::vector<char> bytes(size);
    uint32_t state = seed;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Sends `out` and receives `in.size()` bytes at the same time, never waiting
// on the stream itself.
bool Exchange(SharedMemoryStream& stream, std::vector<char> const& out, std::vector<char>& in)
{
    size_t sent = 0;
    size_t received = 0;
    std::vector<char> chunk(7000);
    // Only rounds without progress count towards the limit, as any movement resets it. 200000
    // pauses of 100 microseconds give a stalled peer at least 20 seconds before the loop gives up.
    for (int idle = 0; (sent < out.size() || received < in.size()) && idle < 200000; ++idle) {
        bool moved = false;
        if (sent < out.size()) {
            // One megabyte is far more than a ring holds, so sending it all before reading could
            // leave both sides facing full rings. Each round therefore writes at most 50000 bytes
            // and then reads at most 7000.
            int const size = static_cast<int>(std::min<size_t>(out.size() - sent, 50000));
            int const count = stream.Write(const_cast<char*>(out.data() + sent), size);
            sent += static_cast<size_t>(count);
            moved = moved || count > 0;
        }
        if (received < in.size()) {
            int const count
                = stream.Read(in.data() + received, static_cast<int>(std::min(in.size() - received, chunk.size())));
            received += static_cast<size_t>(count);
            moved = moved || count > 0;
        }
        if (moved)
            idle = 0;
        else
            ::usleep(100);
    }
    return sent == out.size() && received == in.size();
}

} // namespace

TEST(SharedMemoryStream, MovesOneMegabyteEachWayBetweenTwoProcesses)
{
    std::string const name = UniqueName("sms-duplex");
    constexpr size_t kSize = 1 << 20;
    SharedMemoryStream creator;
    ASSERT_TRUE(creator.Create(name.c_str(), 65536));
    EXPECT_EQ(creator.NumListeners(), 0);

    // The child reports through its exit code which step failed: 1 for joining, 2 for the
    // exchange, 3 for wrong bytes. The mapping must exist before it starts, since Open looks it up
    // by name.
    Child opener([&](int) {
        SharedMemoryStream stream;
        if (!stream.Open(name.c_str()) || stream.NumListeners() != 1)
            return 1;
        std::vector<char> in(kSize);
        if (!Exchange(stream, Pattern(kSize, 2), in))
            return 2;
        return in == Pattern(kSize, 1) ? 0 : 3;
    });
    std::vector<char> in(kSize);
    EXPECT_TRUE(Exchange(creator, Pattern(kSize, 1), in));
    EXPECT_TRUE(in == Pattern(kSize, 2));
    // Waiting first makes sure the child has gone before its listener count is checked. The exit
    // code means something only if the child ended normally.
    int const status = opener.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(creator.NumListeners(), 0); // the opener closed when it ended
}

TEST(SharedMemoryStream, RingFillsWrapsAndEmpties)
{
    std::string const name = UniqueName("sms-ring");
    SharedMemoryStream creator;
    SharedMemoryStream opener;
    ASSERT_TRUE(creator.Create(name.c_str(), 1000));
    // Sizes are rounded up to whole multiples of 65536.
    EXPECT_EQ(creator.GetCorrectedBufferSize(1000), 65536);
    EXPECT_EQ(creator.GetCorrectedBufferSize(65537), 131072);
    ASSERT_TRUE(opener.Open(name.c_str()));
    EXPECT_EQ(creator.NumListeners(), 1);
    EXPECT_EQ(opener.NumListeners(), 1);

    char byte = 0;
    EXPECT_EQ(creator.Read(&byte, 1), 0);
    EXPECT_FALSE(creator.IsDataAvailable());

    std::vector<char> big = Pattern(70000, 3);
    // Of 70000 bytes only the 65516 that fit are taken; once the ring is full, Write returns 0
    // instead of waiting.
    EXPECT_EQ(opener.Write(big.data(), 70000), kRing);
    EXPECT_EQ(opener.Write(big.data(), 1), 0);
    EXPECT_TRUE(creator.IsDataAvailable());
    std::vector<char> got(kRing);
    EXPECT_EQ(creator.Read(got.data(), kRing - 5), kRing - 5);
    EXPECT_EQ(creator.Read(got.data() + kRing - 5, 100), 5);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), big.begin()));

    // Offsets now sit 0 bytes before the end; move them to 5 before and wrap.
    EXPECT_EQ(opener.Write(big.data(), kRing - 5), kRing - 5);
    EXPECT_EQ(creator.Read(got.data(), kRing), kRing - 5);
    std::vector<char> ten = Pattern(10, 4);
    // From offset 65511 the first five bytes fill the ring to its end and the other five continue
    // at its start.
    EXPECT_EQ(opener.Write(ten.data(), 10), 10);
    char back[10] {};
    EXPECT_EQ(creator.Read(back, 10), 10);
    EXPECT_TRUE(std::equal(ten.begin(), ten.end(), back));

    opener.Close();
    // A second Close must do nothing, or the listener would be subtracted twice and the count
    // would miss 0.
    opener.Close();
    EXPECT_EQ(creator.NumListeners(), 0);
    SharedMemoryStream nobody;
    EXPECT_FALSE(nobody.Open(UniqueName("sms-nobody").c_str()));
}

TEST(SharedMemoryStream, DamagedHeaderFromThePeerMovesNothing)
{
    std::string const name = UniqueName("sms-damaged");
    SharedMemoryStream creator;
    ASSERT_TRUE(creator.Create(name.c_str(), 65536));

    // Damage the header of the half the creator reads, as a hostile peer could.
    platform::SharedMemory raw;
    // Opens the stream's mapping directly under its full name, prefix included, to reach the
    // header bytes.
    ASSERT_TRUE(raw.Open((std::string("SMS_{3A7E262D-B83D-41a5-916D-E00317395BEA}") + name).c_str()));
    platform::MappedView top = raw.Map(0, 65536);
    ASSERT_TRUE(top);
    char* half = reinterpret_cast<char*>(top.Data());
    SharedMemoryStream::BufferInfo info;
    creator.GetBufferInfo(half, info);

    struct Case {
        char const* what;
        SharedMemoryStream::BufferInfo header;
    };
    // Each header breaks one field and leaves the others plausible. 65517 is just one past the
    // ring's 65516 bytes, so the bounds check has to be exact.
    Case const cases[] = {
        { "used beyond the ring", { 70000, 65536, 0, 0, 1 } },
        { "read offset beyond the ring", { 10, 65536, 65517, 0, 1 } },
        { "write offset beyond the ring", { 10, 65536, 0, 90000, 1 } },
        { "half size changed", { 10, 1 << 30, 0, 10, 1 } },
    };
    ox::log::CaptureSink sink;
    for (Case const& c : cases) {
        SharedMemoryStream::BufferInfo header = c.header;
        creator.SetBufferInfo(half, header);
        // Larger than any damaged fill count here, so the header check and not the caller's size
        // has to stop the read.
        std::vector<char> buffer(100000);
        EXPECT_EQ(creator.Read(buffer.data(), static_cast<int>(buffer.size())), 0) << c.what;
        EXPECT_FALSE(creator.IsDataAvailable()) << c.what;
    }
    EXPECT_TRUE(sink.Contains("SharedMemoryStream::Read: Damaged header"));

    // A peer cannot join with a half size that does not fit the mapping.
    SharedMemoryStream::BufferInfo huge { 0, 1 << 30, 0, 0, 0 };
    creator.SetBufferInfo(half, huge);
    SharedMemoryStream opener;
    // The mapping has two halves of 65536 bytes, 131072 in all, so a claimed half of 1 << 30 must
    // be refused before it is used.
    EXPECT_FALSE(opener.Open(name.c_str()));
    EXPECT_TRUE(sink.Contains("does not fit a mapping of 131072 bytes"));
}
