/*
 * Turns a byte stream into QuickLZ blocks and back, on top of the base socket's own Recv and Send.
 * Both directions share one DoIO, so a call of either Recv or Send also advances the other side.
 * Incoming bytes gather in m_inRaw, header first, are expanded into m_in and copied to the caller;
 * outgoing bytes are framed in m_out and drained from there. Blocks have to be processed in stream
 * order, because the codec states carry over from one to the next.
 */
#pragma once

// The member definitions of CompressedSocket, for the two socket kinds the
// library instantiates and for stand-in sockets of tests and fuzz targets.

#include "groundwork/compress/quicklz.h"
#include "groundwork/log/log.h"
#include "wirelink/socket/compressedsocket.h"
#include "wirelink/socket/socketmultiplexbase.h"

#include <algorithm>
#include <cstring>

namespace compressedsocket {

inline ox::log::Log const& Log()
{
    static ox::log::Log const log("com.compressedsocket");
    return log;
}

inline constexpr uint32_t kHeader = quicklz::kLongHeaderSize;
inline constexpr uint32_t kInitialRaw = 512;

} // namespace compressedsocket

// Each direction has its own codec state, zeroed here because a stream starts without history.
// Clearing or sharing one later would break the references that following blocks make to earlier
// data.
template<typename T>
CompressedSocket<T>::CompressedSocket(bool server)
    : m_decompressState(new char[quicklz::kScratchSize]())
    , m_compressState(new char[quicklz::kScratchSize]())
    , m_server(server)
{
    m_inRaw.Reserve(compressedsocket::kInitialRaw);
}

template<typename T> CompressedSocket<T>::~CompressedSocket() = default;

template<typename T> bool CompressedSocket<T>::Broken(char const* reason, uint32_t size, uint32_t plainSize)
{
    if (SocketMultiplexBase* record = this->GetMux())
        record->SetErrorEvent();
    return compressedsocket::Log().Error(
        "CompressedSocket<T>::DoIO: Broken stream: %s (block %u bytes, plain %u bytes).", reason,
        static_cast<unsigned>(size), static_cast<unsigned>(plainSize));
}

template<typename T> bool CompressedSocket<T>::ReceiveBlockPart()
{
    if (!m_compression) {
        // A plain stream has no blocks: take what fits.
        uint32_t const capacity = static_cast<uint32_t>(m_inRaw.GetCapacity());
        if (m_inRawPos < capacity && !T::Recv(m_inRaw.Data(), m_inRawPos, capacity))
            return compressedsocket::Log().Error("CompressedSocket<T>::DoIO: Recv Failed (1).");
        return true;
    }
    // A complete block stays here until Recv has handed out its last byte. Until then nothing more
    // is read, so a slow caller never has more than one block waiting in this object.
    if (m_inRawPos >= m_inRawSize)
        return true;
    if (!T::Recv(m_inRaw.Data(), m_inRawPos, m_inRawSize))
        return compressedsocket::Log().Error("CompressedSocket<T>::DoIO: Recv Failed (1).");
    if (m_inRawSize != compressedsocket::kHeader || m_inRawPos != compressedsocket::kHeader)
        return true;

    if (m_server && m_firstMessage) {
        m_firstMessage = false;
        // The five bytes compared include the literal's closing zero. On a match the bytes already
        // read stay in m_inRaw as the start of the plain data.
        if (std::memcmp(m_inRaw.Data(), "PLOC", 5) == 0)
            m_compression = false;
    }
    if (!m_compression) {
        uint32_t const capacity = static_cast<uint32_t>(m_inRaw.GetCapacity());
        if (!T::Recv(m_inRaw.Data(), m_inRawPos, capacity))
            return compressedsocket::Log().Error("CompressedSocket<T>::DoIO: Recv Failed (2).");
        return true;
    }
    uint32_t const size = qlz_size_compressed(m_inRaw.Data());
    uint32_t const plainSize = qlz_size_decompressed(m_inRaw.Data());
    uint32_t const limit = GetCompressedBlockLimit();
    // A size of 9 would leave m_inRawSize equal to the header length, and a finished block could
    // no longer be told from a finished header.
    if (size <= compressedsocket::kHeader)
        return Broken("header claims 9 bytes or fewer", size, plainSize);
    // Both figures come from the peer, so they are checked before memory is reserved for them.
    // With the default limit a plain size of 16,777,216 passes and 16,777,217 breaks the stream.
    if (size > limit + quicklz::kCompressionReserve || plainSize == 0 || plainSize > limit)
        return Broken("sizes out of range", size, plainSize);
    // The header bytes must survive this growth, as Decompress later reads the block from its
    // first byte.
    if (!m_inRaw.Reserve(static_cast<int32_t>(size)))
        return compressedsocket::Log().Error("CompressedSocket<T>::DoIO: Out of memory for a block of %u bytes.", size);
    m_inRawSize = size;
    if (!T::Recv(m_inRaw.Data(), m_inRawPos, m_inRawSize))
        return compressedsocket::Log().Error("CompressedSocket<T>::DoIO: Recv Failed (2).");
    return true;
}

template<typename T> bool CompressedSocket<T>::DoIO()
{
    if (!ReceiveBlockPart())
        return false;
    if (m_outPos < m_outSize && !T::Send(m_out.Data(), m_outPos, m_outSize))
        return compressedsocket::Log().Error("CompressedSocket<T>::DoIO: Send Failed.");
    return true;
}

