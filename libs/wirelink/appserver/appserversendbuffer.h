#pragma once

#include "groundwork/compress/lzss.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AppServerCommData;

// The outgoing side of an application-server connection: one message at a
// time as HTTP header and XML (and a zero byte and raw bytes), optionally
// replaced by its 8-byte LZSS frame. The compressor's state runs on over the
// messages of one connection; a snapshot from before the current message lets
// it be compressed again from an empty state for a new connection.
class AppServerSendBuffer {
public:
    static constexpr uint32_t kInitialSize = 20480;

    AppServerSendBuffer();
    ~AppServerSendBuffer();
    AppServerSendBuffer(AppServerSendBuffer const&) = delete;
    AppServerSendBuffer& operator=(AppServerSendBuffer const&) = delete;

    void SetTemplate(std::string const& headerTemplate) { m_template = headerTemplate; }
    // The "host:port" that a request header names in its "Host" line (right
    // after the request line, as HTTP/1.1 servers and proxies require);
    // empty writes none.
    void SetHost(std::string const& hostAndPort) { m_host = hostAndPort; }
    void SetRuntimeInfo(bool on) { m_runtimeInfo = on; }

    // Creates the buffer the first time. With `clear` it returns to its
    // initial size and forgets the message; without, only what was sent, so
    // the same message goes out again.
    bool Prepare(bool clear);
    void Free();
    // Returns a work buffer that a large message grew to its initial size.
    void ShrinkWork();
    // Empties both compressor states (a new connection).
    void ResetCompressors();

    bool SetSendData(AppServerCommData const& message, bool sendHTTP, bool keepAlive, bool compress);
    // Re-frames a compressed message from an empty compressor state; a plain
    // message is left alone.
    bool ReCompress();

    uint8_t const* Data() const { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    uint32_t Size() const { return static_cast<uint32_t>(m_buffer.size()); }
    uint32_t& Sent() { return m_sent; }
    uint32_t BytesToSend() const { return m_bytesToSend; }
    bool HasBuffer() const { return !m_buffer.empty(); }

    void StateDump() const;

private:
    bool Compress();

    bool m_runtimeInfo { false };
    std::string m_template;
    std::string m_host;
    std::vector<uint8_t> m_buffer;
    uint32_t m_sent { 0 };
    uint32_t m_bytesToSend { 0 };
    std::vector<uint8_t> m_work;
    std::unique_ptr<LZSS> m_compressor;
    // The compressor as it was before the message in the buffer.
    std::unique_ptr<LZSS> m_compressorCopy;
};

// Fills a printf-style header template: each conversion (%s, %lu, %u, ...)
// is replaced by the next argument, already in text form, and %% by a percent
// sign; a conversion without an argument left gives nothing. A template from
// a settings file thus can neither read past its arguments nor write memory.
std::string FormatHTTPHeader(std::string const& headerTemplate, std::vector<std::string> const& arguments);
