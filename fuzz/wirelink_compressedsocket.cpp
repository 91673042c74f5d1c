/*
 * Feeds the fuzz input through a server-side compressed socket and reads the result in chunks of
 * changing size. The input sits in static members of the in-memory socket, which outlive a run and
 * so must be set again before the first Recv. Reading ends on a failed call, on a round without
 * progress or after 10000 rounds.
 */
#include "groundwork/testing/hostglobals.h"
#include "wirelink/socket/compressedsocketimpl.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Hands out the fuzz input as a peer would, in pieces of varying size.
class MemorySocket : public Socket {
public:
    bool Recv(char* buffer, uint32_t& length, uint32_t maximum) override
    {
        if (!buffer || length >= maximum || s_at >= s_size)
            return true;
        // Sizes depend only on the position, so a run repeats exactly: with room to spare, the
        // first pieces are 1, 220 and 100 bytes.
        size_t piece = std::min<size_t>({ maximum - length, s_size - s_at, 1 + (s_at * 7919) % 700 });
        std::memcpy(buffer + length, s_data + s_at, piece);
        s_at += piece;
        length += static_cast<uint32_t>(piece);
        return true;
    }
    bool Send(char const*, uint32_t& length, uint32_t maximum) override
    {
        length = maximum;
        return true;
    }

    static inline uint8_t const* s_data = nullptr;
    static inline size_t s_size = 0;
    static inline size_t s_at = 0;
};

} // namespace

template class CompressedSocket<MemorySocket>;

// The receive side of a server-side compressed socket, plain switch included.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static HostGlobals host;
    SetCompressedBlockLimit(1u << 20);
    MemorySocket::s_data = data;
    MemorySocket::s_size = size;
    MemorySocket::s_at = 0;
    CompressedSocket<MemorySocket> socket(true);
    char buffer[1024];
    for (int round = 0; round < 10000; ++round) {
        uint32_t length = 0;
        size_t const before = MemorySocket::s_at;
        if (!socket.Recv(buffer, length, 1 + static_cast<uint32_t>(round * 131 % sizeof buffer)))
            break;
        // Input can be consumed before it yields output, so an empty buffer alone does not end the
        // loop.
        if (length == 0 && MemorySocket::s_at == before)
            break;
    }
    socket.Close(false);
    return 0;
}
