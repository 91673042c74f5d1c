#pragma once

#include "groundwork/compress/lzss.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class AppServerCommData;

// Collects the bytes of application-server messages until one whole message
// is there: expands an LZSS frame (a first byte above 127; the expander's
// state runs on over the messages of one connection), finds the root
// element's name (the service) and its closing tag, reads the HTTP header for
// the body length, and skips CDATA sections while it looks for the closing
// tag. Bytes behind a message stay for the next one.
class AppServerReceiveBuffer {
public:
    enum Decision : uint32_t { kUnknown = 0, kYes = 1, kNo = 2 };
    enum Completeness : int { kError = 0, kIncomplete = 1, kComplete = 2 };

    static constexpr uint32_t kInitialSize = 20480;
    static constexpr uint32_t kGrowStep = 10240;
    static constexpr uint32_t kMaxSize = 512000;

    AppServerReceiveBuffer();
    ~AppServerReceiveBuffer();
    AppServerReceiveBuffer(AppServerReceiveBuffer const&) = delete;
    AppServerReceiveBuffer& operator=(AppServerReceiveBuffer const&) = delete;

    // The texts that open an HTTP message and end its header.
    void SetIdentifiers(std::string const& start, std::string const& end);
    void SetRuntimeInfo(bool on) { m_runtimeInfo = on; }

    // Consumes a complete message, keeping the bytes behind it, or drops an
    // incomplete one; then clears every decision. Creates the buffer the
    // first time.
    bool Prepare();
    // Frees the buffer and forgets everything, the expander included.
    void Free();
    // Returns a work buffer that a large answer grew to the initial size.
    void ShrinkWork();
    // Empties the expander's window and dictionary (a new connection).
    void ResetExpander();

    // Where a transport appends: Data() + Position() up to Size().
    uint8_t* Data() { return m_buffer.empty() ? nullptr : m_buffer.data(); }
    uint32_t& Position() { return m_position; }
    uint32_t Size() const { return m_size; }
    bool HasBuffer() const { return !m_buffer.empty(); }
    bool IsFull() const { return m_position >= m_size; }
    // Makes room for more of an incomplete message; false at the size limit.
    bool Grow();

    // Whether the bytes so far hold one whole message.
    Completeness EntirePacketReceived();
    // The checks a complete message must pass before it is handed out.
    bool ReceiveDataComplete() const;
    // Hands out the complete message: its XML (without the HTTP header) and
    // raw bytes, both referring into this buffer until the next Prepare.
    bool GetReceiveData(AppServerCommData& message);

    bool IsReceiveDataHTTP();
    bool IsReceiveDataKeepAlive();
    bool IsReceiveDataCompressed();
    char const* GetService() const { return m_service.c_str(); }

    void StateDump() const;

private:
    Completeness EntireCompressedPacketReceived();
    Completeness EntirePacketReceivedLevel2();
    bool Expand(uint32_t frameLength);
    bool FindStopTag();
    bool ParseHTTPHeader();
    // Position of `text` within [from, to), or npos.
    size_t Find(std::string const& text, size_t from, size_t to) const;
    // Takes HTTP answers without a body ("Content-Length: 0") off the front:
    // they hold no message, and a kept-alive connection's next answer
    // follows them in the buffer.
    void DropEmptyAnswers();
    void ClearDecisions();

    bool m_runtimeInfo { false };
    std::string m_startIdentifier;
    std::string m_endIdentifier;
    // Always one byte longer than m_size, for the zero behind handed-out XML.
    std::vector<uint8_t> m_buffer;
    uint32_t m_size { 0 };
    uint32_t m_position { 0 };
    std::vector<uint8_t> m_work;
    bool m_expanded { false };
    uint32_t m_posStartTagBegin { 0 };
    uint32_t m_posStartTagEnd { 0 };
    uint32_t m_posStopTagEnd { 0 };
    uint32_t m_stopTagLength { 0 };
    uint32_t m_isHTTP { kUnknown };
    uint32_t m_isKeepAlive { kUnknown };
    uint32_t m_isCompressed { kUnknown };
    uint32_t m_httpPacketLength { 0 };
    uint32_t m_xmlStartPos { 0 };
    uint8_t m_restoreValue { 0 };
    bool m_restorePending { false };
    std::string m_service;
    std::string m_stopTag;
    // Where the searches for the root's "<", the closing tag and the end of
    // an open CDATA section go on, so that a message arriving in many pieces
    // is not searched again from its start with every piece.
    uint32_t m_startSearchPos { 0 };
    uint32_t m_stopSearchPos { 0 };
    uint32_t m_cdataEndSearchPos { 0 };
    std::unique_ptr<LZSS> m_expander;
};
