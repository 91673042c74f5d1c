#pragma once

#include "groundwork/container/smartbuffer.h"
#include "wirelink/socket/socket.h"
#include "wirelink/socket/sslsocket.h"

#include <cstdint>
#include <memory>

// A socket that compresses its stream: every Send becomes one QuickLZ block
// (streaming, so blocks refer back to earlier ones of the same direction),
// and Recv hands out the expanded bytes in whatever portions are asked for.
// Each object serves one connection.
//
// A socket made by accepting (server) also takes a plain stream: when the
// connection begins with a proxy location record, compression is off for it
// in both directions. A block that is malformed, claims 9 bytes or fewer, or
// claims more than the block limit breaks the stream: the socket fails and
// its owner closes it.
template<typename T> class CompressedSocket : public T {
public:
    explicit CompressedSocket(bool server);
    ~CompressedSocket() override;

    bool Recv(char* buffer, uint32_t& length, uint32_t maximum) override;
    // Takes everything given at once as one block (at most the block limit
    // per call) and moves it out in this and later calls of Send or Recv;
    // no new bytes are taken while a block is still on its way.
    bool Send(char const* buffer, uint32_t& length, uint32_t maximum) override;
    [[nodiscard]] bool HasUnsentBytes() const override { return m_outPos < m_outSize; }
    void LogState(std::stringstream& stream) const override;
    SocketBase* NewInstance(platform::SocketHandle handle) const override;

    using SocketBase::DoIO;
    using SocketBase::Recv;
    using SocketBase::Send;

private:
    bool DoIO();
    bool ReceiveBlockPart();
    bool Broken(char const* reason, uint32_t size, uint32_t plainSize);

    SmartBuffer<char, 1> m_inRaw;
    uint32_t m_inRawPos { 0 };
    uint32_t m_inRawSize { 9 };
    SmartBuffer<char, 1> m_in;
    uint32_t m_inPos { 0 };
    uint32_t m_inSize { 0 };
    std::unique_ptr<char[]> m_decompressState;
    SmartBuffer<char, 1> m_out;
    std::unique_ptr<char[]> m_compressState;
    uint32_t m_outPos { 0 };
    uint32_t m_outSize { 0 };
    bool m_server;
    bool m_compression { true };
    bool m_firstMessage { true };
};

extern template class CompressedSocket<Socket>;
extern template class CompressedSocket<SSLSocket>;

// The largest block, framed or expanded, that compressed sockets send or
// accept (16 MiB unless set; at least 4,096 bytes).
void SetCompressedBlockLimit(uint32_t bytes);
[[nodiscard]] uint32_t GetCompressedBlockLimit();
