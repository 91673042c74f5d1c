/*
 * Keeps the process-wide block limit, clamped between 4,096 bytes and 1 GiB, and instantiates the
 * compressed socket once for plain and once for SSL sockets.
 */
#include "wirelink/socket/compressedsocketimpl.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<uint32_t> s_blockLimit { 16u * 1024u * 1024u };

} // namespace

void SetCompressedBlockLimit(uint32_t bytes)
{
    s_blockLimit.store(std::clamp<uint32_t>(bytes, 4096u, 0x40000000u), std::memory_order_relaxed);
}

uint32_t GetCompressedBlockLimit() { return s_blockLimit.load(std::memory_order_relaxed); }

template class CompressedSocket<Socket>;
template class CompressedSocket<SSLSocket>;