template<typename T> bool CompressedSocket<T>::Recv(char* buffer, uint32_t& length, uint32_t maximum)
{
    if (!this->FinalizeConnectCheck())
        return compressedsocket::Log().Error("CompressedSocket<T>::Recv: FinalizeConnectCheck failed.");
    if (!DoIO())
        return compressedsocket::Log().Error("CompressedSocket<T>::Recv: DoIO failed.");
    if (!buffer || length >= maximum)
        return true;

    if (m_inPos >= m_inSize) {
        if (m_compression && m_inRawSize > compressedsocket::kHeader && m_inRawPos >= m_inRawSize) {
            uint32_t const plainSize = qlz_size_decompressed(m_inRaw.Data());
            char* plain = m_in.Reserve(static_cast<int32_t>(plainSize));
            if (!plain)
                return compressedsocket::Log().Error(
                    "CompressedSocket<T>::Recv: Out of memory for %u bytes.", plainSize);
            // Runs once per block and in arrival order, because it also advances m_decompressState
            // for the next one.
            uint32_t const expanded = quicklz::Decompress(reinterpret_cast<uint8_t const*>(m_inRaw.Data()), m_inRawSize,
                reinterpret_cast<uint8_t*>(plain), plainSize, m_decompressState.get());
            if (expanded != plainSize)
                return Broken("block does not expand to its stated size", m_inRawSize, plainSize);
            m_inSize = plainSize;
            m_inPos = 0;
        } else if (!m_compression && m_inRawPos > 0) {
            char* plain = m_in.Reserve(static_cast<int32_t>(m_inRawPos));
            if (!plain)
                return compressedsocket::Log().Error(
                    "CompressedSocket<T>::Recv: Out of memory for %u bytes.", m_inRawPos);
            std::memcpy(plain, m_inRaw.Data(), m_inRawPos);
            m_inSize = m_inRawPos;
            m_inPos = 0;
            // Bytes that arrive from now on start the buffer afresh.
            m_inRawPos = 0;
        }
    }

    // A block of 100 plain bytes read with room for 60 gives 60 now and 40 in the next call, after
    // which the raw buffer is set up for the next header.
    uint32_t const count = std::min(m_inSize - m_inPos, maximum - length);
    if (count > 0) {
        std::memcpy(buffer + length, m_in.Data() + m_inPos, count);
        m_inPos += count;
        length += count;
    }
    if (m_inSize > 0 && m_inPos >= m_inSize) {
        m_inPos = m_inSize = 0;
        if (m_compression) {
            m_inRawPos = 0;
            m_inRawSize = compressedsocket::kHeader;
        }
    }
    return true;
}

template<typename T> bool CompressedSocket<T>::Send(char const* buffer, uint32_t& length, uint32_t maximum)
{
    // Has to come before a block is framed. SocketBase::FinalizeConnect sends the proxy record
    // through this same virtual Send, where it would otherwise queue behind the caller's block.
    if (!this->FinalizeConnectCheck())
        return compressedsocket::Log().Error("CompressedSocket<T>::Send: FinalizeConnectCheck failed.");
    if (m_outPos >= m_outSize && buffer && length < maximum) {
        // With the default limit, 20 MiB are taken as 16 MiB now and 4 MiB once that block has
        // gone out.
        uint32_t const count = std::min(maximum - length, GetCompressedBlockLimit());
        if (m_compression) {
            char* block = m_out.Reserve(static_cast<int32_t>(count + quicklz::kCompressionReserve));
            if (!block)
                return compressedsocket::Log().Error("CompressedSocket<T>::Send: Out of memory for %u bytes.", count);
            m_outSize = qlz_compress(buffer + length, block, count, m_compressState.get());
        } else {
            char* block = m_out.Reserve(static_cast<int32_t>(count));
            if (!block)
                return compressedsocket::Log().Error("CompressedSocket<T>::Send: Out of memory for %u bytes.", count);
            std::memcpy(block, buffer + length, count);
            m_outSize = count;
        }
        m_outPos = 0;
        // Bytes count as taken once they are framed, even if none has reached the system yet. The
        // codec state has moved past them, so the caller must not offer them again.
        length += count;
    }
    if (!DoIO())
        return compressedsocket::Log().Error("CompressedSocket<T>::Send: DoIO failed.");
    return true;
}

template<typename T> void CompressedSocket<T>::LogState(std::stringstream& stream) const
{
    stream << "m_inRaw:" << m_inRaw.GetCapacity() << '\n';
    stream << "m_inRawPos:" << m_inRawPos << '\n';
    stream << "m_inRawSize:" << m_inRawSize << '\n';
    stream << "m_in:" << m_in.GetCapacity() << '\n';
    stream << "m_inPos:" << m_inPos << '\n';
    stream << "m_inSize:" << m_inSize << '\n';
    stream << "m_out:" << m_out.GetCapacity() << '\n';
    stream << "m_outSize:" << m_outSize << '\n';
    stream << "m_outPos:" << m_outPos << '\n';
    stream << "m_server:" << m_server << '\n';
    stream << "m_compression:" << m_compression << '\n';
    stream << "m_firstMessage:" << m_firstMessage << '\n';
    T::LogState(stream);
}

template<typename T> SocketBase* CompressedSocket<T>::NewInstance(platform::SocketHandle handle) const
{
    // True makes the new socket a server, which looks for the plain-stream record. AttachInstance
    // may delete it and null the pointer, and then Accept gets null.
    SocketBase* instance = new CompressedSocket<T>(true);
    this->AttachInstance(instance, handle);
    return instance;
}
